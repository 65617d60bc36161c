#include <gtest/gtest.h>

#include "database/schema/table_definitions.h"
#include "platform/db/query.h"
#include "schema_test_support.h"

namespace {

using schematest::Esquema;

class Chaves : public Esquema {};

TEST_F(Chaves, GetIdStepsTheCounterIntoThisServersClass) {
  Rodar(false);
  Exec("INSERT INTO marcas (idMarca, descricao) VALUES (6, 'X')");  // counter 7
  struct {
    const char* idServ;
    const char* qtdeServ;
    const char* tabela;
    const char* esperado;
  } casos[] = {
      {"2", "2", "marcas", "8"},       {"1", "2", "marcas", "7"},     {"2", "2", "categorias", "2"},
      {"1", "0", "marcas", "7"},       {nullptr, nullptr, "marcas", "7"}, {"1", "1", "nao_existe", "null"},
      {"1", "1", "configuracoes", "null"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tabela) + " " + (c.idServ ? c.idServ : "-"));
    Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave IN ('IDSERV', 'QTDESERV')");
    if (c.idServ) Exec(std::string("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '") + c.idServ + "'), "
                       "('MYSQL', 'QTDESERV', '" + c.qtdeServ + "')");
    EXPECT_EQ(Valor(std::string("SELECT getId('") + c.tabela + "')"), c.esperado);
  }
  // A non-numeric server number fails the insert that draws the key, and nothing is written.
  Exec("UPDATE configuracoes SET valor = 'dois' WHERE chave = 'IDSERV'");
  EXPECT_THROW(Exec("INSERT INTO marcas (idMarca, descricao) VALUES (getId('marcas'), 'Y')"), db::EDatabaseError);
  Conn().Rollback();
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM marcas"), 1);
}

TEST_F(Chaves, EveryExplodedComponentRowGetsItsOwnKey) {
  Rodar(false);
  Exec("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '2'), ('MYSQL', 'QTDESERV', '2')");
  Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, tpManufatura) VALUES (1, 1, 'K', 'P'), (2, 1, 'A', 'T'), (3, 1, 'B', 'T')");
  Exec("INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (1, 2, 1), (1, 3, 2)");
  Exec("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, dtMovimentacao, dtEmissao) VALUES "
       "(1, 'M', 'S', '2024-01-01', '2024-01-01')");
  Exec("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idEstoque, idProduto, qtde) VALUES "
       "(1, 1, 1, 1, 1, 1), (2, 1, 2, 1, 1, 3)");
  Exec("UPDATE movimentacao SET stMov = 'E'");
  EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), '|', COUNT(DISTINCT idItemComposicao), '|', SUM(idItemComposicao % 2)) "
                  "FROM itens_composicao"),
            "4|4|0");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto, '=', estoque + 0 ORDER BY idProduto) FROM produtos_estoque"),
            "1=0.000,2=-4.000,3=-8.000");
}

TEST_F(Chaves, MarkerOtherThanThreeRecreatesGetId) {
  Rodar(false);
  Exec("DROP FUNCTION getId");
  Exec("CREATE FUNCTION getId(_tabela varchar(100)) RETURNS bigint(20) DETERMINISTIC RETURN 42");
  Exec("UPDATE configuracoes SET valor = '2' WHERE chave = 'VERSAO_GETID'");
  Rodar(false);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'VERSAO_GETID'"), "3");
  EXPECT_EQ(Valor("SELECT getId('marcas')"), "1");
}

TEST(GetIdBuilder, ReadsTheCounterWhereTheServerKeepsIt) {
  struct {
    int major;
    const char* fonte;
  } casos[] = {{8, "INNODB_TABLESTATS"}, {5, "`TABLES`"}, {1, "`TABLES`"}};
  for (const auto& c : casos) {
    std::string corpo = JuntarLinhas(*CriarExtrasGetId(c.major)->SQLsExecucao()[0]);
    EXPECT_NE(corpo.find(c.fonte), std::string::npos) << c.major;
    EXPECT_EQ(corpo.find(c.major > 7 ? "`TABLES`" : "INNODB_TABLESTATS"), std::string::npos) << c.major;
  }
  std::unique_ptr<TTabela> semConexao = DefinirTabelaConfiguracoes(nullptr, "/");
  EXPECT_EQ(semConexao->Extras.size(), 35u);
}

TEST_F(Chaves, ServerVersionIsReadThroughASeparateConnection) {
  EXPECT_EQ(LerVersaoPrincipal(Conn()), Conn().ServerVersion()[0] - '0');
}

class Sementes : public Esquema, public ::testing::WithParamInterface<bool> {};

TEST_P(Sementes, NewProductsGradesAndLocationsGetTheirStockRows) {
  Rodar(GetParam());
  Exec("INSERT INTO estoque (idEstoque, descricao) VALUES (2, 'LOJA')");
  Exec("INSERT INTO produtos (idProduto, nome) VALUES (7, 'P')");
  Exec("INSERT INTO grade (idGrade, idProduto) VALUES (70, 7)");
  Exec("INSERT INTO estoque (idEstoque, descricao) VALUES (3, 'DEPOSITO')");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto) FROM produtos_estoque"), "7");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto, '@', idEstoque ORDER BY idEstoque) FROM estoque_multiplo"),
            "7@1,7@2,7@3");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto, ':', idGrade) FROM estoque_grade"), "7:70");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idGrade, '@', idEstoque ORDER BY idEstoque) FROM estoque_multiplo_grade"),
            "70@1,70@2,70@3");
}

TEST_P(Sementes, RepairFillsMissingPairsWithoutNullKeys) {
  Rodar(GetParam());
  // No product yet: nothing to pair, and no row with a null key.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM estoque_multiplo") + Contar("SELECT COUNT(*) FROM estoque_multiplo_grade"),
            0);
  Exec("INSERT INTO estoque (idEstoque, descricao) VALUES (2, 'LOJA')");
  Exec("INSERT INTO produtos (idProduto, nome) VALUES (7, 'P'), (8, 'Q')");
  Exec("INSERT INTO grade (idGrade, idProduto) VALUES (70, 7), (71, 7)");
  // Pairs whose product and location both keep other rows.
  Exec("DELETE FROM estoque_multiplo WHERE idProduto = 7 AND idEstoque = 2");
  Exec("DELETE FROM estoque_multiplo_grade WHERE idGrade = 70 AND idEstoque = 1");
  Exec("DELETE FROM estoque_grade WHERE idGrade = 71");
  Exec("DELETE FROM produtos_estoque WHERE idProduto = 8");
  Rodar(GetParam());
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto, '@', idEstoque ORDER BY idProduto, idEstoque) FROM "
                  "estoque_multiplo"),
            "7@1,7@2,8@1,8@2");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto, ':', idGrade, '@', idEstoque ORDER BY idGrade, idEstoque) FROM "
                  "estoque_multiplo_grade"),
            "7:70@1,7:70@2,7:71@1,7:71@2");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idGrade ORDER BY idGrade) FROM estoque_grade"), "70,71");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto ORDER BY idProduto) FROM produtos_estoque"), "7,8");
}

TEST_P(Sementes, WithOneLocationItsStockEqualsTheTotal) {
  Rodar(GetParam());
  Exec("INSERT INTO produtos (idProduto, nome) VALUES (7, 'P')");
  Exec("SET @exec_trigger = 0");
  Exec("UPDATE produtos_estoque SET estoque = 12.5");
  Exec("SET @exec_trigger = NULL");
  Rodar(GetParam());
  EXPECT_EQ(Valor("SELECT estoque FROM estoque_multiplo WHERE idProduto = 7"), "12.5");
}

INSTANTIATE_TEST_SUITE_P(Sincronizacao, Sementes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SyncOn" : "SyncOff"; });

TEST_F(Esquema, WithSynchronisationTheGeneratedTriggersCarryTheBodies) {
  Rodar(true);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()"), 49 * 3);
  std::string corpo = Valor("SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                            "DATABASE() AND TRIGGER_NAME = 'movimentacao_after_update_tr'");
  EXPECT_LT(corpo.find("sql_sync"), corpo.find("itens_composicao"));
  Exec("UPDATE configuracoes SET valor = '77' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  Exec("INSERT INTO produtos (idProduto, nome) VALUES (42, 'P')");
  Exec("UPDATE produtos_estoque SET estoque = 10 WHERE idProduto = 42");
  Exec("UPDATE produtos_estoque SET estoque = 7.5 WHERE idProduto = 42");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', ordem, tabela, transacao, versao, `sql`) FROM sql_sync ORDER BY idSqlSync DESC "
                  "LIMIT 1"),
            R"(7|produtos_estoque|3|77|{"Qtde" : -2.500,"idProduto" : 42})");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM sql_sync WHERE tabela = 'produtos_estoque' AND transacao <> 3"), 0);
}

TEST_F(Esquema, WithoutSynchronisationStockTriggersWriteNoLog) {
  Rodar(false);
  Exec("INSERT INTO produtos (idProduto, nome) VALUES (42, 'P')");
  Exec("UPDATE produtos_estoque SET estoque = 10 WHERE idProduto = 42");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM sql_sync"), 0);
}

}  // namespace
