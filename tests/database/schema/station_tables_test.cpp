/*
 * Checks that the database definition creates the printer and station tables, keeps their rows
 * through an upgrade and adds them to a database that lacks them. The tests run the definition
 * through Rodar, then compare column lists from information_schema and stored rows as text. The
 * upgrade cases depend on the version rows in configuracoes: they raise a declared version or
 * lower the stored ones before the second run.
 */
#include <gtest/gtest.h>

#include "database/sql_helpers.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

// Feeds both the DROP statements and the IN list whose count is expected to be 11. A name added
// here also needs its VERSAO_BD_ key in the DELETE of the last test.
const char* const kTabelas[] = {"ecf",     "reducoes",       "totalizadores",      "tanque_leitura",
                                "bombas",  "bombas_lacres",  "bicos",              "abastecimentos",
                                "encerrantes", "entrada_operadores", "descontinuidade_encerrante"};

class PrinterAndStationTables : public Esquema {
 protected:
  // Types are compared as the server prints them, display widths included. For a missing table the
  // aggregate still gives one row holding NULL, so the result is the text null and not the marker
  // for an empty result.
  std::string Colunas(const std::string& tabela) {
    return Valor("SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE) ORDER BY ORDINAL_POSITION SEPARATOR ', ') "
                 "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" + tabela + "'");
  }
  // The leading zeros in the two document numbers show whether those columns stay text, and
  // 15000.1234 uses all four decimals of gt.
  void Preencher() {
    Exec("INSERT INTO ecf (idEcf, modelo, numFabricacao, numECF) VALUES (1, 'MP-4000', 'BE0101', '001')");
    Exec("INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, cro, crz, coo, gt, gtInicial) "
         "VALUES (1, 1, 'BE0101', '2024-01-05', 2, 31, 4501, 15000.1234, 14000)");
    Exec("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (1, '01T1800', 150)");
    Exec("INSERT INTO descontinuidade_encerrante (idBico, dtDescontinuidade, numero, CNPJEmpresa, CPFTecnico) "
         "VALUES (1, '2024-01-05', 3, '01234567000189', '01234567890')");
    Exec("INSERT INTO entrada_operadores (idEntradaOperador, dtHrEntrada) VALUES (1, '2024-01-05 06:30:00')");
  }
};

TEST_F(PrinterAndStationTables, AFreshDatabaseHoldsThePrinterAndStationTables) {
  Rodar(false);
  const struct {
    const char* tabela;
    const char* colunas;
  } casos[] = {
      {"ecf", "idEcf int(10) unsigned, modelo varchar(20), numFabricacao varchar(21), numECF varchar(3)"},
      {"reducoes",
       "idReducao int(10) unsigned, idEcf int(10) unsigned, numFabricacao varchar(21), dtMovimento date, "
       "cro int(10) unsigned, crz int(10) unsigned, coo int(10) unsigned, gt decimal(15,4), gtInicial decimal(15,4)"},
      {"totalizadores",
       "idTotalizador int(10) unsigned, idReducao int(10) unsigned, codTotalizador varchar(10), valor decimal(15,4)"},
      {"tanque_leitura",
       "idTanqueLeitura int(10) unsigned, idTanque int(10) unsigned, dtLeitura date, inicioDia decimal(15,4), "
       "fimDia decimal(15,4)"},
      {"bombas",
       "idBomba int(10) unsigned, fabricante varchar(60), modelo varchar(60), numSerie varchar(60), "
       "tipoMedicao varchar(1)"},
      {"bombas_lacres",
       "idBombaLacre int(10) unsigned, lacre varchar(20), idBomba int(10) unsigned, idOperador int(10) unsigned, "
       "descricao varchar(100), dtAplicacao date"},
      {"bicos", "idBico int(10) unsigned, idBomba int(10) unsigned, idTanque int(10) unsigned"},
      {"abastecimentos",
       "idAbastecimento int(10) unsigned, idBico int(10) unsigned, idProduto bigint(20) unsigned, "
       "dtAbastecimento date, qtde decimal(15,4), status varchar(1), encerranteInicial decimal(15,4), "
       "encerranteFinal decimal(15,4)"},
      {"encerrantes",
       "idEncerrante int(10) unsigned, idBico int(10) unsigned, idEntradaOperador int(10) unsigned, "
       "encerranteInicial decimal(15,4), encerranteFinal decimal(15,4)"},
      {"entrada_operadores", "idEntradaOperador int(10) unsigned, dtHrEntrada datetime"},
      {"descontinuidade_encerrante",
       "idDescontinuidade int(10) unsigned, idBico int(10) unsigned, dtDescontinuidade date, numero int(10) unsigned, "
       "motivo varchar(255), nomeTecnico varchar(60), CNPJEmpresa varchar(14), CPFTecnico varchar(11)"},
  };
  for (const auto& c : casos) EXPECT_EQ(Colunas(c.tabela), c.colunas) << c.tabela;
  // CONCAT_WS skips NULL arguments, so without IFNULL a column with no default could give
  // varchar(7)|YES and lose its third part.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COLUMN_TYPE, IS_NULLABLE, IFNULL(COLUMN_DEFAULT, 'NULL')) FROM "
                  "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'itens' AND "
                  "COLUMN_NAME = 'codAliquota'"),
            "varchar(7)|YES|NULL");
  // The tanks are named by key only.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = DATABASE() AND "
                   "COLUMN_NAME = 'idTanque' AND REFERENCED_TABLE_NAME IS NOT NULL"),
            0);
  Preencher();
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', CNPJEmpresa, CPFTecnico) FROM descontinuidade_encerrante"),
            "01234567000189|01234567890");
}

TEST_F(PrinterAndStationTables, AnUpgradeKeepsThemAndTheirRows) {
  Rodar(false);
  Preencher();
  Conn().Commit();
  // Raises the declared version of two tables above the one the first run stored, so the second
  // run has an upgrade to do on a filled database.
  Rodar(false, {}, [](TTabela& t) {
    if (t.Nome == "reducoes" || t.Nome == "itens") ++t.Versao;
  });
  // gtInicial went in as 14000 and comes back as 14000.0000 because decimal(15,4) prints its full
  // scale.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', numFabricacao, dtMovimento, crz, gt, gtInicial) FROM reducoes"),
            "BE0101|2024-01-05|31|15000.1234|14000.0000");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', codTotalizador, valor) FROM totalizadores"), "01T1800|150.0000");
  EXPECT_EQ(Valor("SELECT dtHrEntrada FROM entrada_operadores"), "2024-01-05 06:30:00");
}

TEST_F(PrinterAndStationTables, ADatabaseMadeBeforeThemGainsThemAndTheRateCodeAtTheNextCheck) {
  Rodar(false);
  // As the definition left a database before it declared them.
  for (const char* t : kTabelas) Exec(std::string("DROP TABLE ") + t);
  Exec("ALTER TABLE itens DROP COLUMN codAliquota");
  // Version rows left behind would claim that the dropped tables are up to date, which a database
  // older than those tables could not hold.
  Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave IN ('VERSAO_BD_ECF', 'VERSAO_BD_REDUCOES', "
       "'VERSAO_BD_TOTALIZADORES', 'VERSAO_BD_TANQUE_LEITURA', 'VERSAO_BD_BOMBAS', 'VERSAO_BD_BOMBAS_LACRES', "
       "'VERSAO_BD_BICOS', 'VERSAO_BD_ABASTECIMENTOS', 'VERSAO_BD_ENCERRANTES', 'VERSAO_BD_ENTRADA_OPERADORES', "
       "'VERSAO_BD_DESCONTINUIDADE_ENCERRANTE')");
  Exec("UPDATE configuracoes SET valor = '23' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD_ITENS'");
  Exec("UPDATE configuracoes SET valor = '197' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  Conn().Commit();
  // The stored 197 is below the 215 passed in, and 1 is the answer expected for that. Conn() is
  // opened again because the run that follows begins with a commit on it.
  EXPECT_EQ(VerificarVersaoBanco("VLMR", Conn(), 215), 1);
  Conn().Open();
  Rodar(false);
  std::string lista;
  // Builds 'ecf', 'reducoes' and so on: the first name gets only its opening quote, later ones a
  // comma before it.
  for (const char* t : kTabelas) lista += std::string(lista.empty() ? "'" : ", '") + t + "'";
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME "
                   "IN (" + lista + ")"),
            11);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = 'itens' AND COLUMN_NAME = 'codAliquota'"),
            1);
  // The run replaces the 197 set above, so this value must follow the definition's own version
  // whenever that is raised.
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'"), "223");
}

}  // namespace
