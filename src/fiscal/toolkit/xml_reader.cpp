/*
 * Loads an XML text and reads values out of it by plain string searches, without building a tree.
 * Either CarregarArquivo fills Arquivo; rExtrai then cuts an element out of the text one level up,
 * keeps it in FNivel and makes it the current Grupo, so level 1 has to be extracted before level
 * 2. rCampo and rAtributo look only inside Grupo, so the last rExtrai or GroupRestore decides what
 * they see. GroupStore and GroupRestore put Grupo aside on a stack while another group is read.
 */
#include "fiscal/toolkit/xml_reader.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "fiscal/toolkit/component.h"
#include "fiscal/toolkit/date_encoding.h"
#include "fiscal/toolkit/list_index.h"
#include "fiscal/toolkit/text_number.h"
#include "fiscal/toolkit/xml_writer.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

namespace {

// Level 0 is the whole text, which leaves levels 1 to 10 for rExtrai to fill.
constexpr int kNiveis = 11;

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ParaTexto(std::string_view bytes, bool bigEndian) {
  std::u32string pontos;
  char32_t alto = 0;
  // Stops before a lone last byte, so an odd length drops that byte instead of reading past the
  // end.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const char32_t unidade = bigEndian ? (a << 8 | b) : (b << 8 | a);
    if (unidade >= 0xD800 && unidade <= 0xDBFF) {
      // A second high surrogate in a row means the first one had no partner.
      if (alto) pontos += U'\uFFFD';
      alto = unidade;
      continue;
    }
    if (unidade >= 0xDC00 && unidade <= 0xDFFF && alto) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      pontos += 0x10000 + ((alto - 0xD800) << 10) + (unidade - 0xDC00);
    } else {
      if (alto) pontos += U'\uFFFD';
      pontos += (unidade >= 0xDC00 && unidade <= 0xDFFF) ? U'\uFFFD' : unidade;
    }
    alto = 0;
  }
  // The text ended while a high surrogate was still waiting for its other half.
  if (alto) pontos += U'\uFFFD';
  return Utf32ToUtf8(pontos);
}

std::string LinhasComCRLF(const std::string& texto) {
  std::string resultado;
  for (const std::string& linha : SplitLines(texto)) resultado += linha + "\r\n";
  return resultado;
}

// 0-based position of the end tag in either of its two forms.
size_t PosicaoFim(const std::string& texto, const std::string& tagFim) {
  // The closed form wins wherever it stands; "</tag:" is tried only when the text holds no
  // "</tag>" at all.
  const size_t p = texto.find("</" + tagFim + ">");
  return p != std::string::npos ? p : texto.find("</" + tagFim + ":");
}

// Characters pos (from 1) and on of a date or time text, which must all be digits.
int Parte(const std::string& conteudo, size_t pos, size_t tamanho) {
  // The bound check comes first because substr throws when the start lies past the end; a text
  // that is too short then gets the conversion error below.
  const std::string parte = pos - 1 < conteudo.size() ? conteudo.substr(pos - 1, tamanho) : std::string();
  if (parte.empty() || !TextoNumerico(parte))
    throw EConvertError("\"" + conteudo + "\" não é uma data ou hora válida");
  return std::stoi(parte);
}

int SegundosOuZero(const std::string& conteudo, size_t pos) {
  // Unlike Parte, seconds that are not digits count as 0 instead of raising.
  const std::string parte = pos - 1 < conteudo.size() ? conteudo.substr(pos - 1, 2) : std::string();
  return TextoNumerico(parte) ? std::stoi(parte) : 0;
}

TDateTime LerDataHora(const std::string& conteudo) {
  // A slash anywhere selects day/month/year; otherwise the year comes first, as in
  // 2024-05-10T08:30:15, with parts at 1, 6, 9, 12, 15 and 18. What follows the seconds, such as a
  // zone offset, is not read.
  if (conteudo.find('/') == std::string::npos)
    return EncodeDateTime(Parte(conteudo, 1, 4), Parte(conteudo, 6, 2), Parte(conteudo, 9, 2), Parte(conteudo, 12, 2),
                          Parte(conteudo, 15, 2), SegundosOuZero(conteudo, 18));
  // In "10/05/2024 08:30:15" the hour starts at 12; with no separator after the year it starts at
  // 11, and minutes and seconds move with it.
  const bool separado = conteudo.size() > 10 && (conteudo[10] == 'T' || conteudo[10] == ' ');
  const size_t hora = separado ? 12 : 11;
  return EncodeDateTime(Parte(conteudo, 7, 4), Parte(conteudo, 4, 2), Parte(conteudo, 1, 2), Parte(conteudo, hora, 2),
                        Parte(conteudo, hora + 3, 2), SegundosOuZero(conteudo, hora + 6));
}

// Converts what ApenasDigitos leaves of the text. An empty text and a number too long for stoll
// both throw and end as 0, and so does a value above maximo: 3000000000 read as tcInt gives 0, not
// a wrapped number.
int64_t LerDigitos(const std::string& conteudo, int64_t maximo) {
  const std::string digitos = ApenasDigitos(conteudo);
  try {
    const long long numero = std::stoll(digitos);
    return numero <= maximo ? numero : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

// The byte order mark alone picks the decoder; an encoding named in the XML declaration is not
// looked at, and bytes without a mark are taken as ANSI.
std::string TextoDoArquivo(const std::string& bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return UTF8ParaTexto(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return Utf16ParaTexto(std::string_view(bytes).substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16ParaTexto(std::string_view(bytes).substr(2), true);
  return AnsiParaTexto(bytes);
}

std::string DecodificarTextoXML(const std::string& Texto) {
  std::string texto = Texto;
  const size_t cdata = texto.find("<![CDATA[");
  // With a CDATA section only its markers are removed, 9 and 3 characters long, and entities stay
  // as written, because inside CDATA "&lt;" is literal text.
  if (cdata != std::string::npos) {
    texto.erase(cdata, 9);
    const size_t fim = texto.find("]]>");
    if (fim != std::string::npos) texto.erase(fim, 3);
    return Trim(texto);
  }
  static const std::pair<std::string_view, char> kEntidades[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string resultado;
  // One pass that never rereads its output, so "&amp;lt;" becomes "&lt;" and not "<".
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
      // "&#xE7;" gives E7 and thus U+00E7. Six digits at most keep the value within 24 bits, so
      // stoul cannot overflow.
      if (!hexa.empty() && hexa.size() <= 6 && TextoHexadecimal(hexa)) {
        resultado += Utf32ToUtf8(std::u32string(1, static_cast<char32_t>(std::stoul(hexa, nullptr, 16))));
        i += fim + 1;
        trocado = true;
      }
    }
    // An ampersand that starts no known form is copied as it stands, and the scan goes on with the
    // next character.
    if (!trocado) resultado += texto[i++];
  }
  return Trim(resultado);
}

TLeitor::TLeitor() : FNivel(kNiveis) {}

bool TLeitor::CarregarArquivo(const std::string& CaminhoArquivo) {
  // Binary mode keeps the byte order mark and the line ends intact for TextoDoArquivo.
  std::ifstream arquivo(CaminhoArquivo, std::ios::binary);
  if (!arquivo) throw EFileError(CaminhoArquivo, errno);
  std::ostringstream bytes;
  bytes << arquivo.rdbuf();
  Arquivo = LinhasComCRLF(TextoDoArquivo(bytes.str()));
  return true;
}

// Takes the bytes as they come: unlike the file overload it neither decodes them nor rewrites line
// ends, so the stream must already hold text in the encoding the readers expect.
bool TLeitor::CarregarArquivo(std::istream& Stream) {
  std::ostringstream texto;
  texto << Stream.rdbuf();
  Arquivo = texto.str();
  return true;
}

// Cuts the item-th element (from 1) out of level nivel - 1. An empty TagFim means the end tag has
// the start tag's name. When nothing is found, Grupo and the result are empty but FNivel keeps the
// level's earlier text, so check the result before extracting a deeper level.
std::string TLeitor::rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim, int item) {
  const size_t destino = CheckedListIndex(nivel, FNivel.size());
  const size_t origem = CheckedListIndex(nivel - 1, FNivel.size());
  // Refreshed at each call, so a newly loaded Arquivo takes effect at the next extraction from
  // level 1.
  FNivel[0] = Arquivo;
  const std::string inicio = Trim(TagInicio);
  const std::string fim = Trim(TagFim).empty() ? inicio : Trim(TagFim);
  std::string texto = FNivel[origem];
  Grupo.clear();

  // Item 3 skips two end tags, each fim.size() + 3 long for "</" and ">". With fewer elements the
  // text becomes empty and the search below finds nothing.
  for (int i = 1; i < item; ++i) {
    const size_t p = texto.find("</" + fim + ">");
    texto = p == std::string::npos ? std::string() : texto.substr(p + fim.size() + 3);
  }
  const size_t corte = PosicaoFim(texto, fim);
  if (corte == std::string::npos) return {};
  // Cutting behind the first end tag before looking for the start tag keeps the search from
  // reaching a later element.
  texto.resize(std::min(texto.size(), corte + fim.size() + 4));

  // The character after the name is part of the search, so "<det" does not match "<detPag>".
  size_t abertura = texto.find("<" + inicio + ">");
  if (abertura == std::string::npos) abertura = texto.find("<" + inicio + " ");
  if (abertura == std::string::npos) abertura = texto.find("<" + inicio + ":");
  if (abertura == std::string::npos) return {};
  texto.erase(0, abertura);
  // Searched again because the erase moved the positions.
  const size_t fechamento = PosicaoFim(texto, fim);
  if (fechamento == std::string::npos) return {};
  const std::string resultado = TrimRight(texto.substr(0, fechamento + fim.size() + 3));
  FNivel[destino] = resultado;
  Grupo = resultado;
  return resultado;
}

// Finds the field whatever its letter case and converts it by Tipo; an absent or empty field gives
// an empty or zero value for the types handled below. Positions found in the upper-cased copy
// index Grupo itself, so UpperCase must keep the byte length.
Variant TLeitor::rCampo(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
  const std::string tag = UpperCase(Trim(TAG));
  const std::string grupo = UpperCase(Grupo);
  const std::string abertura = "<" + tag + ">";
  const std::string fechamento = "</" + tag + ">";
  const size_t inicio = grupo.find(abertura);
  const size_t fimCampo = grupo.find(fechamento);
  size_t fim = fimCampo;
  // The field counts only if it starts before the stop tag: with the stop tag at 40 and the field
  // at 60 the result is empty. A stop tag that is not in the group sets no limit.
  if (!Trim(TAGparada).empty()) {
    fim = grupo.find("<" + UpperCase(Trim(TAGparada)) + ">");
    if (fim == std::string::npos) fim = inicio;
  }

  // Positions counted from 1, 0 for "absent": an absent start tag never lies after the end.
  auto posicao = [](size_t p) { return p == std::string::npos ? size_t{0} : p + 1; };
  std::string conteudo;
  if (posicao(fim) >= posicao(inicio) && fimCampo != std::string::npos) {
    size_t de = 0;
    if (inicio != std::string::npos) {
      de = inicio + abertura.size();
    } else {
      // A start tag with attributes: the content follows its ">".
      const size_t maior = grupo.rfind('>', fimCampo);
      de = maior == std::string::npos ? fimCampo : maior + 1;
    }
    // An end tag standing before the start tag would make the length wrap around; the content
    // stays empty instead.
    if (de <= fimCampo) conteudo = Trim(Grupo.substr(de, fimCampo - de));
  }

  switch (Tipo) {
    case tcStr: return DecodificarTextoXML(conteudo);
    case tcEsp: return conteudo;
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
      // The number of decimals in the type matters only when FloatIsIntString is set; otherwise
      // tcDe2 and tcDe10 read alike.
      if (!FloatIsIntString) return TextoParaFloatPadrao(conteudo, 0);
      try {
        return TextoParaFloatDecimaisImplicitos(conteudo, CasasDecimais(Tipo));
      } catch (const EConvertError&) {
        return 0.0;
      }
    }
    case tcDat:
    case tcDatCFe:
    case tcDatVcto: {
      if (conteudo.empty()) return Variant::Date(0);
      // The layouts are 2024-05-10, 20240510 for tcDatCFe and 10/05/2024 for tcDatVcto. Separators
      // are skipped unchecked, but a part that is not digits raises from Parte.
      if (Tipo == tcDat)
        return Variant::Date(EncodeDate(Parte(conteudo, 1, 4), Parte(conteudo, 6, 2), Parte(conteudo, 9, 2)));
      if (Tipo == tcDatCFe)
        return Variant::Date(EncodeDate(Parte(conteudo, 1, 4), Parte(conteudo, 5, 2), Parte(conteudo, 7, 2)));
      return Variant::Date(EncodeDate(Parte(conteudo, 7, 4), Parte(conteudo, 4, 2), Parte(conteudo, 1, 2)));
    }
    case tcHor:
    case tcHorCFe: {
      if (conteudo.empty()) return Variant::Time(0);
      // Distance between parts: "08:30:15" is read at 1, 4 and 7, "083015" at 1, 3 and 5.
      const size_t passo = Tipo == tcHor ? 3 : 2;
      return Variant::Time(
          EncodeTime(Parte(conteudo, 1, 2), Parte(conteudo, 1 + passo, 2), Parte(conteudo, 1 + 2 * passo, 2)));
    }
    case tcDatHor:
      return Variant::DateTime(conteudo.empty() ? 0 : LerDataHora(conteudo));
    case tcDatHorCFe:
      if (conteudo.empty()) return Variant::DateTime(0);
      // Fourteen digits without separators, as in 20240510083015; here the seconds are required.
      return Variant::DateTime(EncodeDateTime(Parte(conteudo, 1, 4), Parte(conteudo, 5, 2), Parte(conteudo, 7, 2),
                                              Parte(conteudo, 9, 2), Parte(conteudo, 11, 2), Parte(conteudo, 13, 2)));
    // These types have no conversion here and end in the exception below, even for an absent
    // field.
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr:
      break;
  }
  throw EDAZoException("Tag <" + tag + "> com conteúdo inválido. " + conteudo);
}

std::string TLeitor::rCampoCNPJCPF(const std::string& TAGparada) {
  const std::string cnpj = rCampo(tcStr, "CNPJ", TAGparada).AsString();
  return Trim(cnpj).empty() ? rCampo(tcStr, "CPF", TAGparada).AsString() : cnpj;
}

// Searches Grupo with exact letter case, unlike rCampo. A missing attribute or an unclosed quote
// gives an empty string.
Variant TLeitor::rAtributo(const std::string& Atributo, const std::string& Tag) {
  const std::string nome = Trim(Atributo);
  if (nome.empty()) return std::string();
  std::string busca = nome.ends_with("=") ? nome : nome + "=";
  // Falls back to the name followed by a blank, for an attribute written with space before its
  // "=", and keeps that form in busca for the second search.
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
    // An attribute found before the tag belongs to an earlier element, so the search restarts at
    // the tag. A Tag that is not in the group is ignored.
    if (posicaoTag != std::string::npos && (posicao == std::string::npos || posicaoTag > posicao))
      posicao = procurar(posicaoTag);
  }
  if (posicao == std::string::npos) return std::string();

  const std::string resto = Trim(Grupo.substr(posicao + nome.size()));
  const size_t aspas = resto.find_first_of("\"'");
  if (aspas == std::string::npos) return std::string();
  const std::string depois = TrimLeft(resto.substr(aspas + 1));
  // The closing quote must be of the kind that opened, so an apostrophe inside double quotes stays
  // in the value.
  const size_t fim = depois.find(resto[aspas]);
  if (fim == std::string::npos) return std::string();
  return DecodificarTextoXML(depois.substr(0, fim));
}

int TLeitor::PosLast(const std::string& SubStr, const std::string& S) const { return UltimaPosicao(SubStr, S); }

void TLeitor::GroupStore() { FGrupos.push_back(Grupo); }

// With ARemoveLast false the copy stays on the stack and can be restored again; an empty stack
// falls back to the whole text. FNivel is not restored, so a later rExtrai still cuts from the
// levels last extracted.
void TLeitor::GroupRestore(bool ARemoveLast) {
  if (FGrupos.empty()) {
    Grupo = Arquivo;
    return;
  }
  Grupo = FGrupos.back();
  if (ARemoveLast) FGrupos.pop_back();
}
