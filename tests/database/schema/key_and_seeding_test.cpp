#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/schema/table_definitions.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

class Chaves : public Esquema {
 protected:
  // One connection per station, waiting at most 10 s for a lock.
  std::vector<std::unique_ptr<db::TConnection>> Estacoes(int quantas) {
    std::vector<std::unique_ptr<db::TConnection>> conexoes;
    for (int i = 0; i < quantas; ++i) {
      conexoes.push_back(Connect());
      conexoes.back()->ExecDirect("SET SESSION innodb_lock_wait_timeout = 10");
    }
    return conexoes;
  }
};

TEST_F(Chaves, GetIdStepsTheCounterIntoThisServersClass) {
  Rodar(false);
  Exec("INSERT INTO marcas (idMarca, descricao) VALUES (6, 'X')");  // counter 7
  // Then a block of three as the program draws it, the table's counter read in the statement: past getId's key,
  // in the class, with the step.
  struct {
    const char* idServ;
    const char* qtdeServ;
    const char* tabela;
    const char* esperado;
    const char* bloco;
  } casos[] = {
      {"2", "2", "marcas", "8", "10,2"},        {"1", "2", "marcas", "7", "9,2"},
      {"2", "2", "categorias", "2", "4,2"},     {"1", "0", "marcas", "7", "8,1"},
      {nullptr, nullptr, "marcas", "7", "8,1"}, {"2", "-2", "marcas", "8", "10,2"},
      {"3", "4", "marcas", "7", "11,4"},        {"1", "1", "nao_existe", "null", "null"},
      {"1", "1", "configuracoes", "null", "null"},
  };
  const int versao = LerVersaoPrincipal(Conn());
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tabela) + " " + (c.idServ ? c.idServ : "-") + "/" + (c.qtdeServ ? c.qtdeServ : "-"));
    Exec("DELETE FROM getid_contadores");  // each case draws from the table's own counter
    Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave IN ('IDSERV', 'QTDESERV')");
    if (c.idServ) Exec(std::string("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '") + c.idServ + "'), "
                       "('MYSQL', 'QTDESERV', '" + c.qtdeServ + "')");
    const std::string nome = std::string("'") + c.tabela + "'";
    EXPECT_EQ(Valor("SELECT getId(" + nome + ")"), c.esperado);
    EXPECT_EQ(Valor("SELECT getIdComPasso(" + nome + ", 3, " + blo_sql::ContadorProprio(nome, versao) + ")"), c.bloco);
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

TEST_F(Chaves, MarkerOtherThanTheCurrentRecreatesGetId) {
  for (const char* anterior : {"2", "3", "4", "5", "6", "7", "8", "9"}) {
    SCOPED_TRACE(anterior);
    Rodar(false);
    // A database of an earlier body: no counter table nor block draws yet.
    Exec("DROP FUNCTION getId");
    Exec("DROP FUNCTION getIdBloco");
    Exec("DROP FUNCTION getIdPasso");
    Exec("DROP FUNCTION getIdComPasso");
    Exec("DROP TABLE getid_contadores");
    Exec("CREATE FUNCTION getId(_tabela varchar(100)) RETURNS bigint(20) DETERMINISTIC RETURN 42");
    Exec(std::string("UPDATE configuracoes SET valor = '") + anterior + "' WHERE chave = 'VERSAO_GETID'");
    Conn().Commit();
    Rodar(false);
    EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'VERSAO_GETID'"), "10");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas"), "0");
    EXPECT_EQ(Valor("SELECT getId('marcas')"), "1");
    EXPECT_EQ(Valor("SELECT getId('marcas')"), "2");
    EXPECT_EQ(Valor("SELECT getIdBloco('marcas', 2)"), "3");
    Exec("CALL getIdReservar('marcas', 3, @primeira, @passo)");
    EXPECT_EQ(Valor("SELECT CONCAT_WS(',', @primeira, @passo, getId('marcas'))"), "5,1,8");
    Conn().Commit();
    EXPECT_EQ(blo_sql::ProximaChave(*Connect(), "marcas"), 9);  // the program's draws work on the new bodies
  }
}

// A key stays taken from the moment it is drawn: later draws never give it again, whatever the transaction that
// drew it does, and they stay in this server's class and above the table's own counter.
TEST_F(Chaves, DrawnKeysAreNeverHandedOutAgain) {
  Rodar(false);
  EXPECT_EQ(Valor("SELECT CONCAT_WS(',', getId('marcas'), getId('marcas'), getId('marcas'))"), "1,2,3");
  // Every row of one statement draws its own, as the stock triggers' component rows do.
  Exec("INSERT INTO marcas (idMarca, descricao) SELECT getId('marcas'), 'lote' FROM "
       "(SELECT 1 UNION SELECT 2 UNION SELECT 3) t");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idMarca ORDER BY idMarca) FROM marcas"), "4,5,6");
  Conn().Rollback();
  EXPECT_EQ(Valor("SELECT getId('marcas')"), "7");  // a rolled-back draw is skipped, not reused

  Exec("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '2'), ('MYSQL', 'QTDESERV', '3')");
  EXPECT_EQ(Valor("SELECT CONCAT_WS(',', getId('marcas'), getId('marcas'))"), "8,11");
  Exec("INSERT INTO marcas (idMarca, descricao) VALUES (100, 'X')");  // the table's counter moves ahead of ours
  Exec("INSERT INTO marcas (descricao) VALUES ('Y')");                  // and its own auto-increment takes 101
  EXPECT_EQ(Valor("SELECT getId('marcas')"), "104");                    // above both, in the class
  // Other tables keep counters of their own; a table without one still answers null and takes nothing.
  EXPECT_EQ(Valor("SELECT CONCAT_WS(',', getId('categorias'), IFNULL(getId('configuracoes'), 'null'))"), "2,null");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM getid_contadores WHERE tabela = 'configuracoes'"), 0);
}

// The program's block draws read the table's own counter in their own statement: they stay above the rows its
// auto-increment wrote, in this server's class, and a table without a counter gives no key.
TEST_F(Chaves, ProgramDrawsStayAboveTheTablesOwnCounter) {
  Rodar(false);
  Exec("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '2'), ('MYSQL', 'QTDESERV', '3')");
  Exec("INSERT INTO marcas (idMarca, descricao) VALUES (100, 'X')");
  Exec("INSERT INTO marcas (descricao) VALUES ('Y')");  // the auto-increment takes 101
  Conn().Commit();
  auto estacao = Connect();
  EXPECT_EQ(blo_sql::ProximaChave(*estacao, "marcas"), 104);  // a single key, from getId
  Exec("INSERT INTO marcas (idMarca, descricao) VALUES (200, 'Z')");
  Conn().Commit();
  blo_sql::TKeyDrawer bloco(*estacao, "marcas", 3);  // a block, past the table's counter at 201
  EXPECT_EQ(bloco.Next(), 203);
  EXPECT_EQ(bloco.Next(), 206);
  EXPECT_EQ(bloco.Next(), 209);
  EXPECT_THROW(blo_sql::TKeyDrawer(*estacao, "configuracoes", 3).Next(), Exception);
  EXPECT_THROW(blo_sql::ProximaChave(*estacao, "configuracoes"), Exception);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM getid_contadores WHERE tabela = 'configuracoes'"), 0);
}

// A database of the earlier body keeps its counters in a MyISAM table: the upgrade converts it in place, every
// counter keeps its value and the draws continue from it.
TEST_F(Chaves, UpgradeConvertsTheCountersTableKeepingItsValues) {
  Rodar(false);
  Exec("DROP TABLE getid_contadores");
  Exec("CREATE TABLE getid_contadores (tabela VARCHAR(100) NOT NULL PRIMARY KEY, proximo BIGINT NOT NULL) "
       "ENGINE=MyISAM DEFAULT CHARSET=utf8");
  Exec("INSERT INTO getid_contadores VALUES ('marcas', 41), ('categorias', 7), ('pessoas', 1000)");
  Exec("UPDATE configuracoes SET valor = '6' WHERE chave = 'VERSAO_GETID'");
  Conn().Commit();
  Rodar(false);
  Conn().Commit();
  EXPECT_EQ(Valor("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'getid_contadores'"),
            "InnoDB");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(tabela, '=', proximo ORDER BY tabela) FROM getid_contadores"),
            "categorias=7,marcas=41,pessoas=1000");
  EXPECT_EQ(Valor("SELECT getId('marcas')"), "41");
  Conn().Commit();
  auto estacao = Connect();
  EXPECT_EQ(blo_sql::ProximaChave(*estacao, "marcas"), 42);
  EXPECT_EQ(blo_sql::ProximaChave(*estacao, "categorias"), 7);
}

// A database of the previous body, whose stations drew keys singly and in blocks, gets the current bodies at the
// next schema run: its counters keep their values, the old block routine goes, and the stations that start
// afterwards draw past every key drawn before, in this server's class, singly and in blocks alike.
TEST_F(Chaves, AnUpgradedDatabasesCountersGoOnPastTheirOldValues) {
  Rodar(false);
  Exec("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '2'), ('MYSQL', 'QTDESERV', '3')");
  Conn().Commit();
  const std::vector<std::string> tabelas = {"marcas", "categorias"};
  std::vector<std::vector<int64_t>> antes(tabelas.size());
  for (auto& estacao : Estacoes(3))
    for (size_t t = 0; t < tabelas.size(); ++t)
      for (int i = 0; i < (t == 0 ? 30 : 2); ++i) antes[t].push_back(blo_sql::ProximaChave(*estacao, tabelas[t]));
  Conn().Commit();
  const std::string lerContadores = "SELECT GROUP_CONCAT(tabela, '=', proximo ORDER BY tabela) FROM getid_contadores";
  const std::string contadores = Valor(lerContadores);
  std::vector<int64_t> proximo;
  for (const std::string& t : tabelas)
    proximo.push_back(Contar("SELECT proximo FROM getid_contadores WHERE tabela = '" + t + "'"));
  // The previous body: the block routine without the step, and none with it.
  Exec("DROP FUNCTION getIdComPasso");
  Exec("CREATE FUNCTION getIdComContador(_tabela varchar(100), _qtde int, _contador bigint) RETURNS bigint(20) "
       "DETERMINISTIC RETURN 1");
  Exec("UPDATE configuracoes SET valor = '8' WHERE chave = 'VERSAO_GETID'");
  Conn().Commit();
  Rodar(false);
  Conn().Commit();
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'VERSAO_GETID'"), "10");
  EXPECT_EQ(Valor(lerContadores), contadores);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND "
                   "ROUTINE_NAME = 'getIdComContador'"),
            0);
  auto estacao = Connect();
  for (size_t t = 0; t < tabelas.size(); ++t) {
    SCOPED_TRACE(tabelas[t]);
    std::vector<int64_t> depois;
    if (t == 0) {
      for (int i = 0; i < 30; ++i) depois.push_back(blo_sql::ProximaChave(*estacao, tabelas[t]));
    } else {
      blo_sql::TKeyDrawer bloco(*estacao, tabelas[t], 5);
      for (int i = 0; i < 5; ++i) depois.push_back(bloco.Next());
    }
    // The first key is the first of the class at the old counter, which is past every key reserved before.
    EXPECT_GE(depois.front(), proximo[t]);
    EXPECT_LT(depois.front(), proximo[t] + 3);
    for (int64_t c : depois) {
      EXPECT_EQ((c - 2) % 3, 0) << c;
      EXPECT_EQ(std::count(antes[t].begin(), antes[t].end(), c), 0) << "drawn before the upgrade: " << c;
    }
  }
}

// Stations keep one transaction open for long stretches: the program's draws never wait on another station's
// open transaction, and never give the same key.
TEST_F(Chaves, TwoStationsHoldingTheirTransactionsOpenGetDifferentKeys) {
  Rodar(false);
  Conn().Commit();
  auto outra = Connect();
  auto inserir = [](db::TConnection& c, int64_t id) {
    db::TQuery q(c, "INSERT INTO marcas (idMarca, descricao) VALUES (:id, 'M')");
    q.ParamByName("id") = id;
    q.ExecSQL();
  };
  const int64_t a = blo_sql::ProximaChave(Conn(), "marcas");
  const int64_t b = blo_sql::ProximaChave(*outra, "marcas");  // the first one's transaction is still open
  EXPECT_NE(a, b);
  inserir(Conn(), a);
  blo_sql::DescartarReservasChaves(*outra);  // a fresh draw, not the rest of its block
  const int64_t c = blo_sql::ProximaChave(*outra, "marcas");  // inserted but not committed
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  inserir(*outra, b);
  inserir(*outra, c);
  Conn().Commit();
  outra->Commit();
  EXPECT_EQ(Contar("SELECT COUNT(DISTINCT idMarca) FROM marcas"), 3);

  // An SQL caller that draws inside its open transaction holds the table's counter row until it ends: another
  // drawer waits for it and then gets the next key.
  const std::string primeira = Valor("SELECT getId('marcas')");
  int64_t depois = 0;
  std::string falha;
  std::thread segunda([&] {
    try {
      depois = blo_sql::ProximaChave(*outra, "marcas");
    } catch (const std::exception& e) {
      falha = e.what();
    }
  });
  inserir(Conn(), std::stoll(primeira));
  Conn().Commit();
  segunda.join();
  EXPECT_EQ(falha, "");
  EXPECT_GT(depois, std::stoll(primeira));
}

// Eight stations take keys through the program's key path at once, each committing every 25 rows and rolling
// some transactions back; then they all restart and take more. No key is handed out twice, all stay in this
// server's class, and SQL callers drawing meanwhile share the same counter.
TEST_F(Chaves, ProgramKeysStayUniqueAcrossStationsAndRestarts) {
  Rodar(false);
  Exec("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '2'), ('MYSQL', 'QTDESERV', '3')");
  Conn().Commit();
  constexpr int kEstacoes = 8, kRegistros = 300;
  int esperados = 0;
  for (int partida = 0; partida < 2; ++partida) {
    std::vector<std::unique_ptr<db::TConnection>> conexoes = Estacoes(kEstacoes);
    std::vector<std::string> falhas(kEstacoes);
    std::vector<int> gravados(kEstacoes, 0);
    std::vector<std::thread> estacoes;
    for (int e = 0; e < kEstacoes; ++e) {
      estacoes.emplace_back([&, e] {
        db::TConnection& c = *conexoes[static_cast<size_t>(e)];
        const bool sql = e == kEstacoes - 1;  // one SQL caller, one row per transaction
        try {
          db::TQuery inserir(c, sql ? "INSERT INTO marcas (idMarca, descricao) VALUES (getId('marcas'), :d)"
                                    : "INSERT INTO marcas (idMarca, descricao) VALUES (:id, :d)");
          int pendentes = 0;
          for (int i = 1; i <= kRegistros; ++i) {
            if (!sql) inserir.ParamByName("id") = blo_sql::ProximaChave(c, "marcas");
            inserir.ParamByName("d") = Concat("E", std::to_string(e));
            inserir.ExecSQL();
            ++pendentes;
            if (sql || i % 25 == 0) {
              if (!sql && i % 100 == 0) {
                c.Rollback();  // its keys are skipped, never handed out again
              } else {
                c.Commit();
                gravados[static_cast<size_t>(e)] += pendentes;
              }
              pendentes = 0;
            }
          }
        } catch (const std::exception& erro) {
          falhas[static_cast<size_t>(e)] = erro.what();
        }
      });
    }
    for (std::thread& t : estacoes) t.join();
    for (int e = 0; e < kEstacoes; ++e) {
      EXPECT_EQ(falhas[static_cast<size_t>(e)], "") << "station " << e << ", start " << partida;
      esperados += gravados[static_cast<size_t>(e)];
    }
  }
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COUNT(*), COUNT(DISTINCT idMarca), SUM((idMarca - 2) % 3 <> 0)) FROM marcas"),
            std::to_string(esperados) + "|" + std::to_string(esperados) + "|0");
}

// Eight stations draw and insert at once, each committing every 50 rows; none fails and no key repeats.
TEST_F(Chaves, EightStationsDrawingAtOnceNeverShareAKey) {
  Rodar(false);
  Exec("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '2'), ('MYSQL', 'QTDESERV', '3')");
  Conn().Commit();
  constexpr int kEstacoes = 8, kRegistros = 500;
  std::vector<std::unique_ptr<db::TConnection>> conexoes = Estacoes(kEstacoes);
  std::vector<std::string> falhas(kEstacoes);
  std::vector<std::thread> estacoes;
  for (int e = 0; e < kEstacoes; ++e) {
    estacoes.emplace_back([&, e] {
      db::TConnection& c = *conexoes[static_cast<size_t>(e)];
      try {
        db::TQuery sacar(c, "SELECT getId(\"marcas\") AS id");
        db::TQuery inserir(c, "INSERT INTO marcas (idMarca, descricao) VALUES (:id, :d)");
        for (int i = 1; i <= kRegistros; ++i) {
          sacar.Open();
          inserir.ParamByName("id") = sacar.FieldByName("id").AsInt64();
          inserir.ParamByName("d") = Concat("E", std::to_string(e));
          inserir.ExecSQL();
          if (i % 50 == 0) c.Commit();
        }
      } catch (const std::exception& erro) {
        falhas[static_cast<size_t>(e)] = erro.what();
      }
    });
  }
  for (std::thread& t : estacoes) t.join();
  for (int e = 0; e < kEstacoes; ++e) EXPECT_EQ(falhas[static_cast<size_t>(e)], "") << "station " << e;
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COUNT(*), COUNT(DISTINCT idMarca), SUM((idMarca - 2) % 3 <> 0)) FROM marcas"),
            std::to_string(kEstacoes * kRegistros) + "|" + std::to_string(kEstacoes * kRegistros) + "|0");
}

// Writers of many rows draw blocks while other stations draw one key at a time; no key is handed out twice and
// all stay in this server's class.
TEST_F(Chaves, BlockDrawsNeverOverlapConcurrentDraws) {
  Rodar(false);
  Exec("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '2'), ('MYSQL', 'QTDESERV', '3')");
  EXPECT_EQ(Valor("SELECT CONCAT_WS(',', getIdBloco('marcas', 4), getIdPasso(), getId('marcas'))"), "2,3,14");
  EXPECT_EQ(Valor("SELECT CONCAT_WS(',', IFNULL(getIdBloco('marcas', 0), 'null'), "
                  "IFNULL(getIdBloco('configuracoes', 5), 'null'), getId('marcas'))"),
            "null,null,17");
  // The procedure reserves as getIdBloco does; no counter or no size leaves the first key null.
  Exec("CALL getIdReservar('marcas', 2, @primeira, @passo)");
  EXPECT_EQ(Valor("SELECT CONCAT_WS(',', @primeira, @passo, getId('marcas'))"), "20,3,26");
  Exec("CALL getIdReservar('configuracoes', 5, @primeira, @passo)");
  Exec("CALL getIdReservar('marcas', 0, @segunda, @passo)");
  EXPECT_EQ(Valor("SELECT CONCAT_WS(',', IFNULL(@primeira, 'null'), IFNULL(@segunda, 'null'), getId('marcas'))"),
            "null,null,29");
  Exec("DELETE FROM getid_contadores");
  Conn().Commit();
  constexpr int kEstacoes = 6, kRodadas = 40, kBloco = 25;
  std::vector<std::unique_ptr<db::TConnection>> conexoes = Estacoes(kEstacoes);
  std::vector<std::string> falhas(kEstacoes);
  std::vector<std::thread> estacoes;
  for (int e = 0; e < kEstacoes; ++e) {
    estacoes.emplace_back([&, e] {
      db::TConnection& c = *conexoes[static_cast<size_t>(e)];
      const bool blocos = e % 2 == 0;  // half draw blocks, half single keys
      try {
        db::TQuery sacar(c, blocos ? "SELECT getIdBloco(\"marcas\", :qtde) AS id, getIdPasso() AS passo"
                                   : "SELECT getId(\"marcas\") AS id, 1 AS passo");
        db::TQuery inserir(c, "INSERT INTO marcas (idMarca, descricao) VALUES (:id, :d)");
        for (int r = 0; r < kRodadas; ++r) {
          if (blocos) sacar.ParamByName("qtde") = static_cast<int32_t>(kBloco);
          sacar.Open();
          const int64_t primeira = sacar.FieldByName("id").AsInt64(), passo = sacar.FieldByName("passo").AsInt64();
          sacar.Close();
          for (int k = 0; k < (blocos ? kBloco : 1); ++k) {
            inserir.ParamByName("id") = primeira + k * passo;
            inserir.ParamByName("d") = Concat("E", std::to_string(e));
            inserir.ExecSQL();
          }
          c.Commit();
        }
      } catch (const std::exception& erro) {
        falhas[static_cast<size_t>(e)] = erro.what();
      }
    });
  }
  for (std::thread& t : estacoes) t.join();
  for (int e = 0; e < kEstacoes; ++e) EXPECT_EQ(falhas[static_cast<size_t>(e)], "") << "station " << e;
  const int total = kEstacoes / 2 * kRodadas * (kBloco + 1);
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COUNT(*), COUNT(DISTINCT idMarca), SUM((idMarca - 2) % 3 <> 0)) FROM marcas"),
            std::to_string(total) + "|" + std::to_string(total) + "|0");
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
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()"), 70 * 3);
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
