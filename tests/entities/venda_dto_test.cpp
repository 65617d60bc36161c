/*
 * Checks the arithmetic, lookups and resets of the sale data objects in memory, with no database
 * server. Items go into a sale's Itens list, the sale's getters add up those that are not
 * cancelled, and the total then takes off the advance payments in LstPgtoParcial and adds interest
 * and freight on request. Amounts are written as decimal text and compared as Currency for exact
 * equality, so rounding is part of what is tested. The test of the sale's Clear also replaces the
 * program-wide clock and must put it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/venda_dto.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"
#include "support/currency_text.h"

namespace {

// The item is handed to the sale's list and no test deletes it afterwards; the returned pointer is
// for setting further fields while the sale is alive.
TItemVendaDto* Item(TVendaDto& venda, const char* valUn, const char* qtde, const char* cancelado = "N") {
  auto* item = new TItemVendaDto();
  item->ValUn = C(valUn);
  item->Qtde = C(qtde);
  item->Cancelado = cancelado;
  venda.Itens.Add(item);
  return item;
}

TEST(TItemVendaDto, NewItemDefaults) {
  TItemVendaDto item(true);
  EXPECT_EQ(item.Cancelado, "N");
  EXPECT_EQ(item.Promocional, "N");
  EXPECT_EQ(item.AplicadoScann, "N");
  EXPECT_TRUE(item.CobrarTaxaServico);
  EXPECT_FALSE(item.UsoProlongado);
  EXPECT_EQ(item.Qtde, Currency());
  // Fields are moved away from their defaults first, so the checks after Clear prove a reset and
  // not just untouched values.
  item.Cancelado = "S";
  item.Nome = "Arroz";
  // This value does not fit in 32 bits, so the field has to be 64 bits wide.
  item.IdProduto = 5000000000LL;
  item.Clear();
  EXPECT_EQ(item.Cancelado, "N");
  EXPECT_EQ(item.Nome, "");
  EXPECT_EQ(item.IdProduto, 0);
}

TEST(TItemVendaDto, SubtotalFollowsTheFuelRule) {
  struct Case {
    const char* tipo;
    const char *valUn, *qtde, *comissao3;
    bool comFlag;
    const char* subtotal;
  };
  // 1.999 x 3 is 5.997, which is cut to 5.99 for type C and rounded to 6.00 for the others. With
  // the flag, the commission joins the unit value before the product: (1.00 + 0.50) x 2 = 3.00.
  const Case cases[] = {
      {"C", "1.999", "3", "0", false, "5.99"},   // fuel truncates
      {"c", "1.999", "3", "0", false, "5.99"},   // in any letter case
      {"P", "1.999", "3", "0", false, "6.00"},   // everything else rounds
      {"", "1.999", "3", "0", false, "6.00"},
      {"P", "1.00", "2", "0.50", true, "3.00"},  // the third commission raises the unit value when asked
      {"P", "1.00", "2", "0.50", false, "2.00"},
      {"P", "0.125", "1", "0", false, "0.12"},   // an exact half goes to the even cent
  };
  for (const Case& c : cases) {
    TItemVendaDto item;
    item.Tipo = c.tipo;
    item.ValUn = C(c.valUn);
    item.Qtde = C(c.qtde);
    item.VComissao3 = C(c.comissao3);
    EXPECT_EQ(item.GetSubTotal(c.comFlag), C(c.subtotal)) << c.tipo << " " << c.valUn;
    // These items have no surcharge or discount, and the entry value equals the subtotal, with the
    // same treatment of the flag.
    EXPECT_EQ(item.GetVEntrada(c.comFlag), C(c.subtotal));
  }
}

TEST(TItemVendaDto, TotalsPercentagesAndProducts) {
  TItemVendaDto item;
  item.ValUn = C("10.00");
  item.Qtde = C("2");
  item.VAcrescimo = C("1.00");
  item.VAcrRateio = C("0.50");
  item.VTaxaRateio = C("0.50");
  item.VDesconto = C("3.00");
  item.VDesRateio = C("1.00");
  item.VDescontoScann = C("9.00");  // not part of the discount total
  // The surcharge total is 1.00 + 0.50 + 0.50, with both shares included, and the discount total
  // is 3.00 + 1.00.
  EXPECT_EQ(item.GetVAcrescimoTotal(), C("2.00"));
  EXPECT_EQ(item.GetVDescontoTotal(), C("4.00"));
  // 10.00 x 2 = 20.00, plus 2.00, minus 4.00. The percentages that follow are taken on the 20.00
  // subtotal, not on this 18.00.
  EXPECT_EQ(item.GetTotal(false), C("18.00"));
  EXPECT_EQ(item.GetPAcrescimoTotal(), C("10.000"));
  EXPECT_EQ(item.GetPDescontoTotal(), C("20.000"));

  item.PComissaoVendedor = C("2.5");
  item.PComissaoGrupoProdutos = C("1");
  item.PComissaoTabelaPreco = C("0.333");
  // Commissions are taken on the total after surcharges and discounts: 2.5% of 18.00 is 0.45 and
  // 1% is 0.18.
  EXPECT_EQ(item.GetVComissaoVendedor(), C("0.45"));
  EXPECT_EQ(item.GetVComissaoGrupoProdutos(), C("0.18"));
  EXPECT_EQ(item.GetVComissaoTabelaPreco(), C("0.0599"));  // 18 x 0.00333, to four decimals

  item.CustoUn = C("4.1234");
  item.PesoBruto = C("0.350");
  item.PesoLiquido = C("0.300");
  item.VAquisicao = C("3.00");
  item.VComissao3 = C("0.10");
  // 4.1234 x 2 keeps its four decimals; the cost is not rounded to cents.
  EXPECT_EQ(item.GetCustoTotal(), C("8.2468"));
  EXPECT_EQ(item.GetTotalPesoBruto(), C("0.70"));
  EXPECT_EQ(item.GetTotalPesoLiquido(), C("0.60"));
  EXPECT_EQ(item.GetVAquisicaototal(), C("6.00"));
  EXPECT_EQ(item.GetComissao3(), C("0.20"));

  item.QtdeM2 = C("2");
  item.AlturaM2 = C("1.5");
  item.LarguraM2 = C("0.75");
  // The text uses a decimal comma and drops needless zeros, so 2 is printed without decimals.
  EXPECT_EQ(item.GetM2(), "2 X 1,5 X 0,75");
}

TEST(TItemVendaDto, PercentOfZeroSubtotalIsZero) {
  TItemVendaDto item;
  item.VAcrescimo = C("1.00");
  item.VDesconto = C("1.00");
  // Unit value and quantity are zero, so the percentage has no base to divide by; the result is
  // zero and not an error.
  EXPECT_EQ(item.GetPAcrescimoTotal(), Currency());
  EXPECT_EQ(item.GetPDescontoTotal(), Currency());
  TVendaDto venda;
  // The item has a subtotal of its own, 5.00, but it is cancelled, so the sale's base is zero all
  // the same.
  Item(venda, "5.00", "1", "S")->VAcrescimo = C("1.00");
  EXPECT_EQ(venda.GetPAcrescimoTotal(), Currency());
  EXPECT_EQ(venda.GetPDescontoTotal(), Currency());
}

TEST(TItemVendaDto, CloneCopiesEveryField) {
  TItemVendaDto item;
  item.Nome = "Gasolina";
  item.Tipo = "C";
  item.IdGrade = 3000000000LL;
  item.Grade = "Azul";
  item.Qtde = C("1.235");
  // This flag and Cancelado are set against their new-item defaults, so a copy that merely started
  // fresh would be noticed.
  item.CobrarTaxaServico = false;
  item.Cancelado = "S";
  auto copia = item.Clone();
  ASSERT_NE(copia.get(), &item);
  EXPECT_EQ(copia->Nome, "Gasolina");
  EXPECT_EQ(copia->Tipo, "C");
  EXPECT_EQ(copia->IdGrade, 3000000000LL);
  EXPECT_EQ(copia->Grade, "Azul");
  EXPECT_EQ(copia->Qtde, C("1.235"));
  EXPECT_FALSE(copia->CobrarTaxaServico);
  EXPECT_EQ(copia->Cancelado, "S");
}

TEST(TListaItensVendaDto, FindGivesTheFirstMatch) {
  TListaItensVendaDto lista;
  EXPECT_EQ(lista.Find(1), nullptr);
  EXPECT_EQ(lista.FindProduto(1), nullptr);
  auto add = [&](int32_t idItem, int64_t idProduto, int32_t idEstoque) {
    auto* i = new TItemVendaDto();
    i->IdItem = idItem;
    i->IdProduto = idProduto;
    i->IdEstoque = idEstoque;
    lista.Add(i);
    return i;
  };
  // The first two items share item number and product and differ in stock, so the lookups must
  // return the earlier one unless the stock is asked for.
  TItemVendaDto* a = add(7, 10, 1);
  TItemVendaDto* b = add(7, 10, 2);
  TItemVendaDto* c = add(8, 6000000000LL, 2);
  EXPECT_EQ(lista.Find(7), a);
  EXPECT_EQ(lista.Find(8), c);
  EXPECT_EQ(lista.Find(9), nullptr);
  EXPECT_EQ(lista.FindProduto(10), a);
  EXPECT_EQ(lista.FindProduto(6000000000LL), c);
  EXPECT_EQ(lista.FindProdutoEstoque(10, 2), b);
  // The product is in the list, but under stock 2; both keys have to match in the same item.
  EXPECT_EQ(lista.FindProdutoEstoque(6000000000LL, 1), nullptr);
}

TEST(TVendaDto, SumsSkipCancelledItems) {
  TVendaDto venda;
  TItemVendaDto* a = Item(venda, "10.00", "2");
  a->PesoBruto = C("0.350");
  a->PesoLiquido = C("0.300");
  a->CustoUn = C("4.00");
  a->VAcrescimo = C("1.00");
  a->VDesconto = C("0.50");
  a->VComissao3 = C("0.25");
  TItemVendaDto* b = Item(venda, "5.00", "1");
  b->VDesRateio = C("0.50");
  // The cancelled item carries large amounts, so letting it into one of the sums would visibly
  // change the result.
  TItemVendaDto* cancelado = Item(venda, "100.00", "1", "S");
  cancelado->PesoBruto = C("9");
  cancelado->CustoUn = C("9");
  cancelado->VAcrescimo = C("9");
  cancelado->VDesconto = C("9");

  EXPECT_EQ(venda.GetQtdeItens(), 2);
  EXPECT_EQ(venda.GetSubTotal(false), C("25.00"));
  // The flag adds the third commission of the first item, 0.25 x 2 = 0.50, to the 25.00.
  EXPECT_EQ(venda.GetSubTotal(true), C("25.50"));
  EXPECT_EQ(venda.GetVEntrada(false), C("25.00"));
  EXPECT_EQ(venda.GetTotalPesoBruto(), C("0.70"));
  EXPECT_EQ(venda.GetTotalPesoLiquido(), C("0.60"));
  EXPECT_EQ(venda.GetCustoVenda(), C("8.00"));
  EXPECT_EQ(venda.GetVAcrescimoTotal(), C("1.00"));
  // A direct discount of 0.50 on one item and a shared one of 0.50 on the other.
  EXPECT_EQ(venda.GetVDescontoTotal(), C("1.00"));
  EXPECT_EQ(venda.GetComissao3(), C("0.50"));
  EXPECT_EQ(venda.GetTotal(false, false, false), C("25.00"));
  // The base includes the third commission: 1.00 / 25.50 is 3.9216%, kept to three decimals.
  EXPECT_EQ(venda.GetPAcrescimoTotal(), C("3.922"));  // 1.00 of 25.50
}

TEST(TVendaDto, TotalSubtractsAdvancesThenAddsInterestAndFreight) {
  struct Case {
    bool juro, frete;
    const char* total;
  };
  // The items give 20.00 and the advance takes off 8.00, leaving 12.00. Interest adds 1.50 and
  // freight 5.00, each just when its flag is set, so both give 18.50.
  const Case cases[] = {{false, false, "12.00"}, {true, false, "13.50"}, {false, true, "17.00"}, {true, true, "18.50"}};
  for (const Case& c : cases) {
    TVendaDto venda;
    Item(venda, "10.00", "2");
    venda.VJuros = C("1.50");
    venda.Frete = C("5.00");
    auto* pg = new TPgtoAntecipado();
    pg->Valor = C("8.00");
    venda.LstPgtoParcial.Add(pg);
    EXPECT_EQ(venda.GetTotalPagoAntecipado(), C("8.00"));
    EXPECT_EQ(venda.GetTotal(false, c.juro, c.frete), C(c.total)) << c.juro << c.frete;
  }
}

TEST(TVendaDto, AllCancelledSaleIsZeroButAdvancesStillCount) {
  TVendaDto venda;
  Item(venda, "10.00", "2", "S")->PesoBruto = C("1");
  Item(venda, "10.00", "2", "X");  // any text but "N" cancels
  auto* pg = new TPgtoAntecipado();
  pg->Valor = C("3.00");
  venda.LstPgtoParcial.Add(pg);
  EXPECT_EQ(venda.GetQtdeItens(), 0);
  EXPECT_EQ(venda.GetSubTotal(true), Currency());
  EXPECT_EQ(venda.GetTotalPesoBruto(), Currency());
  EXPECT_EQ(venda.GetCustoVenda(), Currency());
  // No item counts, so the total is 0 - 3.00; it is not held at zero.
  EXPECT_EQ(venda.GetTotal(true, false, false), C("-3.00"));
}

TEST(TVendaDto, ClearStartsANewSale) {
  // Clear takes the sale's date and time from the clock, so a fixed moment is needed to compare
  // them.
  SetNowSource([] { return EncodeDateTime(2024, 5, 17, 14, 10, 0); });
  db::TConnection semServidor;  // clearing a person runs no query
  TPessoaDto cliente(semServidor);
  cliente.Razaosocial = "Maria";
  cliente.ForceId(12);
  TPlanoVendasDto plano;
  plano.Nome = "30/60";
  plano.Intervalo = "30\\60";
  TVendaDto venda;
  // The sale merely points to the plan and the customer, which are locals declared before it and
  // so outlive it. It must not delete them.
  venda.PlanoVenda = &plano;
  venda.Cliente = &cliente;
  Item(venda, "1", "1");
  venda.LstPgtoParcial.Add(new TPgtoAntecipado());
  venda.DeleteItems.push_back(4);
  venda.Tipo = "ESP";
  venda.TipoFrete = 9;
  venda.Status = svFinalizada;
  venda.TpDeliveryWeb = 2;
  venda.IdVenda = 5000000000LL;
  venda.Obs = "x";
  venda.VJuros = C("1");
  venda.Vale = 77;
  venda.Clear();
  // Put back right after Clear, before the checks, so no later test sees the fixed time.
  SetNowSource(nullptr);

  // The single clock value is split: the date goes here without a time, and the time of day into
  // HrVenda.
  EXPECT_EQ(venda.DtVenda, EncodeDate(2024, 5, 17));
  EXPECT_DOUBLE_EQ(venda.HrVenda, EncodeTime(14, 10, 0));
  EXPECT_EQ(venda.Tipo, "NOR");
  EXPECT_EQ(venda.TipoFrete, 1);
  EXPECT_EQ(venda.Status, svTodos);
  EXPECT_EQ(venda.TpDeliveryWeb, -1);
  EXPECT_EQ(venda.Itens.Count(), 0);
  EXPECT_EQ(venda.LstPgtoParcial.Count(), 0);
  EXPECT_TRUE(venda.DeleteItems.empty());
  EXPECT_EQ(venda.IdVenda, 0);
  EXPECT_EQ(venda.Obs, "");
  EXPECT_EQ(venda.VJuros, Currency());
  EXPECT_EQ(venda.Vale, 0);
  // The pointer stays while the customer it points to is emptied, so other holders of that object
  // see it cleared too.
  EXPECT_EQ(venda.Cliente, &cliente);
  EXPECT_EQ(cliente.Razaosocial, "");
  EXPECT_EQ(cliente.Idpessoa(), 0);
  EXPECT_EQ(venda.PlanoVenda, &plano);  // cleared in place, still assigned
  EXPECT_EQ(plano.Nome, "");
  EXPECT_EQ(plano.Intervalo, "");
}

TEST(TPlanoVendasDto, Intervalo) {
  struct Case {
    const char* intervalo;
    std::vector<int32_t> dias;
  };
  // The text is split at backslashes, written doubled in C++. A piece that is not a number, empty
  // ones included, counts as 30 days: "28\\" ends in an empty piece and gives 28 and 30. A real 0
  // stays 0, and an empty text gives no instalments at all instead of one of 30.
  const Case cases[] = {
      {"30\\60\\90", {30, 60, 90}},
      {"", {}},
      {"15", {15}},
      {"10\\\\20", {10, 30, 20}},  // an empty piece
      {"a\\45", {30, 45}},         // not a number
      {"7x\\0", {30, 0}},
      {"28\\", {28, 30}},
  };
  for (const Case& c : cases) {
    TPlanoVendasDto plano;
    plano.Intervalo = c.intervalo;
    EXPECT_EQ(plano.GetQtdeParcelas(), static_cast<int32_t>(c.dias.size())) << c.intervalo;
    EXPECT_EQ(plano.GetIntervalo(), c.dias) << c.intervalo;
  }
}

TEST(TPgtoAntecipado, ClearResetsTheCode) {
  TPgtoAntecipado pg;
  pg.IdConta = 9;
  pg.Forma = "01";
  pg.Valor = C("3");
  // Set to a card type first, so that finding Sem afterwards proves Clear resets this field as
  // well.
  pg.TipoNFCe = TTipoNFCe::CartaoDebito;
  pg.Clear();
  EXPECT_EQ(pg.IdConta, 0);
  EXPECT_EQ(pg.Forma, "");
  EXPECT_EQ(pg.Valor, Currency());
  EXPECT_EQ(pg.TipoNFCe, TTipoNFCe::Sem);
}

}  // namespace
