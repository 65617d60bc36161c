/*
 * Checks the company's data before a save, reads the external emitter's XML file, settles and
 * creates folders, empties version markers and recomputes stock in SQL. The functions share no
 * state: each works on its arguments, the program folder or the connection it is given. Checks,
 * file reading and folder creation hand a refusal back as text in the result, while the
 * recalculations roll back and raise. Whatever writes to the database here also commits, so a
 * caller's pending work on the same connection is committed with it.
 */
#include "registry/configuracoes_sistema.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/text_routines.h"
#include "base/validation.h"
#include "database/sql_helpers.h"
#include "dfe/xml_routines.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace configuracoes_sistema {

namespace {

// HasError is not set here: the refusal counts on a fresh result starting as an error, which is
// why the success path of ValidarConfiguracoes has to clear it explicitly.
TValidacao Falha(const std::string& mensagem, const std::string& campo) {
  TValidacao v;
  v.Resultado.Mensage = mensagem;
  v.Campo = campo;
  return v;
}

// Lets a unique_ptr free the libxml tree on whichever return LerConfigUniNfe takes.
struct TLiberaDoc {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Shared by the two refusals of LerConfigUniNfe that concern the content: a forbidden declaration
// and a text without a root element.
const char* const kArquivoInvalido = "O arquivo selecionado não é um arquivo de configuração válido.";

// Looks only at the direct children of raiz and takes the first element of that name. achado tells
// a missing element from an empty one, since both return an empty text.
std::string TextoFilho(xmlNode* raiz, const char* nome, bool& achado) {
  for (xmlNode* n = raiz->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || std::string(reinterpret_cast<const char*>(n->name)) != nome) continue;
    achado = true;
    // xmlNodeGetContent returns an allocated copy that the caller owns, so the text is taken into
    // a std::string before xmlFree.
    xmlChar* t = xmlNodeGetContent(n);
    std::string texto = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return Trim(texto);
  }
  achado = false;
  return {};
}

// Runs one statement as a transaction of its own. A failed Commit takes the same path as a failed
// statement: rollback, then an Exception with the prefix and the original message.
void Recalcular(db::TConnection& conexao, const std::string& sql) {
  try {
    db::TQuery q(conexao, sql);
    q.ExecSQL();
    conexao.Commit();
  } catch (const std::exception& e) {
    conexao.Rollback();
    throw Exception(std::string("Erro ao executar Recalculo\r") + e.what());
  }
}

// The movement items that count for a product's stock (the caller adds the stock condition).
const char* const kSomaMovimentos =
    "COALESCE((SELECT SUM(IF(m.modoMov = 'E', i.qtde, -i.qtde)) FROM itens i"
    " JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao LEFT JOIN cfops c ON c.codCfop = i.codCfop"
    " WHERE i.idProduto = e.idProduto AND m.stMov = 'E' AND i.cancelado = 'N'"
    " AND (i.codCfop IS NULL OR i.codCfop = '' OR c.codCfop IS NULL OR c.estoque = 0)";

}  // namespace

// The first failing check decides both the message and the field to focus, so the order of the
// blocks is the order in which the user is led through the errors.
TValidacao ValidarConfiguracoes(const TDadosValidacao& d) {
  if (!ValidarCNPJ(d.Empresa("cnpj"))) return Falha("O CNPJ não foi validado.", "cnpj");
  const std::string ie = d.Empresa("ie");
  // An empty ie and the exact text 1234567890 skip ValidarIE; any other value is checked against
  // the company's uf.
  if (ie != "1234567890" && !ie.empty() && !ValidarIE(ie, d.Empresa("uf"))) return Falha("IE Inválido.", "ie");
  if (Trim(d.Empresa("codCidade")).empty()) return Falha("Selecione a cidade da empresa", "codCidade");
  // The accountant's CPF goes into the EFD's record 0100: a typed one must be a CPF.
  const std::string cpfContador = RemoverCaracteresEspeciais(d.Empresa("contadorCpf"));
  if (!cpfContador.empty() && !ValidarCPF(cpfContador)) return Falha("O CPF do contador não foi validado.", "contadorCpf");
  if (d.ObrigadoSped) {
    static const std::pair<const char*, const char*> exigidos[] = {
        {"bairro", "Informe o bairro"},
        {"logradouro", "Informe o logradouro"},
        {"numero", "Informe o número"},
        {"cep", "Informe o CEP"},
        {"contadorNome", "Informe o Contador"},
        {"contadorCpf", "Informe o CPF do contador"},
        {"contadorCrc", "Informe o CRC do contador"},
        {"contadorCnpj", "Informe o CNPJ do secritório de contabilidade"},
        {"contadorTel", "Informe o Telefone do contador"},
        {"contadorEMail", "Informe o Email do contador"},
        {"contadorCodCidade", "Informe a cidade do contador"},
        {"contadorBairro", "Informe o bairro do contador"},
        {"contadorLogradouro", "Informe o logradouro do contador"},
        {"contadorNumero", "Informe o número do contador"},
        {"contadorCep", "Informe o CEP do contador"}};
    // Trim makes a column of blanks count as missing. The table's order decides which message
    // comes first when several are empty.
    for (const auto& [coluna, mensagem] : exigidos)
      if (Trim(d.Empresa(coluna)).empty()) return Falha(mensagem, coluna);
  }
  if (RemoverCaracteresEspeciais(d.WhatsApp, true).empty())
    return Falha("O número do WhatsApp não pode ser vazio.", "WhatsApp");
  // The row's own required columns, checked here so that a refused post leaves every store as it was.
  static const std::pair<const char*, const char*> colunas[] = {
      {"razaoSocial", "Razão Social"}, {"nomeFantasia", "Nome Fantasia"}, {"cnpj", "CNPJ"}};
  for (const auto& [coluna, rotulo] : colunas)
    if (Trim(d.Empresa(coluna)).empty()) return Falha(std::string("O campo ") + rotulo + " está vazio!", coluna);
  TValidacao ok;
  ok.Resultado.HasError = false;
  ok.Resultado.Value = true;
  return ok;
}

// Replaces letter by letter, wherever the letter stands: "AMD" gives "yyyymmdd" and "AM/D" gives
// "yyyymm/dd". Separators pass through unchanged.
std::string FormatoPastaUniNfe(const std::string& diretorio) {
  std::string r;
  for (char c : diretorio) {
    // The cast to unsigned char is needed because toupper and tolower are undefined for negative
    // values, which bytes of accented text can be where char is signed.
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == 'A') r += "yyyy";
    else if (u == 'M') r += "mm";
    else if (u == 'D') r += "dd";
    else r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return r;
}

// r.Value is filled only after all five elements were found, so every refusal returns with it
// untouched and HasError still as it started.
TReturn<TConfigUniNfe> LerConfigUniNfe(const std::string& arquivo, const std::string& cnpjEmpresa) {
  TReturn<TConfigUniNfe> r;
  // The empty CNPJ needs its own test: find of an empty text succeeds at position 0, so any path
  // would count as this company's.
  if (cnpjEmpresa.empty() || arquivo.find(cnpjEmpresa) == std::string::npos) {
    r.Mensage = "O arquivo selecionado não pertence a esta empresa.";
    return r;
  }
  // A file that cannot be opened reads as an empty text, yields no root below and ends in the same
  // refusal as malformed XML.
  std::ifstream entrada(arquivo, std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  // Outside input: no document type, no entities, no network.
  if (xml.find("<!DOCTYPE") != std::string::npos || xml.find("<!ENTITY") != std::string::npos) {
    r.Mensage = kArquivoInvalido;
    return r;
  }
  // Without a recover option, malformed XML gives a null document. NOERROR and NOWARNING keep
  // libxml from printing its own messages, as the result carries the refusal.
  std::unique_ptr<xmlDoc, TLiberaDoc> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!raiz) {
    r.Mensage = kArquivoInvalido;
    return r;
  }
  std::string valores[5];
  const char* const nomes[5] = {"PastaXmlEnviado", "PastaXmlEnvio", "PastaXmlRetorno", "PastaXmlErro",
                                "diretorioSalvarComo"};
  for (int i = 0; i < 5; ++i) {
    bool achado = false;
    valores[i] = TextoFilho(raiz, nomes[i], achado);
    if (!achado) {
      r.Mensage = std::string("O arquivo selecionado não contém o elemento ") + nomes[i] + ".";
      return r;
    }
  }
  // With PastaXmlEnviado as "/uni/Enviado", Aguardando becomes "/uni/Enviado/EmProcessamento/",
  // and both Enviadas and Arquivadas become "/uni/Enviado/Autorizados/". The indexes follow the
  // order of nomes, so the two must change together.
  TConfigUniNfe& c = r.Value;
  c.Aguardando = valores[0] + "/EmProcessamento/";
  c.Enviadas = valores[0] + "/Autorizados/";
  c.Arquivadas = c.Enviadas;
  c.Enviar = valores[1] + "/";
  c.Retorno = valores[2] + "/";
  c.Recusadas = valores[3] + "/";
  c.FormatoPasta = FormatoPastaUniNfe(valores[4]);
  r.HasError = false;
  return r;
}

std::string PastaProposta(const std::string& coluna) {
  if (coluna == "enviadas") return ApplicationFolder() + "NFe/Enviadas/";
  if (coluna == "retorno") return ApplicationFolder() + "NFe/Retorno/";
  return "";
}

// The relative path is appended as plain text, so ApplicationFolder() has to end with a separator.
// An empty text returns early, otherwise it would turn into the program folder itself.
std::string PastaNoPrograma(const std::string& pasta) {
  if (pasta.empty()) return pasta;
  return ComBarraFinal(std::filesystem::path(pasta).is_absolute() ? pasta : ApplicationFolder() + pasta);
}

// A folder that already exists is a success, because create_directories reports no error for it.
TReturnBoolean CriarPasta(const std::string& pasta) {
  TReturnBoolean r;
  r.Clear();
  std::error_code ec;
  std::filesystem::create_directories(pasta, ec);
  // The second test catches a path that exists but is no folder when create_directories set no
  // error; the message then falls back to the system's text for ENOTDIR.
  if (ec || !std::filesystem::is_directory(pasta)) {
    r.Mensage = "Não foi possível criar a pasta " + pasta + ": " +
                (ec ? ec.message() : std::generic_category().message(ENOTDIR));
    return r;
  }
  r.HasError = false;
  r.Value = true;
  return r;
}

void LimpezaDeVersao(db::TConnection& conexao) {
  // The variable belongs to the database session, so it must be set on the same connection and
  // before the UPDATE; it keeps its value there afterwards.
  if (GetConfig("MYSQL", "QTDESERV", Variant("1"), conexao).AsString() == "2") ExecSQL(conexao, "SET @exec_trigger = 0;", true);
  // In LIKE the underscore matches any single character, so these patterns also reach keys with
  // another character in its place.
  db::TQuery q(conexao,
               "UPDATE configuracoes SET valor = :vazio WHERE chave LIKE '%VERSAO_BD%' OR chave LIKE '%VERSAOATUAL%'"
               " OR chave LIKE '%VERSAO_GETID%' OR chave LIKE '%VERSAO_GATILHOS%'");
  q.ParamByName("vazio") = Variant(std::string());
  q.ExecSQL();
  conexao.Commit();
}

// A product with tpManufatura 'P' gets 0. Otherwise entries of 10, exits of 3, open 'ABS' sales of
// 2 and compositions of 1 give 10 - 3 - 2 - 1 = 4. Each COALESCE matters because SUM over no rows
// is NULL and would make the whole result NULL. kSomaMovimentos ends inside its subquery, so the
// text after it must close it.
void RecalcularEstoque(db::TConnection& conexao) {
  Recalcular(conexao,
             std::string("UPDATE produtos_estoque e JOIN produtos p ON p.idProduto = e.idProduto SET e.estoque = "
                         "IF(p.tpManufatura = 'P', 0, ") +
                 kSomaMovimentos +
                 "), 0)"
                 " - COALESCE((SELECT SUM(iv.qtde) FROM itens_vendas iv JOIN vendas v ON v.idVenda = iv.idVenda"
                 " WHERE iv.idProduto = e.idProduto AND v.tipo = 'ABS' AND v.status = 'A'), 0)"
                 " - COALESCE((SELECT SUM(ic.qtde) FROM itens_composicao ic WHERE ic.idProduto = e.idProduto), 0))");
}

// Uses the still open subquery of kSomaMovimentos to add the idEstoque condition, so each row
// counts only the movement items of its own stock. Sales do not enter this sum.
void RecalcularEstoqueMultiplo(db::TConnection& conexao) {
  Recalcular(conexao,
             std::string("UPDATE estoque_multiplo e JOIN produtos p ON p.idProduto = e.idProduto SET e.estoque = "
                         "IF(p.tpManufatura = 'P', 0, ") +
                 kSomaMovimentos +
                 " AND i.idEstoque = e.idEstoque), 0)"
                 " - COALESCE((SELECT SUM(ic.qtde) FROM itens_composicao ic WHERE ic.idProduto = e.idProduto), 0))");
}

std::string HorarioFechamentoLimitado(const std::string& horario) {
  const size_t separador = horario.find(':');
  // Two digits each, as the field's mask lets them be typed.
  const std::string h = SomenteNumeros(horario.substr(0, separador)).substr(0, 2);
  // The test for npos is needed: npos + 1 wraps to 0, and a text without ":" would be read a
  // second time as minutes. So "1930" gives hour 19 and no minutes, "19:00".
  const std::string m = separador == std::string::npos ? "" : SomenteNumeros(horario.substr(separador + 1)).substr(0, 2);
  if (h.empty() && m.empty()) return horario;
  // Hours and minutes are joined before limiting, so excess minutes carry over: "19:75" is 1215
  // minutes and gives "20:15". "7:30" is 450, raised to 1080, "18:00"; "23:30" is 1410, lowered to
  // 1380, "23:00".
  const int minutos = std::clamp((h.empty() ? 0 : std::stoi(h)) * 60 + (m.empty() ? 0 : std::stoi(m)), 18 * 60, 23 * 60);
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d:%02d", minutos / 60, minutos % 60);
  return texto;
}

}  // namespace configuracoes_sistema
