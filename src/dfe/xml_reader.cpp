/*
 * Reads XML by cutting pieces out of its text rather than building a tree. Loading fills Arquivo;
 * rExtrai cuts an element out of the level above it, keeps it in FNivel and makes it the current
 * Grupo; rCampo and rAtributo then read from Grupo. Outer levels must therefore be extracted
 * before inner ones, and a group before its fields. A failed extraction leaves Grupo empty, so
 * later field reads find empty texts. ValorDeCampo turns the text found into a typed value, and
 * the tag searches share Localizar.
 */
#include "dfe/xml_reader.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dfe/component.h"
#include "dfe/date_encoding.h"
#include "dfe/time_zone.h"
#include "dfe/list_index.h"
#include "dfe/text_number.h"
#include "dfe/xml_writer.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

namespace {

// Slots 0 to 10; slot 0 stays empty because level 0 is read straight from Arquivo.
constexpr int kNiveis = 11;

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ParaTexto(std::string_view bytes, bool bigEndian) {
  std::u32string pontos;
  // A high surrogate waiting for its low half, 0 when none is pending.
  char32_t alto = 0;
  // An odd last byte forms no unit and is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const char32_t unidade = bigEndian ? (a << 8 | b) : (b << 8 | a);
    if (unidade >= 0xD800 && unidade <= 0xDBFF) {
      // A second high surrogate in a row shows that the first one had no partner.
      if (alto) pontos += U'\uFFFD';
      alto = unidade;
      continue;
    }
    if (unidade >= 0xDC00 && unidade <= 0xDFFF && alto) {
      // Each half gives ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      pontos += 0x10000 + ((alto - 0xD800) << 10) + (unidade - 0xDC00);
    } else {
      if (alto) pontos += U'\uFFFD';
      pontos += (unidade >= 0xDC00 && unidade <= 0xDFFF) ? U'\uFFFD' : unidade;
    }
    alto = 0;
  }
  // The text ended while a high surrogate still waited for its partner.
  if (alto) pontos += U'\uFFFD';
  return Utf32ToUtf8(pontos);
}

// Every line gets the ending, the last one included.
std::string LinhasComCRLF(const std::string& texto) {
  std::string resultado;
  for (const std::string& linha : SplitLines(texto)) resultado += linha + "\r\n";
  return resultado;
}

// 0-based position of `trecho` in `texto` from `de`, npos when absent, as std::string::find. The searches of the
// reader cost most of the reading: a search that stops at every "<" of a document is slow, so candidates are the
// places where both the first and the last character of `trecho` stand, sixteen places at a time.
size_t Localizar(std::string_view texto, std::string_view trecho, size_t de = 0) {
  // Checked first, since the subtraction two tests below is unsigned and would wrap.
  if (de > texto.size()) return std::string::npos;
  if (trecho.empty()) return de;
  const size_t k = trecho.size();
  if (k > texto.size() - de) return std::string::npos;
  const char* s = texto.data();
  // The last place where trecho still fits; the test above keeps it at or after de.
  const size_t ultimoInicio = texto.size() - k;
  size_t i = de;
#ifdef __SSE2__
  const __m128i primeiro = _mm_set1_epi8(trecho.front());
  const __m128i ultimo = _mm_set1_epi8(trecho.back());
  // The bound keeps both loads inside the text: the second ends at i + k + 14, which is at most
  // ultimoInicio + k - 1, the last byte.
  for (; i + 15 <= ultimoInicio; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k - 1));
    // Bit n is set when position i + n has both the right first and the right last character.
    auto candidatos = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, primeiro), _mm_cmpeq_epi8(b, ultimo))));
    while (candidatos != 0) {
      // The lowest set bit is taken first, so the earliest occurrence is the one returned.
      const size_t p = i + static_cast<size_t>(__builtin_ctz(candidatos));
      if (std::memcmp(s + p, trecho.data(), k) == 0) return p;
      // Clears the lowest set bit, moving on to the next candidate.
      candidatos &= candidatos - 1;
    }
  }
#endif
  // Handles the last places that do not fill a block of sixteen, or the whole text when SSE2 is
  // not available.
  for (; i <= ultimoInicio; ++i)
    if (s[i] == trecho.front() && std::memcmp(s + i, trecho.data(), k) == 0) return i;
  return std::string::npos;
}

// 0-based position of the first `inicio` + one of `seguintes` in `texto`, the earlier characters of `seguintes`
// taking precedence over any position of the later ones; npos when there is none. One pass in place of one
// search for each form.
size_t PrimeiraForma(std::string_view texto, const std::string& inicio, std::string_view seguintes) {
  // With "</a" and ">:", the text "</a:b> </a>" first gives position 0 through ":", then position
  // 7 through ">", which ranks higher and ends the search.
  size_t melhor = std::string::npos;
  size_t prioridade = seguintes.size();
  for (size_t p = Localizar(texto, inicio); p != std::string::npos; p = Localizar(texto, inicio, p + 1)) {
    const size_t depois = p + inicio.size();
    if (depois >= texto.size()) break;
    const size_t forma = seguintes.find(texto[depois]);
    // A character outside seguintes gives npos and is skipped here as well; a form of equal rank
    // never replaces the earlier position.
    if (forma >= prioridade) continue;
    melhor = p;
    prioridade = forma;
    if (prioridade == 0) break;
  }
  return melhor;
}

// 0-based position of the end tag in either of its two forms, "</tag>" before "</tag:".
size_t PosicaoFim(std::string_view texto, const std::string& tagFim) {
  return PrimeiraForma(texto, "</" + tagFim, ">:");
}

// The first "<TAG>" and the first "</TAG>" of a text, found in one pass.
void LocalizarCampo(std::string_view texto, const std::string& tag, size_t& abertura, size_t& fechamento) {
  // Searches for "TAG>" once and tells the two tags apart by the characters before it. In "<XTAG>"
  // the character before is neither "<" nor "/", so a longer name is ignored. A start tag with
  // attributes is not found here, and rCampo deals with that case.
  abertura = fechamento = std::string::npos;
  const std::string alvo = tag + ">";
  for (size_t p = Localizar(texto, alvo); p != std::string::npos; p = Localizar(texto, alvo, p + 1)) {
    if (p >= 1 && texto[p - 1] == '<') {
      if (abertura == std::string::npos) abertura = p - 1;
    } else if (p >= 2 && texto[p - 1] == '/' && texto[p - 2] == '<') {
      if (fechamento == std::string::npos) fechamento = p - 2;
    }
    if (abertura != std::string::npos && fechamento != std::string::npos) break;
  }
}

// Characters pos (from 1) and on of a date or time text, which must all be digits.
int Parte(const std::string& conteudo, size_t pos, size_t tamanho) {
  // The bound is tested first because substr throws when the start lies beyond the end. A part cut
  // short by the end of the text is taken with the digits it has.
  const std::string parte = pos - 1 < conteudo.size() ? conteudo.substr(pos - 1, tamanho) : std::string();
  if (parte.empty() || !TextoNumerico(parte))
    throw EConvertError("\"" + conteudo + "\" não é uma data ou hora válida");
  return std::stoi(parte);
}

// Unlike Parte, it does not raise an error for other characters at that place but counts them as
// 0.
int SegundosOuZero(const std::string& conteudo, size_t pos) {
  const std::string parte = pos - 1 < conteudo.size() ? conteudo.substr(pos - 1, 2) : std::string();
  return TextoNumerico(parte) ? std::stoi(parte) : 0;
}

// Reads by fixed positions and does not check the separators: in "2024-05-06T07:08:09" the month
// starts at 6, the hour at 12 and the seconds at 18.
TDateTime DataHoraISO(const std::string& conteudo) {
  return EncodeDateTime(Parte(conteudo, 1, 4), Parte(conteudo, 6, 2), Parte(conteudo, 9, 2), Parte(conteudo, 12, 2),
                        Parte(conteudo, 15, 2), SegundosOuZero(conteudo, 18));
}

// The offset written after an ISO date-time, "" when there is none.
std::string FusoDoTexto(const std::string& conteudo) {
  // The offset must follow the 19 characters of the date and time directly, so a text with
  // fractional seconds or a final "Z" counts as having none.
  const std::string fuso = conteudo.size() >= 25 ? conteudo.substr(19, 6) : std::string();
  return fuso.size() == 6 && (fuso[0] == '+' || fuso[0] == '-') && fuso[3] == ':' ? fuso : std::string();
}

// A slash anywhere selects the dd/mm/yyyy layout; without one the text is read as ISO.
TDateTime LerDataHora(const std::string& conteudo) {
  if (conteudo.find('/') == std::string::npos) {
    const TDateTime valor = DataHoraISO(conteudo);
    // On the shop's clock a time stamped in another offset (an authoriser's receipt) is read as the shop's time.
    const std::string fuso = FusoDoTexto(conteudo);
    // Without the shop's clock the written time is kept and its offset dropped.
    if (!RelogioDaLojaEmUso() || fuso.empty()) return valor;
    return ConverterFuso(valor, fuso, FusoHorarioSistema());
  }
  const bool separado = conteudo.size() > 10 && (conteudo[10] == 'T' || conteudo[10] == ' ');
  // "06/05/2024 07:08" has its hour at 12; "06/05/202407:08", without a separator, has it at 11.
  // Minutes and seconds follow 3 and 6 places later.
  const size_t hora = separado ? 12 : 11;
  return EncodeDateTime(Parte(conteudo, 7, 4), Parte(conteudo, 4, 2), Parte(conteudo, 1, 2), Parte(conteudo, hora, 2),
                        Parte(conteudo, hora + 3, 2), SegundosOuZero(conteudo, hora + 6));
}

int64_t LerDigitos(const std::string& conteudo, int64_t maximo) {
  const std::string digitos = ApenasDigitos(conteudo);
  // An absent field is the common case: no exception for it.
  if (digitos.empty()) return 0;
  try {
    const long long numero = std::stoll(digitos);
    // A number above the limit becomes 0 instead of being cut down: with INT32_MAX, "3000000000"
    // reads as 0. One too long even for long long makes stoll throw and ends as 0 too.
    return numero <= maximo ? numero : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::string TextoDoArquivo(const std::string& bytes) {
  // The mark is dropped before decoding in all three cases, so it never becomes part of the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) return UTF8ParaTexto(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return Utf16ParaTexto(std::string_view(bytes).substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16ParaTexto(std::string_view(bytes).substr(2), true);
  return AnsiParaTexto(bytes);
}

bool InstanteUTC(const std::string& Texto, int64_t& Segundos) {
  const std::string texto = Trim(Texto);
  const std::string fuso = FusoDoTexto(texto);
  // An offset was found, so the text has at least 25 characters and both indexes exist.
  if (fuso.empty() || texto[4] != '-' || texto[10] != 'T') return false;
  try {
    // Local time less its offset gives UTC: 00:00:00-03:00 is 03:00:00 UTC. Segundos is assigned
    // only when the conversion succeeds.
    Segundos = DateTimeToUnix(DataHoraISO(texto)) - SegundosDoFuso(fuso);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string DecodificarTextoXML(const std::string& Texto) {
  std::string texto = Texto;
  const size_t cdata = texto.find("<![CDATA[");
  if (cdata != std::string::npos) {
    texto.erase(cdata, 9);
    // The content of a CDATA section is literal, so this path returns without decoding entities.
    const size_t fim = texto.find("]]>");
    if (fim != std::string::npos) texto.erase(fim, 3);
    return Trim(texto);
  }
  static const std::pair<std::string_view, char> kEntidades[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string resultado;
  // One pass from left to right that never looks again at what it has produced: "&amp;lt;" becomes
  // "&lt;" and not "<".
  for (size_t i = 0; i < texto.size();) {
    if (texto[i] != '&') {
      resultado += texto[i++];
      continue;
    }
    const std::string_view resto = std::string_view(texto).substr(i);
    bool trocado = false;
    for (const auto& [entidade, caractere] : kEntidades) {
      if (resto.starts_with(entidade)) {
        resultado += caractere;
        i += entidade.size();
        trocado = true;
        break;
      }
    }
    if (!trocado && resto.starts_with("&#x")) {
      const size_t fim = resto.find(';');
      const std::string hexa = fim == std::string_view::npos ? std::string() : std::string(resto.substr(3, fim - 3));
      // Six hexadecimal digits at most keep stoul and the cast within range; "&#x41;" becomes "A".
      if (!hexa.empty() && hexa.size() <= 6 && TextoHexadecimal(hexa)) {
        resultado += Utf32ToUtf8(std::u32string(1, static_cast<char32_t>(std::stoul(hexa, nullptr, 16))));
        i += fim + 1;
        trocado = true;
      }
    }
    // An ampersand that starts no known form is copied as it is, and the text after it is read
    // normally. Decimal references other than "&#39;" therefore stay as written.
    if (!trocado) resultado += texto[i++];
  }
  return Trim(resultado);
}

Variant ValorDeCampo(TfscTipoCampo Tipo, const std::string& conteudo, const std::string& tag,
                     bool decimaisImplicitos) {
  switch (Tipo) {
    case tcStr:
    case tcEsp: return conteudo;
    // The cast loses nothing, since LerDigitos gives 0 for anything above the limit.
    case tcInt: return static_cast<int32_t>(LerDigitos(conteudo, INT32_MAX));
    case tcInt64: return LerDigitos(conteudo, INT64_MAX);
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
      if (conteudo.empty()) return 0.0;
      if (!decimaisImplicitos) return TextoParaFloatPadrao(conteudo, 0);
      try {
        // The number of decimals comes from the kind: with two, "1234" is 12.34. A malformed text
        // gives 0 and not an error.
        return TextoParaFloatDecimaisImplicitos(conteudo, CasasDecimais(Tipo));
      } catch (const EConvertError&) {
        return 0.0;
      }
    }
    case tcDat:
    case tcDatCFe:
    case tcDatVcto: {
      if (conteudo.empty()) return Variant::Date(0);
      // The three kinds differ only in where the parts stand: yyyy-mm-dd here, then yyyymmdd, then
      // dd/mm/yyyy for tcDatVcto.
      if (Tipo == tcDat)
        return Variant::Date(EncodeDate(Parte(conteudo, 1, 4), Parte(conteudo, 6, 2), Parte(conteudo, 9, 2)));
      if (Tipo == tcDatCFe)
        return Variant::Date(EncodeDate(Parte(conteudo, 1, 4), Parte(conteudo, 5, 2), Parte(conteudo, 7, 2)));
      return Variant::Date(EncodeDate(Parte(conteudo, 7, 4), Parte(conteudo, 4, 2), Parte(conteudo, 1, 2)));
    }
    case tcHor:
    case tcHorCFe: {
      if (conteudo.empty()) return Variant::Time(0);
      // The step between parts: "07:08:09" is read at 1, 4 and 7, "070809" at 1, 3 and 5.
      const size_t passo = Tipo == tcHor ? 3 : 2;
      return Variant::Time(
          EncodeTime(Parte(conteudo, 1, 2), Parte(conteudo, 1 + passo, 2), Parte(conteudo, 1 + 2 * passo, 2)));
    }
    case tcDatHor:
      return Variant::DateTime(conteudo.empty() ? 0 : LerDataHora(conteudo));
    case tcDatHorCFe:
      if (conteudo.empty()) return Variant::DateTime(0);
      // Fourteen digits, yyyymmddhhnnss; here missing seconds are an error, unlike in LerDataHora.
      return Variant::DateTime(EncodeDateTime(Parte(conteudo, 1, 4), Parte(conteudo, 5, 2), Parte(conteudo, 7, 2),
                                              Parte(conteudo, 9, 2), Parte(conteudo, 11, 2), Parte(conteudo, 13, 2)));
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr:
      break;
  }
  throw EDAZoException("Tag <" + UpperCase(tag) + "> com conteúdo inválido. " + conteudo);
}

TLeitor::TLeitor() : FNivel(kNiveis) {}

bool TLeitor::CarregarArquivo(const std::string& CaminhoArquivo) {
  std::ifstream arquivo(CaminhoArquivo, std::ios::binary);
  // Thrown at once, while errno still belongs to the failed open.
  if (!arquivo) throw EFileError(CaminhoArquivo, errno);
  std::ostringstream bytes;
  bytes << arquivo.rdbuf();
  Arquivo = LinhasComCRLF(TextoDoArquivo(bytes.str()));
  return true;
}

// Unlike the overload for a path, it takes the bytes as they come: no decoding and no change of
// line endings, so the stream must already hold text in the program's encoding.
bool TLeitor::CarregarArquivo(std::istream& Stream) {
  std::ostringstream texto;
  texto << Stream.rdbuf();
  Arquivo = texto.str();
  return true;
}

std::string TLeitor::rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim, int item) {
  // Both levels are checked before anything changes, so a bad level leaves Grupo and FNivel
  // untouched.
  const size_t destino = CheckedListIndex(nivel, FNivel.size());
  const size_t origem = CheckedListIndex(nivel - 1, FNivel.size());
  const std::string inicio = Trim(TagInicio);
  const std::string fim = Trim(TagFim).empty() ? inicio : Trim(TagFim);
  // Level 0 is the whole text; the pieces are views of the level read until the result is made.
  std::string_view texto = origem == 0 ? std::string_view(Arquivo) : std::string_view(FNivel[origem]);
  Grupo.clear();

  const std::string fechaItem = "</" + fim + ">";
  // Skips the first item - 1 elements by their plain end tags. When there are fewer, the view
  // becomes empty and the search below finds nothing.
  for (int i = 1; i < item; ++i) {
    const size_t p = Localizar(texto, fechaItem);
    texto = p == std::string::npos ? std::string_view() : texto.substr(p + fim.size() + 3);
  }
  const size_t corte = PosicaoFim(texto, fim);
  if (corte == std::string::npos) return {};
  // Cuts the text just past the first end tag, so the start tag search cannot pick up a later
  // element. For "b" in "<a><b>1</b></a>", the end tag is at 7 and 12 characters remain.
  texto = texto.substr(0, std::min(texto.size(), corte + fim.size() + 4));

  // A plain start tag is preferred, then one with attributes, then one where ":" follows the name.
  const size_t abertura = PrimeiraForma(texto, "<" + inicio, "> :");
  if (abertura == std::string::npos) return {};
  texto.remove_prefix(abertura);
  // Searched again because positions moved with the removed prefix: in the same example the start
  // is at 3, the end is now at 4, and the first 8 characters give "<b>1</b>".
  const size_t fechamento = PosicaoFim(texto, fim);
  if (fechamento == std::string::npos) return {};
  std::string resultado = TrimRight(texto.substr(0, fechamento + fim.size() + 3));
  FNivel[destino] = resultado;
  Grupo = std::move(resultado);
  return Grupo;
}

// Grupo is public and may be assigned from outside, so a change is noticed by comparing its text
// with the copy last converted. rCampo finds positions in the upper-case text and cuts Grupo with
// them, which needs both to have the same byte offsets.
const std::string& TLeitor::GrupoMaiusculo() {
  if (Grupo != FGrupoLido) {
    FGrupoLido = Grupo;
    FGrupoMaiusculo = UpperCase(Grupo);
  }
  return FGrupoMaiusculo;
}

Variant TLeitor::rCampo(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
  const std::string tag = UpperCase(Trim(TAG));
  const std::string& grupo = GrupoMaiusculo();
  const std::string abertura = "<" + tag + ">";
  size_t inicio = std::string::npos, fimCampo = std::string::npos;
  LocalizarCampo(grupo, tag, inicio, fimCampo);
  size_t fim = fimCampo;
  if (!Trim(TAGparada).empty()) {
    fim = Localizar(grupo, Concat("<", UpperCase(Trim(TAGparada)), ">"));
    // Without the stop tag in the group, the end is set to the start, so the comparison below
    // holds and the field is read as if no stop had been given.
    if (fim == std::string::npos) fim = inicio;
  }

  // Positions counted from 1, 0 for "absent": an absent start tag never lies after the end.
  auto posicao = [](size_t p) { return p == std::string::npos ? size_t{0} : p + 1; };
  std::string conteudo;
  // A field starting after the stop tag gives empty content, and so does one without an end tag.
  if (posicao(fim) >= posicao(inicio) && fimCampo != std::string::npos) {
    size_t de = 0;
    if (inicio != std::string::npos) {
      de = inicio + abertura.size();
    } else {
      // A start tag with attributes: the content follows its ">".
      const size_t maior = grupo.rfind('>', fimCampo);
      de = maior == std::string::npos ? fimCampo : maior + 1;
    }
    // The test covers an end tag that stands before the start tag.
    if (de <= fimCampo) conteudo = Trim(Grupo.substr(de, fimCampo - de));
  }

  // Only tcStr has entities and CDATA decoded; tcEsp gets the text as written.
  return ValorDeCampo(Tipo, Tipo == tcStr ? DecodificarTextoXML(conteudo) : conteudo, tag, FloatIsIntString);
}

// The second field is read only when the first is absent or blank.
std::string TLeitor::rCampoCNPJCPF(const std::string& TAGparada) {
  const std::string cnpj = rCampo(tcStr, "CNPJ", TAGparada).AsString();
  return Trim(cnpj).empty() ? rCampo(tcStr, "CPF", TAGparada).AsString() : cnpj;
}

Variant TLeitor::rAtributo(const std::string& Atributo, const std::string& Tag) {
  const std::string nome = Trim(Atributo);
  if (nome.empty()) return std::string();
  std::string busca = nome.ends_with("=") ? nome : nome + "=";
  // Looks for the name followed by "=" and then, if absent, by a blank, which allows for a space
  // before the equals sign. Once the second form is found it stays in busca for the repeated
  // search.
  auto procurar = [&](size_t de) {
    size_t p = Grupo.find(busca, de);
    if (p == std::string::npos && !nome.ends_with("=")) {
      p = Grupo.find(nome + " ", de);
      if (p != std::string::npos) busca = nome + " ";
    }
    return p;
  };
  size_t posicao = procurar(0);
  if (!Tag.empty()) {
    const size_t posicaoTag = Grupo.find(Tag);
    // An attribute found before Tag belongs to an earlier element, so the search starts again from
    // Tag. When Tag is not in the group, the first result stands.
    if (posicaoTag != std::string::npos && (posicao == std::string::npos || posicaoTag > posicao))
      posicao = procurar(posicaoTag);
  }
  if (posicao == std::string::npos) return std::string();

  const std::string resto = Trim(Grupo.substr(posicao + nome.size()));
  const size_t aspas = resto.find_first_of("\"'");
  if (aspas == std::string::npos) return std::string();
  const std::string depois = TrimLeft(resto.substr(aspas + 1));
  // The value ends at the same kind of quote that opened it, so "x'y" in double quotes keeps its
  // apostrophe.
  const size_t fim = depois.find(resto[aspas]);
  if (fim == std::string::npos) return std::string();
  return DecodificarTextoXML(depois.substr(0, fim));
}

int TLeitor::PosLast(const std::string& SubStr, const std::string& S) const { return UltimaPosicao(SubStr, S); }

// Saves only the current group on a stack; the levels that rExtrai reads from are neither saved
// nor restored.
void TLeitor::GroupStore() { FGrupos.push_back(Grupo); }

// With nothing stored, the whole text becomes the group. Passing false keeps the entry, so the
// same group can be restored again.
void TLeitor::GroupRestore(bool ARemoveLast) {
  if (FGrupos.empty()) {
    Grupo = Arquivo;
    return;
  }
  Grupo = FGrupos.back();
  if (ARemoveLast) FGrupos.pop_back();
}
