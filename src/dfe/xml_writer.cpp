/*
 * Builds a document as XML text and, when a TXT layout is loaded, the same data as pipe-separated
 * records. Groups and fields pass through wGrupo and wCampo, which append to ArquivoFormatoXML
 * through Escrever and fill the current TXT record through gtNivel and gtCampo. A bad value stops
 * nothing: wAlerta collects it in ListaDeAlertas, with TagNivel telling which groups are open. A
 * group has to be opened before its fields, since indentation, TagNivel and IDNivel carry over
 * from call to call. gtAjustarRegistros comes after the last field, and SalvarArquivo writes out
 * either text.
 */
#include "dfe/xml_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

// wCampo compares its message with this text to decide whether to quote the value, so it must stay
// different from the two size messages.
const std::string kNenhumValor = "Nenhum valor informado";
const std::string kMenorQueMinimo = "Tamanho menor que o mínimo permitido";
const std::string kMaiorQueMaximo = "Tamanho maior que o máximo permitido";
const std::string kConteudoInvalido = "Conteúdo inválido";

// A text shorter than the prefix gives false, as substr cuts at the end of the text instead of
// throwing.
bool ComecaCom(std::string_view texto, std::string_view inicio) { return texto.substr(0, inicio.size()) == inicio; }

// An empty text is no value rather than a wrong one: it reads as 0 without an alert.
bool LerInteiro(const Variant& valor, int64_t minimo, int64_t maximo, int64_t& numero) {
  numero = 0;
  const std::string texto = Trim(valor.AsString());
  if (texto.empty()) return true;
  try {
    numero = Variant(texto).AsInt64();
  } catch (const EConvertError&) {
    return false;
  }
  // The limits are those of the field type: 3000000000 in a tcInt exceeds 2147483647, so it gives
  // 0 and false, and the field is written from 0 next to its alert.
  if (numero < minimo || numero > maximo) {
    numero = 0;
    return false;
  }
  return true;
}

// Only string variants are trimmed and tested for emptiness; other kinds convert directly. On
// failure the number is 0, so the caller never sees a partial result.
bool LerDecimal(const Variant& valor, double& numero) {
  numero = 0;
  if (valor.Kind() == TVarKind::vkString && Trim(valor.AsString()).empty()) return true;
  try {
    numero = valor.Kind() == TVarKind::vkString ? Variant(Trim(valor.AsString())).AsFloat() : valor.AsFloat();
  } catch (const EConvertError&) {
    numero = 0;
    return false;
  }
  // Infinity and NaN have no decimal notation that a document could carry, so they count as
  // invalid.
  if (!std::isfinite(numero)) {
    numero = 0;
    return false;
  }
  return true;
}

// Types whose content wCampo pads on the left with zeros up to the minimum length. Decimal types
// are recognised by having decimal places.
bool PreencheComZeros(TfscTipoCampo tipo) {
  return tipo == tcInt || tipo == tcInt64 || tipo == tcNumStr || CasasDecimais(tipo) > 0;
}

// Milliseconds are ignored: half a second past midnight still counts as zero.
bool HoraZerada(TDateTime valor) {
  const TTimeParts t = DecodeTime(valor);
  return t.hour == 0 && t.minute == 0 && t.second == 0;
}

}  // namespace

// 0 means that the type is not a decimal one. PreencheComZeros relies on that, so a new decimal
// type needs an entry here as well as a case in wCampo.
int CasasDecimais(TfscTipoCampo Tipo) {
  switch (Tipo) {
    case tcDe2: return 2;
    case tcDe3: return 3;
    case tcDe4: return 4;
    case tcDe5: return 5;
    case tcDe6: return 6;
    case tcDe7: return 7;
    case tcDe8: return 8;
    case tcDe10: return 10;
    default: return 0;
  }
}

namespace {

// Printable ASCII without markup characters, blanks at either end or repeated spaces: every step below would
// give it back unchanged, and most fields of a document are such texts.
bool TextoXMLPronto(std::string_view texto) {
  if (texto.empty()) return true;
  if (texto.front() == ' ' || texto.back() == ' ') return false;
  char anterior = 0;
  for (char c : texto) {
    // Refuses line breaks and other control characters as well as every byte of a multi-byte
    // character, whether char is signed or not.
    if (c < ' ' || c > '~') return false;
    if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') return false;
    if (c == ' ' && anterior == ' ') return false;
    anterior = c;
  }
  return true;
}

}  // namespace

// The shortcut is right only while each step below leaves such plain text unchanged; a new step
// that alters plain ASCII needs TextoXMLPronto changed too. Trim comes last because the earlier
// steps can leave blanks at the ends.
std::string PrepararTextoXML(bool RetirarEspacos, const std::string& Texto, bool RetirarAcentos,
                             bool SubstituirQuebrasLinha, const std::string& QuebraLinha) {
  if (TextoXMLPronto(Texto)) return Texto;
  std::string texto = RetirarAcentos ? TirarAcentos(Texto) : Texto;
  texto = ConverterEntidadesXML(TextoParaAnsi(texto), false, false);
  if (RetirarEspacos) texto = RemoverEspacosRepetidos(texto);
  if (SubstituirQuebrasLinha) texto = AjustarQuebrasLinha(texto, QuebraLinha);
  return Trim(texto);
}

// Tells whether Texto begins with one of the items of a list separated by bars. The bar put before
// both sides ties the match to the start but not to the end: with the list "ide|det", both "det"
// and "detPag" match, while "/det" does not, so a closing tag needs an item of its own. Empty
// items are skipped, otherwise a leading or doubled bar would match everything.
bool ItemNaListaBarras(const std::string& Texto, const std::string& Lista) {
  const std::string alvo = "|" + Texto;
  size_t inicio = 0;
  while (inicio <= Lista.size()) {
    size_t fim = Lista.find('|', inicio);
    if (fim == std::string::npos) fim = Lista.size();
    const std::string item = Lista.substr(inicio, fim - inicio);
    if (!item.empty() && alvo.find("|" + item) != std::string::npos) return true;
    inicio = fim + 1;
  }
  return false;
}

// Does not look at SomenteValidar; callers test it first.
void TGerador::Escrever(const std::string& elemento) {
  if (!Opcoes.IdentarXML) {
    ArquivoFormatoXML += elemento;
    return;
  }
  // The level can fall below zero through IgnorarTagIdentacao in wGrupo, and a negative count cast
  // to size_t would ask for a huge string.
  const int espacos = std::max(0, Opcoes.TamanhoIdentacao * Opcoes.NivelIdentacao);
  ArquivoFormatoXML += std::string(static_cast<size_t>(espacos), ' ') + elemento + "\r\n";
}

// An empty Alerta records nothing, which lets wCampo call this without testing its message. Alerts
// are collected in validation-only mode too.
void TGerador::wAlerta(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                       const std::string& Alerta) {
  if (Trim(Alerta).empty()) return;
  std::string linha = SubstituirTexto(Opcoes.FormatoAlerta, "%TAGNIVEL%", TagNivel);
  linha = SubstituirTexto(linha, "%TAG%", TAG);
  linha = SubstituirTexto(linha, "%ID%", ID);
  linha = SubstituirTexto(linha, "%MSG%", Alerta);
  linha = SubstituirTexto(linha, "%DESCRICAO%", Trim(Descricao));
  ListaDeAlertas.push_back(linha);
}

// The text goes in as it is, with neither escaping nor indentation, so the caller must pass
// well-formed XML.
void TGerador::wTexto(const std::string& Texto) {
  if (!Opcoes.SomenteValidar) ArquivoFormatoXML += Texto;
}

// Opens a group, or closes it when TAG starts with "/"; the prefix then goes after the slash.
// TagNivel and the indentation level are kept up even when only validating, because alerts quote
// the former.
void TGerador::wGrupo(const std::string& TAG, const std::string& ID, bool Identar) {
  const bool fechamento = ComecaCom(TAG, "/");
  const std::string texto = fechamento ? "/" + Prefixo + TAG.substr(1) : Prefixo + TAG;

  if (!Opcoes.SomenteValidar) {
    gtNivel(ID);
    // The group's first attribute (the NF-e root's version) is a field of the TXT record.
    const size_t igual = texto.find('=');
    // For infNFe versao="4.00" the TXT field versao receives 4.00. Later attributes are not looked
    // at. gtNivel has to run before this, as gtCampo fills the record of the current IDNivel.
    if (igual != std::string::npos &&
        (texto.compare(igual, 2, "=\"") == 0 || texto.compare(igual, 3, "= \"") == 0)) {
      const size_t espaco = texto.find(' ');
      const size_t aspas1 = texto.find('"');
      const size_t aspas2 = texto.find('"', aspas1 + 1);
      if (espaco < igual && aspas2 != std::string::npos)
        gtCampo(texto.substr(espaco + 1, igual - espaco - 1), texto.substr(aspas1 + 1, aspas2 - aspas1 - 1));
    }
  }

  if (!ItemNaListaBarras(texto, IgnorarTagNivel)) {
    if (!fechamento) TagNivel += "<" + texto + ">";
    // An item group may be opened with attributes, as in <det nItem="1">, which the exact text
    // "<det>" would not find. Closing it therefore cuts the path from "<det" to its end, along
    // with whatever was still open inside.
    const size_t det = fechamento && ComecaCom(texto, "/det") ? TagNivel.find("<det") : std::string::npos;
    if (det != std::string::npos) {
      TagNivel.erase(det);
    } else if (!(fechamento && ComecaCom(texto, "/det"))) {
      const std::string entrada = Concat("<", texto.substr(1), ">");
      const size_t p = TagNivel.find(entrada);
      if (p != std::string::npos) TagNivel.erase(p, entrada.size());
    }
  }

  // The level drops before a closing tag is written and rises after an opening one, so both stand
  // in the same column with the content one step further in.
  if (fechamento && Identar) --Opcoes.NivelIdentacao;
  // Cancels the step that the listed tag would add: from level 0 it goes to -1, is written at
  // column 0, and the increment below brings its content back to level 0.
  if (ItemNaListaBarras(texto, IgnorarTagIdentacao)) --Opcoes.NivelIdentacao;
  if (!Opcoes.SomenteValidar) Escrever("<" + texto + ">");
  if (!fechamento && Identar) ++Opcoes.NivelIdentacao;
}

// Converts the value by type, checks its length, then writes it. ocorrencias decides what an empty
// value does: 1 writes an empty element, 0 leaves the element out, and a negative number skips the
// field altogether, alerts included. vazio is settled before zero padding, so an empty tcNumStr
// padded to "000" still counts as empty.
void TGerador::wCampo(TfscTipoCampo Tipo, const std::string& ID, const std::string& TAG, int16_t min, int16_t max,
                      int16_t ocorrencias, const Variant& valor, const std::string& Descricao, bool ParseTextoXML,
                      const std::string& Atributo) {
  if (ocorrencias < 0) return;
  const std::string id = Trim(ID);
  std::string atributo = Trim(Atributo);
  const std::string tag = Prefixo + Trim(TAG);
  int tamanhoMinimo = min;
  int tamanhoMaximo = max;

  std::string conteudo;
  bool vazio = false;
  auto invalido = [&] { wAlerta(id, tag, Descricao, kConteudoInvalido + " [" + valor.AsString() + "]"); };

  switch (Tipo) {
    case tcStr:
    case tcEsp:
    case tcNumStr:
      conteudo = Trim(valor.AsString());
      vazio = conteudo.empty();
      if (Tipo == tcEsp && !TextoSoNumeros(conteudo)) wAlerta(id, tag, Descricao, kConteudoInvalido);
      break;
    case tcStrOrig:
      conteudo = valor.AsString();
      vazio = conteudo.empty();
      break;
    case tcInt:
    case tcInt64: {
      int64_t numero = 0;
      const bool ok = Tipo == tcInt ? LerInteiro(valor, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max(), numero)
                                    : LerInteiro(valor, std::numeric_limits<int64_t>::min(),
                                                 std::numeric_limits<int64_t>::max(), numero);
      if (!ok) invalido();
      conteudo = std::to_string(numero);
      // Zero counts as missing only in an optional field; a mandatory one is written as 0.
      vazio = conteudo == "0" && ocorrencias == 0;
      break;
    }
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
      double numero = 0;
      if (!LerDecimal(valor, numero)) {
        invalido();
        conteudo = "0.00";
      } else if (Opcoes.SuprimirDecimais && numero == std::trunc(numero)) {
        conteudo = FloatParaTexto(numero, Opcoes.DecimalChar, "0");
      } else {
        conteudo = FloatParaTexto(numero, Opcoes.DecimalChar, MascaraDecimais(CasasDecimais(Tipo), false));
      }
      // The limits given count digits only, so the separator gets one more place: with a maximum
      // of 15, 1234567890123.45 has 16 characters and still fits.
      if (!Opcoes.SuprimirDecimais) {
        ++tamanhoMinimo;
        ++tamanhoMaximo;
      }
      vazio = numero == 0 && ocorrencias == 0;
      break;
    }
    case tcDat:
    case tcDatCFe:
    case tcDatVcto: {
      const TDateTime data = valor.AsDateTime();
      conteudo = Tipo == tcDatVcto ? FormatarDataBR(data, "DD/MM/YYYY") : DateToISO(data);
      if (Tipo == tcDatCFe) conteudo = ApenasDigitos(conteudo);
      // A date whose day part is zero stands for no date, although conteudo already holds its
      // formatted text.
      vazio = DateOf(data) == 0;
      break;
    }
    case tcDatHor:
    case tcDatHorCFe: {
      const TDateTime dataHora = valor.AsDateTime();
      conteudo = DataHoraISO(dataHora);
      if (Tipo == tcDatHorCFe) conteudo = ApenasDigitos(conteudo);
      vazio = DateOf(dataHora) == 0;
      break;
    }
    case tcHor:
    case tcHorCFe: {
      const TDateTime hora = valor.AsDateTime();
      conteudo = TimeToISO(hora);
      if (Tipo == tcHorCFe) conteudo = ApenasDigitos(conteudo);
      // Midnight cannot be told from a missing time here, so it is treated as empty.
      vazio = HoraZerada(hora);
      break;
    }
    // vazio stays false, so even an optional field is written when its value is false. An
    // unreadable value raises an alert and is written as false.
    case tcBoolStr: {
      bool verdadeiro = false;
      try {
        verdadeiro = valor.AsBoolean();
      } catch (const EConvertError&) {
        invalido();
      }
      conteudo = verdadeiro ? "true" : "false";
      break;
    }
  }

  if (PreencheComZeros(Tipo) && TamanhoTexto(conteudo) < tamanhoMinimo)
    conteudo = PreencherEsquerda(conteudo, tamanhoMinimo, U'0');

  const int tamanho = TamanhoTexto(conteudo);
  std::string mensagem;
  if (ocorrencias == 1 && vazio && tamanhoMinimo > 0) mensagem = kNenhumValor;
  if (mensagem.empty() && !conteudo.empty() && tamanho < tamanhoMinimo) mensagem = kMenorQueMinimo;
  // Tested last, so it overrides the other messages.
  if (tamanho > tamanhoMaximo) mensagem = kMaiorQueMaximo;
  if (!mensagem.empty() && mensagem != kNenhumValor && !vazio) mensagem += " [" + valor.AsString() + "]";
  wAlerta(id, tag, Descricao, mensagem);

  if (Opcoes.SomenteValidar) return;
  // Runs for an omitted optional field as well: the empty content uses up the placeholder, which a
  // later record of the same group would otherwise fill in this one too, as gtCampo goes through
  // every line.
  gtCampo(tag, vazio ? std::string() : conteudo);

  if (!atributo.empty()) atributo = " " + atributo;
  if (ocorrencias == 1 && vazio) {
    Escrever(Opcoes.TagVaziaNoFormatoResumido ? "<" + tag + atributo + "/>"
                                              : "<" + tag + atributo + "></" + tag + ">");
  } else if (ocorrencias == 1 || !vazio) {
    const std::string texto =
        ParseTextoXML ? PrepararTextoXML(Opcoes.RetirarEspacos, conteudo, Opcoes.RetirarAcentos, true,
                                         Opcoes.QuebraLinha)
                      : conteudo;
    Escrever("<" + tag + atributo + ">" + texto + "</" + tag + ">");
  }
}

// Picks the element by digit count: 1 to 11 digits make a CPF, anything else, including none, a
// CNPJ. With PreencheZeros, 10 digits are padded to an 11-digit CPF and 12 digits to a 14-digit
// CNPJ.
void TGerador::wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                             bool obrigatorio, bool PreencheZeros) {
  std::string digitos = ApenasDigitos(Trim(CNPJCPF));
  const int16_t ocorrencias = obrigatorio ? 1 : 0;
  int tamanho = TamanhoTexto(digitos);
  if (tamanho >= 1 && tamanho <= 11) {
    if (PreencheZeros && tamanho != 11) digitos = PreencherEsquerda(digitos, 11, U'0');
    wCampo(tcStr, ID2, "CPF", 0, 11, ocorrencias, digitos);
    if (!CPFValido(digitos)) wAlerta(ID2, "CPF", "CPF", kConteudoInvalido);
  } else {
    if (PreencheZeros && (obrigatorio || tamanho > 0) && tamanho != 14)
      digitos = PreencherEsquerda(digitos, 14, U'0');
    wCampo(tcStr, ID1, "CNPJ", 0, 14, ocorrencias, digitos);
    if (!digitos.empty() && !CNPJValido(digitos)) wAlerta(ID1, "CNPJ", "CNPJ", kConteudoInvalido);
  }
  tamanho = TamanhoTexto(digitos);
  // wCampo was given a minimum of 0 and cannot report a short number, so a length other than 11 or
  // 14 is reported here under both IDs.
  if (tamanho != 0 && tamanho != 11 && tamanho != 14)
    wAlerta(ID1 + "-" + ID2, "CNPJ-CPF", "CNPJ/CPF", kConteudoInvalido);
}

// Common to wCampoCNPJ and wCampoCPF. The length serves as both minimum and maximum, so a number
// of any other length gets an alert, and check digits are tested only when there is something to
// test.
void TGerador::CampoDocumento(const std::string& ID, const std::string& TAG, const std::string& Documento,
                              int cPais, bool obrigatorio, int tamanho, const std::string& Descricao) {
  // A foreign party has no Brazilian number: the element stays, empty.
  if (cPais != 1058) {
    wCampo(tcStr, ID, TAG, 0, 0, 1, "");
    return;
  }
  const std::string digitos = ApenasDigitos(Documento);
  const auto t = static_cast<int16_t>(tamanho);
  wCampo(tcEsp, ID, TAG, t, t, obrigatorio ? 1 : 0, digitos, Descricao);
  if (digitos.empty()) return;  // tcEsp has reported it already
  const bool valido = TAG == "CNPJ" ? CNPJValido(digitos) : CPFValido(digitos);
  if (!valido) wAlerta(ID, TAG, Descricao, kConteudoInvalido);
}

void TGerador::wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio) {
  CampoDocumento(ID, "CNPJ", CNPJ, cPais, obrigatorio, 14, "CNPJ(MF)");
}

void TGerador::wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio) {
  CampoDocumento(ID, "CPF", CPF, cPais, obrigatorio, 11, "CPF");
}

// ---- TXT form ----

void TGerador::gtNivel(const std::string& ID) {
  if (LayoutArquivoTXT.empty()) return;
  // Set even for an empty ID, so that fields of a group without one do not land in the record of
  // the group before it.
  IDNivel = UpperCase(ID);
  if (ID.empty()) return;
  const std::string marca = "<" + IDNivel + ">";
  // Copies the layout lines marked with this ID, placeholders included, as a new record for
  // gtCampo to fill.
  for (const std::string& linha : LayoutArquivoTXT)
    if (UpperCase(linha).find(marca) != std::string::npos) ArquivoFormatoTXT += linha + "\r";
}

// A placeholder is a bar, the tag and "¨": content 35 turns "|CUF¨" into "|35". The bar stays as
// separator, and since the placeholder is gone, a later record with the same ID does not disturb
// the filled one.
void TGerador::gtCampo(const std::string& Tag, const std::string& ConteudoProcessado) {
  if (LayoutArquivoTXT.empty()) return;
  const std::string marca = "<" + IDNivel + ">";
  const std::string lugar = Concat("|", UpperCase(Trim(Tag)), "¨");
  std::vector<std::string> linhas = SplitLines(ArquivoFormatoTXT);
  std::string resultado;
  for (std::string& linha : linhas) {
    if (linha.find(marca) != std::string::npos && UpperCase(linha).find(lugar) != std::string::npos) {
      const size_t p = linha.find(lugar);
      if (p != std::string::npos) linha.replace(p, lugar.size(), "|" + ConteudoProcessado);
    }
    resultado += linha + "\r\n";
  }
  ArquivoFormatoTXT = resultado;
}

// Turns the filled layout lines into final records. It removes the "<ID>" markers that gtCampo
// searches for, so no field can be filled in these records afterwards.
void TGerador::gtAjustarRegistros(const std::string& ID) {
  if (LayoutArquivoTXT.empty()) return;
  std::vector<std::string> lugares;
  for (const std::string& modelo : LayoutArquivoTXT) {
    // Gathers every placeholder of the layout, from the nearest bar before "¨" up to that sign, so
    // those left unfilled can be reduced to a bare bar, keeping the field's position.
    for (size_t fim = modelo.find("¨"); fim != std::string::npos; fim = modelo.find("¨", fim + 1)) {
      const size_t barra = modelo.rfind('|', fim);
      if (barra != std::string::npos) lugares.push_back(modelo.substr(barra, fim - barra) + "¨");
    }
  }

  std::vector<std::string> linhas;
  for (const std::string& linha : SplitLines(ArquivoFormatoTXT)) {
    // A line still equal to its layout model and holding a placeholder received no field, so its
    // record is dropped. Lines without placeholders are fixed text and stay.
    const bool intocada = std::find(LayoutArquivoTXT.begin(), LayoutArquivoTXT.end(), linha) != LayoutArquivoTXT.end();
    if (!(intocada && linha.find("¨") != std::string::npos)) linhas.push_back(linha);
  }

  std::string resultado;
  for (std::string& linha : linhas) {
    const size_t id = linha.find("^ID^");
    if (id != std::string::npos && id > 0) linha.replace(id, 4, ID);
    for (const std::string& lugar : lugares) {
      const size_t p = linha.find(lugar);
      if (p != std::string::npos) linha.replace(p, lugar.size(), 1, '|');
    }
    // Cuts the marker off, so "<B01>B|35" becomes "B|35". This must follow the comparison with the
    // layout, whose lines still carry it.
    const size_t fimPrefixo = linha.find('>');
    if (fimPrefixo != std::string::npos) {
      linha = Trim(linha.substr(fimPrefixo + 1));
      // Record codes such as C02A are written C02a, as the layout lists them.
      const std::string codigo = linha.substr(0, linha.find('|'));
      if (codigo.size() > 2 && !CaractereDigito(static_cast<unsigned char>(codigo.back())) &&
          codigo != "NOTA FISCAL") {
        const std::string novo = codigo.substr(0, codigo.size() - 1) + LowerCase(codigo.substr(codigo.size() - 1));
        linha = SubstituirTextoRapido(linha, codigo, novo, false, true);
      }
    }
    if (!resultado.empty()) resultado += "\r\n";
    resultado += linha;
  }
  ArquivoFormatoTXT = resultado;
}

// The folder must already exist, as it is not created here. Failure shows as the EFileError from
// GravarArquivo, never as a false result.
bool TGerador::SalvarArquivo(const std::string& CaminhoArquivo, TfscFormatoGravacao FormatoGravacao) {
  const std::string& texto = FormatoGravacao == fgTXT ? ArquivoFormatoTXT : ArquivoFormatoXML;
  GravarArquivo(CaminhoArquivo, TextoParaAnsi(texto + "\r\n"), false);
  return true;
}
