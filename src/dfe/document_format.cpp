/*
 * Turns raw document numbers, postal codes and telephones into punctuated display text, mostly by
 * pouring characters into masks where a "*" is a place and other characters are copied. Two
 * fillers do this: Mascarar zero-pads the text and writes from the left, while AplicarMascara
 * writes from the right. Fixed-length documents go through the first; telephones and state
 * registrations first choose a mask from the length or the state, then use the second. Plates and
 * CEPs are cut by position. No state is kept between calls.
 */
#include "dfe/document_format.h"

#include <string>
#include <string_view>

#include "dfe/text_number.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/utf8_text.h"
#include "platform/rtl/text.h"

namespace {

// The text padded to the mask's places and written into them from the left.
std::string Mascarar(const std::string& texto, int tamanho, std::string_view mascara) {
  // Works on code points, so an accented letter takes one place and not two. FormatarCPF("123")
  // pads to "00000000123" and gives "000.000.001-23".
  const std::u32string t = Utf8ToUtf32(PreencherEsquerda(texto, tamanho, '0'));
  std::u32string resultado;
  size_t i = 0;
  for (char m : mascara) {
    if (m != '*') {
      resultado += static_cast<char32_t>(m);
    } else if (i < t.size()) {
      resultado += t[i++];
    }
  }
  return Utf32ToUtf8(resultado);
}

}  // namespace

// With "12345" and "***.***" the digits land from the right and the free place keeps its zero:
// "012.345". A text longer than the mask loses its leading characters. The mask is read byte by
// byte, so it must be ASCII.
std::string AplicarMascara(const std::string& texto, const std::string& mascara) {
  const std::u32string t = Utf8ToUtf32(Trim(texto));
  size_t restantes = t.size();
  std::u32string resultado(mascara.size(), U'0');
  for (size_t i = mascara.size(); i-- > 0;) {
    if (mascara[i] != '*') {
      resultado[i] = static_cast<char32_t>(mascara[i]);
    } else if (restantes > 0) {
      resultado[i] = t[--restantes];
    }
  }
  return Utf32ToUtf8(resultado);
}

std::string FormatarCPF(const std::string& texto) { return Mascarar(ApenasDigitos(texto), 11, "***.***.***-**"); }

std::string FormatarCNPJ(const std::string& texto) {
  return Mascarar(ApenasDigitos(texto), 14, "**.***.***/****-**");
}

// As long as a CNPJ but grouped differently: 12345678901234 gives "123.456.789/012-34".
std::string FormatarCAEPF(const std::string& texto) {
  return Mascarar(ApenasDigitos(texto), 14, "***.***.***/***-**");
}

std::string FormatarCNPJouCPF(const std::string& texto) {
  const std::string digitos = ApenasDigitos(texto);
  // Without this return an empty field would be padded by FormatarCPF and shown as
  // "000.000.000-00".
  if (digitos.empty()) return "";
  return digitos.size() == 14 ? FormatarCNPJ(texto) : FormatarCPF(texto);
}

std::string FormatarPlaca(const std::string& texto) {
  const std::string placa = UpperCase(Trim(texto));
  // "abc1d23" gives "ABC-1D23", and characters after the seventh are dropped. The size test
  // matters because substr throws when its start lies past the end, as it would for "AB", which
  // gives "AB-".
  return placa.substr(0, 3) + "-" + (placa.size() > 3 ? placa.substr(3, 4) : "");
}

// Only blanks at the ends are removed here and in FormatarPIS, so punctuation inside the text
// would take up places of the mask.
std::string FormatarCheque(const std::string& texto) { return Mascarar(Trim(texto), 7, "******-*"); }

std::string FormatarPIS(const std::string& texto) { return Mascarar(Trim(texto), 11, "**.*****.***.*"); }

std::string FormatarCEP(const std::string& texto) {
  std::string digitos = ApenasDigitos(texto);
  // Restores zeros lost from a five-digit CEP: "1310" becomes "01310" and then "01310-000". Six or
  // seven digits are taken as a full CEP instead, so "1310100" gives "01310-100".
  if (digitos.size() < 5) digitos = PreencherEsquerda(digitos, 5, '0');
  // Five digits are a CEP without its suffix.
  digitos = digitos.size() == 5 ? PreencherDireita(digitos, 8, '0') : PreencherEsquerda(digitos, 8, '0');
  return digitos.substr(0, 5) + "-" + digitos.substr(5, 3);
}

std::string FormatarCEPInteiro(int cep) { return FormatarCEP(std::to_string(cep)); }

std::string FormatarFone(const std::string& fone, const std::string& dddPadrao) {
  std::string numero = ApenasDigitos(fone);
  // Must be noted before the zeros are stripped, since the free-call test below depends on it.
  const bool comecaComZero = !numero.empty() && numero[0] == '0';
  numero = RemoverZerosEsquerda(numero);
  if (numero.empty() || numero == "0") return "";

  size_t tamanho = numero.size();
  // Nine digits or fewer cannot hold an area code. The length grows by two, so a default code
  // needs at least two characters.
  if (tamanho <= 9 && !dddPadrao.empty()) {
    numero = dddPadrao.substr(0, 2) + numero;
    tamanho += 2;
  }
  // Drops a trunk zero between country and area code: "55011987654321" becomes "5511987654321",
  // shown as "+55(11)98765-4321".
  if (tamanho > 12) {
    numero = numero.substr(0, 2) + RemoverZerosEsquerda(numero.substr(2));
    tamanho = numero.size();
  }

  const char* mascara = "****-****";
  if (tamanho == 9) {
    mascara = "*****-****";
  } else if (tamanho == 10) {
    // A free-call number such as 0800 lost its leading zero above; the mask gives it back.
    mascara = comecaComZero && numero.substr(1, 2) == "00" ? "****-***-****" : "(**)****-****";
  } else if (tamanho == 11) {
    mascara = "(**)*****-****";
  } else if (tamanho == 12) {
    mascara = "+**(**)****-****";
  } else if (tamanho > 12) {
    mascara = "+**(**)*****-****";
  }
  // Filling from the right turns a seven-digit "1234567" into "0123-4567", and the stripped
  // "8001234567" into "0800-123-4567".
  return AplicarMascara(numero, mascara);
}

std::string MascaraIE(const std::string& ie, const std::string& uf) {
  const std::string u = UpperCase(uf);
  const size_t n = Utf8Length(ie);
  struct TMascaraUF {
    std::string_view uf;
    const char* mascara;
  };
  static constexpr TMascaraUF kMascaras[] = {
      {"AC", "**.***.***/***-**"}, {"AL", "*********"},   {"AP", "*********"},     {"AM", "**.***.***-*"},
      {"BA", "*******-**"},        {"CE", "********-*"},  {"DF", "***********-**"}, {"ES", "*********"},
      {"GO", "**.***.***-*"},      {"MA", "*********"},   {"MT", "**********-*"},  {"MS", "**.***.***-*"},
      {"MG", "***.***.***/****"},  {"PA", "**-******-*"}, {"PB", "********-*"},    {"PR", "***.*****-**"},
      {"PI", "*********"},         {"RJ", "**.***.**-*"}, {"RS", "***/*******"},   {"RR", "********-*"},
      {"SC", "***.***.***"},       {"SE", "**.***.***-*"},
  };
  for (const TMascaraUF& m : kMascaras) {
    if (m.uf == u) return m.mascara;
  }
  // These states have two lengths of registration, so the length picks the mask; TO takes its long
  // form at exactly 11 characters.
  if (u == "PE") return n > 9 ? "**.*.***.*******-*" : "*******-**";
  if (u == "RN") return n > 9 ? "**.*.***.***-*" : "**.***.***-*";
  if (u == "RO") return n > 13 ? "*************-*" : "***.*****-*";
  // A leading capital "P" selects the 13-place form. The length test comes first, so an empty text
  // never reaches ie[0] and a lone "P" gets the ordinary mask.
  if (u == "SP") return n > 1 && ie[0] == 'P' ? "*-********.*/***" : "***.***.***.***";
  if (u == "TO") return n == 11 ? "**.**.******-*" : "**.***.***-*";
  // An unknown state gets one place per character and no punctuation.
  return std::string(n, '*');
}

std::string FormatarIE(const std::string& ie, const std::string& uf) {
  // Has to come before the mask, which would turn the word into "000.000.ISE.NTO" for SP.
  if (UpperCase(Trim(ie)) == "ISENTO") return ie;
  return AplicarMascara(ApenasAlfanumericos(ie), MascaraIE(ie, uf));
}
