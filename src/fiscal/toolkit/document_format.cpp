/*
 * Formats document numbers, plates, postal codes and phones through masks in which '*' takes one
 * character and anything else is copied. Mascarar pads the text with zeros and fills the mask from
 * the left, while AplicarMascara fills it from the right. The public functions clean the text,
 * choose a mask and hand both to one of the two, except for plates and CEPs, which are cut by
 * position.
 */
#include "fiscal/toolkit/document_format.h"

#include <string>
#include <string_view>

#include "fiscal/toolkit/text_number.h"
#include "platform/rtl/text.h"

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. Both mask fillers use this to move whole
// characters, so an accented letter takes one place and is not split.
bool ContinuacaoUtf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text padded to the mask's places and written into them from the left.
std::string Mascarar(const std::string& texto, int tamanho, std::string_view mascara) {
  // Short text gets zeros in front: "123456789" as a CPF becomes "00123456789" and then
  // "001.234.567-89".
  const std::string t = PreencherEsquerda(texto, tamanho, '0');
  std::string resultado;
  size_t i = 0;
  for (char m : mascara) {
    if (m != '*') {
      resultado += m;
      continue;
    }
    if (i >= t.size()) break;
    size_t fim = i + 1;
    while (fim < t.size() && ContinuacaoUtf8(t[fim])) ++fim;
    resultado.append(t, i, fim - i);
    i = fim;
  }
  return resultado;
}

}  // namespace

// Working from the right keeps the last characters in place. With "**-**", "123" gives "01-23", a
// zero filling the empty place, and "12345" gives "23-45", its first character being dropped.
std::string AplicarMascara(const std::string& texto, const std::string& mascara) {
  const std::string t = Trim(texto);
  size_t fim = t.size();  // the unused part of the text is t[0, fim)
  std::string resultado;
  for (auto m = mascara.rbegin(); m != mascara.rend(); ++m) {
    if (*m != '*') {
      resultado.insert(resultado.begin(), *m);
      continue;
    }
    if (fim == 0) {
      resultado.insert(resultado.begin(), '0');
      continue;
    }
    size_t inicio = fim - 1;
    while (inicio > 0 && ContinuacaoUtf8(t[inicio])) --inicio;  // one character, not one byte
    resultado.insert(0, t, inicio, fim - inicio);
    fim = inicio;
  }
  return resultado;
}

std::string FormatarCPF(const std::string& texto) { return Mascarar(ApenasDigitos(texto), 11, "***.***.***-**"); }

std::string FormatarCNPJ(const std::string& texto) {
  return Mascarar(ApenasDigitos(texto), 14, "**.***.***/****-**");
}

std::string FormatarCAEPF(const std::string& texto) {
  return Mascarar(ApenasDigitos(texto), 14, "***.***.***/***-**");
}

// Only 14 digits are taken as a CNPJ; any other length except zero is formatted as a CPF.
std::string FormatarCNPJouCPF(const std::string& texto) {
  const std::string digitos = ApenasDigitos(texto);
  if (digitos.empty()) return "";
  return digitos.size() == 14 ? FormatarCNPJ(texto) : FormatarCPF(texto);
}

std::string FormatarPlaca(const std::string& texto) {
  const std::string placa = UpperCase(Trim(texto));
  // "abc1234" gives "ABC-1234". The size test is needed because substr(3, 4) throws on text
  // shorter than three characters; such text keeps a trailing hyphen, as "AB" gives "AB-".
  return placa.substr(0, 3) + "-" + (placa.size() > 3 ? placa.substr(3, 4) : "");
}

std::string FormatarCheque(const std::string& texto) { return Mascarar(Trim(texto), 7, "******-*"); }

std::string FormatarPIS(const std::string& texto) { return Mascarar(Trim(texto), 11, "**.*****.***.*"); }

std::string FormatarCEP(const std::string& texto) {
  std::string digitos = ApenasDigitos(texto);
  // Fewer than five digits are a prefix without its leading zeros: "1310" becomes "01310", then
  // "01310000", and comes out as "01310-000". Six or seven digits are padded on the left instead,
  // so "1310100" gives "01310-100".
  if (digitos.size() < 5) digitos = PreencherEsquerda(digitos, 5, '0');
  // Five digits are a CEP without its suffix.
  digitos = digitos.size() == 5 ? PreencherDireita(digitos, 8, '0') : PreencherEsquerda(digitos, 8, '0');
  return digitos.substr(0, 5) + "-" + digitos.substr(5, 3);
}

// The conversion to text drops leading zeros, which FormatarCEP restores; 0 gives "00000-000".
std::string FormatarCEPInteiro(int cep) { return FormatarCEP(std::to_string(cep)); }

std::string FormatarFone(const std::string& fone, const std::string& dddPadrao) {
  std::string numero = ApenasDigitos(fone);
  // Noted before the zeros are stripped, because the choice of the free-call mask below depends on
  // it.
  const bool comecaComZero = !numero.empty() && numero[0] == '0';
  numero = RemoverZerosEsquerda(numero);
  if (numero.empty() || numero == "0") return "";

  size_t tamanho = numero.size();
  // Up to nine digits means no area code: "34567890" with default "11" becomes "1134567890" and
  // prints as "(11)3456-7890". The default must begin with the two digits of the area code, since
  // just its first two characters are used.
  if (tamanho <= 9 && !dddPadrao.empty()) {
    numero = dddPadrao.substr(0, 2) + numero;
    tamanho += 2;
  }
  if (tamanho > 12) {
    // Drops zeros between the country and area codes: "5501134567890" becomes "551134567890" and
    // prints as "+55(11)3456-7890".
    numero = numero.substr(0, 2) + RemoverZerosEsquerda(numero.substr(2));
    tamanho = numero.size();
  }

  // Also serves numbers shorter than eight digits, which AplicarMascara fills with zeros on the
  // left.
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
  return AplicarMascara(numero, mascara);
}

// States in the table have one layout. Five others choose between two, by the length of ie as
// given or, for SP, by a leading 'P'. An unknown state gets a mask of stars alone, which adds no
// punctuation.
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
  if (u == "PE") return n > 9 ? "**.*.***.*******-*" : "*******-**";
  if (u == "RN") return n > 9 ? "**.*.***.***-*" : "**.***.***-*";
  if (u == "RO") return n > 13 ? "*************-*" : "***.*****-*";
  if (u == "SP") return n > 1 && ie[0] == 'P' ? "*-********.*/***" : "***.***.***.***";
  if (u == "TO") return n == 11 ? "**.**.******-*" : "**.***.***-*";
  return std::string(n, '*');
}

std::string FormatarIE(const std::string& ie, const std::string& uf) {
  // The exemption word is returned exactly as it came, since a mask would break it up. Other
  // values keep their letters as well as digits: "1234567850" for PR gives "123.45678-50".
  if (UpperCase(Trim(ie)) == "ISENTO") return ie;
  return AplicarMascara(ApenasAlfanumericos(ie), MascaraIE(ie, uf));
}
