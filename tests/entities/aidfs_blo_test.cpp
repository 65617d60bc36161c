/*
 * Runs the AIDF business object against a real database and checks what it reads and writes. Rows
 * come either from the fixture's own INSERT or from filling Registro() and calling Gravar(), and
 * the results of saving are read back with plain SQL, so the object under test does not vouch for
 * itself. Gravar() chooses between insert and update by the key held in the record, which is why
 * the tests follow IdAidf through successes and failures.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entities/aidfs_blo.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"

namespace {

// Gives each test an empty aidfs table, a helper that inserts a row and one that reads a single
// value back.
class TAidfsBloTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so it has to be checked
    // here before the connection is used.
    if (HasFatalFailure()) return;
    // The tests use fixed keys and count rows, so no row may be left from before.
    Conn().ExecDirect("DELETE FROM aidfs");
  }

  // Validity in days from the server's today.
  void Aidf(int id, const std::string& especie, const std::string& aidf, int inicio, int fim) {
    // The server works out the dates from its own CURDATE(), the same clock for all rows: fim = 0
    // ends today and inicio = 1 starts tomorrow. Every row gets series 1, the range 1 to 500 and
    // last number 7, values that later checks rely on.
    db::TQuery q(Conn(),
                 "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim)"
                 " VALUES (:id, :especie, '1', :aidf, 1, 500, 7, CURDATE() + INTERVAL :inicio DAY,"
                 " CURDATE() + INTERVAL :fim DAY)");
    q.ParamByName("id") = Variant(static_cast<int32_t>(id));
    q.ParamByName("especie") = Variant(especie);
    q.ParamByName("aidf") = Variant(aidf);
    q.ParamByName("inicio") = Variant(static_cast<int32_t>(inicio));
    q.ParamByName("fim") = Variant(static_cast<int32_t>(fim));
    q.ExecSQL();
  }

  std::string Coluna(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
};

TEST_F(TAidfsBloTest, TheLastNumberUsedOfAnAidfOrZeroWithoutOne) {
  Aidf(1, "NFVC", "A", -30, 30);
  // Moves the number away from the 7 that Aidf() writes, so rows 1 and 2 give different answers.
  Conn().ExecDirect("UPDATE aidfs SET ultimoNumero = 41 WHERE idAidf = 1");
  Aidf(2, "NF1", "B", -30, -1);  // an ended AIDF still tells its number
  TAidfsBlo blo(Conn());
  const struct {
    int32_t id;
    int64_t numero;
  } casos[] = {{1, 41}, {2, 7}, {3, 0}, {0, 0}, {-1, 0}};
  // Keys without a row, 0 and -1 included, give 0 and raise nothing.
  for (const auto& c : casos) EXPECT_EQ(blo.UltimoNumero(c.id), c.numero) << c.id;
}

// Both ends of the validity count as valid: the row that ends today and the row that starts today
// are listed. The paper series, tomorrow's row and yesterday's row are left out.
TEST_F(TAidfsBloTest, ListsTheNfvcAidfsValidToday) {
  Aidf(1, "NFVC", "B-ends-today", -30, 0);
  Aidf(2, "NFVC", "C-starts-tomorrow", 1, 30);
  Aidf(3, "NF1", "D-paper", -30, 30);
  Aidf(4, "NFVC", "A-valid", 0, 30);
  Aidf(5, "NFVC", "E-ended-yesterday", -30, -1);

  TAidfsBlo blo(Conn());
  std::unique_ptr<TListaAidfs> lista = blo.GetAidfsNfvc();
  ASSERT_EQ(lista->Count(), 2);
  // The order follows the AIDF text and not the key: key 4 comes before key 1.
  EXPECT_EQ(lista->GetObject(0)->Aidf, "A-valid");
  EXPECT_EQ(lista->GetObject(1)->Aidf, "B-ends-today");
  const TAidfDto& a = *lista->GetObject(0);
  EXPECT_EQ(a.IdAidf, 4);
  EXPECT_EQ(a.Especie, "NFVC");
  EXPECT_EQ(a.Serie, "1");
  EXPECT_EQ(a.NumInicial, 1);
  EXPECT_EQ(a.NumFinal, 500);
  EXPECT_EQ(a.UltimoNumero, 7);
  EXPECT_EQ(a.DtFim - a.DtInicio, 30);
  // The date equals its own DateOf, so it carries no time of day.
  EXPECT_EQ(a.DtInicio, DateOf(a.DtInicio));

  std::unique_ptr<TAidfsTexto> texto = blo.GetAidfsNfvcToStrings();
  ASSERT_EQ(texto->Linhas.size(), 2u);
  EXPECT_EQ(texto->Linhas[0], "[4] A-valid");
  EXPECT_EQ(texto->Linhas[1], "[1] B-ends-today");
  // Linhas and Registros run in parallel: the index of a chosen line finds its record.
  EXPECT_EQ(texto->Registros.GetObject(1)->IdAidf, 1);
}

TEST_F(TAidfsBloTest, SelectByAidfFindsOnlyThatNumber) {
  Aidf(1, "NFe", "123", -1, 1);
  TAidfsBlo blo(Conn());
  EXPECT_EQ(blo.SelectByAidf("999"), nullptr);
  // The quotes are matched as part of the text. Were they read as SQL, the OR would find row 1.
  EXPECT_EQ(blo.SelectByAidf("12' OR '1'='1"), nullptr);
  std::unique_ptr<TAidfDto> achado = blo.SelectByAidf("123");
  ASSERT_NE(achado, nullptr);
  EXPECT_EQ(achado->IdAidf, 1);
  EXPECT_EQ(achado->Especie, "NFe");
}

TEST_F(TAidfsBloTest, GravarInsertsWithAKeyFromGetIdAndUpdatesByKey) {
  Aidf(1, "NFVC", "100", -1, 1);
  // Without this the next key would follow row 1; setting the counter makes the key of the insert
  // known in advance.
  Conn().ExecDirect("ALTER TABLE aidfs AUTO_INCREMENT = 40");
  const std::string esperado = "40";  // the table's counter: getId's first draw for the table

  auto blo = std::make_unique<TAidfsBlo>(Conn());
  // The reference stays on the same record through both saves, so the key written by the first is
  // there for the second.
  TAidfDto& r = blo->Registro();
  r.Aidf = "200";
  r.Especie = "NFVC";
  r.Serie = "2";
  r.NumInicial = 1;
  r.NumFinal = 50;
  r.DtInicio = EncodeDate(2024, 1, 1);
  r.DtFim = EncodeDate(2024, 12, 31);
  // The record has no key yet, so this inserts and puts the new key into IdAidf.
  blo->Gravar();
  EXPECT_EQ(std::to_string(r.IdAidf), esperado);
  EXPECT_EQ(Coluna("SELECT CONCAT(aidf, '/', serie, '/', numFinal, '/', dtFim) FROM aidfs WHERE idAidf = " + esperado),
            "200/2/50/2024-12-31");

  // A new AIDF number reaches the row of the key and no other.
  r.Aidf = "201";
  r.UltimoNumero = 3;
  // IdAidf is now 40, so the same call updates. The count of 2 below shows that no third row
  // appeared.
  blo->Gravar();
  EXPECT_EQ(std::to_string(r.IdAidf), esperado);
  EXPECT_EQ(Coluna("SELECT CONCAT(aidf, '/', ultimoNumero) FROM aidfs WHERE idAidf = " + esperado), "201/3");
  EXPECT_EQ(Coluna("SELECT aidf FROM aidfs WHERE idAidf = 1"), "100");
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM aidfs"), "2");

  // The record outlives the business object.
  std::shared_ptr<TAidfDto> guardado = blo->RegistroCompartilhado();
  // Destroys the business object; the shared pointer taken before keeps the record alive.
  blo.reset();
  EXPECT_EQ(guardado->Aidf, "201");
}

TEST_F(TAidfsBloTest, AFailedInsertGivesTheKeyBackAndAFailedUpdateKeepsIt) {
  TAidfsBlo blo(Conn());
  blo.Registro().Especie = "LONGER-THAN-FIVE";
  try {
    blo.Gravar();
    FAIL() << "an overlong species is refused by the server";
  } catch (const Exception& e) {
    // Only the start is compared, because more text follows the carriage return.
    EXPECT_EQ(std::string(e.what()).rfind("TAidfsBlo.Gravar: Erro ao Gravar AIDF.\r", 0), 0u) << e.what();
  }
  // Back at 0, the record counts as new again, so a corrected retry would insert and not update a
  // row that does not exist.
  EXPECT_EQ(blo.Registro().IdAidf, 0);

  Aidf(8, "NFe", "1", -1, 1);
  // With the key of an existing row Gravar() takes the update path. The overlong species is still
  // in the record, so the update fails too, but a key that was there before the call is kept.
  blo.Registro().IdAidf = 8;
  EXPECT_THROW(blo.Gravar(), Exception);
  EXPECT_EQ(blo.Registro().IdAidf, 8);
}

}  // namespace
