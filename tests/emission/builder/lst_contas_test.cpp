#include "emission/builder/lst_contas.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TConta> NovaConta(const char* valor, bool aVista) {
  auto c = std::make_unique<TConta>();
  c->Valor = Currency::Parse(valor);
  c->AVista = aVista;
  return c;
}

TEST(LstContas, SumsAndApportionmentToTheNoteTotal) {
  TLstContas contas;
  contas.Add(NovaConta("60.00", true));
  contas.Add(NovaConta("39.99", false));
  EXPECT_EQ(contas.GetTotalConta(), Currency::Parse("99.99"));
  EXPECT_EQ(contas.GetAVistaConta(), Currency(60));
  EXPECT_EQ(contas.GetAPrazoConta(), Currency::Parse("39.99"));
  contas.TotalNota = Currency(100);
  contas.TotalDesconto = Currency(5);
  EXPECT_EQ(contas.GetBrutoNota(), Currency(105));
  EXPECT_EQ(contas.GetLiquidoNota(), Currency(100));
  // The proportional shares of one cent round to nothing: the cent goes to the largest account.
  contas.RatiarContas();
  EXPECT_EQ(contas.Items(0).Valor, Currency::Parse("60.01"));
  EXPECT_EQ(contas.Items(1).Valor, Currency::Parse("39.99"));
  EXPECT_EQ(contas.GetTotalConta(), Currency(100));

  // Less than the accounts: they shrink to the total.
  contas.TotalNota = Currency(90);
  contas.RatiarContas();
  EXPECT_EQ(contas.GetTotalConta(), Currency(90));

  TLstContas vazia;
  vazia.TotalNota = Currency(10);
  EXPECT_NO_THROW(vazia.RatiarContas());
  EXPECT_EQ(vazia.GetTotalConta(), Currency());
}

}  // namespace
