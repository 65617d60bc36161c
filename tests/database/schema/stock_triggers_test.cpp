/*
 * Drives the stock triggers with plain SQL and compares the stock they leave with a written
 * expectation. A table of scenarios holds the statements and the state that should follow each
 * checked step. The fixture reads stock and component rows into one sorted line, which is matched
 * against the expected text after sorting that too. The scenarios share one database, so each has
 * to leave the registry as it found it. A second test swaps one trigger for an old body and checks
 * when a schema run replaces it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "schema_fixture.h"

namespace {

// The registry every scenario starts from, all stock at zero: products 10 and 11 (third party; 11 with grades
// 100 and 101), 20 (own production, composed of 2 x 30 and 1 x 33, plus a service 31 and a product 32 of a group
// without type, which never explode), 21 (own production, mixed, composed of 1 x 30), 22 (own production with
// grade 102); locations 1 and 2; CFOP 5949 keeps stock out, 9999 is not registered.
const char* const kCadastro[] = {
    "INSERT INTO estoque (idEstoque, descricao) VALUES (2, 'LOJA')",
    "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (2, 'SERVICOS', 'S'), (3, 'SEM TIPO', NULL)",
    "INSERT INTO produtos (idProduto, idgrupoProduto, nome, tpManufatura, producaoMista) VALUES "
    "(10, 1, 'A', 'T', 'N'), (11, 1, 'B', 'T', 'N'), (20, 1, 'COMPOSTO', 'P', 'N'), (21, 1, 'MISTO', 'P', 'S'), "
    "(22, 1, 'PROPRIO', 'P', 'N'), (30, 1, 'C30', 'T', 'N'), (31, 2, 'C31', 'T', 'N'), (32, 3, 'C32', 'T', 'N'), "
    "(33, 1, 'C33', 'T', 'N')",
    "INSERT INTO grade (idGrade, idProduto, nome) VALUES (100, 11, 'P'), (101, 11, 'M'), (102, 22, 'U')",
    "INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (20, 30, 2), (20, 33, 1), (20, 31, 1), "
    "(20, 32, 1), (21, 30, 1)",
    "INSERT INTO cfops (codCfop, idNatOp, descricao, estoque) VALUES ('5949', 2, 'OUTRA', 1)",
};

// st and modo go into the statement as SQL text, so callers bring their own quotes for a letter
// and pass a bare NULL for no value.
std::string Mov(int id, const std::string& st, const std::string& modo) {
  return "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, dtMovimentacao, dtEmissao) VALUES (" +
         std::to_string(id) + ", " + st + ", " + modo + ", '2024-05-02', '2024-05-02')";
}
// The line belongs to movement 1 in every case, so a scenario with items must insert that
// movement. qtde, cfop and cancelado are SQL text: 2.5 stands bare, while '5949' needs its quotes.
std::string Item(int id, int produto, const std::string& qtde, int local = 1, const std::string& cfop = "NULL",
                 const std::string& cancelado = "'N'") {
  return "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idEstoque, idProduto, qtde, codCfop, "
         "cancelado) VALUES (" + std::to_string(id) + ", 1, " + std::to_string(id) + ", " + std::to_string(local) +
         ", " + std::to_string(produto) + ", " + qtde + ", " + cfop + ", " + cancelado + ")";
}
std::string Grade(int item, int grade, int qtde) {
  return "INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) VALUES (" + std::to_string(item) + ", " +
         std::to_string(grade) + ", " + std::to_string(qtde) + ")";
}
// Quotes its arguments itself, unlike Mov and Item. The group is the one the clean-up between
// scenarios deletes. With no MODULO_PRODUCAO an exit of product 20 consumes components and an
// entry does not; with S the entry does, and with X the exit does not.
std::string Config(const std::string& chave, const std::string& valor) {
  return "INSERT INTO configuracoes VALUES ('ESTOQUE', '" + chave + "', '" + valor + "')";
}
// These strings and the ones below are copied while kCenarios is initialised. That works because
// objects in one source file are initialised in order of definition; spread over several files,
// the order would be open.
const std::string kEfetivar = "UPDATE movimentacao SET stMov = 'E' WHERE idMovimentacao = 1";
const std::string kCancelar = "UPDATE movimentacao SET stMov = 'C' WHERE idMovimentacao = 1";

// esperado is the whole state after the step, not the change the step made. If a line of 5 is
// followed by one of 4 for another product, the second step lists both; an empty text means no
// stock differs from zero and no component row is left.
struct TPasso {
  std::string sql;
  // Every non-zero stock row of the four levels, and the component rows: "pe:<product>=", "em:<product>@<location>=",
  // "eg:<grade>=", "emg:<grade>@<location>=", "ic:<component>=".
  std::string esperado;
};

// The statements in antes run unchecked, so a scenario that starts from an effective movement puts
// kEfetivar there, and its first expectation already builds on that effect.
struct TCenario {
  const char* nome;
  std::vector<std::string> antes;  // settings and the movement with its items
  std::vector<TPasso> passos;
};

const std::string kE1 = Mov(1, "'M'", "'E'");
const std::string kS1 = Mov(1, "'M'", "'S'");

// Product 20 is made of 2 x 30 and 1 x 33, so an exit of 2 writes component rows 30=4 and 33=2 and
// lowers the totals of 30 and 33 by 4 and 2, while 20 itself stays at zero by default. Component
// rows count what was consumed, so they are positive where stock is negative, and they move no
// location stock. When an effective entry of 5 turns into an exit, the 5 is taken back and another
// 5 leaves, which gives -5.
const TCenario kCenarios[] = {
    {"EntryBecomesEffectiveThenCancelled",
     {kE1, Item(1, 10, "5"), Item(2, 11, "3", 2), Grade(2, 100, 2), Grade(2, 101, 1)},
     {{kEfetivar, "em:10@1=5 em:11@2=3 emg:100@2=2 emg:101@2=1 eg:100=2 eg:101=1 pe:10=5 pe:11=3"},
      {kCancelar, ""}}},
    {"ExitTakesOutAndComesBack",
     {kS1, Item(1, 10, "2.5"), Item(2, 10, "1", 2)},
     {{kEfetivar, "em:10@1=-2.5 em:10@2=-1 pe:10=-3.5"}, {kCancelar, ""}}},
    {"DeletingAnEffectiveMovementReversesOnceAndGivesComponentsBack",
     {kS1, Item(1, 10, "4"), Item(2, 20, "2")},
     {{kEfetivar, "em:10@1=-4 ic:30=4 ic:33=2 pe:10=-4 pe:30=-4 pe:33=-2"},
      {"DELETE FROM movimentacao WHERE idMovimentacao = 1", ""}}},
    {"ItemChangesInsideAnEffectiveMovementFollowAtOnce",
     {Mov(1, "'E'", "'E'")},
     {{Item(1, 10, "5"), "em:10@1=5 pe:10=5"},
      {"UPDATE itens SET qtde = 7 WHERE idMovimentacaoItem = 1", "em:10@1=7 pe:10=7"},
      {Item(2, 11, "4"), "em:10@1=7 em:11@1=4 pe:10=7 pe:11=4"},
      {Grade(2, 100, 4), "em:10@1=7 em:11@1=4 emg:100@1=4 eg:100=4 pe:10=7 pe:11=4"},
      {"UPDATE itens_grade SET qtde = 1, idGrade = 101 WHERE idMovimentacaoItem = 2",
       "em:10@1=7 em:11@1=4 emg:101@1=1 eg:101=1 pe:10=7 pe:11=4"},
      {"UPDATE itens SET idEstoque = 2 WHERE idMovimentacaoItem = 2",
       "em:10@1=7 em:11@2=4 emg:101@2=1 eg:101=1 pe:10=7 pe:11=4"},
      {"DELETE FROM itens_grade", "em:10@1=7 em:11@2=4 pe:10=7 pe:11=4"},
      {"DELETE FROM itens WHERE idMovimentacaoItem = 1", "em:11@2=4 pe:11=4"}}},
    {"AMovementInsertedEffectiveMovesNothingByItself",
     {Mov(2, "'E'", "'E'")},
     {{"UPDATE movimentacao SET numNF = 5 WHERE idMovimentacao = 2", ""}}},
    {"CancelledFlagTakesOutAndPutsBack",
     {kE1, Item(1, 10, "5"), kEfetivar},
     {{"UPDATE itens SET cancelado = 'S'", ""}, {"UPDATE itens SET cancelado = 'N'", "em:10@1=5 pe:10=5"}}},
    {"CfopThatKeepsStockOrIsUnknownMovesNothing",
     {kE1, Item(1, 10, "5", 1, "'5949'"), Item(2, 10, "1", 1, "'9999'"), Item(3, 10, "2", 1, "'5102'"),
      Item(4, 10, "3", 1, "''")},
     {{kEfetivar, "em:10@1=5 pe:10=5"},
      {"UPDATE itens SET codCfop = '5949' WHERE idMovimentacaoItem = 3", "em:10@1=3 pe:10=3"}}},
    {"LocationZeroMovesTotalsOnly",
     {kE1, Item(1, 11, "3", 0), Grade(1, 100, 3)},
     {{kEfetivar, "eg:100=3 pe:11=3"}}},
    {"NoMovementModeLowersLikeAnExit",
     {Mov(1, "'M'", "'-'"), Item(1, 10, "2")},
     {{kEfetivar, "em:10@1=-2 pe:10=-2"}}},
    {"EffectiveBecomingNullMovesNothing",
     {kE1, Item(1, 10, "2")},
     {{kEfetivar, "em:10@1=2 pe:10=2"}, {"UPDATE movimentacao SET stMov = NULL", "em:10@1=2 pe:10=2"}}},
    {"NullStatusNeverBecomesEffective",
     {Mov(1, "NULL", "'E'"), Item(1, 10, "2")},
     {{"UPDATE movimentacao SET numNF = 1", ""}, {kEfetivar, ""}}},
    // The mode changing while effective re-applies the whole movement.
    {"ModeChangeWhileEffectiveReappliesTheMovement",
     {kE1, Item(1, 10, "5"), kEfetivar},
     {{"UPDATE movimentacao SET modoMov = 'S'", "em:10@1=-5 pe:10=-5"}, {kCancelar, ""}}},
    {"ModeChangeReExplodesCompositions",
     {kE1, Item(1, 20, "1"), kEfetivar},
     {{"UPDATE movimentacao SET modoMov = 'S'", "ic:30=2 ic:33=1 pe:30=-2 pe:33=-1"},
      {"UPDATE movimentacao SET modoMov = 'E'", ""}}},
    // A cancelled line of a composed product consumes nothing, whenever the movement became effective.
    {"CancelledComposedLineConsumesNoComponents",
     {kS1, Item(1, 20, "2", 1, "NULL", "'S'"), Item(2, 20, "1"), Item(3, 20, "5", 1, "'5949'")},
     {{kEfetivar, "ic:30=2 ic:33=1 pe:30=-2 pe:33=-1"}, {kCancelar, ""}}},
    {"OwnProductionMovesNoOwnStockNorGrades",
     {kE1, Item(1, 22, "3"), Grade(1, 102, 3)},
     {{kEfetivar, ""}, {Grade(1, 102, 1), ""}, {"UPDATE itens_grade SET qtde = 2", ""}, {"DELETE FROM itens_grade", ""}}},
    {"OwnProductionMovesWhenCalculated",
     {Config("CALCULAR_PRODUCAO_PROPRIA", "S"), kE1, Item(1, 22, "3"), Grade(1, 102, 3)},
     {{kEfetivar, "em:22@1=3 emg:102@1=3 eg:102=3 pe:22=3"},
      {Grade(1, 102, 1), "em:22@1=3 emg:102@1=4 eg:102=4 pe:22=3"}}},
    {"OwnProductionWithOtherSettingValueMovesNothing",
     {Config("CALCULAR_PRODUCAO_PROPRIA", "SIM"), kE1, Item(1, 22, "3")},
     {{kEfetivar, ""}}},
    {"CompositionsExplodeOnExitsByDefault",
     {kE1, Item(1, 20, "1")},
     {{kEfetivar, ""}, {Item(2, 20, "1"), ""}}},
    {"ProductionModuleExplodesOnEntries",
     {Config("MODULO_PRODUCAO", "S"), kE1, Item(1, 20, "1")},
     {{kEfetivar, "ic:30=2 ic:33=1 pe:30=-2 pe:33=-1"},
      {"UPDATE itens SET qtde = 2", "ic:30=4 ic:33=2 pe:30=-4 pe:33=-2"},
      {"DELETE FROM itens", ""}}},
    {"ProductionModuleKeepsExitsWhole",
     {Config("MODULO_PRODUCAO", "X"), kS1, Item(1, 20, "1")},
     {{kEfetivar, ""}}},
    {"MixedProductionExplodesBothWays",
     {Config("MODULO_PRODUCAO", "N"), kE1, Item(1, 21, "3")},
     {{kEfetivar, "ic:30=3 pe:30=-3"}, {Item(2, 21, "1"), "ic:30=4 pe:30=-4"}}},
    // The settings decide for the own-production side of a line whose product changes, whichever side it is.
    {"ALineChangingBetweenThirdPartyAndOwnProductionFollowsTheSettings",
     {Config("CALCULAR_PRODUCAO_PROPRIA", "S"), kS1, Item(1, 10, "2"), kEfetivar},
     {{"UPDATE itens SET idProduto = 20 WHERE idMovimentacaoItem = 1",
       "em:20@1=-2 ic:30=4 ic:33=2 pe:20=-2 pe:30=-4 pe:33=-2"},
      {"UPDATE itens SET idProduto = 10 WHERE idMovimentacaoItem = 1", "em:10@1=-2 pe:10=-2"}}},
    {"ComponentRowsMoveTheComponentTotalOnly",
     {kS1, Item(1, 20, "1", 2), kEfetivar},
     {{"UPDATE itens_composicao SET qtde = 5 WHERE idProduto = 30", "ic:30=5 ic:33=1 pe:30=-5 pe:33=-1"},
      {"UPDATE itens_composicao SET idProduto = 10 WHERE idProduto = 33", "ic:10=1 ic:30=5 pe:10=-1 pe:30=-5"},
      {"DELETE FROM itens_composicao", ""}}},
    // A level without its stock row records nothing while the others move; a level with two rows moves both.
    {"AMissingRowMovesNothingOfItsLevelAndADoubledRowMovesBoth",
     {Mov(1, "'E'", "'E'"), "DELETE FROM produtos_estoque WHERE idProduto = 10",
      "INSERT INTO estoque_multiplo (idProduto, idEstoque) VALUES (11, 1)",
      "DELETE FROM estoque_multiplo_grade WHERE idGrade = 101 AND idEstoque = 1"},
     {{Item(1, 10, "5"), "em:10@1=5"},
      {Item(2, 11, "2"), "em:10@1=5 em:11@1=2 em:11@1=2 pe:11=2"},
      {Grade(2, 100, 1), "em:10@1=5 em:11@1=2 em:11@1=2 emg:100@1=1 eg:100=1 pe:11=2"},
      {Grade(2, 101, 1), "em:10@1=5 em:11@1=2 em:11@1=2 emg:100@1=1 eg:100=1 eg:101=1 pe:11=2"},
      {"UPDATE itens SET qtde = 3, idEstoque = 2 WHERE idMovimentacaoItem = 2",
       "em:10@1=5 em:11@2=3 emg:100@2=1 emg:101@2=1 eg:100=1 eg:101=1 pe:11=3"},
      {"UPDATE itens SET idEstoque = 1 WHERE idMovimentacaoItem = 2",
       "em:10@1=5 em:11@1=3 em:11@1=3 emg:100@1=1 eg:100=1 eg:101=1 pe:11=3"},
      {"DELETE FROM itens WHERE idMovimentacaoItem = 2", "em:10@1=5"},
      // The registry as it was, for the cases after this one.
      {"INSERT INTO produtos_estoque (idProduto) VALUES (10)", "em:10@1=5"},
      {"DELETE FROM estoque_multiplo WHERE idProduto = 11 AND idEstoque = 1 ORDER BY idEstoqueMultiplo DESC LIMIT 1",
       "em:10@1=5"},
      {"INSERT INTO estoque_multiplo_grade (idProduto, idEstoque, idGrade) VALUES (11, 1, 101)", "em:10@1=5"}}},
    {"ExecTriggerSetMovesNothing",
     {kE1, Item(1, 10, "5"), "SET @exec_trigger = 0"},
     {{kEfetivar, ""}, {Item(2, 10, "1"), ""}, {"UPDATE itens SET qtde = 9", ""}, {"DELETE FROM movimentacao", ""}}},
};

// Lets expectations be written in any order: "pe:10=5 em:10@1=5" becomes "em:10@1=5 pe:10=5".
// Equal entries are both kept, which the doubled stock row needs. Niveis is sorted by the server,
// so both orders have to agree for the characters used here.
std::string Ordenado(const std::string& niveis) {
  std::vector<std::string> partes;
  for (size_t i = 0; i < niveis.size();) {
    size_t fim = niveis.find(' ', i);
    if (fim == std::string::npos) fim = niveis.size();
    partes.push_back(niveis.substr(i, fim - i));
    i = fim + 1;
  }
  std::sort(partes.begin(), partes.end());
  std::string s;
  for (const std::string& p : partes) s += (s.empty() ? "" : " ") + p;
  return s;
}

class Estoque : public schematest::Esquema, public ::testing::WithParamInterface<bool> {
 protected:
  // The null-safe comparison also lists a row whose stock is NULL, which a plain inequality would
  // hide. UNION ALL keeps two equal rows, as in em:11@1=2 em:11@1=2. Component rows are summed per
  // product over all lines: 3 and 1 of product 30 read ic:30=4.
  std::string Niveis() {
    std::string s;
    for (const std::string& l : Coluna(
             "SELECT x FROM ("
             " SELECT CONCAT('pe:', idProduto, '=', " + Numero("estoque") + ") x FROM produtos_estoque WHERE NOT "
             "   estoque <=> 0"
             " UNION ALL SELECT CONCAT('em:', idProduto, '@', idEstoque, '=', " + Numero("estoque") + ") FROM "
             "   estoque_multiplo WHERE NOT estoque <=> 0"
             " UNION ALL SELECT CONCAT('eg:', idGrade, '=', " + Numero("estoque") + ") FROM estoque_grade WHERE NOT "
             "   estoque <=> 0"
             " UNION ALL SELECT CONCAT('emg:', idGrade, '@', idEstoque, '=', " + Numero("estoque") + ") FROM "
             "   estoque_multiplo_grade WHERE NOT estoque <=> 0"
             " UNION ALL SELECT CONCAT('ic:', idProduto, '=', " + Numero("SUM(qtde)") + ") FROM itens_composicao "
             "   GROUP BY idProduto) t ORDER BY x"))
      s += (s.empty() ? "" : " ") + l;
    return s;
  }
  // Cuts zeros first and the point second: 5.0000 becomes "5." and then 5. The point stops the
  // first cut, so 10.0000 keeps its zero; the expression has to print with decimals, since a bare
  // 10 would become 1.
  static std::string Numero(const std::string& e) {
    return "IFNULL(TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM " + e + ")), 'null')";
  }
};

TEST_P(Estoque, Scenarios) {
  Rodar(GetParam());
  for (const char* sql : kCadastro) Exec(sql);
  ASSERT_EQ(Niveis(), "");
  // After each scenario @exec_trigger is set to 0 so that the deletes move no stock, the levels
  // are zeroed by hand, and NULL lets the triggers work again. The variable belongs to the
  // session, so this has to go through the same connection as the scenario statements.
  for (const TCenario& c : kCenarios) {
    SCOPED_TRACE(c.nome);
    for (const std::string& sql : c.antes) Exec(sql);
    for (const TPasso& p : c.passos) {
      SCOPED_TRACE(p.sql);
      Exec(p.sql);
      EXPECT_EQ(Niveis(), Ordenado(p.esperado));
    }
    // Back to the registry with all stock at zero for the next case.
    for (const char* sql : {"SET @exec_trigger = 0", "DELETE FROM itens_composicao", "DELETE FROM movimentacao",
                            "DELETE FROM configuracoes WHERE grupo = 'ESTOQUE'",
                            "UPDATE produtos_estoque SET estoque = 0", "UPDATE estoque_multiplo SET estoque = 0",
                            "UPDATE estoque_grade SET estoque = 0", "UPDATE estoque_multiplo_grade SET estoque = 0",
                            "SET @exec_trigger = NULL"})
      Exec(sql);
  }
}

// A database of earlier stock bodies gets the current ones at its next schema run, with its stock as it was; a
// database already marked with the current bodies keeps its triggers as they are.
TEST_P(Estoque, AnOlderDatabaseGetsTheCurrentBodiesAndKeepsItsStock) {
  Rodar(GetParam());
  for (const char* sql : kCadastro) Exec(sql);
  for (const std::string& sql : {kE1, Item(1, 10, "5"), Item(2, 11, "3", 2), Grade(2, 100, 2), kEfetivar}) Exec(sql);
  const std::string antes = Ordenado("em:10@1=5 em:11@2=3 emg:100@2=2 eg:100=2 pe:10=5 pe:11=3");
  ASSERT_EQ(Niveis(), antes);
  // Puts a marked body that moves no stock in place of the item insert trigger and keeps its name,
  // so only the body tells the old trigger from the current one.
  auto corpoAntigo = [&] {
    Exec("DROP TRIGGER itens_after_insert_tr");
    Exec("CREATE TRIGGER itens_after_insert_tr AFTER INSERT ON itens FOR EACH ROW SET @corpo_antigo = 1");
  };
  auto antigo = [&] {
    return Contar("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                  "TRIGGER_NAME = 'itens_after_insert_tr' AND ACTION_STATEMENT LIKE '%corpo_antigo%'");
  };
  corpoAntigo();
  // Without this row the database no longer counts as marked with the current bodies, so the next
  // run has to rebuild the triggers.
  Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_GATILHOS_ESTOQUE'");
  Rodar(GetParam());
  EXPECT_EQ(antigo(), 0);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_GATILHOS_ESTOQUE'"), "3");
  // Four tables with insert, update and delete triggers make 12; without synchronisation the
  // movement table has none for insert, which leaves 11.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                   "EVENT_OBJECT_TABLE IN ('movimentacao', 'itens', 'itens_grade', 'itens_composicao')"),
            GetParam() ? 12 : 11);  // with synchronisation on, a movement's insert is logged too
  // Rebuilding the triggers must not apply the effective movement a second time, which would give
  // em:10@1=10.
  EXPECT_EQ(Niveis(), antes);
  // Movement 1 is still effective, so the rebuilt insert trigger has to count this line at once
  // and take product 10 from 5 to 6.
  Exec(Item(3, 10, "1"));
  EXPECT_EQ(Niveis(), Ordenado("em:10@1=6 em:11@2=3 emg:100@2=2 eg:100=2 pe:10=6 pe:11=3"));
  // Cancelling takes back the lines from before and after the rebuild alike: 6 of product 10, 3 of
  // product 11 and 2 of grade 100.
  Exec(kCancelar);
  EXPECT_EQ(Niveis(), "");

  corpoAntigo();
  // The mark is still stored this time, so the run leaves the trigger alone and the marked body
  // survives.
  Rodar(GetParam());
  EXPECT_EQ(antigo(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sincronizacao, Estoque, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SyncOn" : "SyncOff"; });

}  // namespace
