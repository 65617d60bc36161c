#include "dfe/fsc_conversao_payments.h"

#include <gtest/gtest.h>

#include "fsc_conversao_walk.h"

namespace {

std::vector<TListaCodigos> ListasPagamento() {
  return {
      ListaCodigos("IndicadorPagamento", IndicadorPagamentoParaStr, StrParaIndicadorPagamento, ipVista,
                   {{ipVista, "0"}, {ipPrazo, "1"}, {ipOutras, "2"}, {ipNenhum, ""}}),
      ComDescricoes(
          ListaCodigos("FormaPagamento", FormaPagamentoParaStr, StrParaFormaPagamento, fpDinheiro,
                       {{fpDinheiro, "01"},           {fpCheque, "02"},           {fpCartaoCredito, "03"},
                        {fpCartaoDebito, "04"},       {fpCreditoLoja, "05"},      {fpValeAlimentacao, "10"},
                        {fpValeRefeicao, "11"},       {fpValePresente, "12"},     {fpValeCombustivel, "13"},
                        {fpDuplicataMercantil, "14"}, {fpBoletoBancario, "15"},   {fpDepositoBancario, "16"},
                        {fpPagamentoInstantaneo, "17"}, {fpTransfBancario, "18"}, {fpProgramaFidelidade, "19"},
                        {fpSemPagamento, "90"},       {fpRegimeEspecial, "98"},   {fpOutro, "99"}},
                       {"06"}),
          +[](TfscFormaPagamento valor) { return FormaPagamentoParaDescricao(valor, ""); },
          {"Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja", "Vale Alimentação",
           "Vale Refeição", "Vale Presente", "Vale Combustível", "Duplicata Mercantil", "Boleto Bancário",
           "Deposito Bancário", "Pagamento Instantâneo (PIX)", "Transferência Bancária", "Programa Fidelidade",
           "Sem Pagamento", "Regime Especial NFF", "Outro"}),
      ComDescricoes(
          ListaCodigos("BandeiraCartao", BandeiraCartaoParaStr, StrParaBandeiraCartao, bcVisa,
                       {{bcVisa, "01"},      {bcMasterCard, "02"}, {bcAmericanExpress, "03"}, {bcSorocred, "04"},
                        {bcDinersClub, "05"}, {bcElo, "06"},       {bcHipercard, "07"},       {bcAura, "08"},
                        {bcCabal, "09"},     {bcAlelo, "10"},      {bcBanesCard, "11"},       {bcCalCard, "12"},
                        {bcCredz, "13"},     {bcDiscover, "14"},   {bcGoodCard, "15"},        {bcGreenCard, "16"},
                        {bcHiper, "17"},     {bcJcB, "18"},        {bcMais, "19"},            {bcMaxVan, "20"},
                        {bcPolicard, "21"},  {bcRedeCompras, "22"}, {bcSodexo, "23"},         {bcValeCard, "24"},
                        {bcVerocheque, "25"}, {bcVR, "26"},        {bcTicket, "27"},          {bcOutros, "99"}},
                       {"28"}, {{"", kBandeiraCartaoNenhuma}}),
          BandeiraCartaoParaDescricao,
          {"Visa", "MasterCard", "AmericanExpress", "Sorocred", "Diners Club", "Elo", "Hipercard", "Aura", "Cabal",
           "Alelo", "BanesCard", "CalCard", "Credz", "Discover", "GoodCard", "GreenCard", "Hiper", "JcB", "Mais",
           "MaxVan", "Policard", "RedeCompras", "Sodexo", "ValeCard", "Verocheque", "VR", "Ticket", "Outros"}),
      ListaCodigos("TpIntegra", TpIntegraParaStr, StrParaTpIntegra, tiNaoInformado,
                   {{tiNaoInformado, ""}, {tiPagIntegrado, "1"}, {tiPagNaoIntegrado, "2"}}, {"3"}),
      ComDescricoes(
          ListaCodigos("CodigoMP", CodigoMPParaStr, StrParaCodigoMP, mpDinheiro,
                       {{mpDinheiro, "01"},         {mpCheque, "02"},           {mpCartaodeCredito, "03"},
                        {mpCartaodeDebito, "04"},   {mpCreditoLoja, "05"},      {mpValeAlimentacao, "10"},
                        {mpValeRefeicao, "11"},     {mpValePresente, "12"},     {mpValeCombustivel, "13"},
                        {mpBoletoBancario, "15"},   {mpDepositoBancario, "16"}, {mpPagamentoInstantaneo, "17"},
                        {mpTransfBancario, "18"},   {mpProgramaFidelidade, "19"}, {mpSemPagamento, "90"},
                        {mpOutros, "99"}},
                       {"14", "98"}),
          CodigoMPParaDescricao,
          {"Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja", "Vale Alimentação",
           "Vale Refeição", "Vale Presente", "Vale Combustível", "Boleto Bancário", "Depósito Bancário",
           "Pagamento Instantâneo", "Transferência Bancária", "Programa de Fidelidade", "Sem Pagamento", "Outros"}),
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Payments, FscConversaoListas, testing::ValuesIn(ListasPagamento()), NomeDaLista);

TEST(FscConversaoPayments, FreeTextReplacesTheCaptionOfOtherOnly) {
  EXPECT_EQ(FormaPagamentoParaDescricao(fpOutro, "x"), "x");
  EXPECT_EQ(FormaPagamentoParaDescricao(fpOutro, " Vale da casa "), " Vale da casa ");
  EXPECT_EQ(FormaPagamentoParaDescricao(fpOutro, ""), "Outro");
  EXPECT_EQ(FormaPagamentoParaDescricao(fpCheque, "x"), "Cheque");
}

TEST(FscConversaoPayments, NoBrandIsTheEmptyCode) {
  EXPECT_EQ(static_cast<int>(kBandeiraCartaoNenhuma), 255);
  EXPECT_EQ(BandeiraCartaoParaStr(kBandeiraCartaoNenhuma), "");
  EXPECT_EQ(BandeiraCartaoParaDescricao(kBandeiraCartaoNenhuma), "");
}
