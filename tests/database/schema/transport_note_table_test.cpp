// The transport notes: a fresh database has the table with its columns, an upgrade keeps its rows, and an older
// database gains it at its next start.
#include <gtest/gtest.h>

#include "database/sql_helpers.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

// Each entry is name, type and extra in table order. Nullability and keys are not part of this
// text, so a change to either would not show here.
const char* const kColunasConhecimento =
    "idConhecimentoTransporte int(10) unsigned auto_increment, operacao varchar(1), especie varchar(5), "
    "serie varchar(5), subserie varchar(5), numero varchar(20), dtEmissao date, dtEntrada date, frete varchar(1), "
    "remetente varchar(20), cfop varchar(4), valorTotal decimal(15,4), cstICMS varchar(3), bCalcICMS decimal(15,4), "
    "pAliquICMS decimal(15,4), vICMS decimal(15,4), vIsentas decimal(15,4), vOutras decimal(15,4), "
    "ufColeta varchar(2), codCidadeColeta varchar(7), difAliquotas varchar(1), bCalcDifAliq decimal(15,4), "
    "aliqOrigem decimal(15,4), aliqInterna decimal(15,4), obs text, fatura varchar(1), chaveAcesso varchar(44), "
    "codInfComplementar varchar(20), bCalcCOFINSPISNCum decimal(15,4), cstPIS varchar(2), idNatReceitaPIS varchar(3), "
    "natReceitaPIS varchar(255), cstCOFINS varchar(2), idNatReceitaCOFINS varchar(3), natReceitaCOFINS varchar(255), "
    "cstCredCOFINSPIS varchar(2), natFrete varchar(2), natCredito varchar(2), codIndContPrev varchar(10)";

class TransportNoteTable : public Esquema {
 protected:
  // An empty EXTRA would leave a space after the type, as in "cfop varchar(4) "; TRIM removes it
  // so that the entries join cleanly with ", ".
  std::string Colunas() {
    return Valor(
        "SELECT GROUP_CONCAT(TRIM(CONCAT_WS(' ', COLUMN_NAME, COLUMN_TYPE, EXTRA)) ORDER BY ORDINAL_POSITION "
        "SEPARATOR ', ') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
        "TABLE_NAME = 'conhecimento_transporte'");
  }
};

TEST_F(TransportNoteTable, AFreshDatabaseHasItAnUpgradeKeepsItsRowsAndAnOlderOneGainsIt) {
  Rodar(false);
  EXPECT_EQ(Colunas(), kColunasConhecimento);
  // The column text leaves keys out, so the primary key needs its own query.
  EXPECT_EQ(Valor("SELECT COLUMN_KEY FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'conhecimento_transporte' AND COLUMN_NAME = 'idConhecimentoTransporte'"),
            "PRI");
  // The id is left out, so the empty table's counter gives 1, the first value expected below. The
  // amount uses all four decimals and the code starts with a zero, so rounding or a change to a
  // numeric type would show.
  Exec("INSERT INTO conhecimento_transporte (dtEntrada, valorTotal, cstICMS) VALUES ('2024-03-01', 100.1234, '060')");
  Conn().Commit();
  // The callback receives the declaration by reference and raises the version of this table alone.
  // Its columns stay the same, so the run faces a newer version with the row already in place.
  Rodar(false, {}, [](TTabela& t) {
    if (t.Nome == "conhecimento_transporte") ++t.Versao;
  });
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', idConhecimentoTransporte, dtEntrada, valorTotal, cstICMS) FROM "
                  "conhecimento_transporte"),
            "1|2024-03-01|100.1234|060");

  // As a database stood before the table was declared.
  Exec("DROP TABLE conhecimento_transporte");
  // Dropping the table leaves its version row behind, so that row is deleted as well to match a
  // database that never had the table.
  Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD_CONHECIMENTO_TRANSPORTE'");
  // 217 is below the 223 passed to the check, and the run that follows must bring the stored value
  // up to 223.
  Exec("UPDATE configuracoes SET valor = '217' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  Conn().Commit();
  EXPECT_EQ(VerificarVersaoBanco("VLMR", Conn(), 223), 1);
  Conn().Open();
  Rodar(false);
  EXPECT_EQ(Colunas(), kColunasConhecimento);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'"), "223");
}

}  // namespace
