// The counter sale paid by card through the SiTef back-end, end to end: the window's finish key, the real finish
// dialog and card dialog, the service the TEF factory builds over the simulated card-client library (whose
// ledger shows each confirmation and undo per document), the receipt printer's journal and, for the CF-e, the
// simulated SAT library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "payments/tef/tef_fixture.h"
#include "../finalizar_cfe_fixture.h"
#include "../impressora_diario.h"
#include "base/config_ini.h"
#include "base/empresa.h"
#include "payments/forms/frm_pg_tef.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/message_box_codes.h"
#include "respostas_por_texto.h"
#include "sale/forms/frm_finaliza_venda_balcao.h"
#include "sale/venda_impressao.h"
#include "venda_balcao_tela.h"

namespace fs = std::filesystem;

namespace {

// The customer takes a few seconds over each card dialog: the clock moves on whenever one opens, so that each
// payment has a document of its own.
class TRelogioDoCartao : public QObject {
 public:
  explicit TRelogioDoCartao(TDateTime& agora) : agora_(agora) {}
  bool eventFilter(QObject* alvo, QEvent* evento) override {
    if (evento->type() == QEvent::Show && qobject_cast<TfrmPGTef*>(alvo)) agora_ += 5.0 / 86400;
    return false;
  }

 private:
  TDateTime& agora_;
};

const char* const kPerguntaCancelarFinalizacao =
    "Deseja cancelar a finalização?\r\nSe sim, o sistema irá cancelar qualquer operação TEF já realizada.";

class VendaSiTef : public saleformstest::VendaBalcaoTela {
 protected:
  void SetUp() override {
    VendaBalcaoTela::SetUp();
    if (HasFatalFailure()) return;
    // The shop's payment means: two credit ones, so that a sale can be paid with two credit cards.
    Exec("DELETE FROM tipo_pg");
    Exec("DELETE FROM maquineta_pos");
    Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), "
         "('03', 'CREDITO', 'N', 3), ('04', 'DEBITO', 'N', 4), ('06', 'CREDITO LOJA', 'N', 3)");
    PrepararFinalizacao(impressora);
    Exec("UPDATE produtos SET pICMS = 18, pPIS = 0.65, pCOFINS = 3 WHERE idProduto = 123");
    Programa().Commit();
    DadosEmpresa.CNPJ = "11222333000181";
    DadosEmpresa.CodCidade = "3550308";
    DadosEmpresa.CRT = 3;
    sitef.Preparar(agora);
    // Each receipt print also notes how many finishing calls the library had by then.
    SetFabricaMiniImpressora([this] {
      livroNaImpressao.push_back(sitef.roteiro.Livro().size());
      return std::make_unique<saletest::TImpressoraDiario>(impressora);
    });
    qApp->installEventFilter(&relogio);
  }
  void TearDown() override {
    qApp->removeEventFilter(&relogio);
    SetFabricaMiniImpressora(nullptr);
    janela.reset();
    sitef.Desligar();
    DadosEmpresa = TEmpresa();
    VendaBalcaoTela::TearDown();
  }

  // The window with a sale of five pens, 20,00.
  void AbrirVenda() {
    Abrir();
    Digitar("5*123");
    ASSERT_EQ(janela->cdsItens->rowCount(), 1) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  }
  // F6, with the finish dialog handled by `noDialogo` once it is open. A dialog still open afterwards is a
  // failure; it is closed so that the finish goes on.
  void Finalizar(const std::function<void(TfrmFinalizaVendaBalcao&)>& noDialogo) {
    bool aberto = false;
    QTimer quandoAberto;
    quandoAberto.setSingleShot(true);
    QObject::connect(&quandoAberto, &QTimer::timeout, [&] {
      auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget());
      if (!d) return;
      aberto = true;
      QApplication::setActiveWindow(d);
      noDialogo(*d);
      if (d->isVisible()) {
        ADD_FAILURE() << "the finish dialog stayed open";
        d->QDialog::done(QDialog::Rejected);
      }
    });
    quandoAberto.start(0);
    janela->edtLancamento->setFocus();
    QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
    EXPECT_TRUE(aberto) << "no finish dialog";
  }
  // Types the at-sight amounts (field, text) as the operator does, the first field emptied first, then Pay.
  static void Pagar(TfrmFinalizaVendaBalcao& d, const std::vector<std::pair<int, const char*>>& valores) {
    auto digitar = [&d](TEditValor* campo, const char* texto) {
      campo->setFocus();
      campo->selectAll();
      QTest::keyClicks(campo, texto);
      d.BtnPagar->setFocus();
      QApplication::processEvents();
    };
    digitar(d.edtValRec[0], "0");
    for (const auto& [campo, texto] : valores) digitar(d.edtValRec[campo], texto);
    d.BtnPagar->click();
  }
  // The printed lines that are this text.
  int Impressas(const std::string& texto) const {
    int n = 0;
    for (const std::string& l : impressora.linhas) n += l == texto;
    return n;
  }
  std::vector<std::string> Mensagens() const {
    std::vector<std::string> r;
    for (const TDialogCall& c : respostas.CallsOf(TDialogCallKind::Mensagem)) r.push_back(c.Texto);
    return r;
  }

  siteftest::TSiTefSimulado sitef{pasta.Path()};
  TRespostasPorTexto respostas;
  TDialogProviderScope escopoRespostas{respostas};
  saletest::TDiarioImpressora impressora;
  std::vector<size_t> livroNaImpressao;
  TRelogioDoCartao relogio{agora};
};

using siteftest::DialogosCliSiTef;
constexpr auto Confirmado = &siteftest::TSiTefSimulado::Confirmado;
constexpr auto Desfeito = &siteftest::TSiTefSimulado::Desfeito;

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
