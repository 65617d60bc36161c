// The counter sale paid by card through the SiTef back-end, end to end: the window's finish key, the real finish
// dialog and card dialog, the service the TEF factory builds over the simulated card-client library (whose
// ledger shows each confirmation and undo per document), the receipt printer's journal and, for the CF-e, the
// simulated SAT library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../finalizar_cfe_fixture.h"
#include "base/config_ini.h"
#include "platform/rtl/message_box_codes.h"
#include "venda_sitef_fixture.h"

namespace {

using saleformstest::VendaSiTef;
using siteftest::DialogosCliSiTef;
constexpr auto Confirmado = &siteftest::TSiTefSimulado::Confirmado;
constexpr auto Desfeito = &siteftest::TSiTefSimulado::Desfeito;
using saleformstest::kPerguntaCancelarFinalizacao;

TEST_F(VendaSiTef, TwoCreditCardsAreConfirmedOnceEachAfterTheirReceiptsPrint) {
  sitef.roteiro.Escrever(DialogosCliSiTef({"000111222", "000333444"}));
  sitef.Ligar();
  AbrirVenda();
  Finalizar([](TfrmFinalizaVendaBalcao& d) { Pagar(d, {{1, "12"}, {3, "8"}}); });
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov) FROM movimentacao"), "VB:E")
      << ::testing::PrintToString(Mensagens());
  const std::vector<std::string> documentos = sitef.Documentos();
  ASSERT_EQ(documentos.size(), 2u);
  EXPECT_NE(documentos[0], documentos[1]);
  EXPECT_EQ(sitef.roteiro.Chamadas("IniciaFuncaoSiTefInterativo")[0].substr(0, 8), "3|12,00|");
  EXPECT_EQ(sitef.roteiro.Chamadas("IniciaFuncaoSiTefInterativo")[1].substr(0, 7), "3|8,00|");
  EXPECT_EQ(sitef.Livro(), (std::vector<std::string>{Confirmado(documentos[0]), Confirmado(documentos[1])}));
  // The sale's receipt and each card's two copies were printed before anything was confirmed.
  EXPECT_EQ(livroNaImpressao, (std::vector<size_t>{0, 0, 0}));
  EXPECT_EQ(Impressas("VIA LOJA"), 2);
  EXPECT_EQ(Impressas("000111222"), 2);
  EXPECT_EQ(Impressas("000333444"), 2);
  EXPECT_TRUE(sitef.Backups().empty());
  EXPECT_FALSE(sitef.ListaPendente());
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_EQ(janela->cdsItens->rowCount(), 0) << "the window is reset";
}

TEST_F(VendaSiTef, CancellingTheFinishWithYesUndoesBothPayments) {
  sitef.roteiro.Escrever(DialogosCliSiTef({"000111222", "000333444", ""}));
  sitef.Ligar();
  AbrirVenda();
  // Two credit cards go through, the debit card is refused; the operator gives up and cancels the finish.
  respostas.porTexto["Deseja tentar Novamente?"] = {IDNO};
  respostas.porTexto[kPerguntaCancelarFinalizacao] = {IDYES};
  Finalizar([](TfrmFinalizaVendaBalcao& d) {
    Pagar(d, {{1, "5"}, {3, "5"}, {2, "10"}});
    ASSERT_TRUE(d.isVisible());
    d.BtnCancel->click();
  });
  const std::vector<std::string> documentos = sitef.Documentos();
  ASSERT_EQ(documentos.size(), 3u);
  EXPECT_EQ(sitef.Livro(), (std::vector<std::string>{Desfeito(documentos[0]), Desfeito(documentos[1])}));
  EXPECT_TRUE(livroNaImpressao.empty());
  EXPECT_TRUE(sitef.Backups().empty());
  EXPECT_FALSE(sitef.ListaPendente());
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(janela->cdsItens->rowCount(), 1) << "the sale stays on the screen";
}

TEST_F(VendaSiTef, ARefusedCFeUndoesItsPaymentAndTheNextAttemptConfirmsOnlyItsOwn) {
  saletest::TSatSimulado sat;
  sat.Ligar(pasta.Path(), Programa());
  struct TDesligar {
    saletest::TSatSimulado& s;
    ~TDesligar() { s.Desligar(); }
  } desligar{sat};
  TConfigIni::GetInstance().SetImpComprovante(false);
  respostas.porTexto["Deseja Imprimir o comprovante?"] = {IDNO, IDNO};
  sitef.roteiro.Escrever(DialogosCliSiTef({"000111222", "000555666"}));
  sitef.Ligar();
  AbrirVenda();

  sat.Recusar("6099");
  Finalizar([](TfrmFinalizaVendaBalcao& d) { Pagar(d, {{1, "20"}}); });
  ASSERT_EQ(sitef.Documentos().size(), 1u);
  const std::string primeiro = sitef.Documentos()[0];
  EXPECT_EQ(sat.Vendas(), 1);
  EXPECT_EQ(sitef.Livro(), std::vector<std::string>{Desfeito(primeiro)});
  EXPECT_TRUE(sitef.Backups().empty());
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(janela->cdsItens->rowCount(), 1) << "the sale stays on the screen";
  EXPECT_TRUE(livroNaImpressao.empty());

  sat.Recusar("");
  Finalizar([](TfrmFinalizaVendaBalcao& d) { Pagar(d, {{1, "20"}}); });
  ASSERT_EQ(sitef.Documentos().size(), 2u);
  const std::string segundo = sitef.Documentos()[1];
  EXPECT_NE(segundo, primeiro);
  EXPECT_EQ(sat.Vendas(), 2);
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov) FROM movimentacao"), "CFe:E")
      << ::testing::PrintToString(Mensagens());
  EXPECT_EQ(sitef.Livro(), (std::vector<std::string>{Desfeito(primeiro), Confirmado(segundo)}));
  EXPECT_EQ(livroNaImpressao, std::vector<size_t>{1}) << "the card's receipt, before its confirmation";
  EXPECT_EQ(Impressas("000555666"), 2);
  EXPECT_EQ(Impressas("000111222"), 0);
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
}

TEST_F(VendaSiTef, APaymentLeftByAStoppedProgramIsUndoneAtTheNextStartAndTheNextSalePays) {
  sitef.roteiro.Escrever(DialogosCliSiTef({"000111222", ""}));
  sitef.Ligar();
  AbrirVenda();
  // The credit card goes through, the debit card is refused, and the program stops with the dialog open: none
  // of the dialog's, the window's or the service's own endings run.
  respostas.porTexto["Deseja tentar Novamente?"] = {IDNO};
  Finalizar([](TfrmFinalizaVendaBalcao& d) {
    Pagar(d, {{1, "10"}, {2, "10"}});
    d.QDialog::done(QDialog::Rejected);
  });
  ASSERT_EQ(sitef.Documentos().size(), 2u);
  const std::string aprovado = sitef.Documentos()[0];
  janela.reset();
  ServicoTef.reset();
  EXPECT_TRUE(sitef.Livro().empty());
  EXPECT_EQ(sitef.Backups().size(), 1u);
  EXPECT_TRUE(sitef.ListaPendente());

  respostas.Clear();
  sitef.Ligar();
  EXPECT_EQ(sitef.Livro(), std::vector<std::string>{Desfeito(aprovado)});
  EXPECT_TRUE(sitef.Backups().empty());
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Transação não efetuada.\r\nFavor reter o Cupom"});
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 1) << "reloaded from the pending file";

  // The next sale starts with an empty list and its payment is the one recorded, printed and confirmed.
  sitef.roteiro.Escrever(DialogosCliSiTef({"000777888"}));
  AbrirVenda();
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_FALSE(sitef.ListaPendente());
  Finalizar([](TfrmFinalizaVendaBalcao& d) { Pagar(d, {{1, "20"}}); });
  ASSERT_EQ(sitef.Documentos().size(), 1u);
  EXPECT_EQ(sitef.Livro(), std::vector<std::string>{Confirmado(sitef.Documentos()[0])});
  EXPECT_EQ(Impressas("000777888"), 2);
  EXPECT_EQ(livroNaImpressao.back(), 0u);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'E'"), "1");
  EXPECT_TRUE(sitef.Backups().empty());
}

}  // namespace
