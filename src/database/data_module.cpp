/*
 * Sets up the program's shared database connection and queries, and runs the start-up that makes
 * the database usable. The TDM1 constructor gives the queries their SQL and hooks their events;
 * ChkBanco later picks the settings file, connects, checks versions and creates the main window.
 * Posts on most shared queries run through common handlers that draw keys, log failures and retry
 * duplicates. BancoPronto carries the outcome of ChkBanco to the rest of the program, and
 * TConnectionFactory hands out the connection of the module in DM1, which must exist first.
 */
#include "database/data_module.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include <unistd.h>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/scrambler.h"
#include "database/cfg_to_cfgx.h"
#include "platform/rtl/app_paths.h"
#include "base/file_routines.h"
#include "database/sql_helpers.h"
#include "persistence/blo.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

// TConnectionFactory::GetInstance throws while this is null. The destructor resets it only when it
// still points at the object being destroyed.
TDM1* DM1 = nullptr;
// False as soon as ChkBanco starts. It turns true midway and may fall back to false, so read it
// only after ChkBanco has returned.
bool BancoPronto = false;
int32_t VersaoBDPrograma = 0;
std::string IdOperador;
bool VendaEmAndamento = false;
std::string NomeOperador;
std::string TipoListaMovimentacao;
int32_t SequenciaItem = 0;
bool NaturezaTransferencia = false;
std::shared_ptr<ISat> ServicoSat;
std::shared_ptr<ATEF> ServicoTef;

namespace {
// A function-local static is built on first use, so code running during the initialisation of
// other globals already finds a constructed string.
std::string& NomeEstacaoDefinido() {
  static std::string nome;
  return nome;
}
}  // namespace

// A name given to SetNomeEstacao wins over the host name. If neither exists the result is empty.
// The cut to 50 counts characters, so an accented letter is not split.
std::string NomeEstacao() {
  std::string nome = NomeEstacaoDefinido();
  if (nome.empty()) {
    char buffer[256] = {};
    // The last byte of the zeroed buffer is withheld from gethostname, so even a truncated name
    // ends in a null.
    if (gethostname(buffer, sizeof buffer - 1) == 0) nome = buffer;
  }
  return Utf8Left(nome, 50);
}

void SetNomeEstacao(std::string nome) { NomeEstacaoDefinido() = std::move(nome); }

namespace {

const char* const kTextoSPED =
    "AVISO!\r\r\r    A partir das informações na sua base de dados, a empresa deverá gerar um arquivo digital,\r"
    "informando todos os documentos fiscais e outras informações de interesse dos fiscos federal e\r"
    "estadual, referentes ao período de apuração dos impostos. Este arquivo deverá ser submetido à\r"
    "importação e validação pelo Programa Validador e Assinador (PVA) fornecido pelo Sped.\r\r"
    "    Portanto, verifique as seguintes movimentações antes de gerar o arquivo e mandar para o\r"
    "seu contador:\r\r"
    "- Cadastros de Produtos com informações fiscais preenchidas (CST ICMS, CST PIS, CST COFINS);\r"
    "- Cadastro de Fornecedor (CNPJ, Inscrição Estadual e endereço completo);\r"
    "- Notas Fiscais de Entrada com informações corretas (Natureza de Operação, CFOP, Chave de \r"
    "  Acesso, número da NF, Fornecedor, Especie, Série, AIDF);\r"
    "- Notas Fiscais de Saída com informações corretas.\r\r\r"
    "As informações devem ser geradas e encaminhadas ao contador até o 5º dia útil de cada mês.";

// The key events of a shared query's posts: none, the retry and count events, or also the key drawn before post.
enum class TEventosChave { Nenhum, SemChave, Completos };

// A pointer to member rather than to an object, so the one constant table serves whichever TDM1
// instance applies it with this->*.
struct TConsultaCompartilhada {
  db::TQueryDataSet TDM1::*Membro;
  TEventosChave Eventos;
};

// The twenty shared queries, in one place: every loop over them reads this table.
const TConsultaCompartilhada kConsultas[] = {
    {&TDM1::zqContas, TEventosChave::Completos},
    {&TDM1::zqAIDFs, TEventosChave::Nenhum},
    {&TDM1::zqCidades, TEventosChave::Completos},
    {&TDM1::zqNatOp, TEventosChave::Completos},
    {&TDM1::zqTipoPg, TEventosChave::Completos},
    {&TDM1::zqCFOPs, TEventosChave::Nenhum},
    {&TDM1::zqNcm, TEventosChave::Nenhum},
    {&TDM1::zqCategorias, TEventosChave::Completos},
    {&TDM1::zqMarcas, TEventosChave::Completos},
    {&TDM1::zqProdutos, TEventosChave::Completos},
    {&TDM1::zqNotasReferenciadas, TEventosChave::Completos},
    {&TDM1::zqMaquinetaPOS, TEventosChave::Completos},
    {&TDM1::zqFornecedorProdutos, TEventosChave::Completos},
    {&TDM1::zqProdutosBarras, TEventosChave::SemChave},
    {&TDM1::zqNatReceita, TEventosChave::Nenhum},
    {&TDM1::zqMovimentacao, TEventosChave::Completos},
    {&TDM1::zqPessoas, TEventosChave::Completos},
    {&TDM1::zqEmpresa, TEventosChave::Nenhum},
    {&TDM1::zqGrupoProdutos, TEventosChave::Nenhum},
    {&TDM1::zqItens, TEventosChave::Completos},
};

// Only the text is lowered, so the prefix must be passed in lower case. The comparison is anchored
// at position 0.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return LowerCase(text).rfind(prefix, 0) == 0;
}

}  // namespace

db::TConnectionParams ParametrosDoAmbiente(const std::function<std::string(const char*)>& env) {
  // A given env function replaces the process environment altogether. An unset variable reads as
  // "", so unset and empty both keep the default.
  auto ler = [&env](const char* nome) {
    if (env) return env(nome);
    const char* v = std::getenv(nome);
    return v ? std::string(v) : std::string();
  };
  db::TConnectionParams p;
  p.database = "velmora";
  p.host = "localhost";
  p.user = "root";
  if (!ler("VELMORA_DB_NAME").empty()) p.database = ler("VELMORA_DB_NAME");
  if (!ler("VELMORA_DB_HOST").empty()) p.host = ler("VELMORA_DB_HOST");
  if (!ler("VELMORA_DB_USER").empty()) p.user = ler("VELMORA_DB_USER");
  if (!ler("VELMORA_DB_SOCKET").empty()) p.socket = ler("VELMORA_DB_SOCKET");
  const std::string porta = ler("VELMORA_DB_PORT");
  // The length and digit tests run before stoul, which therefore can neither throw nor overflow.
  // The range left is 1 to 65535: "65536" or "33a" is ignored and the default port stays.
  if (!porta.empty() && porta.size() <= 5 && porta.find_first_not_of("0123456789") == std::string::npos &&
      std::stoul(porta) > 0 && std::stoul(porta) < 65536)
    p.port = static_cast<unsigned>(std::stoul(porta));
  if (!ler("VELMORA_DB_PASSWORD_FILE").empty()) {
    // Just the first line is the password, without its line feed. A file that cannot be opened
    // raises nothing here.
    std::ifstream in(ler("VELMORA_DB_PASSWORD_FILE"));
    std::getline(in, p.password);
  }
  return p;
}

// Masks by field name, never by content: any name starting with "senha" or "chave" is hidden, the
// others only on an exact match apart from letter case. A new confidential column whose name fits
// neither rule must be added here, or PessoasPostError writes its value to the log.
std::string TextoCampoLog(const db::TDataField& campo) {
  const std::string& nome = campo.FieldName();
  if (StartsWithNoCase(nome, "senha") || StartsWithNoCase(nome, "chave") || SameText(nome, "csc")) return "***";
  // The card data of contas.
  for (const char* cartao : {"BinCartao", "DonoCartao", "DataExpiracao", "UltimosQuatroDigitos"})
    if (SameText(nome, cartao)) return "***";
  return campo.AsString();
}

// Prepares every shared query without opening one: the SQL lines first, then the events, the
// master links and the calculated fields.
TDM1::TDM1()
    : zqContas(FDConnection, "zqContas"),
      zqAIDFs(FDConnection, "zqAIDFs"),
      zqCidades(FDConnection, "zqCidades"),
      zqNatOp(FDConnection, "zqNatOp"),
      zqTipoPg(FDConnection, "zqTipoPg"),
      zqCFOPs(FDConnection, "zqCFOPs"),
      zqNcm(FDConnection, "zqNcm"),
      zqCategorias(FDConnection, "zqCategorias"),
      zqMarcas(FDConnection, "zqMarcas"),
      zqProdutos(FDConnection, "zqProdutos"),
      zqNotasReferenciadas(FDConnection, "zqNotasReferenciadas"),
      zqMaquinetaPOS(FDConnection, "zqMaquinetaPOS"),
      zqFornecedorProdutos(FDConnection, "zqFornecedorProdutos"),
      zqProdutosBarras(FDConnection, "zqProdutosBarras"),
      zqNatReceita(FDConnection, "zqNatReceita"),
      zqMovimentacao(FDConnection, "zqMovimentacao"),
      zqPessoas(FDConnection, "zqPessoas"),
      zqEmpresa(FDConnection, "zqEmpresa"),
      zqGrupoProdutos(FDConnection, "zqGrupoProdutos"),
      zqItens(FDConnection, "zqItens"),
      cdsManutencaoSimilares("cdsManutencaoSimilares"),
      dsManutencaoSimilares("dsManutencaoSimilares", &cdsManutencaoSimilares) {
  // The handler captures this, which is why the destructor has to remove it.
  FDConnection.OnConnectionLost = [this](db::TConnection& c) { FDConnectionLost(c); };
  // Line slots: 0 SELECT, 1 columns, 2 FROM, 3 joins, 4 fixed filter, 5 dynamic filter, 6 ORDER BY, 7 extra.
  zqContas.SQL() = {
      "SELECT c.*,",
      "  p.razaoSocial AS Nome, p.nomeFantasia, CASE WHEN COALESCE(p.tel, '') = '' THEN p.cel WHEN COALESCE(p.cel, '') "
      "= '' THEN p.tel ELSE CONCAT(p.tel, ' / ', p.cel) END AS Contatos, cc.descricao AS ContaCaixa, ce.descricao AS "
      "CentroCusto, cx.descricao AS BancoBoleto",
      "FROM contas c",
      "LEFT JOIN pessoas p ON p.idPessoa = c.idPessoa LEFT JOIN contas_caixa cc ON cc.codContasCaixa = "
      "c.codContasCaixa LEFT JOIN centro_custo ce ON ce.idCentroCusto = c.idCentroCusto LEFT JOIN caixas cx ON "
      "cx.idCaixa = c.idBancoBoleto",
      "", "", "ORDER BY c.idConta", ""};
  // Unused slots stay as empty strings, so a slot number means the same clause in every query. The
  // comma ending slot 0 appears only where slot 1 adds columns.
  zqAIDFs.SQL() = {"SELECT *", "", "FROM aidfs", "", "", "", "ORDER BY idAidf", ""};
  zqCidades.SQL() = {"SELECT *", "", "FROM cidades", "", "", "", "ORDER BY codCidade", ""};
  zqNatOp.SQL() = {"SELECT *", "", "FROM nat_op", "", "", "", "ORDER BY idNatOp", ""};
  zqTipoPg.SQL() = {"SELECT *", "", "FROM tipo_pg", "", "", "", "ORDER BY codTipoPg", ""};
  zqCFOPs.SQL() = {"SELECT c.*,", "  n.descricao AS NatOp", "FROM cfops c", "LEFT JOIN nat_op n ON n.idNatOp = c.idNatOp",
                   "", "", "ORDER BY c.codCfop", ""};
  zqNcm.SQL() = {"SELECT *", "", "FROM ncm", "", "", "", "ORDER BY codNcm", ""};
  zqCategorias.SQL() = {"SELECT *", "", "FROM categorias", "", "", "", "ORDER BY idCategoria", ""};
  zqMarcas.SQL() = {"SELECT *", "", "FROM marcas", "", "", "", "ORDER BY idMarca", ""};
  zqProdutos.SQL() = {
      "SELECT p.*,", "  g.descricao AS grupo, g.tipo, pe.estoque, m.descricao AS marca", "FROM produtos p",
      "LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto LEFT JOIN produtos_estoque pe ON "
      "pe.idProduto = p.idProduto LEFT JOIN marcas m ON m.idMarca = p.idMarca",
      "", "", "ORDER BY p.idProduto", ""};
  zqNotasReferenciadas.SQL() = {"SELECT *", "", "FROM notas_referenciadas", "",
                                "WHERE idMovimentacao= :idMovimentacao", "", "ORDER BY idNotasReferenciadas", ""};
  zqMaquinetaPOS.SQL() = {"SELECT m.*,", "  f.razaoSocial AS financeira", "FROM maquineta_pos m",
                          "LEFT JOIN pessoas f ON f.idPessoa = m.idFinanceira", "", "", "ORDER BY m.idMaquinetaPOS", ""};
  zqFornecedorProdutos.SQL() = {
      "SELECT fp.*,", "  f.razaoSocial AS fornecedor, pr.nome AS produto", "FROM fornecedor_produtos fp",
      "INNER JOIN pessoas f ON f.idPessoa = fp.idPessoa INNER JOIN produtos pr ON pr.idProduto = fp.idProduto",
      "", "", "ORDER BY fp.idProduto, fp.idPessoa", ""};
  zqProdutosBarras.SQL() = {"SELECT *", "", "FROM produtos_barras", "", "WHERE idProduto = :idProduto", "",
                            "ORDER BY idProdutoBarra", ""};
  zqNatReceita.SQL() = {"SELECT *", "", "FROM nat_receita", "", "", "", "ORDER BY idNatReceita", ""};
  zqMovimentacao.SQL() = {
      "SELECT m.*,",
      "  n.descricao AS natOp, n.tipo AS tipoNatOp, n.alteraProduto, t.razaoSocial AS nomeTransportador, t.cpfCnpj "
      "AS cpfCnpjTransportador, t.rgIe AS rgIeTransportador, pa.pais",
      "FROM movimentacao m",
      "LEFT JOIN nat_op n ON n.idNatOp = m.idNatOp LEFT JOIN pessoas t ON t.idPessoa = m.IdTransportador LEFT JOIN "
      "paises pa ON pa.codPais = m.codPais",
      "", "", "ORDER BY m.idMovimentacao", ""};
  zqPessoas.SQL() = {"SELECT p.*,", "  c.uf, c.cidade, pa.pais", "FROM pessoas p",
                     "LEFT JOIN cidades c ON c.codCidade = p.codCidade LEFT JOIN paises pa ON pa.codPais = p.codPais",
                     "", "", "ORDER BY p.idPessoa", ""};
  zqEmpresa.SQL() = {"SELECT *", "", "FROM empresa", "", "", "", "ORDER BY razaoSocial", ""};
  zqGrupoProdutos.SQL() = {"SELECT g.*,", "  c.descricao AS categoria", "FROM grupo_produtos g",
                           "LEFT JOIN categorias c ON c.idCategoria = g.idCategoria", "", "", "ORDER BY g.idgrupoProduto",
                           ""};
  zqItens.SQL() = {
      "SELECT i.*,",
      "  p.nome, p.un, p.ncm, p.valAquisicao, p.valCompra, p.valVenda, p.pLucro, p.pImpVenda, p.pSN, p.pImpCompra, "
      "p.pICMSEnt, p.pCOFINSEnt, p.pPISEnt, p.pDescontoComp, p.pFrete, p.pSeguro, p.pOutrDesp, p.pIPIEnt, "
      "p.pAgregacao, p.pCusto, p.pComissao, p.Custo, p.idSimilar, p.pesoBruto, p.pesoLiquido",
      "FROM itens i",
      "LEFT JOIN produtos p ON p.idProduto = i.idProduto",
      "WHERE idMovimentacao= :idMovimentacao", "", "", ""};
  // Each query gets the width handler, and the Eventos value decides the rest. With SemChave
  // (zqProdutosBarras) no key is drawn before the post, but a duplicate still leads
  // PessoasPostError to draw one and retry.
  for (const TConsultaCompartilhada& c : kConsultas) {
    db::TQueryDataSet& ds = this->*c.Membro;
    ds.AfterOpen = [this](db::TQueryDataSet& d) { AjustarLarguras(d); };
    if (c.Eventos == TEventosChave::Nenhum) continue;
    if (c.Eventos == TEventosChave::Completos) ds.BeforePost = [this](db::TQueryDataSet& d) { PessoasBeforePost(d); };
    ds.AfterPost = [this](db::TQueryDataSet& d) { PessoasAfterPost(d); };
    ds.OnPostError = [this](db::TQueryDataSet& d, const std::exception& e, db::TDataAction& a) {
      PessoasPostError(d, e, a);
    };
  }

  zqGrupoProdutos.LocateByAllColumns = true;
  // The key names given here are the same as the :idMovimentacao and :idProduto markers in the
  // fixed filters of these detail queries; rename them together.
  zqNotasReferenciadas.SetMaster(&zqMovimentacao, "idMovimentacao");
  zqItens.SetMaster(&zqMovimentacao, "idMovimentacao");
  zqProdutosBarras.SetMaster(&zqProdutos, "idProduto");

  // The calculation handlers look these fields up by name, so a name changed here must change in
  // zqItensCalcFields or NotasReferenciadasCalcFields as well.
  zqItens.AddCalcField("CodDescProd", db::TFieldType::ftString, 200);
  zqItens.AddCalcField("QtdeUn", db::TFieldType::ftString, 40);
  zqItens.AddCalcField("pesoBrutoTotal", db::TFieldType::ftFloat);
  zqItens.AddCalcField("pesoLiquidoTotal", db::TFieldType::ftFloat);
  zqItens.OnCalcFields = [this](db::TQueryDataSet& d) { zqItensCalcFields(d); };
  cdsManutencaoSimilares.AddField({"ID", db::TFieldType::ftInteger});
  cdsManutencaoSimilares.AddField({"descricao", db::TFieldType::ftString, 50}).SetDisplayLabel("Descrição");
  cdsManutencaoSimilares.AddField({"Atualizar", db::TFieldType::ftBoolean});
  cdsManutencaoSimilares.AddField({"idSimilar", db::TFieldType::ftInteger});
  zqNotasReferenciadas.AddCalcField("TipoDesc", db::TFieldType::ftString, 5);
  zqNotasReferenciadas.OnCalcFields = [this](db::TQueryDataSet& d) { NotasReferenciadasCalcFields(d); };
}

// The connection is a member and is destroyed after this body, so its handler is removed first and
// cannot call back into a half-destroyed module.
TDM1::~TDM1() {
  FDConnection.OnConnectionLost = nullptr;
  if (DM1 == this) DM1 = nullptr;
}

// Does nothing until CriaUpdateSQL sets larguraPelosRotulos_. It only widens: with the label
// "Descrição" (9 characters, though 11 bytes) a width of 5 becomes 9, while a width of 50 stays.
// Hidden fields are left alone.
void TDM1::AjustarLarguras(db::TQueryDataSet& ds) {
  if (!larguraPelosRotulos_) return;
  for (auto& f : ds.Fields()) {
    int rotulo = static_cast<int>(Utf8Length(f->DisplayLabel));
    if (f->Visible && f->DisplayWidth < rotulo) f->DisplayWidth = rotulo;
  }
}

void TDM1::CriaUpdateSQL() {
  AtualizarStatus("Carregando Componentes");
  // Must be set before the loop, because AjustarLarguras returns at once without it. The loop
  // catches up on queries already open; those opened later are adjusted by their AfterOpen event.
  larguraPelosRotulos_ = true;
  for (const TConsultaCompartilhada& c : kConsultas)
    if ((this->*c.Membro).Active()) AjustarLarguras(this->*c.Membro);
}

void TDM1::PessoasBeforePost(db::TQueryDataSet& ds) { AtribuirId(ds); }

// A successful post ends the run of duplicates, so the next record starts with its full number of
// retries.
void TDM1::PessoasAfterPost(db::TQueryDataSet&) { PrimaryViolationCount = 0; }

// Logs the failed record, then chooses between retry and failure. Duplicates arriving at counts 0
// to 3 are retried, so a post gets at most four retries; the fifth duplicate finds the count at 4,
// fails and resets it. The counter belongs to the module and is shared by all the queries that use
// this handler.
void TDM1::PessoasPostError(db::TQueryDataSet& ds, const std::exception& erro, db::TDataAction& action) {
  std::string linha = NomeTabela(ds) + ": " + erro.what() + ": ";
  for (auto& f : ds.Fields()) linha += TextoCampoLog(*f) + ",";
  // A log that cannot be written must neither replace the post's own error nor prevent the retry.
  try {
    AcrescentarLog("PostError " + DiaDoLog(Now()) + ".txt", linha);
  } catch (...) {
  }
  // Null when the error did not come from the database; such an error is never retried.
  auto* dbe = dynamic_cast<const db::EDatabaseError*>(&erro);
  if (PrimaryViolationCount <= 3) {
    ++PrimaryViolationCount;
    if (dbe && dbe->ErrorNumber() == db::erDupEntry) {
      // A fresh key: the one that collided is given up first.
      std::string campo = NomeCampoAutoInc(ds);
      if (!campo.empty()) ds.FieldByName(campo).Clear();
      // The reserve of this table is dropped before AtribuirId runs, so the new key is not taken
      // from the same reserve as the one that collided.
      blo_sql::DescartarReservaChaves(ds.Connection(), NomeTabela(ds));
      AtribuirId(ds);
      action = db::TDataAction::daRetry;
      return;
    }
  }
  // Reached by any error other than a duplicate and by a duplicate past the limit. The reset keeps
  // this failure from using up the retries of the next record.
  PrimaryViolationCount = 0;
  action = db::TDataAction::daFail;
}

void TDM1::zqItensCalcFields(db::TQueryDataSet& ds) {
  ds.FieldByName("CodDescProd") = Variant(ds.FieldByName("idProduto").AsString() + " " + ds.FieldByName("nome").AsString());
  ds.FieldByName("QtdeUn") = Variant(ds.FieldByName("qtde").AsString() + " " + ds.FieldByName("un").AsString());
  // The weights are multiplied as Currency and become double only at the end: 3 units of 1.25 give
  // 3.75.
  Currency qtde = ds.FieldByName("qtde").AsCurrency();
  ds.FieldByName("pesoBrutoTotal") = Variant((qtde * ds.FieldByName("pesoBruto").AsCurrency()).ToDouble());
  ds.FieldByName("pesoLiquidoTotal") = Variant((qtde * ds.FieldByName("pesoLiquido").AsCurrency()).ToDouble());
}

void TDM1::NotasReferenciadasCalcFields(db::TQueryDataSet& ds) {
  const char* texto = "";
  // A null type is treated as 0 and, like any unlisted number, gives an empty description.
  switch (ds.FieldByName("tipo").IsNull() ? 0 : ds.FieldByName("tipo").AsInteger()) {
    case 1: texto = "NF-e"; break;
    case 2: texto = "NF"; break;
    case 3: texto = "CF"; break;
    default: break;
  }
  ds.FieldByName("TipoDesc") = Variant(texto);
}

// Asks the operator what to do, but only if the connection is really down. Retry opens a new
// session, and an exception from Open goes on to the caller. Any other answer shows the closing
// message and calls OnTerminate when it is set.
void TDM1::FDConnectionLost(db::TConnection& conn) {
  if (conn.Connected()) return;
  int resposta = Mensagem(
      "Não foi possível conectar com o servidor, verifique a sua conexão e tente novamente.\r\r"
      "Repetir:  Reconectar\rCancelar: Finalizar Aplicação",
      "CONEXÃO PERDIDA", MB_RETRYCANCEL + MB_ICONINFORMATION);
  if (resposta == IDRETRY) {
    conn.Close();
    conn.Open();  // a new session with the session settings; the interrupted work still fails
    if (AoReconectar) {
      // The connection is already back at this point, so a std::exception from the follow-up work
      // does not turn the reconnection into a failure.
      try {
        AoReconectar();
      } catch (const std::exception&) {
      }
    }
    return;
  }
  Mensagem("Aguarde aplicação ser finalizada", "Finalizando", MB_ICONINFORMATION);
  if (OnTerminate) OnTerminate();
}

void TDM1::TimerSPEDTimer() {
  if (!TimerSPEDEnabled) return;
  MensagemTempo(kTextoSPED, ApplicationTitle(), 15, false, TTipoMensagem::tmAviso);
}

// The start-up sequence, in an order that matters: the key comes from the program version, the
// settings file is chosen and if need be converted, the connection parameters are built from it,
// and only then are server and structure checked and the main window created. Each early return
// leaves BancoPronto false. A std::exception is shown to the operator, clears BancoPronto and
// calls OnTerminate if set.
void TDM1::ChkBanco() {
  BancoPronto = false;
  // Stays null when Startup has no CriarDefinicao, hence the test before each use.
  std::unique_ptr<IDefinicaoBanco> definicao;
  try {
    const std::string versao = GetFileVersion(ApplicationFile());
    std::string produto = GetCOD(ApplicationFile());
    if (produto.empty()) produto = "VLMR";
    // The whole major number keys the file ("10.0.0.1" keys with 10, not with 1).
    int major = 0;
    // An empty version leaves major at 0, which leads to the key without a version number.
    if (!versao.empty()) major = Variant(versao.substr(0, versao.find('.'))).AsInteger();
    ChaveConfig = versao.empty() || major < 4 ? CalcularChave(produto) : CalcularChave(std::to_string(major) + produto);
    std::string arquivo;
    // With no chooser set, or when it returns false, start-up ends here without a message and
    // without touching ArquivoConfig.
    if (!Startup.EscolherEmpresa || !Startup.EscolherEmpresa(arquivo)) return;
    ArquivoConfig = arquivo;
    // From major version 4 on, a ".cfg" file is still scrambled with the key of the product alone.
    // The converter gets that key as the old one and ChaveConfig as the new one; on success the
    // ".cfgx" path replaces the chosen file.
    if (!versao.empty() && major > 3 && std::filesystem::path(ArquivoConfig).extension() == ".cfg") {
      TCfgToCfgx conversor;
      conversor.OldKey = CalcularChave(produto);
      conversor.NewKey = ChaveConfig;
      conversor.SetCfg(ArquivoConfig);
      TReturnString r = conversor.GetCfgx();
      ArquivoConfig = r.HasError ? "" : r.Value;
    }
    // The previous instance is dropped so that GetInstance builds a new one. ArquivoConfig and
    // ChaveConfig must have their final values before this.
    TConfigIni::DeleteInstance();
    TConfigIni& config = TConfigIni::GetInstance();
    // A new configuration starts from the installation's values. The port is not among them; it
    // comes in through the PortGravado test below.
    if (config.NewConfig()) {
      config.ConectorServidor().SetDatabase(ParametrosPadrao.database);
      config.ConectorServidor().SetHostName(ParametrosPadrao.host);
      config.ConectorServidor().SetPassword(ParametrosPadrao.password);
      config.ConectorServidor().SetUser(ParametrosPadrao.user);
    }
    // Provisional: the server check, a pending update of the main server or an exception below
    // takes it back.
    BancoPronto = true;
    PrimaryViolationCount = 0;
    AtualizarStatus("Estabelecendo Conexão");
    db::TConnectionParams p;
    p.database = LowerCaseUtf8(config.ConectorServidor().Database());
    p.password = config.ConectorServidor().Password();
    p.port = static_cast<unsigned>(config.ConectorServidor().Port());
    p.host = config.ConectorServidor().HostName();
    p.user = config.ConectorServidor().User();
    // A file without a port of its own reaches the server the installation names (scripts/run's local one),
    // also when another server holds 3306; its socket only when the host is the installation's too.
    if (!config.ConectorServidor().PortGravado()) {
      p.port = ParametrosPadrao.port;
      if (p.host == ParametrosPadrao.host) p.socket = ParametrosPadrao.socket;
    }
    // The server's own messages in the operator's language.
    p.lcMessages = "pt_BR";
    FDConnection.SetParams(p);
    AtualizarStatus("Verificando versão do banco de dados");
    if (!VerificarVersaoMySQL(FDConnection)) {
      BancoPronto = false;
      return;
    }
    // With synchronisation off in the file, the database is asked as well: a QTDESERV of 2
    // switches it on. A failed query counts as one server and does not stop start-up. This has to
    // come before CriarDefinicao, which receives the resulting setting.
    if (!config.Sincronizar()) {
      int qtde = 1;
      try {
        FDConnection.Open();
        qtde = GetConfig("MYSQL", "QTDESERV", Variant(int32_t{1}), FDConnection).AsInteger();
      } catch (...) {
        qtde = 1;
      }
      if (qtde == 2) config.SetSincronizar(true);
    }
    if (Startup.CriarDefinicao) definicao = Startup.CriarDefinicao(FDConnection, config.Sincronizar());
    // Result 1 updates the structure, 3 stops because the main server has to be updated first, and
    // anything else goes straight on.
    switch (VerificarVersaoBanco(produto, FDConnection, VersaoBDPrograma)) {
      case 1:
        AtualizarStatus("Verificando estrutura do banco de dados");
        // The module's connection is closed while CriarBD works and reopened afterwards. The
        // version is recorded only after that, so an exception in CriarBD leaves VersaoAtual
        // unwritten.
        FDConnection.Close();
        if (definicao) definicao->CriarBD();
        FDConnection.Open();
        SetConfig(produto, "VersaoAtual", Variant(versao), FDConnection, false);
        FDConnection.Commit();
        break;
      case 3:
        BancoPronto = false;
        Mensagem("Versão atualizada.\rAguarde a atualização do servidor principal.", "Banco Online", MB_ICONERROR);
        return;
      default: break;
    }
    // BancoPronto is a global, so this also stops start-up if something called above has cleared
    // it.
    if (!BancoPronto) return;
    AtualizarStatus("");
    if (Startup.Atualizador) Startup.Atualizador->LiberaConexoes(FDConnection);
    if (Startup.CriarMDI) Startup.CriarMDI();
    FDConnection.Open();
    if (definicao) definicao->AtualizaTimeOut();
  } catch (const std::exception& e) {
    // An exception from elsewhere gives number 0, which matches none of the codes below, so its
    // own text is shown.
    auto* dbe = dynamic_cast<const db::EDatabaseError*>(&e);
    const int numero = dbe ? dbe->ErrorNumber() : 0;
    // These four codes mean that the server could not be reached or went away; the operator then
    // reads a fixed sentence instead of the technical message.
    const bool semServidor = numero == db::crConnectionError || numero == db::crConnHostError ||
                             numero == db::crUnknownHost || numero == db::crServerGone;
    Mensagem(semServidor ? std::string("Erro na conexão.\rNão foi possível se conectar ao servidor.")
                         : "Erro na conexão.\r" + std::string(e.what()),
             "MySQL", MB_ICONERROR);
    BancoPronto = false;
    if (OnTerminate) OnTerminate();
  }
}

// Throwing here means that no object ever comes to exist; GetInstance is static and needs none.
TConnectionFactory::TConnectionFactory() {
  throw Exception("TConnectionFactory não deve ser instanciada: use TConnectionFactory.GetInstance");
}

// Destructors are noexcept by default, and a throw would then end the program through
// std::terminate; noexcept(false) lets the exception reach the caller.
TConnectionFactory::~TConnectionFactory() noexcept(false) {
  throw Exception("TConnectionFactory não deve ser destruída: a conexão pertence ao módulo de dados");
}

// The reference is to a member of the module in DM1 and dies with it, so ask again rather than
// keep it beyond the module's life.
db::TConnection& TConnectionFactory::GetInstance() {
  if (!DM1) throw Exception("TConnectionFactory.GetInstance: o módulo de dados DM1 não foi criado");
  return DM1->FDConnection;
}
