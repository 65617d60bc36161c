/*
 * Assembles a schema driver by hand, runs it on the test database and reads the outcome back as
 * text. Rodar fills in the connection data, registers the tables, adds the steps that switch
 * @exec_trigger and store the table versions, then lets CriarDB do the work. Exec and Coluna use
 * the fixture's own connection, and the commits around a run keep its transactions apart from the
 * driver's.
 */
#include "schema_test_support.h"

#include "database/schema/table_definitions.h"
#include "platform/db/query.h"
#include "platform/rtl/utf8_text.h"

namespace schematest {

void RegistrarTabelas(TDB& d, const db::TConnection* conexao, const std::string& pasta, bool s) {
  // The body set stays owned by this lambda and is destroyed when it returns, so AddTabela may use
  // the raw pointer only during the call. Tables registered without bodies pass a null one.
  auto add = [&](std::unique_ptr<TTabela> t, int32_t prioridade, std::unique_ptr<TSQL> corpos = nullptr,
                 const TSincronizacao& eventos = {tsInsert, tsUpdate, tsDelete}) {
    d.AddTabela(std::move(t), prioridade, corpos.get(), eventos);
  };
  add(DefinirTabelaAidfs(), 1);
  add(DefinirTabelaCategorias(), 1);
  add(DefinirTabelaCest(), 1);
  add(DefinirTabelaCfops(), 2);
  add(DefinirTabelaCidades(), 1);
  add(DefinirTabelaComposicao(), 4);
  add(DefinirTabelaConfiguracoes(conexao, pasta), 1);
  // Locations carry their seeding body too, so that a new location gets its stock rows with synchronisation on.
  add(DefinirTabelaEstoque(s), 1, GatilhosEstoque());
  add(DefinirTabelaFornecedorProdutos(), 4);
  add(DefinirTabelaGrade(s), 3, GatilhosGrade());
  add(DefinirTabelaEstoqueGrade(), 4);
  add(DefinirTabelaGrupoProdutos(), 2);
  add(DefinirTabelaImpostos(), 3);
  add(DefinirTabelaItens(s), 5, GatilhosItens());
  add(DefinirTabelaItensGrade(s), 6, GatilhosItensGrade());
  add(DefinirTabelaItensComposicao(s), 6, GatilhosItensComposicao());
  add(DefinirTabelaMarcas(), 1);
  add(DefinirTabelaMovimentacao(s), 4, GatilhosMovimentacao());
  add(DefinirTabelaNatOp(), 1);
  add(DefinirTabelaNatReceita(), 1);
  add(DefinirTabelaNcm(), 1);
  add(DefinirTabelaPaises(), 1);
  add(DefinirTabelaPessoas(), 2);
  add(DefinirTabelaProdutos(s), 3, GatilhosProdutos());
  add(DefinirTabelaProdutosBarras(), 4);
  // The empty event set replaces the default of insert, update and delete: this table brings
  // trigger bodies but asks for no synchronisation events.
  add(DefinirTabelaProdutosEstoque(), 7, GatilhosProdutosEstoque(), {});
  add(DefinirTabelaSIMP(), 1);
  add(DefinirTabelaEstoqueMultiplo(), 3);
  add(DefinirTabelaEstoqueMultiploGrade(), 4);
  add(DefinirTabelaGrupoProdutosImagem(), 0);
  add(DefinirTabelaProdutosImagem(), 0);
}

namespace {

// What the database definition adds around every run: the triggers of the maintenance session stay quiet.
std::unique_ptr<TExtras> Variavel(const std::string& nome, TOrdemExecucao fase, const std::string& valor) {
  auto e = std::make_unique<TExtras>(true);
  e->Nome = nome;
  e->OrdemExecucao = fase;
  // The query gives a constant 0 and Igualdade is 0 as well, so the comparison comes out the same
  // whatever the database holds.
  e->SQLConsulta = {"SELECT 0 AS Qtde"};
  e->CampoRetConsulta = "qtde";
  e->Igualdade = "0";
  e->AddSQLExecucao("SET @exec_trigger = " + valor);
  return e;
}

}  // namespace

void Esquema::Rodar(bool sincronizar, const std::function<void(TDB&)>& antes) {
  // An open transaction on this connection would keep metadata locks that make the driver's table
  // changes wait.
  Conn().Commit();
  db::TConnectionParams p = testsupport::ServerParams(false);
  TDB driver;
  driver.Nome = DatabaseName();
  driver.Host = p.host;
  driver.Porta = static_cast<int32_t>(p.port);
  driver.Usuario = p.user;
  driver.Senha = p.password;
  driver.Sincronizar = sincronizar;
  RegistrarTabelas(driver, &Conn(), "/opt/velmora/", sincronizar);
  driver.AddExtras(Variavel("VERIFICANDO VERSAO DO BANCO", oeAntesDasTabelas, "0"));
  // The stored table versions let a later run skip the synchronisation triggers that exist already.
  for (const auto& t : driver.Tabelas()) {
    auto versao = std::make_unique<TExtras>(true);
    versao->Nome = "SALVANDO VERSAO DA TABELA " + t->Nome;
    versao->OrdemExecucao = oePorUltimo;
    versao->SQLConsulta = {"SELECT 0 AS Qtde"};
    versao->CampoRetConsulta = "qtde";
    versao->Igualdade = "0";
    // Both values carry their own SQL quotes: a table named itens with Versao 24 gives
    // 'VERSAO_BD_ITENS' and '24'. A later run overwrites the stored version through ON DUPLICATE
    // KEY UPDATE.
    std::string chave = "'VERSAO_BD_" + UpperCaseUtf8(t->Nome) + "'", valor = "'" + std::to_string(t->Versao) + "'";
    versao->AddSQLExecucao("INSERT INTO `:schema`.`configuracoes` (grupo, chave, valor) VALUES ('MYSQL', " + chave +
                           ", " + valor + ") ON DUPLICATE KEY UPDATE valor = " + valor);
    t->AddExtras(std::move(versao));
  }
  driver.AddExtras(Variavel("SALVANDO VERSAO DO BANCO", oePorUltimo, "NULL"));
  // Called after the version steps were attached, so a table added here gets none of them.
  if (antes) antes(driver);
  driver.CriarDB();
  driver.Disconnect();
  Conn().Commit();
}

void Esquema::CriarSqlSync() {
  Exec("CREATE TABLE sql_sync (id INT AUTO_INCREMENT PRIMARY KEY, ordem INT, tabela VARCHAR(64), transacao INT, "
       "versao VARCHAR(20), `sql` MEDIUMTEXT)");
}

void Esquema::Exec(const std::string& sql) {
  Conn().ExecDirect(sql);
  Conn().Commit();
}

std::vector<std::string> Esquema::Coluna(const std::string& sql) {
  // Ending the transaction first gives the read a fresh snapshot, so it sees what the driver
  // committed.
  Conn().Commit();
  std::vector<std::string> out;
  db::TQuery q(Conn(), sql);
  for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Field(0).IsNull() ? "null" : q.Field(0).AsString());
  return out;
}

std::string Esquema::Valor(const std::string& sql) {
  std::vector<std::string> v = Coluna(sql);
  return v.empty() ? "<none>" : v.front();
}

int64_t Esquema::Contar(const std::string& sql) { return std::stoll(Valor(sql)); }

}  // namespace schematest
