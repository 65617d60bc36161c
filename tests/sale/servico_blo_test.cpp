/*
 * Checks how the service items of a sale become a service document with its taxes, and how that
 * document is stored, read back and cancelled in the database. A test fills the fixture's sale,
 * SetVenda or AddItem builds the document that TServicoBlo holds using the codes and rates of the
 * product rows, and Gravar writes it to servicos and servicos_itens. Writes stay in the open
 * transaction of the fixture's connection, so a second connection does not see them. Failures
 * arrive in two ways, which the tests keep apart: some are thrown, others are reported in the
 * TReturn object passed in.
 */
#include "sale/servico_blo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "payments/payments_fixture.h"
#include "platform/rtl/exception.h"

namespace {

// Fixture with three products, a customer with id 7 and sale 77, which starts without items. Each
// test adds its own through Item, or skips the sale and hands AddItem a ready item from
// ItemServico.
class SaleServices : public paytest::PaymentsDbTest {
 protected:
  void SetUp() override {
    PaymentsDbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // inserts below would still run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    // A fixed clock makes the document dates predictable. The time of day is deliberately not
    // midnight: the tests expect 2024-06-10 alone, which shows that the time is dropped.
    SetNowSource([] { return EncodeDateTime(2024, 6, 10, 14, 30, 15); });
    // 10: a service with every code; 11: one without COFINS situation; 12: goods.
    Exec("INSERT INTO produtos (idProduto, nome, codServico, idCnae, pSN, cstPIS, pPIS, cstCOFINS, pCOFINS) VALUES "
         "(10, 'INSTALACAO', '0107', 6201501, 2.00, '01', 1.65, '01', 7.60), "
         "(11, 'MANUTENCAO', '0108', NULL, 3.00, '01', 1.65, NULL, 7.60), "
         "(12, 'CABO', NULL, NULL, 0, '01', 1.65, '01', 7.60)");
    cliente = std::make_unique<TPessoaDto>(Conn());
    cliente->ForceId(7);
    cliente->Bairro = "CENTRO";
    // The apostrophe here, and the quotes, backslash and percent sign in Obs, must come back
    // unchanged from the database, so they exercise the escaping of the SQL text.
    cliente->Logradouro = "RUA D'AVILA";
    cliente->Numero = "12A";
    cliente->Codcidade = "2704302";
    // The sale gets a plain pointer while the fixture keeps ownership. cliente is declared before
    // venda and is therefore destroyed after it, so the pointer stays valid for the sale's whole
    // life.
    venda.Cliente = cliente.get();
    venda.IdVenda = 77;
    venda.Obs = "obs 'a' \\ 100%";
  }
  // Appends an item to the fixture's sale; type "S" is a service and "P" goods. The returned
  // pointer is the object just added, so a test can still change it before SetVenda reads the
  // sale, for instance to mark it cancelled.
  TItemVendaDto* Item(int32_t idItem, int64_t produto, const char* qtde, const char* valUn, const char* tipo = "S") {
    auto* i = new TItemVendaDto();
    i->IdItem = idItem;
    i->IdProduto = produto;
    i->Qtde = Currency::Parse(qtde);
    i->ValUn = Currency::Parse(valUn);
    i->Tipo = tipo;
    venda.Itens.Add(i);
    return i;
  }
  // Stores the document and expects success. The ASSERT leaves only this helper, so after a
  // failure the calling test still runs on.
  static void Gravar(TServicoBlo& blo) {
    TReturnBoolean r;
    blo.Gravar(r);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_TRUE(r.Value);
  }
  // Builds an item for AddItem without a sale. IdItem is fixed at 1, so several of these in one
  // document share the same number. The subtotal is set here from quantity and unit value, such as
  // 2 x 75 = 150.
  static std::unique_ptr<TServicoItemDto> ItemServico(int64_t produto, const char* qtde, const char* valUn) {
    auto item = std::make_unique<TServicoItemDto>();
    item->IdItem = 1;
    item->IdProduto = produto;
    item->Qtde = Currency::Parse(qtde);
    item->ValUn = Currency::Parse(valUn);
    item->VSubTotal = item->Qtde * item->ValUn;
    return item;
  }

  std::unique_ptr<TPessoaDto> cliente;
  TVendaDto venda;
};

// The constructor, SetVenda and Select throw EParamError for a bad argument, whereas AddItem
// returns normally and reports the error in its result, with -1 in place of the item's index.
TEST_F(SaleServices, BadArgumentsAreRefused) {
  try {
    TServicoBlo semConector(static_cast<db::TConnection*>(nullptr));
    FAIL() << "no connection accepted";
  } catch (const EParamError& e) {
    EXPECT_STREQ(e.what(), "Informe um conector");
  }
  TServicoBlo blo(&Conn());
  TReturnBoolean r;
  try {
    blo.SetVenda(nullptr, r);
    FAIL() << "no sale accepted";
  } catch (const EParamError& e) {
    EXPECT_STREQ(e.what(), "Informe a venda");
  }
  TReturnInteger ri;
  blo.AddItem(nullptr, ri);
  EXPECT_TRUE(ri.HasError);
  EXPECT_EQ(ri.Value, -1);
  EXPECT_EQ(ri.Mensage, "Informe a venda");
  try {
    blo.Select(-1);
    FAIL() << "negative id accepted";
  } catch (const EParamError& e) {
    EXPECT_STREQ(e.what(), "A ID da movimentacao deve ser maior ou igual a zero.");
  }
}

TEST_F(SaleServices, SaleWithoutServiceItemsStillWritesTheHeader) {
  Item(1, 12, "2", "10", "P");
  TServicoBlo blo(&Conn());
  blo.Cancelar();  // never stored: no statement at all
  TReturnBoolean r;
  blo.SetVenda(&venda, r);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  // The reference stays bound to the document held by blo, so the id that Gravar assigns can be
  // read through it further down.
  TServico& s = *blo.Registro();
  EXPECT_EQ(s.Itens.Count(), 0);
  EXPECT_EQ(s.VTotal, Currency());
  EXPECT_EQ(s.IdVenda, 77);
  EXPECT_EQ(s.ModoServ, "S");
  EXPECT_EQ(s.StatusRps, "A");
  EXPECT_EQ(s.DtEmissao, EncodeDate(2024, 6, 10));
  EXPECT_EQ(s.DtPrestacao, EncodeDate(2024, 6, 10));

  Gravar(blo);
  ASSERT_GT(s.IdServico, 0);
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', idServico, idVenda, idPessoa, bairro, logradouro, numero, codcidade, "
                  "modoServ, dtEmissao, dtPrestacao, statusRps, vTotal, obs) FROM servicos"),
            std::to_string(s.IdServico) +
                "|77|7|CENTRO|RUA D'AVILA|12A|2704302|S|2024-06-10|2024-06-10|A|0.00|obs 'a' \\ 100%");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM servicos_itens"), "0");
}

// Of four sale items only 3 and 4 qualify. Item 3 is 2 x 75 = 150, giving ISS 150 x 2% = 3. The
// document total is 150 + 15.015 = 165.015, not the 165.02 that adding the rounded subtotals would
// give.
TEST_F(SaleServices, ServiceItemsGetTheirTaxes) {
  Item(1, 12, "1", "5", "P");
  Item(2, 10, "1", "40")->Cancelado = "S";
  TItemVendaDto* i3 = Item(3, 10, "2", "75");
  Item(4, 10, "1.5", "10.01");
  TServicoBlo blo(&Conn());
  TReturnBoolean r;
  blo.SetVenda(&venda, r);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  TServico& s = *blo.Registro();
  ASSERT_EQ(s.Itens.Count(), 2) << "goods and the cancelled service are left out";
  EXPECT_EQ(s.Itens.Find(2), nullptr);
  // Find looks up by IdItem, not by position: the sale's numbers 3 and 4 are kept although the
  // list holds just two entries.
  TServicoItemDto* a = s.Itens.Find(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->IdProduto, 10);
  EXPECT_EQ(a->Cancelado, "N");
  EXPECT_EQ(a->Qtde, Currency(2));
  EXPECT_EQ(a->ValUn, Currency(75));
  EXPECT_EQ(a->VSubTotal, i3->GetSubTotal(true));
  EXPECT_EQ(a->CodigoISS, "0107");
  EXPECT_EQ(a->Atividade, "6201501");
  EXPECT_EQ(a->BcISS, Currency(150));
  EXPECT_EQ(a->AliquotaISS, Currency(2));
  EXPECT_EQ(a->VISS, Currency(3));
  EXPECT_EQ(a->CstPIS, "01");
  EXPECT_EQ(a->BcPIS, Currency(150));
  EXPECT_EQ(a->PPIS, Currency::Parse("1.65"));
  // 150 x 1.65% = 2.475, rounded to the cent as 2.48.
  EXPECT_EQ(a->VPIS, Currency::Parse("2.48"));
  EXPECT_EQ(a->BcCOFINS, Currency(150));
  EXPECT_EQ(a->PCOFINS, Currency::Parse("7.6"));
  EXPECT_EQ(a->VCOFINS, Currency::Parse("11.4"));
  EXPECT_EQ(a->VTotal, Currency()) << "held as 0";
  // 1.5 x 10.01 = 15.015: the item's subtotal is to the cent, the ISS on it to four decimals.
  TServicoItemDto* b = s.Itens.Find(4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->VSubTotal, Currency::Parse("15.02"));
  // The base is the rounded subtotal: 15.02 x 2% = 0.3004, while the unrounded 15.015 would give
  // 0.3003.
  EXPECT_EQ(b->VISS, Currency::Parse("0.3004"));
  // The total takes quantity x unit value to four decimals.
  EXPECT_EQ(s.VTotal, Currency::Parse("165.015"));
}

// The cases sit on both sides of the range edges, such as 48 and 49, 56 and 57, 67 and 68, or 75
// and 76. A code outside the list zeroes only the stored PIS and COFINS bases; the amounts are
// still those computed on 150.
TEST_F(SaleServices, OnlyTheListedSituationCodesTakeTheCalculatorsBase) {
  const struct {
    const char* cst;
    bool comBase;
  } casos[] = {{"01", true}, {"02", true}, {"06", false}, {"48", false}, {"49", true}, {"56", true},
               {"57", false}, {"60", true}, {"67", true}, {"68", false}, {"70", true}, {"75", true},
               {"76", false}, {"98", true}, {"99", true}, {"", false}, {"ab", false}};
  TServicoBlo blo(&Conn());
  for (const auto& c : casos) {
    // The same product changes on each pass while blo lives on, so AddItem has to read the product
    // row anew for every item.
    Exec(std::string("UPDATE produtos SET cstPIS = '") + c.cst + "', cstCOFINS = '" + c.cst +
         "' WHERE idProduto = 10");
    TReturnInteger r;
    blo.AddItem(ItemServico(10, "2", "75"), r);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    // On success the result's Value is the index of the new item, which is needed here because
    // Find could not tell items with the same IdItem apart.
    const TServicoItemDto& item = *blo.Registro()->Itens[r.Value];
    const Currency base = c.comBase ? Currency(150) : Currency();
    EXPECT_EQ(item.CstPIS, c.cst);
    EXPECT_EQ(item.BcPIS, base) << c.cst;
    EXPECT_EQ(item.BcCOFINS, base) << c.cst;
    // Rates and amounts come from the calculator whatever the code.
    EXPECT_EQ(item.VPIS, Currency::Parse("2.48")) << c.cst;
    EXPECT_EQ(item.VCOFINS, Currency::Parse("11.4")) << c.cst;
  }
  // Items sharing IdItem 1 are appended side by side and do not replace each other.
  EXPECT_EQ(blo.Registro()->Itens.Count(), static_cast<int>(std::size(casos)));
}

TEST_F(SaleServices, MissingTaxCodesFailTheSaleAndEmptyTheDocument) {
  const struct {
    const char* falta;
    const char* mensagem;
  } casos[] = {{"cstCOFINS", "Informe o CST COFINS do produto 11"}, {"cstPIS", "Informe o CST PIS do produto 11"}};
  for (const auto& c : casos) {
    // Both codes are restored first so that exactly one is missing in each pass, whatever the
    // previous pass removed.
    Exec("UPDATE produtos SET cstPIS = '01', cstCOFINS = '01' WHERE idProduto = 11");
    Exec(std::string("UPDATE produtos SET ") + c.falta + " = NULL WHERE idProduto = 11");
    venda.Itens.Clear();
    // This item is valid and comes first, so the zero count below shows that SetVenda discards
    // items already accepted when a later one fails.
    Item(1, 10, "1", "50");
    Item(2, 11, "1", "30");
    TServicoBlo blo(&Conn());
    TReturnBoolean r;
    blo.SetVenda(&venda, r);
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_EQ(r.Mensage, c.mensagem);
    EXPECT_EQ(blo.Registro()->Itens.Count(), 0);
    EXPECT_EQ(blo.Registro()->IdVenda, 0);
    EXPECT_EQ(blo.Registro()->VTotal, Currency());
    try {
      // The constructor that takes the sale has no result object, so the same message is thrown as
      // an exception instead.
      TServicoBlo comVenda(&Conn(), &venda);
      ADD_FAILURE() << "the building constructor accepted the sale";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
  }
  // A product that is not registered has no codes either.
  TServicoBlo blo(&Conn());
  // With neither code available the message names PIS, so that check comes before the COFINS one.
  TReturnInteger ri;
  blo.AddItem(ItemServico(999, "1", "1"), ri);
  EXPECT_EQ(ri.Mensage, "Informe o CST PIS do produto 999");
  EXPECT_EQ(ri.Value, -1);
  EXPECT_EQ(blo.Registro()->Itens.Count(), 0);
}

// Unlike a missing tax code, a refusal by the calculator is thrown out of SetVenda and does not
// empty the document: the first item is still there afterwards.
TEST_F(SaleServices, CalculatorRefusalsPassThrough) {
  const struct {
    const char* qtde;
    const char* valUn;
    const char* mensagem;
  } casos[] = {{"0", "10", "A quantidade deve ser maior que zero."},
               {"1", "-0.01", "O valor unitário deve ser maior ou igual a ZERO."}};
  for (const auto& c : casos) {
    venda.Itens.Clear();
    Item(1, 10, "1", "50");
    Item(2, 10, c.qtde, c.valUn);
    TServicoBlo blo(&Conn());
    TReturnBoolean r;
    try {
      blo.SetVenda(&venda, r);
      ADD_FAILURE() << c.mensagem;
    } catch (const EParamError& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
    EXPECT_EQ(blo.Registro()->Itens.Count(), 1) << "the refused item is not appended";
  }
}

TEST_F(SaleServices, EveryGravarWritesANewDocumentAndCancelsTheEarlierOnes) {
  Exec("INSERT INTO servicos (idServico, idVenda, statusRps) VALUES (500, 78, 'A')");
  Item(1, 10, "2", "75");
  Item(2, 10, "1", "10");
  TServicoBlo blo(&Conn());
  TReturnBoolean r;
  blo.SetVenda(&venda, r);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  Gravar(blo);
  // The id is copied because the next Gravar puts the new document's id into the same object.
  const int32_t primeiro = blo.Registro()->IdServico;
  Gravar(blo);
  const int32_t segundo = blo.Registro()->IdServico;
  EXPECT_NE(primeiro, segundo);
  // The second Gravar marks the first document "C" and leaves its own as "A"; ordering by id puts
  // the older one first.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(statusRps ORDER BY idServico) FROM servicos WHERE idVenda = 77"), "C,A");
  EXPECT_EQ(Valor("SELECT statusRps FROM servicos WHERE idServico = 500"), "A") << "another sale";
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM servicos_itens WHERE idServico = " + std::to_string(segundo)), "2");
  // Two documents with two items each: cancelling the first keeps its item rows, and the second
  // gets rows with new ids.
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT idServicoItem) FROM servicos_itens"), "4");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', idItem, idProduto, valUn, qtde, vSubTotal, codigoISS, bcISS, aliquotaISS, "
                  "vISS, cstPIS, bcPIS, pPIS, vPIS, bcCOFINS, vCOFINS, vTotal) FROM servicos_itens WHERE idServico = " +
                  std::to_string(segundo) + " AND idItem = 1"),
            "1|10|75.000|2.000|150.00|0107|150.00|2.00|3.00|01|150.00|1.65|2.48|150.00|11.40|0.00");
  // Read over a separate connection, which cannot see uncommitted rows. Gravar leaves the commit
  // to its caller, and the Rollback below depends on that.
  EXPECT_EQ(Valor(*Connect(), "SELECT COUNT(*) FROM servicos"), "0") << "nothing committed";

  blo.Cancelar();
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(statusRps ORDER BY idServico) FROM servicos WHERE idVenda = 77"), "C,C");
  EXPECT_EQ(Valor("SELECT statusRps FROM servicos WHERE idServico = 500"), "A");

  Conn().Rollback();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM servicos WHERE idVenda = 77"), "0");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM servicos_itens"), "0");
}

TEST_F(SaleServices, SelectReadsTheStoredDocumentBack) {
  Item(1, 10, "2", "75");
  Item(2, 11, "1", "10");
  // Must run before SetVenda, which copies the code into the item. With 06 the COFINS base is
  // stored as zero, while ISS is still 10 x 3% = 0.3.
  Exec("UPDATE produtos SET cstCOFINS = '06' WHERE idProduto = 11");
  TServicoBlo blo(&Conn());
  TReturnBoolean r;
  blo.SetVenda(&venda, r);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  Gravar(blo);
  const int32_t id = blo.Registro()->IdServico;

  // A second object starts with an empty document, so the values checked below can only come from
  // the tables. It shares the connection because nothing has been committed.
  TServicoBlo leitor(&Conn());
  TServico* s = leitor.Select(id);
  ASSERT_EQ(s, leitor.Registro());
  EXPECT_EQ(s->IdServico, id);
  EXPECT_EQ(s->IdVenda, 77);
  EXPECT_EQ(s->Logradouro, "RUA D'AVILA");
  EXPECT_EQ(s->Obs, "obs 'a' \\ 100%");
  EXPECT_EQ(s->DtEmissao, EncodeDate(2024, 6, 10));
  EXPECT_EQ(s->StatusRps, "A");
  EXPECT_EQ(s->VTotal, Currency(160));
  ASSERT_EQ(s->Itens.Count(), 2);
  const TServicoItemDto* b = s->Itens.Find(2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->IdServico, id);
  EXPECT_EQ(b->IdProduto, 11);
  EXPECT_EQ(b->CodigoISS, "0108");
  EXPECT_EQ(b->CstCOFINS, "06");
  EXPECT_EQ(b->BcCOFINS, Currency());
  EXPECT_EQ(b->AliquotaISS, Currency(3));
  EXPECT_EQ(b->VISS, Currency::Parse("0.3"));

  // Items whose product is gone are not read.
  Exec("SET FOREIGN_KEY_CHECKS = 0");
  Exec("DELETE FROM produtos WHERE idProduto = 11");
  Exec("SET FOREIGN_KEY_CHECKS = 1");
  // Selecting the same id again replaces the held items instead of adding to them; otherwise the
  // count would be 3.
  EXPECT_EQ(leitor.Select(id)->Itens.Count(), 1);

  // No such document: the held one is cleared.
  EXPECT_EQ(leitor.Select(id + 100)->IdServico, 0);
  EXPECT_EQ(leitor.Registro()->Itens.Count(), 0);
  EXPECT_EQ(leitor.Registro()->Obs, "");
}

// The header row is inserted before the items, so a refused item leaves it behind in the open
// transaction. Gravar reports the database error in its result and does not roll back by itself.
TEST_F(SaleServices, GravarReportsFailuresUnderItsPrefix) {
  TServicoBlo blo(&Conn());
  blo.Registro()->IdVenda = 77;
  auto item = ItemServico(999, "1", "1");  // no such product: the item's foreign key refuses it
  blo.Registro()->Itens.Add(std::move(item));
  TReturnBoolean r;
  blo.Gravar(r);
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix. The size check after it makes sure that some error text follows.
  EXPECT_EQ(r.Mensage.rfind("TMovimentacaoBlo: ", 0), 0u) << r.Mensage;
  EXPECT_GT(r.Mensage.size(), std::string("TMovimentacaoBlo: ").size());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM servicos"), "1") << "the header stays for the caller to roll back";
}

TEST_F(SaleServices, DocumentsCloneDeeplyAndListsOwnTheirItems) {
  TServico s;
  s.IdVenda = 5;
  s.Obs = "x";
  s.DtEmissao = EncodeDate(2024, 1, 2);
  auto item = ItemServico(10, "3", "2.5");
  item->IdItem = 4;
  EXPECT_EQ(item->GetTotal(), Currency::Parse("7.5"));
  s.Itens.Add(std::move(item));
  std::unique_ptr<TServico> c = s.Clone();
  ASSERT_EQ(c->Itens.Count(), 1);
  // Different addresses prove that the items themselves were copied, not just the pointers to
  // them. Clearing the original below must therefore leave the clone's item 4 intact.
  EXPECT_NE(c->Itens[0], s.Itens[0]);
  EXPECT_EQ(c->Itens[0]->Qtde, Currency(3));
  EXPECT_EQ(c->IdVenda, 5);
  EXPECT_EQ(c->DtEmissao, EncodeDate(2024, 1, 2));
  s.Clear();
  EXPECT_EQ(s.Itens.Count(), 0);
  EXPECT_EQ(s.IdVenda, 0);
  EXPECT_EQ(c->Itens.Find(4)->IdItem, 4) << "the clone keeps its own items";

  auto outro = std::make_unique<TServicoItemDto>();
  outro->IdItem = 9;
  // SetObject takes ownership of the new item and puts it in the place of the old one, so number 4
  // can no longer be found.
  c->Itens.SetObject(0, std::move(outro));
  EXPECT_EQ(c->Itens.Find(4), nullptr);
  EXPECT_EQ(c->Itens.GetObject(0)->IdItem, 9);

  TServicoBlo blo(&Conn());
  // The document is moved into blo, which owns it from here on; c is empty afterwards and must not
  // be used.
  blo.SetRegistro(std::move(c));
  EXPECT_EQ(blo.Registro()->IdVenda, 5);
}

}  // namespace
