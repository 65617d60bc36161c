/*
 * Text helpers for padding, trimming, cutting, splitting, code lists, check digits, amounts in
 * words, URL escaping, random texts and MD5. Where characters count, UTF-8 is turned into code
 * points, worked on and turned back; splitting and code lookup search bytes. ListaCodigoDescricao
 * writes items with the code in brackets, which IndiceDoCodigo, ExtrairCodigo and ExtrairDescricao
 * read back, so the format must change in all of them together. The routines keep no changing
 * state except the random source, which SetRandomSource replaces for the whole process.
 */
#include "base/text_routines.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "dfe/check_digit.h"
#include "platform/db/query.h"
#include "platform/db/sql_name.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace {

bool IsBlank(char32_t c) { return c <= U' '; }

std::u32string Trim32(std::u32string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::u32string(text.substr(first, last - first));
}

// Blanks of the whole character set trimmed, where the runtime's Trim knows the bytes up to the space only.
std::string TrimUtf32(std::string_view text) { return Utf32ToUtf8(Trim32(Utf8ToUtf32(text))); }

// Built into a new text: replacing in place makes GCC 12 report the copy as overlapping (-Wrestrict).
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty search text would match at the same place forever.
  if (from.empty()) return;
  std::string out;
  size_t done = 0;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, done)) {
    out.append(text, done, pos - done).append(to);
    // The search goes on after the match in the source text, so inserted text is not replaced
    // again.
    done = pos + from.size();
  }
  out.append(text, done);
  text = std::move(out);
}

std::string Repeat(std::string_view fill, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += fill;
  return out;
}

int FillCount(std::string_view texto, int tamanho) {
  // Counted in characters, not bytes, so accented letters take one place each; a text already long
  // enough gets no fill.
  return std::max(0, tamanho - static_cast<int>(Utf8Length(texto)));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void NotADigitText(std::string_view digits) {
  throw EConvertError("'" + std::string(digits) + "' não é um número válido");
}

}  // namespace

std::string CompletarEsquerda(std::string_view texto, std::string_view preenchimento, int tamanho) {
  // The fill is repeated once per missing character: "7" with "0" and 3 gives "007", but a
  // two-character fill would exceed the size. A longer text is not cut.
  return Repeat(preenchimento, FillCount(texto, tamanho)) + std::string(texto);
}

std::string CompletarDireita(std::string_view texto, std::string_view preenchimento, int tamanho) {
  return std::string(texto) + Repeat(preenchimento, FillCount(texto, tamanho));
}

std::string Esquerda(std::string_view texto, int n) {
  if (n <= 0) return {};
  // Cutting by code points keeps a multi-byte letter whole: two characters of "Ação" are "Aç".
  std::u32string chars = Utf8ToUtf32(texto);
  return Utf32ToUtf8(std::u32string_view(chars).substr(0, static_cast<size_t>(n)));
}

std::string Direita(std::string_view texto, int n) {
  if (n <= 0) return {};
  std::u32string chars = Utf8ToUtf32(texto);
  // Without the limit, a count above the length would make the subtraction below wrap.
  size_t count = std::min(chars.size(), static_cast<size_t>(n));
  return Utf32ToUtf8(std::u32string_view(chars).substr(chars.size() - count));
}

std::string SomenteNumeros(std::string_view texto, const std::vector<std::string>& extras) {
  // Keys and documents read from the database are mostly digits already.
  if (std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::string(texto);
  // The extras are merged into one set of characters, so an entry such as "./" allows each of its
  // characters separately.
  std::u32string extra;
  for (const auto& e : extras) extra += Utf8ToUtf32(e);
  std::u32string kept;
  for (char32_t c : Utf8ToUtf32(texto))
    if ((c >= U'0' && c <= U'9') || extra.find(c) != std::u32string::npos) kept.push_back(c);
  // The trim matters when a blank is among the extras; inner blanks stay, outer ones go.
  return Utf32ToUtf8(Trim32(kept));
}

std::string RemoverCaracteresEspeciais(std::string_view texto, bool removerEspacos) {
  static const char* const kSpecial[] = {"¹", "²", "³", "£", "¢", "¬", "§", "ª", "º", ".",
                                         ",", "-", "/", "\\", "(", ")", "{", "}", "[", "]"};
  // Trimmed before the marks go, so a blank behind a removed mark stays: "- 12.5" becomes " 125"
  // unless removerEspacos is set.
  std::string out = TrimUtf32(texto);
  for (const char* s : kSpecial) ReplaceAll(out, s, "");
  if (removerEspacos) ReplaceAll(out, " ", "");
  return out;
}

std::string RemoverAcentos(std::string_view texto) {
  static const std::u32string kFrom = U"ÁÉÍÓÚáéíóúÀÈÌÒÙàèìòùÂÊÎÔÛâêîôûÃÕãõÜüÇç&ºª§¹²³£¢¬";
  // Paired with kFrom by position, so both need the same length; the last ten signs, from & on,
  // become blanks.
  static const std::u32string kTo = U"AEIOUaeiouAEIOUaeiouAEIOUaeiouAOaoUuCc          ";
  std::u32string chars = Utf8ToUtf32(texto);
  for (char32_t& c : chars) {
    size_t pos = kFrom.find(c);
    if (pos != std::u32string::npos) c = kTo[pos];
  }
  return Utf32ToUtf8(chars);
}

std::string ValorSemPontuacao(Currency valor, int decimais) {
  decimais = std::max(0, decimais);
  // The ten-thousandths rounded to the asked decimals, halves away from zero; written out they are
  // the fixed notation without its sign and separator.
  const int64_t raw = valor.Raw();
  // Adding 1 before the sign change keeps the lowest int64 value from overflowing.
  const uint64_t magnitude = raw < 0 ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
  // The raw value has four decimals, so at most four are rounded and further ones are added as
  // zeros below.
  const int kept = std::min(decimais, 4);
  uint64_t step = 1;
  for (int i = kept; i < 4; ++i) step *= 10;
  // 12.345 with two decimals: raw 123450, step 100, (123450 + 50) / 100 = 1235.
  std::string digits = std::to_string((magnitude + step / 2) / step);
  // Leaves at least one integer digit: 0.05 with two decimals is "5" here and becomes "005".
  if (digits.size() <= static_cast<size_t>(kept)) digits.insert(0, static_cast<size_t>(kept) + 1 - digits.size(), '0');
  digits.append(static_cast<size_t>(decimais - kept), '0');
  return digits;
}

std::string EntreCrases(std::string_view nome) { return db::QuoteName(nome); }

int Separar(char separador, std::string_view texto, std::vector<std::string>& lista) {
  // Items are added after those already in the list and the total is returned, but an empty text
  // returns 0 whatever the list holds.
  if (texto.empty()) return 0;
  size_t start = 0;
  for (size_t pos = texto.find(separador); pos != std::string_view::npos; pos = texto.find(separador, start)) {
    lista.emplace_back(texto.substr(start, pos - start));
    start = pos + 1;
  }
  std::string_view last = texto.substr(start);
  // A closing separator leaves an empty last item: "a;b;" gives "a", "b" and "".
  if (!last.empty() || texto.back() == separador) lista.emplace_back(last);
  return static_cast<int>(lista.size());
}

std::string Juntar(char separador, const std::vector<std::string>& lista) {
  std::string out;
  for (size_t i = 0; i < lista.size(); ++i) {
    if (i > 0) out += separador;
    out += lista[i];
  }
  return out;
}

std::vector<std::string> ListaParaArray(const std::vector<std::string>& lista) { return lista; }

std::string FinalDoCaminho(std::string_view caminho, int n) {
  std::string path(caminho);
  while (path.find("\\\\") != std::string::npos) ReplaceAll(path, "\\\\", "\\");
  if (!path.empty() && path.back() == '\\') path.pop_back();
  std::vector<std::string> parts;
  Separar('\\', path, parts);
  auto isDrive = [](const std::string& p) {
    return p.size() == 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
  };
  if (!parts.empty() && isDrive(parts.front())) parts.erase(parts.begin());
  // Keeps the last n parts: "C:\dados\notas\a.xml" with 2 gives "notas\a.xml". Zero, a negative n
  // or one not below the count keeps them all.
  if (n > 0 && static_cast<size_t>(n) < parts.size()) parts.erase(parts.begin(), parts.end() - n);
  return Juntar('\\', parts);
}

std::vector<std::string> ListaCodigoDescricao(db::TConnection& conexao, const std::string& sql,
                                              const std::string& campoCodigo, const std::string& campoDescricao,
                                              const std::string& textoVazio, bool descricaoPrimeiro,
                                              const TParametrosSQL& parametros) {
  std::vector<std::string> lista;
  db::TQuery query(conexao, sql);
  for (const auto& [name, value] : parametros) query.ParamByName(name) = value;
  query.Open();
  // Added before the rows, so it is item 0 and is there even when the query returns none.
  if (!textoVazio.empty()) lista.push_back("- " + textoVazio);
  for (; !query.Eof(); query.Next()) {
    std::string item = Concat("[", query.FieldByName(campoCodigo).AsString(), "] ");
    if (!campoDescricao.empty()) {
      std::string descricao = query.FieldByName(campoDescricao).AsString();
      // Code 5 gives "[5]  Nome" with two blanks, or "Nome [5] " with one at the end; the readers
      // below trim them.
      item = descricaoPrimeiro ? descricao + " " + item : item + " " + descricao;
    }
    lista.push_back(std::move(item));
  }
  return lista;
}

int IndiceDoCodigo(const std::vector<std::string>& lista, std::string_view codigo, int indicePadrao,
                   bool codigoNoFinal) {
  // An empty list gives -1 even when another default was asked for, as no index would be valid.
  if (lista.empty()) return -1;
  const std::string key = Concat("[", codigo, "]");
  for (size_t i = 0; i < lista.size(); ++i) {
    std::string_view item = lista[i];
    std::string_view part;
    if (codigoNoFinal) {
      size_t open = item.find('[');
      part = open == std::string_view::npos ? item : item.substr(open);
    } else {
      size_t close = item.find(']');
      if (close != std::string_view::npos) part = item.substr(0, close + 1);
    }
    // Comparing with both brackets keeps code 1 from matching 12; the trim removes the blank
    // ListaCodigoDescricao leaves after a final code.
    if (TrimUtf32(part) == key) return static_cast<int>(i);
  }
  return indicePadrao;
}

std::string ExtrairCodigo(std::string_view item) {
  size_t close = item.find(']');
  if (close == std::string_view::npos) return {};
  size_t open = item.find('[');
  size_t start = open == std::string_view::npos ? 0 : open + 1;
  // An opening bracket after the first closing one would make the length below wrap.
  if (start > close) return {};
  return std::string(item.substr(start, close - start));
}

std::string ExtrairDescricao(std::string_view item, int modo) {
  size_t close = item.find(']');
  if (close == std::string_view::npos) return {};
  if (modo == 0) return TrimUtf32(item.substr(close + 1));
  if (modo == 1) {
    size_t open = item.find('[');
    return open == std::string_view::npos ? std::string() : TrimUtf32(item.substr(0, open));
  }
  return {};
}

std::string Modulo11(std::string_view digitos, int pesoMaximo, std::string_view substituto) {
  for (char c : digitos)
    if (!IsDigit(c)) NotADigitText(digitos);
  // Weights 2 up to the maximum; a maximum below 2 keeps every weight at 2.
  int digit = 11 - SomaPonderada(digitos, PesosCiclicos(2, std::max(pesoMaximo, 2), 0)) % 11;
  // The remainder 0 to 10 gives 11 to 1: a remainder of 4 gives 7, while 1 and 0 give 10 and 11,
  // which the substitute replaces.
  return digit > 9 ? std::string(substituto) : std::to_string(digit);
}

std::string DigitoEAN13(std::string_view digitos) {
  if (digitos.size() < 12) throw EConvertError("'" + std::string(digitos) + "' não tem os 12 dígitos do EAN-13");
  // Digits after the twelfth are ignored, so a full code can be passed: 123456789012 sums to 92
  // and gives 8.
  const std::string_view doze = digitos.substr(0, 12);
  for (char c : doze)
    if (!IsDigit(c)) NotADigitText(digitos);
  // From the left 1, 3, 1, …: the twelfth digit, the rightmost, weighs 3.
  return std::to_string((10 - SomaPonderada(doze, {3, 1}) % 10) % 10);
}

namespace {

const char* const kUnits[] = {"", "Um", "Dois", "Tres", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
const char* const kTeens[] = {"Dez", "Onze", "Doze", "Treze", "Quatorze", "Quinze", "Dezesseis", "Dezessete",
                              "Dezoito", "Dezenove"};
const char* const kTens[] = {"", "", "Vinte", "Trinta", "Quarenta", "Cinquenta", "Sessenta", "Setenta", "Oitenta",
                             "Noventa"};
const char* const kHundreds[] = {"", "Cento", "Duzentos", "Trezentos", "Quatrocentos", "Quinhentos", "Seiscentos",
                                 "Setecentos", "Oitocentos", "Novecentos"};

// Three digits in words; in cents mode "000" is "Zero".
std::string CentenaPorExtenso(std::string_view d, bool centavos) {
  if (centavos && d == "000") return "Zero";
  int h = d[0] - '0', t = d[1] - '0', u = d[2] - '0';
  std::string tens, units;
  // 11 to 19 have one word of their own, so units stays empty; 10 takes the other branch, where
  // its units word is empty.
  if (t == 1 && u != 0) {
    tens = kTeens[u];
  } else {
    tens = t == 1 ? kTeens[0] : kTens[t];
    units = kUnits[u];
  }
  // Exactly 100 is "Cem"; with anything after it, "Cento", as in 115, "Cento e Quinze".
  std::string hundreds = h == 1 && tens.empty() && units.empty() ? "Cem" : kHundreds[h];
  std::string out = hundreds;
  if (!hundreds.empty() && (!tens.empty() || !units.empty())) out += " e ";
  out += tens;
  if (!tens.empty() && !units.empty()) out += " e ";
  out += units;
  return out;
}

}  // namespace

std::string ValorPorExtenso(bool comMoeda, Currency valor) {
  // The upper limit sits half a cent below a billion, since 999999999.995 would round up to a
  // tenth integer digit.
  if (valor < Currency(0) || valor >= Currency(1000000000) - Currency::FromRaw(50))
    throw EParamError("Valor fora da faixa do valor por extenso (0 a 999.999.999,99): " + valor.ToString());
  // "000000000.00": nine integer digits and two decimals, halves away from zero.
  const int64_t cents = (valor.Raw() + 50) / 100;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%09lld%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  // 1234.56 is 123456 cents and "00000123456" here: groups 000, 001, 234 and cents 56.
  const std::string_view digits(buf, 11);
  const std::string millions = CentenaPorExtenso(digits.substr(0, 3), false);
  const std::string thousands = CentenaPorExtenso(digits.substr(3, 3), false);
  const std::string units = CentenaPorExtenso(digits.substr(6, 3), false);
  const std::string centsWords = CentenaPorExtenso(Concat("0", digits.substr(9, 2)), true);

  std::string out;
  if (!millions.empty()) out = millions + (digits.substr(0, 3) == "001" ? " Milhão" : " Milhões");
  if (!thousands.empty()) {
    if (!millions.empty()) out += " e";
    out += " " + thousands + " Mil";
  }
  if (!units.empty()) {
    if (!thousands.empty()) out += " e";
    out += " " + units;
  }
  // Without the currency the cents are left out, so 0.50 gives an empty text.
  if (comMoeda) {
    if (!millions.empty() || !thousands.empty() || !units.empty()) out += " Reais e";
    out += " " + centsWords + (centsWords == "Um" ? " Centavo" : " Centavos");
  }
  // Later parts begin with a blank, which is dropped here when no millions come before them.
  return TrimUtf32(out);
}

std::string CodificarURL(std::string_view texto) {
  static const char* const kPairs[][2] = {
      {"%", "%25"}, {" ", "%20"}, {"!", "%21"}, {"*", "%2A"}, {"'", "%27"}, {"(", "%28"}, {")", "%29"},
      {";", "%3B"}, {":", "%3A"}, {"@", "%40"}, {"&", "%26"}, {"=", "%3D"}, {"+", "%2B"}, {"$", "%24"},
      {",", "%2C"}, {"/", "%2F"}, {"?", "%3F"}, {"#", "%23"}, {"[", "%5B"}, {"]", "%5D"}, {".", "%2E"},
  };
  std::string out(texto);
  // The percent sign comes first in the table; later it would also escape the signs just written,
  // turning "%20" into "%2520". Bytes not listed, such as those of accented letters, pass
  // unchanged.
  for (const auto& [from, to] : kPairs) ReplaceAll(out, from, to);
  return out;
}

std::string NomeDoMes(int mes, int caixa) {
  static const char* const kMonths[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                        "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
  if (mes < 1 || mes > 12) return {};
  const std::string name = kMonths[mes - 1];
  if (caixa == 1) return UpperCaseUtf8(name);
  if (caixa == 2) return LowerCaseUtf8(name);
  return name;
}

namespace {

// One shared slot for a replacement generator; while it is empty, RandomBytes uses OpenSSL's.
std::function<void(unsigned char*, size_t)>& RandomSource() {
  static std::function<void(unsigned char*, size_t)> source;
  return source;
}

void RandomBytes(unsigned char* buffer, size_t size) {
  if (const auto& source = RandomSource()) return source(buffer, size);
  if (RAND_bytes(buffer, static_cast<int>(size)) != 1)
    throw Exception("O gerador de números aleatórios do sistema falhou.");
}

}  // namespace

void SetRandomSource(std::function<void(unsigned char*, size_t)> source) { RandomSource() = std::move(source); }

std::string GerarTextoAleatorio(int tamanho, int alfabeto) {
  static const std::string_view kAlphabets[] = {
      "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "1234567890",
  };
  if (tamanho < 1) throw EParamError("O tamanho do texto aleatório deve ser maior que zero.");
  if (alfabeto < 0 || alfabeto > 2) throw EParamError("Alfabeto desconhecido: " + std::to_string(alfabeto));
  const std::string_view alphabet = kAlphabets[alfabeto];
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so every
  // character is equally likely.
  const unsigned limit = 256 - 256 % alphabet.size();
  std::string out;
  unsigned char buffer[64];
  while (out.size() < static_cast<size_t>(tamanho)) {
    RandomBytes(buffer, sizeof buffer);
    for (unsigned char b : buffer) {
      // With 62 characters the limit is 248: keeping 248 to 255 would favour the first eight.
      if (b >= limit) continue;
      out += alphabet[b % alphabet.size()];
      if (out.size() == static_cast<size_t>(tamanho)) break;
    }
  }
  return out;
}

std::string MD5Texto(std::string_view texto) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(texto.data(), texto.size(), digest, &size, EVP_md5(), nullptr) != 1)
    throw Exception("Não foi possível calcular o MD5.");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first, so the 16 bytes become 32 lowercase digits.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}
