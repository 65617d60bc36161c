/*
 * Keeps a table of tax rates per product or service code, searches it, exports it and queries a
 * web API for single codes. A table arrives by file, stream, line list or download; each way fills
 * FArquivo, and CarregarArquivo turns those lines into the records of FItens. Searches and exports
 * read FItens and raise while it is empty. An export builds one text in memory, which
 * GravarExportacao writes. The API part does not use the table: it builds a URL, parses the JSON
 * answer and copies it into a result object, with defaults for missing members.
 */
#include "entities/ibptax.h"

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "dfe/date_encoding.h"
#include "dfe/format_settings.h"
#include "dfe/text_number.h"
#include "dfe/validator.h"
#include "dfe/xml_reader.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant.h"

namespace {

using nlohmann::json;

// Fields of a full line: code, exception, kind, description, four rates, start and end date, key,
// version and source.
constexpr int kCampos = 13;
constexpr const char* kFormatoData = "DD/MM/YYYY";
constexpr const char* kCRLF = "\r\n";

// Fields are split at semicolons, with the double quote as the quoting character.
std::vector<std::string> Separar(const std::string& linha) {
  std::vector<std::string> campos;
  SepararCampos(linha, campos, U'"', U';');
  return campos;
}

// The kind of code of field 3; EConvertError when it is not one of the three.
TDAZoIBPTaxTabela LerTabela(const std::string& campo) {
  // Text that is no number fails in this conversion, a number outside 0 to 2 in the check below.
  // The check has to precede the cast, which would accept any integer.
  const int32_t valor = Variant(Trim(campo)).AsInteger();
  if (valor < 0 || valor > 2)
    throw EConvertError("'" + Trim(campo) + "' não é um tipo de código válido (0 NCM, 1 NBS, 2 LC 116)");
  return static_cast<TDAZoIBPTaxTabela>(valor);
}

double LerNumero(const std::string& campo) { return TextoParaFloatPadrao(campo, 0); }

std::string Numero(double valor) { return FloatParaTexto(valor, '.', ""); }

// Quotes inside the field are doubled before it is wrapped, so 5" tube becomes "5"" tube" and can
// be read back as one field.
std::string Aspas(const std::string& campo) { return Concat("\"", SubstituirTexto(campo, "\"", "\"\""), "\""); }

std::string EntidadesXML(const std::string& texto) { return ConverterEntidadesXML(TextoParaAnsi(texto), false, false); }

// The break goes between lines only, so the text does not end in one and an empty list gives an
// empty text.
std::string Juntar(const std::vector<std::string>& linhas) {
  std::string texto;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (i > 0) texto += kCRLF;
    texto += linhas[i];
  }
  return texto;
}

// The eight exported values of a record, in their order.
using TValores = std::array<std::string, 8>;
// The delimited, XML and HTML exports share this order and differ in how they write numbers and
// descriptions, which the two functions supply. The tag and heading lists of TextoXML and
// TextoHTML must keep the same order.
TValores Valores(const TDAZoIBPTaxRegistro& r, const std::function<std::string(double)>& numero,
                 const std::function<std::string(const std::string&)>& descricao) {
  return {r.NCM,
          r.Excecao,
          std::to_string(static_cast<int>(r.Tabela)),
          numero(r.FederalNacional),
          numero(r.FederalImportado),
          numero(r.Estadual),
          numero(r.Municipal),
          descricao(r.Descricao)};
}

// Letter case is ignored, and the record's code is trimmed here because the import stores fields
// as they come. The partial search accepts the code anywhere, not just at the start: "0101" finds
// "22010100".
bool CodigoConfere(const TDAZoIBPTaxRegistro& registro, const std::string& codigo, bool parcial) {
  const std::string ncm = Trim(registro.NCM);
  if (SameText(ncm, codigo)) return true;
  return parcial && UpperCase(ncm).find(UpperCase(codigo)) != std::string::npos;
}

// The answer's members by name, letter case ignored; the JSON reader replaces the old text surgery so that
// descriptions holding ":" or "," arrive intact.
class TRespostaAPI {
 public:
  explicit TRespostaAPI(const std::string& texto) {
    // With exceptions switched off, text that is not JSON gives a discarded value instead of
    // raising. That value is no object, so objeto_ stays null and each member reads as its
    // default.
    json lido = json::parse(texto, nullptr, false);
    if (lido.is_object()) objeto_ = std::move(lido);
  }

  // A missing or null member gives an empty text. Values that are not strings are written out as
  // JSON, so the number 1.5 reads as "1.5".
  std::string Texto(const char* nome) const {
    const json* v = Membro(nome);
    if (!v || v->is_null()) return "";
    if (v->is_string()) return v->get<std::string>();
    return v->dump();
  }
  // Takes a JSON number directly and otherwise tries the member's text, so a rate sent inside
  // quotes can still be read; 0 is the fallback.
  double Numero(const char* nome) const {
    const json* v = Membro(nome);
    if (v && v->is_number()) return v->get<double>();
    return TextoParaFloatPadrao(Texto(nome), 0);
  }
  // The conversion error is caught, so one member that is missing or not numeric reads as 0 and
  // the rest of the answer is kept.
  int Inteiro(const char* nome) const {
    const json* v = Membro(nome);
    if (v && v->is_number_integer()) return v->get<int>();
    try {
      return Variant(Trim(Texto(nome))).AsInteger();
    } catch (const std::exception&) {
      return 0;
    }
  }
  TDateTime Data(const char* nome) const { return TextoParaDataHoraPadrao(Texto(nome), kFormatoData, 0); }
  Currency Dinheiro(const char* nome) const { return Currency::FromDouble(Numero(nome)); }

 private:
  // The pointer aims into objeto_ and is valid only while this object lives. Going through the
  // members one by one is what allows ignoring letter case, which a lookup by key would not.
  const json* Membro(const char* nome) const {
    if (!objeto_.is_object()) return nullptr;
    for (auto it = objeto_.begin(); it != objeto_.end(); ++it)
      if (SameText(it.key(), nome)) return &it.value();
    return nullptr;
  }

  json objeto_;
};

// Copies the members that products and services have in common; EX and Tipo are read by the
// callers.
void LerComuns(const TRespostaAPI& r, TDAZoIBPTaxRespostaDTO& dto) {
  dto.Codigo = r.Texto("Codigo");
  dto.UF = r.Texto("UF");
  dto.Descricao = r.Texto("Descricao");
  dto.Nacional = r.Numero("Nacional");
  dto.Estadual = r.Numero("Estadual");
  dto.Municipal = r.Numero("Municipal");
  dto.Importado = r.Numero("Importado");
  dto.VigenciaInicio = r.Data("VigenciaInicio");
  dto.VigenciaFim = r.Data("VigenciaFim");
  dto.Chave = r.Texto("Chave");
  dto.Versao = r.Texto("Versao");
  dto.Fonte = r.Texto("Fonte");
  dto.Valor = r.Numero("Valor");
  dto.ValorTributoNacional = r.Dinheiro("ValorTributoNacional");
  dto.ValorTributoEstadual = r.Dinheiro("ValorTributoEstadual");
  dto.ValorTributoMunicipal = r.Dinheiro("ValorTributoMunicipal");
  dto.ValorTributoImportado = r.Dinheiro("ValorTributoImportado");
}

}  // namespace

// The record joins the list before its fields are filled, so work that can raise and should reject
// the record belongs before this call.
TDAZoIBPTaxRegistro* TDAZoIBPTaxRegistros::New() {
  auto* registro = new TDAZoIBPTaxRegistro();
  Add(registro);
  return registro;
}

// ---- Loading ----

int TDAZoIBPTax::CarregarArquivo() {
  // Raises before the reset below, so the records of an earlier table are still there after this
  // error.
  if (FArquivo.empty()) throw EDAZoIBPTax("Arquivo de itens não foi baixado!");

  // Reset first, so that a file whose first data line cannot supply these values does not keep the
  // dates and version of the previous one.
  FVersaoArquivo.clear();
  Fonte.clear();
  FChaveArquivo.clear();
  FVigenciaInicio = 0;
  FVigenciaFim = 0;
  FItens.Clear();

  // A full line carries the dates, key, version and source. They are taken from FArquivo[1], the
  // first data line, as FArquivo[0] is the header.
  if (FArquivo.size() > 1) {
    const std::vector<std::string> campos = Separar(FArquivo[1]);
    if (static_cast<int>(campos.size()) == kCampos) {
      FVigenciaInicio = TextoParaDataHoraPadrao(campos[8], kFormatoData, 0);
      FVigenciaFim = TextoParaDataHoraPadrao(campos[9], kFormatoData, 0);
      FChaveArquivo = campos[10];
      FVersaoArquivo = campos[11];
      Fonte = campos[12];
    }
  }

  // The handler is optional. With or without it the import goes on after a bad line, which is
  // simply left out of FItens.
  auto reportar = [this](const std::string& linha, const std::string& erro) {
    if (OnErroImportacao) OnErroImportacao(linha, erro);
  };

  // Data lines are numbered from 1, the header not counted.
  for (size_t i = 1; i < FArquivo.size(); ++i) {
    const std::string prefixo = "Linha " + std::to_string(i) + ": ";
    std::string linha = FArquivo[i];
    std::vector<std::string> campos = Separar(linha);
    if (static_cast<int>(campos.size()) != kCampos) {
      // A description holding "Ex" in quotes breaks the quoting; without those quotes the line reads.
      const size_t ex = linha.find("\"Ex\"");
      // For example "Bolsas "Ex" 01" becomes "Bolsas Ex 01". Only the first occurrence is changed,
      // and the reports below still show the untouched line from FArquivo.
      if (ex != std::string::npos) {
        linha.replace(ex, 4, "Ex");
        campos = Separar(linha);
      }
    }

    // Tested before the column count, so an empty line is reported as blank and not as having a
    // wrong number of columns.
    if (campos.size() < 3 || Trim(campos[2]).empty()) {
      reportar(FArquivo[i], prefixo + "Registro inválido, registro em branco!");
    } else if (static_cast<int>(campos.size()) == kCampos) {
      // The kind is read before the record exists: a line that fails leaves no half-filled record behind.
      TDAZoIBPTaxTabela tabela;
      try {
        tabela = LerTabela(campos[2]);
      } catch (const std::exception& e) {
        reportar(FArquivo[i], prefixo + e.what());
        continue;
      }
      TDAZoIBPTaxRegistro* registro = FItens.New();
      registro->NCM = campos[0];
      registro->Excecao = campos[1];
      registro->Tabela = tabela;
      registro->Descricao = campos[3];
      // A rate that does not read as a number falls back to 0 and does not reject the line.
      registro->FederalNacional = LerNumero(campos[4]);
      registro->FederalImportado = LerNumero(campos[5]);
      registro->Estadual = LerNumero(campos[6]);
      registro->Municipal = LerNumero(campos[7]);
    } else {
      reportar(FArquivo[i], prefixo + "Registro inválido, quantidade de colunas \"" + std::to_string(campos.size()) +
                                "\" diferente do esperado \"" + std::to_string(kCampos) + "\"!");
    }
  }
  // Counts the accepted records, not the lines read.
  return FItens.Count();
}

bool TDAZoIBPTax::AbrirTabela(const std::string& AFileName) {
  // With a name the file is read. Without one, a table loaded earlier is kept as it is, and only
  // when there are no lines at all is it downloaded.
  const std::string nome = Trim(AFileName);
  if (!nome.empty()) {
    std::ifstream arquivo(nome, std::ios::binary);
    // A directory can open as a stream on some systems, so the regular-file test is needed besides
    // the state of the stream.
    if (!std::filesystem::is_regular_file(nome) || !arquivo)
      throw EDAZoIBPTax("Arquivo informado \"" + AFileName + "\" não encontrando!");
    return AbrirTabela(arquivo);
  }
  if (FArquivo.empty()) {
    if (Trim(URLDownload).empty()) throw EDAZoIBPTax("URL para download da tabela IBPT não foi informada!");
    DownloadTabela();
  }
  return FItens.Count() > 0;
}

bool TDAZoIBPTax::AbrirTabela(std::istream& AConteudoArquivo) {
  std::ostringstream bytes;
  bytes << AConteudoArquivo.rdbuf();
  FArquivo = SplitLines(TextoDoArquivo(bytes.str()));
  return CarregarArquivo() > 0;
}

bool TDAZoIBPTax::AbrirTabela(const std::vector<std::string>* AConteudoArquivo) {
  if (!AConteudoArquivo) throw EReadError("TStringList não pode ser vazio!");
  // Joined and split again so that an element holding line breaks itself becomes several lines.
  FArquivo = SplitLines(Juntar(*AConteudoArquivo));
  return CarregarArquivo() > 0;
}

bool TDAZoIBPTax::DownloadTabela() {
  if (Trim(URLDownload).empty())
    throw EDAZoIBPTax("URL do arquivo .csv não foi informado em \"URLDownload!\"");
  HTTPGet(URLDownload);
  // RespHTTP is read right after HTTPGet, so no other request may come between the two.
  FArquivo = RespHTTP();
  CarregarArquivo();
  // True means that download and import ran without raising, even if no record was accepted;
  // AbrirTabela looks at the count instead.
  return true;
}

// ---- Searching ----

void TDAZoIBPTax::VerificarTabelaAberta() const {
  // A table counts as open only with at least one record, so a file without a valid line raises
  // here too.
  if (FItens.Count() == 0) throw EDAZoIBPTax("Tabela de itens ainda não foi aberta!");
}

// Code, exception and kind must all match, and the first match in list order is returned, or null
// when there is none. A blank AEX finds only records without an exception. The pointer refers to
// the record inside FItens, which the next load clears.
TDAZoIBPTaxRegistro* TDAZoIBPTax::Procurar(const std::string& ACodigo, const std::string& AEX,
                                           TDAZoIBPTaxTabela ATabela, bool BuscaParcial) {
  VerificarTabelaAberta();
  const std::string codigo = Trim(ACodigo);
  const std::string ex = Trim(AEX);
  for (int i = 0; i < FItens.Count(); ++i) {
    TDAZoIBPTaxRegistro* registro = FItens[i];
    if (CodigoConfere(*registro, codigo, BuscaParcial) && SameText(Trim(registro->Excecao), ex) &&
        registro->Tabela == ATabela)
      return registro;
  }
  return nullptr;
}

// Matches by code alone and reports the exception and kind it finds, so with several records for
// one code the first in the list wins. The output parameters stay unchanged when the result is
// false.
bool TDAZoIBPTax::Procurar(const std::string& ACodigo, std::string& ex, std::string& descricao, int& tabela,
                           double& aliqFedNac, double& aliqFedImp, double& aliqEstadual, double& aliqMunicipal,
                           bool BuscaParcial) {
  VerificarTabelaAberta();
  const std::string codigo = Trim(ACodigo);
  for (int i = 0; i < FItens.Count(); ++i) {
    const TDAZoIBPTaxRegistro& registro = *FItens[i];
    if (!CodigoConfere(registro, codigo, BuscaParcial)) continue;
    ex = registro.Excecao;
    descricao = registro.Descricao;
    tabela = static_cast<int>(registro.Tabela);
    aliqFedNac = registro.FederalNacional;
    aliqFedImp = registro.FederalImportado;
    aliqEstadual = registro.Estadual;
    aliqMunicipal = registro.Municipal;
    return true;
  }
  return false;
}

// ---- Exports ----

void TDAZoIBPTax::GravarExportacao(const std::string& AArquivo, const std::string& texto, bool criarPasta) const {
  // Blank text leaves the disk untouched: no file is created or emptied.
  if (Trim(texto).empty()) return;
  GravarTextoArquivo(AArquivo, TextoParaAnsi(texto), false, false, criarPasta);
}

// Writes no header line. Numbers take a point as decimal sign whatever the locale, so 4.2 does not
// collide with a comma used as delimiter.
std::string TDAZoIBPTax::TextoDelimitado(const std::string& ADelimitador, bool AQuoted) const {
  std::string texto;
  for (int i = 0; i < FItens.Count(); ++i) {
    const TValores campos = Valores(*FItens[i], Numero, [](const std::string& d) { return d; });
    for (size_t c = 0; c < std::size(campos); ++c) {
      if (c > 0) texto += ADelimitador;
      texto += AQuoted ? Aspas(campos[c]) : campos[c];
    }
    texto += kCRLF;
  }
  return texto;
}

std::string TDAZoIBPTax::TextoTXT() const {
  // The rate is written in hundredths without a decimal sign: 4.2 becomes 420 and is padded to
  // "0420".
  auto percentual = [](double valor) { return PreencherEsquerda(Numero(valor * 100), 4, U'0'); };
  std::string texto;
  for (int i = 0; i < FItens.Count(); ++i) {
    const TDAZoIBPTaxRegistro& r = *FItens[i];
    // Fixed columns of 10 + 2 + 1 + 4 x 4 + 400 = 429 characters plus the line break, as long as
    // no value is wider than its column.
    texto += PreencherDireita(r.NCM, 10, U' ') + PreencherDireita(r.Excecao, 2, U' ') +
             PreencherDireita(std::to_string(static_cast<int>(r.Tabela)), 1, U' ') + percentual(r.FederalNacional) +
             percentual(r.FederalImportado) + percentual(r.Estadual) + percentual(r.Municipal) +
             PreencherDireita(r.Descricao, 400, U' ') + kCRLF;
  }
  return texto;
}

std::string TDAZoIBPTax::TextoXML() const {
  // Parallel to the array from Valores: element e is the tag of value e.
  static const char* const kElementos[] = {"ncm",        "ex",      "tabela",  "aliqFedNac",
                                           "aliqFedImp", "aliqEst", "aliqMun", "descricao"};
  std::string texto = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><IBPTax>";
  for (int i = 0; i < FItens.Count(); ++i) {
    const TValores valores = Valores(*FItens[i], Numero, EntidadesXML);
    texto += "<imposto>";
    for (size_t e = 0; e < valores.size(); ++e)
      texto += std::string("<") + kElementos[e] + ">" + valores[e] + "</" + kElementos[e] + ">";
    texto += "</imposto>";
  }
  return texto + "</IBPTax>";
}

std::string TDAZoIBPTax::TextoHTML() const {
  static const char* const kCabecalho[] = {
      "<html>",
      "<head>",
      "    <title>Tabela Imposto no Cupom</title>",
      "    <style type=\"text/css\">",
      "        body{font-family: Arial;}",
      "        th{color:white; font-size:8pt; background-color: black;}",
      "        tr{font-size:8pt;}",
      "        tr:nth-child(2n+1) {background-color: #DCDCDC;}",
      "    </style>",
      "</head>",
      "<body>",
      "    <table>",
      "        <tr>",
      "          <th>NCM</th>",
      "          <th>Exceção</th>",
      "          <th>Tabela</th>",
      "          <th>Aliq. Federal Nacional</th>",
      "          <th>Aliq. Federal Importado</th>",
      "          <th>Aliq. Estadual</th>",
      "          <th>Aliq. Municipal</th>",
      "          <th>Descrição</th>",
      "        </tr>",
  };
  std::string texto;
  for (const char* linha : kCabecalho) texto += std::string(linha) + kCRLF;
  // The page shows numbers as the machine's locale writes them.
  const char separador = CopiarFormatoSistema().DecimalSeparator;
  // Where the locale uses a comma, 4.2 shows as 4,2; the other exports keep the point.
  auto local = [separador](double valor) { return FloatParaTexto(valor, separador, ""); };
  for (int i = 0; i < FItens.Count(); ++i) {
    const TValores valores = Valores(*FItens[i], local, EntidadesXML);
    texto += std::string("<tr>") + kCRLF;
    for (const std::string& valor : valores) texto += "<td>" + valor + "</td>" + kCRLF;
    texto += std::string("</tr>") + kCRLF;
  }
  for (const char* linha : {"    </table>", "</body>", "</html>"}) texto += std::string(linha) + kCRLF;
  return texto;
}

void TDAZoIBPTax::Exportar(const std::string& AArquivo, TDAZoIBPTaxExporta ATipo) {
  // Checked before any text is built, so a call without a table raises and leaves an existing file
  // as it is.
  VerificarTabelaAberta();
  switch (ATipo) {
    case TDAZoIBPTaxExporta::exTXT: GravarExportacao(AArquivo, TextoTXT(), false); break;
    // exCSV and exDSV differ only in the delimiter; both quote each field.
    case TDAZoIBPTaxExporta::exCSV: GravarExportacao(AArquivo, TextoDelimitado(";", true), false); break;
    case TDAZoIBPTaxExporta::exDSV: GravarExportacao(AArquivo, TextoDelimitado(",", true), false); break;
    // The XML and HTML exports pass true for criarPasta, the others false.
    case TDAZoIBPTaxExporta::exXML: GravarExportacao(AArquivo, TextoXML(), true); break;
    case TDAZoIBPTaxExporta::exHTML: GravarExportacao(AArquivo, TextoHTML(), true); break;
  }
}

void TDAZoIBPTax::Exportar(const std::string& AArquivo, const std::string& ADelimitador, bool AQuoted) {
  VerificarTabelaAberta();
  GravarExportacao(AArquivo, TextoDelimitado(ADelimitador, AQuoted), false);
}

// ---- Web API ----

void TDAZoIBPTax::VerificarConfiguracaoAPI() const {
  if (Trim(Token).empty()) throw EDAZoIBPTax("Token não foi configurado no componente DAZoIBPTax.");
  if (Trim(CNPJEmpresa).empty()) throw EDAZoIBPTax("CNPJ não foi configurado no componente DAZoIBPTax.");
  // ValidaCNPJ answers with a text, and an empty one means that the number is valid.
  if (!ValidaCNPJ(CNPJEmpresa).empty()) throw EDAZoIBPTax("CNPJ configurado é inválido.");
}

std::string TDAZoIBPTax::ConsultarAPI(const std::string& caminho, const std::string& codigo, const std::string& uf,
                                      const TParametros& parametros) {
  // The four parameters common to both queries come first, then the caller's own. The CNPJ may be
  // configured with punctuation, as only its digits are sent.
  TParametros todos = {{"token", Token}, {"cnpj", ApenasDigitos(CNPJEmpresa)}, {"codigo", codigo}, {"uf", uf}};
  todos.insert(todos.end(), parametros.begin(), parametros.end());
  std::string url = URLAPI + caminho;
  // Gives caminho followed by "?token=...&cnpj=...&codigo=...&uf=SP&descricao=..." and so on.
  // Values pass through AjustaParam but names do not, so a new name must need no escaping.
  for (size_t i = 0; i < todos.size(); ++i)
    url += (i == 0 ? "?" : "&") + todos[i].first + "=" + AjustaParam(todos[i].second);
  HTTPGet(TextoCompativelAnsi(url));
  return TextoCompativelAnsi(Juntar(RespHTTP()));
}

TDAZoIBPTaxProdutoDTO TDAZoIBPTax::API_ConsultarProduto(const std::string& ANCM, const std::string& AUF,
                                                        int AExcecao, const std::string& ACodigoProprio,
                                                        const std::string& ADescricaoProduto,
                                                        const std::string& AUnidadeMedida, double AValorUnitario,
                                                        const std::string& AGtin) {
  // The checks run before the request, so an incomplete configuration or query raises without any
  // network call.
  VerificarConfiguracaoAPI();
  if (Trim(ANCM).empty()) throw EDAZoIBPTax("NCM não foi informado.");
  if (Trim(AUF).empty()) throw EDAZoIBPTax("UF não foi informado.");
  if (AExcecao < 0) throw EDAZoIBPTax("Informe 0 quando não houver exceção ou o código da exceção.");

  // The exception goes out as a number, 0 for none, and the value with a point and at most two
  // decimals: 10 as "10", 12.5 as "12.5".
  TParametros parametros = {{"ex", std::to_string(AExcecao)},
                            {"descricao", ADescricaoProduto},
                            {"unidadeMedida", AUnidadeMedida},
                            {"valor", FloatParaTexto(AValorUnitario, '.', "0.##")},
                            {"gtin", AGtin}};
  // The caller's own code is sent only when there is one; the other descriptive texts are sent
  // even when empty.
  if (!Trim(ACodigoProprio).empty()) parametros.emplace_back("codigoInterno", ACodigoProprio);

  TDAZoIBPTaxProdutoDTO dto;
  // The raw answer stays in dto.JSON, so a caller can tell an answer that could not be parsed from
  // one that really holds zeros.
  dto.JSON = ConsultarAPI("/api/v1/produtos", ANCM, AUF, parametros);
  const TRespostaAPI resposta(dto.JSON);
  LerComuns(resposta, dto);
  dto.EX = resposta.Inteiro("EX");
  return dto;
}

TDAZoIBPTaxServicoDTO TDAZoIBPTax::API_ConsultarServico(const std::string& ANBS_LC116, const std::string& AUF,
                                                        const std::string& ADescricaoServico,
                                                        const std::string& AUnidadeMedida, double AValorUnitario) {
  VerificarConfiguracaoAPI();
  if (Trim(ANBS_LC116).empty()) throw EDAZoIBPTax("Código NBS/LC-116 não foi informado.");
  if (Trim(AUF).empty()) throw EDAZoIBPTax("UF não foi informado.");

  // Unlike a product query, this one sends no exception, own code or GTIN.
  const TParametros parametros = {{"descricao", ADescricaoServico},
                                  {"unidadeMedida", AUnidadeMedida},
                                  {"valor", FloatParaTexto(AValorUnitario, '.', "0.##")}};

  TDAZoIBPTaxServicoDTO dto;
  dto.JSON = ConsultarAPI("/api/v1/servicos", ANBS_LC116, AUF, parametros);
  const TRespostaAPI resposta(dto.JSON);
  LerComuns(resposta, dto);
  // Tipo is read as text for services only, in the place where products have the numeric EX.
  dto.Tipo = resposta.Texto("Tipo");
  return dto;
}
