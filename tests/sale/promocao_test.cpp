/*
 * Checks which promotion items a load brings in and which price a later product check then gives.
 * Each test writes promotions and items to the test schema, sets the clocks, loads a TPromocao
 * through Carregados and, in some tests, asks VerificarPromocao about a product. Dates and hours
 * are expected to filter at the load, the weekday only at the check, so several tests move the
 * clock between the two calls. Agora has to run before the load it is meant to affect.
 */
#include "sale/promocao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "support/schema_db_test.h"

namespace {

// Saturday 15 June 2024.
class Promotions : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the inserts would run on a fixture that failed to start.
    if (HasFatalFailure()) return;
    Exec("REPLACE INTO grupo_produtos (idgrupoProduto, descricao) VALUES (1, 'G')");
    Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome) VALUES (10, 1, 'A'), (11, 1, 'B'), (12, 1, 'C')");
  }
  // The workstation and the server at the same moment.
  void Agora(int dia, int hora, int minuto, int segundo) {
    const TDateTime momento = EncodeDateTime(2024, 6, dia, hora, minuto, segundo);
    // The lambda holds its own copy of the moment, because it is called after this method has
    // returned.
    SetNowSource([momento] { return momento; });
    // This sets the time of this one database session, so it affects a load only when that runs on
    // the same connection, as Carregados does with Conn().
    Exec("SET timestamp = UNIX_TIMESTAMP('" + DateTimeToISO(momento) + "')");
  }
  // A promotion running every day unless dias says otherwise (flags Sunday to Saturday).
  void Promocao(int id, const std::string& inicio, const std::string& fim, const std::string& hrInicio,
                const std::string& hrFim, const std::string& dias = "SSSSSSS") {
    // Turns "NS" into 'N', 'S'. The flags fill the columns domingo to sabado by position, so dias
    // needs exactly seven characters.
    std::string flags;
    for (char c : dias) flags += std::string(flags.empty() ? "" : ", ") + "'" + c + "'";
    // The dates and hours go into the SQL as they are, so callers pass either a quoted literal or
    // NULL.
    Exec("INSERT INTO promocao (idPromocao, descricao, dtInicio, dtFim, hrInicio, hrFim, domingo, segunda, terca, "
         "quarta, quinta, sexta, sabado) VALUES (" + std::to_string(id) + ", 'P', " + inicio + ", " + fim + ", " +
         hrInicio + ", " + hrFim + ", " + flags + ")");
  }
  void Item(int promocao, int produto, const std::string& valor) {
    Exec("INSERT INTO promocao_itens (idPromocao, idProduto, valVenda) VALUES (" + std::to_string(promocao) + ", " +
         std::to_string(produto) + ", " + valor + ")");
  }
  // Gives one id per loaded item in list order, so a product in several promotions is repeated.
  std::vector<int64_t> Carregados(TPromocao& p) {
    p.GetPromocao(Conn());
    std::vector<int64_t> ids;
    for (const TProduto* item : p.Produtos) ids.push_back(item->IdProduto);
    return ids;
  }
};

TEST_F(Promotions, TheHourRangeIsJudgedOnLoadingBothEndsIncluded) {
  Promocao(1, "'2024-06-15'", "'2024-06-15'", "'08:00:00'", "'12:00:00'");
  Item(1, 10, "4.5");
  const struct {
    int hora, minuto, segundo;
    bool carregada;
  } casos[] = {{7, 59, 59, false}, {8, 0, 0, true}, {12, 0, 0, true}, {12, 0, 1, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.hora) + ":" + std::to_string(c.minuto) + ":" + std::to_string(c.segundo));
    Agora(15, c.hora, c.minuto, c.segundo);
    // A new object for each case keeps an earlier load from influencing the result.
    TPromocao p;
    EXPECT_EQ(Carregados(p), c.carregada ? std::vector<int64_t>{10} : std::vector<int64_t>{});
  }
  // Loaded in range, the promotion still applies after its hours until the next load.
  Agora(15, 11, 0, 0);
  TPromocao p;
  Carregados(p);
  Agora(15, 13, 0, 0);
  EXPECT_TRUE(p.VerificarPromocao(10));
  EXPECT_EQ(p.ValorVenda, Currency::Parse("4.5"));
}

TEST_F(Promotions, TheDateRangeIsTheServersAndTheEndDateCountsAllDay) {
  Promocao(1, "'2024-06-10'", "'2024-06-15'", "NULL", "NULL");  // ends today
  Promocao(2, "'2024-06-16'", "'2024-06-20'", "NULL", "NULL");  // starts tomorrow
  Promocao(3, "'2024-06-01'", "'2024-06-14'", "NULL", "NULL");  // ended yesterday
  Promocao(4, "'2024-06-15'", "'2024-06-15'", "NULL", "NULL");  // a header without items
  Item(1, 10, "1");
  Item(2, 11, "1");
  Item(3, 12, "1");
  Agora(15, 23, 59, 59);
  TPromocao p;
  // Promotion 4 covers the day too, but without items it adds nothing to the list.
  EXPECT_EQ(Carregados(p), std::vector<int64_t>{10});
  // The server's date decides, not the workstation's.
  Exec("SET timestamp = UNIX_TIMESTAMP('2024-06-16 10:00:00')");
  EXPECT_EQ(Carregados(p), std::vector<int64_t>{11});
}

TEST_F(Promotions, AnEmptyHourIsTheStartOrTheEndOfTheDay) {
  Promocao(1, "'2024-06-15'", "'2024-06-15'", "NULL", "'10:00:00'");
  Promocao(2, "'2024-06-15'", "'2024-06-15'", "'10:00:00'", "NULL");
  Item(1, 10, "1");
  Item(2, 11, "1");
  const struct {
    int hora, minuto, segundo;
    // At 10:00:00 one range ends as the other starts, and since both ends count, both products
    // load.
    std::vector<int64_t> ids;
  } casos[] = {{0, 0, 0, {10}}, {10, 0, 0, {10, 11}}, {23, 59, 59, {11}}};
  for (const auto& c : casos) {
    Agora(15, c.hora, c.minuto, c.segundo);
    TPromocao p;
    EXPECT_EQ(Carregados(p), c.ids) << c.hora;
  }
}

TEST_F(Promotions, TheWeekdayIsJudgedWhenAProductIsChecked) {
  // The dates cover both the 15th and the 16th, so only the weekday flag can turn the Sunday check
  // down.
  Promocao(1, "'2024-06-10'", "'2024-06-20'", "NULL", "NULL", "NNNNNNS");
  Item(1, 10, "3.25");
  Agora(15, 9, 0, 0);  // Saturday
  TPromocao p;
  Carregados(p);
  EXPECT_TRUE(p.VerificarPromocao(10));
  EXPECT_EQ(p.ValorVenda, Currency::Parse("3.25"));
  EXPECT_FALSE(p.VerificarPromocao(11)) << "a product without promotion";
  // A value unlike the promotion's 3.25 shows whether the failed check writes to the price.
  p.ValorVenda = Currency(99);
  Agora(16, 9, 0, 0);  // Sunday, same list
  EXPECT_FALSE(p.VerificarPromocao(10));
  EXPECT_EQ(p.ValorVenda, Currency(99)) << "a failed check leaves the price";
}

TEST_F(Promotions, AProductInSeveralPromotionsTakesTheFirstRunningItemByPromotionThenItemKey) {
  // The promotions are inserted in descending key order, so taking the first one inserted would
  // give 9 instead of 7.
  Promocao(5, "'2024-06-15'", "'2024-06-15'", "NULL", "NULL", "SSSSSSS");
  Promocao(4, "'2024-06-15'", "'2024-06-15'", "NULL", "NULL", "SSSSSSS");
  Promocao(3, "'2024-06-15'", "'2024-06-15'", "NULL", "NULL", "SSSSSSN");  // not on Saturdays
  Item(5, 10, "9");
  Item(4, 10, "7");
  Item(4, 10, "8");
  Item(3, 10, "5");
  Agora(15, 9, 0, 0);
  TPromocao p;
  // Promotion 3 is in the list although it does not run on Saturdays; the check then skips its 5
  // and takes 7, the first item of promotion 4.
  EXPECT_EQ(Carregados(p), (std::vector<int64_t>{10, 10, 10, 10}));
  EXPECT_TRUE(p.VerificarPromocao(10));
  EXPECT_EQ(p.ValorVenda, Currency(7));
  // A new load replaces the list.
  Exec("DELETE FROM promocao_itens");
  EXPECT_TRUE(Carregados(p).empty());
  EXPECT_FALSE(p.VerificarPromocao(10));
}

}  // namespace
