// Items completed from their products, totals, movements from a counter sale.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/empresa.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "entities/venda_dto.h"
#include "entities_fixture.h"
#include "platform/rtl/text.h"
#include "support/currency_text.h"

namespace {

// Runs TMovimentacaoBlo against the fixture's database in two stages. Tests on this class insert
// product rows, build items by hand and pass them through AddItem, which fills in tax codes, bases
// and values and then either takes the item or refuses it with a message. TSetVendaTest builds on
// the same setup but starts from a counter sale, whose items SetVenda turns into movement items in
// a single call. Results are read back through Registro(), the one record that the blo keeps, so
// loops over cases that add items call Clear between them.
class TMovimentacaoItensTest : public MovimentacaoDbTest {
 protected:
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so control still
    // arrives here. Without this check the blo would be built on a fixture that had failed to
    // start.
    if (HasFatalFailure()) return;
    blo = std::make_unique<TMovimentacaoBlo>(&Conn());
    blo->SetTipo(tnNFe);
  }

  // The defaults of 1 unit at 100 give a base of 100, so a percentage and its value read the same:
  // a PIS rate of 1.65 must give a value of 1.65.
  static std::unique_ptr<TItemMovimentacaoDto> Item(int64_t produto, const std::string& nome, const char* qtde = "1",
                                                    const char* valUn = "100") {
    auto item = std::make_unique<TItemMovimentacaoDto>();
    item->IdProduto = produto;
    item->Nome = nome;
    item->Qtde = C(qtde);
    item->ValUn = C(valUn);
    return item;
  }

  // Takes the pointer by reference because AddItem decides who owns the item afterwards: null on
  // return means the list has it, unchanged means the caller still does. Tests that look at the
  // item later save the raw pointer before calling.
  TReturnInteger Add(std::unique_ptr<TItemMovimentacaoDto>& item) {
    TReturnInteger result;
    blo->AddItem(item, result);
    return result;
  }

  std::unique_ptr<TMovimentacaoBlo> blo;
};

// The codes are checked in the order ICMS, PIS, COFINS, IPI and the first gap is the one reported.
// Product 7 lacks both ICMS and PIS yet the message names ICMS; product 8 lacks PIS and COFINS and
// the message names PIS.
TEST_F(TMovimentacaoItensTest, MissingSituationCodesRefuseTheItem) {
  Produto(7, "Arroz", "P", "", "", "01", "50");
  Produto(8, "Feijao", "P", "00", "", "", "50");
  Produto(9, "Milho", "P", "00", "01", "", "50");
  Produto(10, "Sal", "P", "00", "01", "01", "");
  struct Case {
    TTipoNota tipo;
    int64_t produto;
    const char* nome;
    const char* mensagem;  // empty: accepted
  };
  const Case cases[] = {
      {tnNFe, 7, "Arroz", "Informe o CST ICMS do produto 7 - Arroz"},
      {tnNFe, 8, "Feijao", "Informe o CST PIS do produto 8 - Feijao"},
      {tnNFe, 9, "Milho", "Informe o CST COFINS do produto 9 - Milho"},
      {tnNFe, 10, "Sal", "Informe o CST IPI do produto 10 - Sal"},
      {tnVB, 7, "Arroz", ""},
      {tnVB, 9, "Milho", ""},
      {tnVB, 10, "Sal", ""},  // the IPI code belongs to fiscal documents only
  };
  for (const Case& c : cases) {
    // Emptying the record makes index 0 the right answer for an accepted item in each case. The
    // kind is set after Clear, so that it is in place when the item is added.
    blo->Clear();
    blo->SetTipo(c.tipo);
    auto item = Item(c.produto, c.nome);
    TItemMovimentacaoDto* proprio = item.get();
    TReturnInteger result = Add(item);
    const bool aceito = std::string(c.mensagem).empty();
    EXPECT_EQ(result.HasError, !aceito) << c.produto << " " << c.tipo;
    EXPECT_EQ(result.Mensage, c.mensagem) << c.produto << " " << c.tipo;
    // On success Value is the item's position in the list, on refusal -1.
    EXPECT_EQ(result.Value, aceito ? 0 : -1) << c.produto;
    EXPECT_EQ(blo->Registro().Itens()->Count(), aceito ? 1 : 0);
    // A refused item stays the caller's.
    EXPECT_EQ(item.get(), aceito ? nullptr : proprio);
  }

  // With this setting off, the same product 10 that an NF-e refused above is accepted without its
  // IPI code.
  SetConfig("InfoGeral", "ObrigadoSPEDA", Variant(false), Conn(), false);
  blo->Clear();
  blo->SetTipo(tnNFe);
  auto semIpi = Item(10, "Sal");
  EXPECT_FALSE(Add(semIpi).HasError);
}

// A null item is reported through the result, not by an exception. Compare SetVenda, which raises
// when it is given no sale.
TEST_F(TMovimentacaoItensTest, WithoutAnItemThereIsNothingToAdd) {
  std::unique_ptr<TItemMovimentacaoDto> nada;
  TReturnInteger result = Add(nada);
  EXPECT_TRUE(result.HasError);
  EXPECT_EQ(result.Mensage, "Informe a venda");
  EXPECT_EQ(result.Value, -1);
}

// For NFC-e and CF-e the product's CFOP replaces the one on the item, and a product without one is
// refused. With product 8, the item's "1111" becomes "5405".
TEST_F(TMovimentacaoItensTest, NfceAndCfeItemsTakeTheProductsCfop) {
  Produto(7, "Arroz", "P", "00", "01", "01", "50", "");
  Produto(8, "Feijao", "P", "00", "01", "01", "50", "5405");
  struct Case {
    TTipoNota tipo;
    int64_t produto;
    const char* mensagem;
    const char* cfop;
  };
  const Case cases[] = {
      {tnNFCe, 7, "Informe o CFOP para NFC-e/CF-e do produto 7 - P7", ""},
      {tnCFe, 7, "Informe o CFOP para NFC-e/CF-e do produto 7 - P7", ""},
      {tnNFCe, 8, "", "5405"},
      {tnCFe, 8, "", "5405"},
      {tnNFe, 7, "", "1111"},  // other kinds keep the item's own
      {tnCF, 7, "", "1111"},
  };
  for (const Case& c : cases) {
    blo->Clear();
    blo->SetTipo(c.tipo);
    // The item is called P7 while the product row says Arroz, so the expected message shows that
    // the name comes from the item.
    auto item = Item(c.produto, Concat("P", std::to_string(c.produto)));
    item->CodCfop = "1111";
    TItemMovimentacaoDto* proprio = item.get();
    TReturnInteger result = Add(item);
    EXPECT_EQ(result.Mensage, c.mensagem) << c.tipo << " " << c.produto;
    // A refused item's CFOP is not compared; the empty cfop in those rows is only a filler.
    if (!result.HasError) {
      EXPECT_EQ(proprio->CodCfop, c.cfop) << c.tipo << " " << c.produto;
    }
  }
}

// The ICMS code decides whether each of the two bases is written to the item; rates and values are
// written whatever the code. The expected numbers start from 100: IPI of 10 makes 110, the 40%
// margin makes 154, and 18% of that is 27.72, less the 18 of ordinary ICMS, leaving 9.72.
TEST_F(TMovimentacaoItensTest, BasesAreCopiedOnlyForCodesThatCarryThem) {
  struct Case {
    const char* cstIcms;
    bool bcIcms, bcIcmsSt;
  };
  const Case cases[] = {{"00", true, false}, {"10", true, true}, {"20", true, false}, {"30", false, true},
                        {"40", false, false}, {"60", false, false}, {"70", true, true}, {"201", false, true},
                        {"900", true, true}, {"XX", true, false}};  // a code that is no number counts as 0
  int64_t produto = 20;
  for (const Case& c : cases) {
    // A new product id for each case, so that every code gets a row of its own instead of
    // colliding with the previous one.
    ++produto;
    Produto(produto, "P", "P", c.cstIcms, "01", "01", "50");
    blo->Clear();
    auto item = Item(produto, "P");
    // Marker values that differ from the computed 100 and 154. If they survive AddItem, the base
    // was left alone; a zero could not be told from a base that was never set.
    item->BcIcms = C("99");
    item->BcIcmsSt = C("98");
    TItemMovimentacaoDto* i = item.get();
    ASSERT_FALSE(Add(item).HasError) << c.cstIcms;
    EXPECT_EQ(i->CstIcms, c.cstIcms);
    EXPECT_EQ(i->BcIcms, c.bcIcms ? C("100") : C("99")) << c.cstIcms;
    EXPECT_EQ(i->BcIcmsSt, c.bcIcmsSt ? C("154") : C("98")) << c.cstIcms;
    // Rates and values are always copied.
    EXPECT_EQ(i->PIcms, C("18")) << c.cstIcms;
    EXPECT_EQ(i->VIcms, C("18")) << c.cstIcms;
    EXPECT_EQ(i->PAgrIcmsSt, C("40"));
    EXPECT_EQ(i->PIcmsSt, C("18"));
    EXPECT_EQ(i->VIcmsSt, C("9.72")) << c.cstIcms;
  }
}

// Codes 01, 01 and 50 write their bases, while 07, 08 and 60 leave the markers 1, 2 and 3 on the
// second item. Its IPI code is still copied, so only the base depends on the code.
TEST_F(TMovimentacaoItensTest, PisCofinsAndIpiFollowTheirCodes) {
  Produto(7, "Arroz", "P", "00", "01", "01", "50");
  Produto(8, "Feijao", "P", "00", "07", "08", "60");  // codes without bases
  blo->SetTipo(tnNFe);
  auto a = Item(7, "Arroz");
  auto b = Item(8, "Feijao");
  b->BcPis = C("1");
  b->BcCofins = C("2");
  b->BcIpi = C("3");
  // Saved before Add, which leaves both unique_ptrs null on success. The items themselves live on
  // in the record's list, which IndexOf confirms by finding this very pointer.
  TItemMovimentacaoDto* i = a.get();
  TItemMovimentacaoDto* j = b.get();
  ASSERT_FALSE(Add(a).HasError);
  ASSERT_FALSE(Add(b).HasError);
  EXPECT_EQ(i->CstPis, "01");
  EXPECT_EQ(i->BcPis, C("100"));
  EXPECT_EQ(i->PPis, C("1.65"));
  EXPECT_EQ(i->VPis, C("1.65"));
  EXPECT_EQ(i->BcCofins, C("100"));
  EXPECT_EQ(i->VCofins, C("7.6"));
  EXPECT_EQ(i->BcIpi, C("100"));
  EXPECT_EQ(i->VIpi, C("10"));
  EXPECT_EQ(i->Comb_cProdANP, "210203001");
  EXPECT_EQ(i->Comb_CODIF, "CODIF1");
  EXPECT_EQ(j->BcPis, C("1"));
  EXPECT_EQ(j->BcCofins, C("2"));
  EXPECT_EQ(j->BcIpi, C("3"));
  EXPECT_EQ(j->CstIpi, "60");
  EXPECT_EQ(blo->Registro().Itens()->IndexOf(j), 1);
}

// 1.235 x 9.99 is 12.33765. Product type "C" cuts it to 12.33, while the other type and an empty
// one round it to 12.34. The record's gross total must follow the same rule, or it would differ
// from its items by a cent.
TEST_F(TMovimentacaoItensTest, FuelSubtotalsAreTruncated) {
  Produto(7, "Diesel", "C");
  Produto(8, "Arroz", "P");
  Produto(9, "Sem grupo", "");
  struct Case {
    int64_t produto;
    const char* subtotal;
  };
  const Case cases[] = {{7, "12.33"}, {8, "12.34"}, {9, "12.34"}};
  for (const Case& c : cases) {
    blo->Clear();
    auto item = Item(c.produto, "x", "1.235", "9.99");
    item->Subtotal = C("1");  // recomputed
    TItemMovimentacaoDto* i = item.get();
    ASSERT_FALSE(Add(item).HasError);
    EXPECT_EQ(i->Subtotal, C(c.subtotal)) << c.produto;
    EXPECT_EQ(blo->Registro().TotalBruto, C(c.subtotal)) << c.produto;
  }
}

// A quantity of zero raises EParamError instead of filling the result. The item must still belong
// to the caller and the list must stay empty, so a throw halfway leaves nothing behind.
TEST_F(TMovimentacaoItensTest, TheCalculatorsRefusalsPropagate) {
  Produto(7, "Arroz", "P");
  auto item = Item(7, "Arroz", "0");
  TReturnInteger result;
  EXPECT_THROW(blo->AddItem(item, result), EParamError);
  EXPECT_NE(item, nullptr);
  EXPECT_EQ(blo->Registro().Itens()->Count(), 0);
}

// Weights are multiplied by the quantity, so 2 x 0.350 gives 0.70 per item, but taxes, discounts
// and subtotals are already per line and are simply added. ICMS, PIS and COFINS have totals of
// their own and do not enter the net total.
TEST_F(TMovimentacaoItensTest, CalcularTotaisAddsTheItemsInForce) {
  struct Case {
    int emVigor;  // items in force besides one cancelled item
    const char* pesoBruto;
  };
  const Case cases[] = {{0, "0"}, {1, "0.70"}, {2, "1.40"}};
  for (const Case& c : cases) {
    blo->Clear();
    TMovimentacao& r = blo->Registro();
    r.ValFrete = C("5");
    r.ValSeguro = C("6");
    r.ValAcrecimo = C("7");
    r.Troco = C("8");
    // A stale total that must be replaced, not added to. With no item in force the expected gross
    // total is 0, not 1000.
    r.TotalBruto = C("1000");
    // Runs emVigor + 1 times because n = 0 is the cancelled item. It carries the same amounts as
    // the others, so counting it by mistake would shift every sum by one item.
    for (int n = 0; n <= c.emVigor; ++n) {
      auto* item = new TItemMovimentacaoDto();
      item->Cancelado = n == 0 ? 'S' : 'N';
      item->Qtde = C("2");
      item->PesoBruto = C("0.350");
      item->PesoLiquido = C("0.3333");
      item->BcIcms = C("10");
      item->BcIcmsSt = C("11");
      item->VIcms = C("1.8");
      item->VIcmsSt = C("0.5");
      item->VIpi = C("1");
      item->VPis = C("0.17");
      item->VCofins = C("0.76");
      item->ValOutrasDespesas = C("0.3");
      item->ValDesconto = C("0.2");
      // Freight on the items reaches neither the record's ValFrete, which stays at 5, nor the net
      // total.
      item->ValFrete = C("9");
      item->Subtotal = C("20");
      r.Itens()->Add(item);
    }
    blo->CalcularTotais();
    const Currency k = Currency(c.emVigor);
    EXPECT_EQ(r.PesoBruto, C(c.pesoBruto)) << c.emVigor;
    EXPECT_EQ(r.PesoLiquido, k * C("0.6666")) << c.emVigor;
    EXPECT_EQ(r.BcIcms, k * C("10"));
    EXPECT_EQ(r.BcIcmsSt, k * C("11"));
    EXPECT_EQ(r.ValIcms, k * C("1.8"));
    EXPECT_EQ(r.ValIcmsSt, k * C("0.5"));
    EXPECT_EQ(r.ValIpi, k * C("1"));
    EXPECT_EQ(r.ValPis, k * C("0.17"));
    EXPECT_EQ(r.ValCofins, k * C("0.76"));
    EXPECT_EQ(r.ValOutrasDespesas, k * C("0.3"));
    EXPECT_EQ(r.ValDesconto, k * C("0.2"));
    EXPECT_EQ(r.TotalBruto, k * C("20")) << c.emVigor;
    EXPECT_EQ(r.TotalLiquido, k * C("21.6")) << c.emVigor;  // 20 - 0.2 + 0.3 + 0.5 + 1 each
    // Untouched.
    EXPECT_EQ(r.ValFrete, C("5"));
    EXPECT_EQ(r.ValSeguro, C("6"));
    EXPECT_EQ(r.ValAcrecimo, C("7"));
    EXPECT_EQ(r.Troco, C("8"));
  }
}

// Adds a sale, its customer and an operator to the setup. The sale holds a plain pointer to the
// customer, which the cliente member owns, so the customer has to stay alive for as long as
// SetVenda may read it.
class TSetVendaTest : public TMovimentacaoItensTest {
 protected:
  void SetUp() override {
    TMovimentacaoItensTest::SetUp();
    if (HasFatalFailure()) return;
    // SetVenda turns this text into the record's integer operator, so it has to be numeric before
    // a sale is converted. TearDown empties it again.
    IdOperador = "15";
    cliente = std::make_unique<TPessoaDto>(Conn());
    venda.Cliente = cliente.get();
    // Larger than 32 bits can hold, so a narrowed sale id would show up in the comparisons.
    venda.IdVenda = 7000000000;
    Produto(7, "Arroz", "P");
  }
  void TearDown() override {
    IdOperador.clear();
    TMovimentacaoItensTest::TearDown();
  }

  // Appends a line of 2 units at 10 and returns it for further changes. IdItem is taken from the
  // count before the append, so numbering starts at 1 and follows the order of the calls.
  TItemVendaDto& ItemVenda(int64_t produto, const std::string& tipo, const std::string& cancelado = "N") {
    auto* item = new TItemVendaDto();
    item->IdProduto = produto;
    item->IdItem = venda.Itens.Count() + 1;
    item->Tipo = tipo;
    item->Cancelado = cancelado;
    item->Nome = "Item " + std::to_string(produto);
    item->Qtde = C("2");
    item->ValUn = C("10");
    venda.Itens.Add(item);
    return *item;
  }

  TReturnBoolean SetVenda(TTipoNota tipo = tnVB) {
    TReturnBoolean result;
    blo->SetVenda(&venda, tipo, result);
    return result;
  }

  TVendaDto venda;
  std::unique_ptr<TPessoaDto> cliente;
};

// Of three lines, the cancelled product and the service are dropped. The remaining one keeps its
// number from the sale, 3, although it is at index 0 in the movement.
TEST_F(TSetVendaTest, TakesTheProductsInForceWithTheSaleData) {
  SetConfig("NFCe", "natOp", Variant("3"), Conn(), false);
  SetConfig("NFCe", "cfop", Variant("5405"), Conn(), false);
  ItemVenda(7, "P", "S");
  ItemVenda(7, "S");
  TItemVendaDto& produto = ItemVenda(7, "P");
  // The amounts are chosen so each sum can be recognised. The commission is added to the unit
  // price, 10 + 1 = 11, giving a subtotal of 22; the two surcharges, the fee and the interest make
  // 0.5 + 0.25 + 0.1 + 0.15 = 1 of other expenses; the discounts make 0.3 + 0.2 = 0.5.
  produto.VComissao3 = C("1");
  produto.VAcrescimo = C("0.5");
  produto.VAcrRateio = C("0.25");
  produto.VTaxaRateio = C("0.1");
  produto.VJuros = C("0.15");
  produto.VDesconto = C("0.3");
  produto.VDesRateio = C("0.2");
  produto.Lote = "L1";
  produto.IdEstoque = 4;
  produto.PesoBruto = C("0.5");

  TReturnBoolean result = SetVenda();
  ASSERT_FALSE(result.HasError) << result.Mensage;
  EXPECT_TRUE(result.Value);
  const TMovimentacao& r = blo->Registro();
  EXPECT_EQ(r.TpNota, "VB");
  EXPECT_EQ(r.IdOperador, 15);
  EXPECT_EQ(r.IdVenda, 7000000000);
  EXPECT_EQ(r.DocProprio, "S");
  EXPECT_EQ(r.DtEmissao, Hoje());
  EXPECT_EQ(TimeToISO(r.HrEmissao), "14:10:00");
  EXPECT_EQ(r.ModFrete, 0);
  EXPECT_EQ(r.Uuid.size(), 36u);
  EXPECT_EQ(r.IdNatOp, 3);
  ASSERT_EQ(r.Itens()->Count(), 1);
  const TItemMovimentacaoDto& i = *r.Itens()->GetObject(0);
  EXPECT_EQ(i.IdItem, 3);
  EXPECT_EQ(i.IdProduto, 7);
  EXPECT_EQ(i.Nome, "Item 7");
  EXPECT_EQ(i.Tipo, "P");
  EXPECT_EQ(i.IdEstoque, 4);
  EXPECT_EQ(i.ValUn, C("11"));
  EXPECT_EQ(i.Subtotal, C("22"));
  EXPECT_EQ(i.ValOutrasDespesas, C("1"));
  EXPECT_EQ(i.ValDesconto, C("0.5"));
  EXPECT_EQ(i.MedNLote, "L1");
  EXPECT_EQ(i.CodCfop, "5405");
  EXPECT_EQ(i.ItensGrade()->Count(), 0);
  EXPECT_EQ(r.PesoBruto, C("1"));
  EXPECT_EQ(r.TotalBruto, C("22"));
}

// Checks the whole-sale path against AddItem called once per item. Rates differ between products
// and the order mixes them, so an item that picked up a neighbour's taxes would not match.
TEST_F(TSetVendaTest, EachItemTakesItsOwnProductsTaxesAsAddingItAloneDoes) {
  Produto(8, "Feijao", "P", "20", "02", "02", "99", "5405");
  Produto(9, "Milho", "", "40", "04", "04", "52", "5101");
  Exec("UPDATE produtos SET pICMS = 7, pRedICMS = 10, pPIS = 0.65, pCOFINS = 3, pIPI = 0, comb_cProdANP = NULL "
       "WHERE idProduto = 8");
  Exec("UPDATE produtos SET pICMS = 12, pIPI = 5, comb_CODIF = 'CODIF9' WHERE idProduto = 9");
  // Repeated, interleaved and one without a product row (a counter sale takes it with empty codes).
  const int64_t produtos[] = {8, 7, 8, 9, 404, 7};
  for (const int64_t p : produtos) ItemVenda(p, "P");
  ASSERT_FALSE(SetVenda().HasError);
  const TListaItemMovimentacao& itens = *blo->Registro().Itens();
  ASSERT_EQ(itens.Count(), 6);
  TMovimentacaoBlo sozinho(&Conn());
  sozinho.SetTipo(tnVB);
  for (int k = 0; k < itens.Count(); ++k) {
    const TItemMovimentacaoDto& i = *itens.GetObject(k);
    // Uses the quantity 2 and price 10 that ItemVenda gives its lines; other numbers would make
    // the bases and values differ for no reason of tax.
    std::unique_ptr<TItemMovimentacaoDto> esperado = Item(produtos[k], "Item", "2", "10");
    TReturnInteger r;
    sozinho.AddItem(esperado, r);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    // This second blo is not cleared inside the loop, so its list grows and the index returned in
    // Value is needed to find the item just added.
    const TItemMovimentacaoDto& e = *sozinho.Registro().Itens()->GetObject(r.Value);
    EXPECT_EQ(i.IdProduto, produtos[k]);
    const std::pair<std::string, std::string> textos[] = {{i.CstIcms, e.CstIcms}, {i.CstPis, e.CstPis},
                                                          {i.CstCofins, e.CstCofins}, {i.CstIpi, e.CstIpi},
                                                          {i.Comb_cProdANP, e.Comb_cProdANP},
                                                          {i.Comb_CODIF, e.Comb_CODIF}};
    for (const auto& [lido, sozinhoLido] : textos) EXPECT_EQ(lido, sozinhoLido) << "item " << k;
    const std::pair<Currency, Currency> valores[] = {{i.BcIcms, e.BcIcms}, {i.PIcms, e.PIcms}, {i.VIcms, e.VIcms},
                                                     {i.PRedicms, e.PRedicms}, {i.BcPis, e.BcPis},
                                                     {i.VPis, e.VPis}, {i.BcCofins, e.BcCofins},
                                                     {i.VCofins, e.VCofins}, {i.PIpi, e.PIpi}, {i.VIpi, e.VIpi},
                                                     {i.PIcmsSt, e.PIcmsSt}, {i.Subtotal, e.Subtotal}};
    for (const auto& [lido, sozinhoLido] : valores) EXPECT_EQ(lido, sozinhoLido) << "item " << k;
  }
  // Fixed values as well, since the comparison above would also pass if both paths were wrong in
  // the same way. The IPI of item 3, for example, is 5% of 2 x 10, which is 1.
  EXPECT_EQ(itens.GetObject(0)->CstIcms, "20");
  EXPECT_EQ(itens.GetObject(0)->PIcms, C("7"));
  EXPECT_EQ(itens.GetObject(3)->VIpi, C("1"));
  EXPECT_EQ(itens.GetObject(4)->CstIcms, "");
  EXPECT_EQ(itens.GetObject(1)->Comb_cProdANP, "210203001");
}

TEST_F(TSetVendaTest, AnNfceRefusesTheFirstItemWhoseProductLacksACodeAndNamesIt) {
  Produto(8, "Feijao", "P", "00", "01", "01", "50", "");
  Produto(9, "Milho", "P", "", "01", "01", "50", "5102");
  // Product 9 comes before 8 here and both are faulty, 9 without an ICMS code and 8 without a
  // CFOP. The message must follow the order of the sale, not that of the product ids.
  for (const int64_t p : {7, 9, 8}) ItemVenda(p, "P");
  const TReturnBoolean result = SetVenda(tnNFCe);
  EXPECT_TRUE(result.HasError);
  EXPECT_EQ(result.Mensage, "Informe o CST ICMS do produto 9 - Item 9");
  EXPECT_EQ(blo->Registro().Itens()->Count(), 0);
}

// Having nothing to convert is a success: Value is true and the list is empty.
TEST_F(TSetVendaTest, ASaleOfServicesOnlyGivesNoItems) {
  ItemVenda(7, "S");
  ItemVenda(7, "S");
  TReturnBoolean result = SetVenda();
  EXPECT_FALSE(result.HasError);
  EXPECT_TRUE(result.Value);
  EXPECT_EQ(blo->Registro().Itens()->Count(), 0);
}

// The fraction is dropped, not rounded: 2.75 gives a grade quantity of 2, where rounding would
// give 3. A line without a grade gets an empty grade list.
TEST_F(TSetVendaTest, AGradeItemGetsTheWholeUnitsOfItsQuantity) {
  Exec("INSERT INTO grade (idGrade, idProduto, nome) VALUES (31, 7, 'M')");
  TItemVendaDto& comGrade = ItemVenda(7, "P");
  comGrade.Qtde = C("2.75");
  comGrade.IdGrade = 31;
  comGrade.Grade = "M";
  ItemVenda(7, "P");
  ASSERT_FALSE(SetVenda().HasError);
  const TListaItemMovimentacao& itens = *blo->Registro().Itens();
  ASSERT_EQ(itens.Count(), 2);
  ASSERT_EQ(itens.GetObject(0)->ItensGrade()->Count(), 1);
  const TItensGradeDto& g = *itens.GetObject(0)->ItensGrade()->First();
  EXPECT_EQ(g.IdGrade->Value(), 31);
  EXPECT_EQ(g.Grade->Value(), "M");
  EXPECT_EQ(g.Qtde->Value(), 2);
  EXPECT_EQ(itens.GetObject(1)->ItensGrade()->Count(), 0);
}

// Three sources in order of priority: the sale's own note, then the stored setting, then a fixed
// text when CRT is 1. With CRT 3 and neither of the first two, the text stays empty.
TEST_F(TSetVendaTest, TheComplementaryTextComesFromTheSaleTheSettingOrTheRegime) {
  struct Case {
    const char* obs;
    int crt;
    const char* guardado;  // nullptr: no setting stored
    std::string esperado;
  };
  const std::string simples =
      "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS.";
  const Case cases[] = {
      {"Entregar amanhã", 1, nullptr, "Entregar amanhã"},
      {"", 1, nullptr, simples},
      {"", 3, nullptr, ""},
      {"", 1, "Texto da loja", "Texto da loja"},
  };
  for (const Case& c : cases) {
    // Removes any stored text first, so that the rows with nullptr really reach the regime's
    // fallback.
    Exec("DELETE FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'INFCPLNFE'");
    if (c.guardado) SetConfig("InfoGeral", "infCplNFe", Variant(c.guardado), Conn(), false);
    DadosEmpresa.CRT = c.crt;
    venda.Obs = c.obs;
    ASSERT_FALSE(SetVenda().HasError);
    EXPECT_EQ(blo->Registro().InfCpl, c.esperado) << c.obs << " " << c.crt;
  }
}

TEST_F(TSetVendaTest, TheCustomerFillsTheCounterpart) {
  cliente->ForceId(44);
  cliente->Cpfcnpj = "12345678000195";
  cliente->Rgie = "061234567";
  cliente->Razaosocial = "Mercado";
  cliente->Email = "m@x.com";
  cliente->Tel = "85999990000";
  cliente->Codpais = "1058";
  cliente->Uf = "CE";
  cliente->Codcidade = "2304400";
  cliente->Cidade = "Fortaleza";
  cliente->Bairro = "Centro";
  cliente->Logradouro = "Rua B";
  cliente->Numero = "12";
  cliente->Complemento = "Loja";
  cliente->Cep = "60000000";
  struct Case {
    const char* tipo;
    const char* rgie;
  };
  const Case cases[] = {{"J", "061234567"}, {"F", "anterior"}};
  for (const Case& c : cases) {
    cliente->Tipo = c.tipo;
    // Set again for each case because the "J" customer overwrites it. For "F" the old value must
    // survive, which shows both that Rgie is skipped for that type and that SetVenda does not
    // blank the field beforehand.
    blo->Registro().Rgie = "anterior";
    ASSERT_FALSE(SetVenda().HasError);
    const TMovimentacao& r = blo->Registro();
    EXPECT_EQ(r.Rgie, c.rgie) << c.tipo;
    EXPECT_EQ(r.IdPessoa, 44);
    EXPECT_EQ(r.CpfCnpj, "12345678000195");
    EXPECT_EQ(r.NomePessoa, "Mercado");
    EXPECT_EQ(r.Emial, "m@x.com");
    EXPECT_EQ(r.Telefone, "85999990000");
    EXPECT_EQ(r.CodPais, "1058");
    EXPECT_EQ(r.Uf, "CE");
    EXPECT_EQ(r.Codcidade, "2304400");
    EXPECT_EQ(r.Cidade, "Fortaleza");
    EXPECT_EQ(r.Bairro, "Centro");
    EXPECT_EQ(r.Logradouro, "Rua B");
    EXPECT_EQ(r.Numero, "12");
    EXPECT_EQ(r.Complemento, "Loja");
    EXPECT_EQ(r.Cep, "60000000");
  }
}

// One refused line undoes the whole conversion: the first item, already acceptable, goes too, and
// the kind and sale id return to their blank values "-" and 0. A half-filled record is never left
// for the caller.
TEST_F(TSetVendaTest, ARefusedItemClearsTheRecord) {
  Produto(8, "Feijao", "P", "", "01", "01", "50");
  ItemVenda(7, "P");
  ItemVenda(8, "P");
  ItemVenda(7, "P");
  TReturnBoolean result = SetVenda(tnNFe);
  EXPECT_TRUE(result.HasError);
  EXPECT_FALSE(result.Value);
  EXPECT_EQ(result.Mensage, "Informe o CST ICMS do produto 8 - Item 8");
  EXPECT_EQ(blo->Registro().TpNota, "-");
  EXPECT_EQ(blo->Registro().IdVenda, 0);
  EXPECT_EQ(blo->Registro().Itens()->Count(), 0);

  try {
    // A constructor has no result to fill, so the same refusal arrives as an exception with the
    // same message. FAIL is reached only if construction succeeds.
    TMovimentacaoBlo comVenda(&Conn(), &venda, tnNFe);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Informe o CST ICMS do produto 8 - Item 8");
  }
}

// These two faults raise instead of setting HasError: a null sale gives EParamError, and an
// operator that is not a number gives EConvertError.
TEST_F(TSetVendaTest, WithoutASaleOrWithABadOperatorItRaises) {
  TReturnBoolean result;
  EXPECT_THROW(blo->SetVenda(nullptr, tnVB, result), EParamError);
  IdOperador = "abc";
  EXPECT_THROW(SetVenda(), EConvertError);
}

TEST_F(TSetVendaTest, TheSaleConstructorFillsTheRecord) {
  ItemVenda(7, "P");
  TMovimentacaoBlo comVenda(&Conn(), &venda, tnVB);
  EXPECT_EQ(comVenda.Registro().IdVenda, 7000000000);
  EXPECT_EQ(comVenda.Registro().Itens()->Count(), 1);
}

}  // namespace
