/*
 * Declares the company database to a TDB driver and runs the creation or upgrade once. The
 * constructor fills the driver with the connection data and the table definitions. CriarBD then
 * reads the existing database's catalogue and turns it into extras that drop leftovers and store
 * versions. These are queued by phase, so the driver, not this code, executes their statements.
 * FDadosTabela holds the driver until CriarBD takes it, after which a further call does nothing.
 * The factory at the end offers all this through IDefinicaoBanco.
 */
#include "database/schema/def_vlmr.h"

#include <set>

#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/sql_name.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"


namespace {

// The view that older versions kept; no definition declares it.
const char* const kViewProdutos = "view_produtos";

// Names are compared in upper case throughout, so a table or column that differs from its
// definition only in letter case counts as the same one.
std::string Upper(const std::string& s) { return UpperCaseUtf8(s); }

// A catalogue name inside backquotes.
std::string Nome(const std::string& nome) { return db::QuoteName(nome); }

// `:schema` stays in the text as a placeholder; just the table name is filled in here.
std::string Alterar(const std::string& tabela) { return "ALTER TABLE `:schema`." + Nome(tabela); }

// Ties an extra to a stored version: `chave` and `valor` go into the query, and its column
// verificar_versao is compared with "1". `chave` is SQL text and has to bring its own quotes.
std::unique_ptr<TExtras> ExtraVersao(const std::string& nome, TOrdemExecucao fase, const std::string& chave,
                                     const std::string& valor) {
  return NovoExtra(nome, fase, ConsultaVersao(chave, valor), "verificar_versao", "1");
}

}  // namespace

// The catalogue of the maintained database, read once before the run.
struct TDefVLMR::TCatalogo {
  // One shape for the four catalogue lists. `referenciada` is filled for foreign keys and empty
  // for the others.
  struct TPar {
    std::string tabela, nome, referenciada;
  };
  std::vector<TPar> gatilhos, chaves, indices, campos;
  std::vector<std::string> tabelas;
};

TDefVLMR::TDefVLMR(db::TConnection& Conexao, bool Sincronizar, TSchemaEnvironment ambiente, TAjusteTabela ajuste)
    : FSincronizar(Sincronizar), FConexao(Conexao) {
  const db::TConnectionParams& p = FConexao.Params();
  // The validated name goes both to the driver and to the catalogue queries.
  FNomeBanco = ValidarNomeBanco(p.database);
  FDadosTabela = std::make_unique<TDB>(std::move(ambiente));
  FDadosTabela->TipoBD = bdMySQL;
  FDadosTabela->Host = p.host;
  FDadosTabela->Usuario = p.user;
  FDadosTabela->Senha = p.password;
  FDadosTabela->Porta = static_cast<int32_t>(p.port);
  FDadosTabela->Nome = FNomeBanco;
  FDadosTabela->Sincronizar = FSincronizar;
  // Comes last because it registers the tables in FDadosTabela, which has to exist by then.
  DefinirTabelas(ajuste);
}

TDefVLMR::~TDefVLMR() = default;

void TDefVLMR::DefinirTabelas(const TAjusteTabela& ajuste) {
  const bool s = FSincronizar;
  // `ajuste`, when given, can change the table before the driver takes ownership of it. `corpos`
  // is passed as a bare pointer and destroyed when the call ends. Unless a table says otherwise,
  // the events are insert, update and delete.
  auto add = [&](std::unique_ptr<TTabela> t, int32_t prioridade, std::unique_ptr<TSQL> corpos = nullptr,
                 const TSincronizacao& eventos = {tsInsert, tsUpdate, tsDelete}) {
    if (ajuste) ajuste(*t);
    FDadosTabela->AddTabela(std::move(t), prioridade, corpos.get(), eventos);
  };
  add(DefinirTabelaAcessoLogados(), 0);
  add(DefinirTabelaAcessoMenuEx(), 0);
  add(DefinirTabelaAcessoMenus(), 0);
  add(DefinirTabelaAcessoOperadores(), 1);
  // Each station's own counts: nothing to synchronise.
  add(DefinirTabelaAcessoTentativas(), 0);
  add(DefinirTabelaAidfs(), 1);
  add(DefinirTabelaBandeirasTaxas(), 2);
  add(DefinirTabelaBlock(), 0);
  add(DefinirTabelaCategorias(), 1);
  add(DefinirTabelaCest(), 1);
  add(DefinirTabelaCfops(), 2);
  add(DefinirTabelaCidades(), 1);
  add(DefinirTabelaComposicao(), 4);
  add(DefinirTabelaConfiguracoes(&FConexao, ApplicationFolder()), 1);
  add(DefinirTabelaConfigForm(), 0);
  add(DefinirTabelaContas(), 5);
  // Locations carry their seeding body too, so that a new location gets its stock rows with synchronisation on.
  add(DefinirTabelaEstoque(s), 1, GatilhosEstoque());
  add(DefinirTabelaEmpresa(), 2);
  add(DefinirTabelaFornecedorProdutos(), 4);
  add(DefinirTabelaGrade(s), 3, GatilhosGrade());
  add(DefinirTabelaEstoqueGrade(), 4);
  add(DefinirTabelaGrupoProdutos(), 2);
  add(DefinirTabelaImpostos(), 3);
  add(DefinirTabelaItens(s), 5, GatilhosItens());
  add(DefinirTabelaItensGrade(s), 6, GatilhosItensGrade());
  add(DefinirTabelaItensComposicao(s), 6, GatilhosItensComposicao());
  add(DefinirTabelaLogs(), 0);
  add(DefinirTabelaMaquinetaPOS(), 1);
  add(DefinirTabelaMarcas(), 1);
  add(DefinirTabelaMovimentacao(s), 4, GatilhosMovimentacao());
  add(DefinirTabelaNatOp(), 1);
  add(DefinirTabelaNatReceita(), 1);
  add(DefinirTabelaNcm(), 1);
  add(DefinirTabelaNFeRadar(), 1);
  add(DefinirTabelaNotasReferenciadas(), 5);
  add(DefinirTabelaPaises(), 1);
  add(DefinirTabelaPessoas(), 2);
  add(DefinirTabelaProdutos(s), 3, GatilhosProdutos());
  add(DefinirTabelaProdutosBarras(), 4);
  // The one table here registered with bodies and an empty set of events.
  add(DefinirTabelaProdutosEstoque(), 7, GatilhosProdutosEstoque(), {});
  add(DefinirTabelaSIMP(), 1);
  add(DefinirTabelaTipoPg(), 1);
  add(DefinirTabelaPromocao(), 1);
  add(DefinirTabelaPromocaoItens(), 4);
  add(DefinirTabelaEstoqueMultiplo(), 3);
  add(DefinirTabelaContasCaixa(), 1);
  add(DefinirTabelaCentroCusto(), 1);
  add(DefinirTabelaCaixas(), 1);
  add(DefinirTabelaEstoqueMultiploGrade(), 4);
  add(DefinirTabelaTanques(), 4);
  add(DefinirTabelaServicos(), 3);
  add(DefinirTabelaServicosItens(), 4);
  add(DefinirTabelaGrupoProdutosImagem(), 0);
  add(DefinirTabelaProdutosImagem(), 0);
  add(DefinirTabelaDiferenca(), 3);
  add(DefinirTabelaLivroCaixa(), 2);
  add(DefinirTabelaPlanoVendas(), 1);
  add(DefinirTabelaVendas(), 3);
  // A charge at the provider is this station's record of a request: not synchronised.
  add(DefinirTabelaPixCobrancas(), 0);
  add(DefinirTabelaItensVendas(), 4);
  add(DefinirTabelaSatSessoes(), 0);
  add(DefinirTabelaComissoes(), 3);
  add(DefinirTabelaPontuacaoFidelidade(), 3);
  add(DefinirTabelaEcf(), 1);
  add(DefinirTabelaReducoes(), 2);
  add(DefinirTabelaTotalizadores(), 3);
  add(DefinirTabelaBombas(), 1);
  add(DefinirTabelaBombasLacres(), 2);
  add(DefinirTabelaBicos(), 2);
  add(DefinirTabelaTanqueLeitura(), 2);
  add(DefinirTabelaAbastecimentos(), 3);
  add(DefinirTabelaEntradaOperadores(), 1);
  add(DefinirTabelaEncerrantes(), 3);
  add(DefinirTabelaDescontinuidadeEncerrante(), 3);
  add(DefinirTabelaCnaes(), 1);
  add(DefinirTabelaCps(), 1);
  add(DefinirTabelaProdutosOpcionais(), 4);
  add(DefinirTabelaProdutosTamanho(), 4);
  add(DefinirTabelaTabelaPrecos(), 1);
  add(DefinirTabelaPrecos(), 4);
  add(DefinirTabelaConhecimentoTransporte(), 1);
  // Declared so that the clean-up keeps them.
  add(DefinirTabelaSqlSync(), 0);
  add(DefinirTabelaSetoresPorOperador(), 0);
  VersaoBDPrograma = FDadosTabela->VersaoBD();
}

// Meant for one run per object: once the driver has been moved out, FDadosTabela is null and the
// call returns at once.
void TDefVLMR::CriarBD() {
  if (!FDadosTabela) return;
  // Has to come before the move below, since it adds its extras through FDadosTabela.
  PrepararManutencao();
  // The driver serves one run and goes with it, whatever its outcome.
  std::unique_ptr<TDB> driver = std::move(FDadosTabela);
  driver->CriarDB();
  driver->Disconnect();
}

void TDefVLMR::PrepararManutencao() {
  TDB& d = *FDadosTabela;
  // Added outside the try block, so triggers are suspended even when reading the catalogue fails.
  d.AddExtras(ExtraSuspenderGatilhos());
  TCatalogo catalogo;
  try {
    // The connection is left as it was found: it is closed again only if it was opened here.
    const bool estavaAberta = FConexao.Connected();
    bool semBanco = false;
    if (!estavaAberta) {
      try {
        FConexao.Open();
      } catch (const db::EDatabaseError& e) {
        // A database that does not exist yet has nothing to clean.
        if (e.ErrorNumber() != db::erBadDb) throw;
        // The lists stay empty in this case, so the clean-up extras get no drops taken from the
        // catalogue, but they and the version extras are still added. Another error is rethrown to
        // the outer catch, and the run goes on without them.
        semBanco = true;
      }
    }
    if (!semBanco) {
      // The first two columns go to `tabela` and `nome` by position, whatever they are called in
      // the query. A third, if selected, goes to `referenciada`.
      auto ler = [&](const std::string& sql, std::vector<TCatalogo::TPar>& destino) {
        db::TQuery q(FConexao, sql);
        q.ParamByName("schema") = FNomeBanco;
        for (q.Open(); !q.Eof(); q.Next())
          destino.push_back({q.Field(0).AsString(), q.Field(1).AsString(), q.FieldCount() > 2 ? q.Field(2).AsString() : ""});
      };
      try {
        ler("SELECT\n  EVENT_OBJECT_TABLE,\n  TRIGGER_NAME\nFROM information_schema.TRIGGERS\nWHERE TRIGGER_SCHEMA = :schema",
            catalogo.gatilhos);
        ler("SELECT\n  TABLE_NAME,\n  CONSTRAINT_NAME,\n  REFERENCED_TABLE_NAME\n"
            "FROM information_schema.REFERENTIAL_CONSTRAINTS\nWHERE CONSTRAINT_SCHEMA = :schema",
            catalogo.chaves);
        // Unique indexes other than the primary key. STATISTICS has one row per indexed column, so
        // without DISTINCT an index on two columns would be listed, and later dropped, twice.
        ler("SELECT\n  DISTINCT INDEX_NAME,\n  TABLE_NAME\nFROM information_schema.STATISTICS\n"
            "WHERE TABLE_SCHEMA = :schema\n  AND NON_UNIQUE = 0\n  AND INDEX_NAME <> 'PRIMARY'",
            catalogo.indices);
        // The query selects the index name first, so it landed in `tabela`; the swap puts both
        // where the rest of the code expects them.
        for (auto& i : catalogo.indices) std::swap(i.tabela, i.nome);
        // information_schema.COLUMNS lists the columns of views too, hence the exclusion by name.
        ler("SELECT\n  TABLE_NAME,\n  COLUMN_NAME\nFROM information_schema.`COLUMNS`\n"
            "WHERE TABLE_SCHEMA = :schema\n  AND TABLE_NAME <> 'view_produtos'",
            catalogo.campos);
        // Views are left alone: only base tables can be dropped as undeclared.
        std::vector<TCatalogo::TPar> tabelas;
        ler("SELECT\n  TABLE_NAME,\n  TABLE_TYPE\nFROM information_schema.`TABLES`\nWHERE TABLE_SCHEMA = :schema\n"
            "  AND TABLE_NAME <> 'view_produtos'\n  AND TABLE_TYPE = 'BASE TABLE'",
            tabelas);
        for (const auto& t : tabelas) catalogo.tabelas.push_back(t.tabela);
      } catch (...) {
        if (!estavaAberta) FConexao.Close();
        throw;
      }
      if (!estavaAberta) FConexao.Close();
    }
    // Clean-up is added first and version saving last. The call with nullptr closes the list
    // because it also ends the trigger suspension that began with ExtraSuspenderGatilhos.
    for (const auto& t : d.Tabelas()) t->AddExtras(ExtraLimpezaTabela(*t, catalogo));
    d.AddExtras(ExtraLimpezaBanco(catalogo));
    for (const auto& t : d.Tabelas()) t->AddExtras(ExtraSalvarVersao(t.get()));
    d.AddExtras(ExtraSalvarVersao(nullptr));
  } catch (...) {
    // What is missing now runs at the next upgrade: the versions are not all stored.
  }
}

// The check is constant: the query yields the same 0 that it is compared with, so it depends on no
// stored version. @exec_trigger is a session variable, so other connections do not see it.
std::unique_ptr<TExtras> TDefVLMR::ExtraSuspenderGatilhos() const {
  auto e = NovoExtra("VERIFICANDO VERSAO DO BANCO", oeAntesDasTabelas, {"SELECT 0 AS Qtde"}, "qtde", "0");
  e->AddSQLExecucao("SET @exec_trigger = 0");
  return e;
}

// Collects the statements for one declared table in dependency order: triggers, foreign keys,
// unique indexes, then columns. Comparisons use upper case, while the statements keep the
// catalogue's own spelling.
std::unique_ptr<TExtras> TDefVLMR::ExtraLimpezaTabela(const TTabela& tabela, const TCatalogo& c) const {
  const std::string nome = Upper(tabela.Nome);
  auto e = ExtraVersao("EXECUTANDO LIMPEZA DA TABELA " + nome, oeAntesDasFK, "'VERSAO_BD_" + nome + "'",
                       std::to_string(tabela.Versao));
  try {
    auto daTabela = [&](const TCatalogo::TPar& p) { return Upper(p.tabela) == nome; };
    // All of the table's triggers go, declared or not, and so do its foreign keys below; neither
    // is compared with the definition.
    for (const auto& g : c.gatilhos)
      if (daTabela(g)) e->AddSQLExecucao("DROP TRIGGER IF EXISTS `:schema`." + Nome(g.nome));
    for (const auto& fk : c.chaves)
      if (daTabela(fk)) e->AddSQLExecucao(Alterar(fk.tabela) + " DROP FOREIGN KEY " + Nome(fk.nome));
    // Foreign keys of other tables are touched only if this table has a unique index to drop.
    bool temUnicos = false;
    for (const auto& i : c.indices) temUnicos = temUnicos || daTabela(i);
    // A unique index that another table's foreign key needs cannot be dropped while that key exists; the
    // foreign-key phase recreates the key from its definition.
    if (temUnicos)
      for (const auto& fk : c.chaves)
        if (!daTabela(fk) && Upper(fk.referenciada) == nome)
          e->AddSQLExecucao(Alterar(fk.tabela) + " DROP FOREIGN KEY " + Nome(fk.nome));
    for (const auto& i : c.indices)
      if (daTabela(i)) e->AddSQLExecucao(Alterar(i.tabela) + " DROP INDEX " + Nome(i.nome));
    // Unlike triggers and keys, columns are compared with the definition, and only undeclared ones
    // are dropped. The data in such a column goes with it, so removing a field from a definition
    // deletes it from existing databases.
    std::set<std::string> declarados;
    for (const auto& campo : tabela.Campos) declarados.insert(Upper(campo->Nome));
    for (const auto& campo : c.campos)
      if (daTabela(campo) && !declarados.count(Upper(campo.nome)))
        e->AddSQLExecucao(Alterar(campo.tabela) + " DROP COLUMN " + Nome(campo.nome));
  } catch (...) {
  }
  return e;
}

// Handles what belongs to tables without a definition; the triggers and keys of declared tables
// are left to ExtraLimpezaTabela. A table has to be registered in DefinirTabelas to survive this.
std::unique_ptr<TExtras> TDefVLMR::ExtraLimpezaBanco(const TCatalogo& c) const {
  auto e = ExtraVersao("EXECUTANDO LIMPEZA DO BANCO", oeAntesDasFK, "\"VERSAO_BD\"",
                       std::to_string(FDadosTabela->VersaoBD()));
  try {
    std::set<std::string> declaradas;
    for (const auto& t : FDadosTabela->Tabelas()) declaradas.insert(Upper(t->Nome));
    declaradas.insert(Upper(kTabelaContadoresGetId));  // getId's own, created with the function
    auto declarada = [&](const std::string& tabela) { return declaradas.count(Upper(tabela)) > 0; };
    for (const auto& g : c.gatilhos)
      if (!declarada(g.tabela)) e->AddSQLExecucao("DROP TRIGGER IF EXISTS `:schema`." + Nome(g.nome));
    // Foreign keys go before the tables, so that undeclared tables referring to one another can be
    // dropped in any order.
    for (const auto& fk : c.chaves)
      if (!declarada(fk.tabela)) e->AddSQLExecucao(Alterar(fk.tabela) + " DROP FOREIGN KEY " + Nome(fk.nome));
    for (const auto& t : c.tabelas)
      if (!declarada(t)) e->AddSQLExecucao("DROP TABLE IF EXISTS `:schema`." + Nome(t));
  } catch (...) {
  }
  // Added whatever the catalogue contained; IF EXISTS makes it harmless when the view is absent.
  e->AddSQLExecucao("DROP VIEW IF EXISTS `:schema`." + Nome(kViewProdutos));
  return e;
}

// A null `tabela` means the database as a whole. For a table "itens" at version 4 the key is
// 'VERSAO_BD_ITENS' and the value '4', both with their quotes because they are pasted into the
// SQL.
std::unique_ptr<TExtras> TDefVLMR::ExtraSalvarVersao(const TTabela* tabela) const {
  std::string nome = tabela ? "SALVANDO VERSAO DA TABELA " + Upper(tabela->Nome) : "SALVANDO VERSAO DO BANCO";
  std::string chave = tabela ? "'VERSAO_BD_" + Upper(tabela->Nome) + "'" : "'VERSAO_BD'";
  std::string valor = Concat("'", std::to_string(tabela ? tabela->Versao : FDadosTabela->VersaoBD()), "'");
  // Uses the same key as the matching clean-up and runs in the last phase, so a run that stops
  // earlier leaves the old version stored.
  auto e = ExtraVersao(nome, oePorUltimo, chave, valor);
  // Inserts the version the first time and overwrites it later. This relies on a unique key in
  // configuracoes that covers the group and key; without one, rows would pile up.
  e->AddSQLExecucao() = {"INSERT INTO `:schema`.`configuracoes` (",
                         "  grupo,",
                         "  chave,",
                         "  valor) VALUES (",
                         "  \"MYSQL\",",
                         "  " + chave + ",",
                         "  " + valor + ") ON DUPLICATE KEY UPDATE valor = " + valor};
  // The maintenance session logs its changes again from here on.
  if (!tabela) e->AddSQLExecucao("SET @exec_trigger = NULL");
  return e;
}

namespace {

// Adapts TDefVLMR to the interface and owns it. No `ajuste` is passed, so the tables are
// registered as defined.
class TDefinicaoVLMR : public IDefinicaoBanco {
 public:
  TDefinicaoVLMR(db::TConnection& conexao, bool sincronizar) : def_(conexao, sincronizar, AmbienteDoPrograma()) {}
  void CriarBD() override { def_.CriarBD(); }
  void AtualizaTimeOut() override { def_.AtualizaTimeOut(); }

 private:
  TDefVLMR def_;
};

}  // namespace

// The tables are already registered when this returns, but the maintenance catalogue is not read
// until CriarBD is called. Another run needs a new object.
std::unique_ptr<IDefinicaoBanco> CriarDefinicaoVLMR(db::TConnection& conexao, bool sincronizar) {
  return std::make_unique<TDefinicaoVLMR>(conexao, sincronizar);
}
