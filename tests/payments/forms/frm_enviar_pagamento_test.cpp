// The dialog that sends a card payment to the payment validator, with the MF-e service on the simulated integrator
// program, the settings in the test database and the machine settings file in a temporary program folder. The
// test drives the dialog's timers by calling their handlers.
#include "payments/forms/frm_enviar_pagamento.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <map>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/forms/edit_ex.h"
#include "database/connection_factory.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "fakes/integrator/integrator_simulator.h"
#include "sat/sat_fixture.h"
#include "sat/sat_config.h"
#include "payments_forms_fixture.h"
#include "payments/forma_pgto.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "support/temp_dir.h"

namespace {

// Expected back in the payment command as chaveAcessoValidador.
constexpr const char* kChaveValidadorPagamento = "chave-validador-loja";

// Each test prepares machines or TEF settings, opens the dialog on the shared payment line and
// calls the timer handlers itself, so nothing depends on real waiting time.
class FrmEnviarPagamento : public IntegratorPaymentFormsTest {
 protected:
  FrmEnviarPagamento() : IntegratorPaymentFormsTest(kChaveValidadorPagamento) {}
  void SetUp() override {
    IntegratorPaymentFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The number of registered machines decides whether a selection appears, so the tests start
    // with none.
    Exec("DELETE FROM maquineta_pos");
    Conn().Commit();
    // Appears as 150.75 in the command and as 150,75 in the dialog.
    Linha.Valor = Currency::Parse("150.75");
  }
  // An empty key, establishment or serial registers a machine that lacks that value.
  void Maquina(int id, const std::string& chave, const std::string& estabelecimento, const std::string& serial) {
    Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento, "
         "ChaveRequisicao, tpMaquineta) VALUES (" +
         std::to_string(id) + ", 'POS " + std::to_string(id) + "', 'ADQUIRENTE " + std::to_string(id) + "', '" +
         serial + "', '" + estabelecimento + "', '" + chave + "', 1)");
    Conn().Commit();
    // The data module's reads see it from their next transaction on.
    dm->FDConnection.Commit();
  }
  // Switches TEF on and stores its three settings. A machine id of 0 or an empty text counts as
  // not filled in, which the tests on missing settings use.
  void Tef(int maquineta, const std::string& chave, const std::string& loja) {
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    // Through the program's own connection, which a reading transaction would otherwise keep from seeing them.
    db::TConnection& programa = TConnectionFactory::GetInstance();
    SetConfig("TEF", "IdMaquinetaTef", Variant(maquineta), programa, true);
    SetConfig("TEF", "ChaveRequisicao", Variant(chave), programa, true);
    SetConfig("TEF", "CodigoLoja", Variant(loja), programa, true);
  }
  // The dialog shown on the line, the sending timer waiting.
  std::unique_ptr<TfrmEnviarPagamento> Abrir(TTipoEnvio tipo) {
    auto f = std::make_unique<TfrmEnviarPagamento>(principal.get());
    // The dialog holds a pointer to the line and writes its results there. Line and sending type
    // must be set before show, because opening fills the fields from the line and starts the
    // sending timer.
    f->FormaPgto = &Linha;
    f->TipoEnvio = tipo;
    f->show();
    return f;
  }
  // The EnviarPagamento commands the program took, by parameter name.
  std::vector<std::map<std::string, std::string>> Pedidos() const { return Comandos("EnviarPagamento"); }
  // Includes questions as well as errors, since both are message boxes. The newest is at the back.
  std::vector<TDialogCall> Erros() const { return dialogs.CallsOf(TDialogCallKind::Mensagem); }

  // Shared by the dialogs of a test and outlives them, so what a dialog wrote can be read after it
  // closes.
  TFormaPgtoDto Linha;
};

TEST_F(FrmEnviarPagamento, BandeirasEAberturaPelaLinha) {
  // A dialog that is not shown already has its brands, but its timers must stand still.
  TfrmEnviarPagamento vazio;
  ASSERT_EQ(vazio.cbTipo->count(), 10);
  EXPECT_EQ(vazio.cbTipo->itemText(0).toStdString(), "[01] VISA");
  EXPECT_EQ(vazio.cbTipo->itemText(4).toStdString(), "[05] DINERS CLUB");
  EXPECT_EQ(vazio.cbTipo->itemText(8).toStdString(), "[09] CABAL");
  // The last entry breaks the pattern of index plus one: index 9 is code 99, not 10.
  EXPECT_EQ(vazio.cbTipo->itemText(9).toStdString(), "[99] OUTROS");
  EXPECT_FALSE(vazio.TimerEnviaPagamento->isActive());
  EXPECT_FALSE(vazio.TimerRetornoPagamento->isActive());

  // The brand is found by its code: 5 selects the entry [05], which sits at index 4.
  Linha.IdBandeira = 5;
  Linha.NumeroAutorizacaoRede = "AUT1";
  Linha.QtdeParcelas = 3;
  auto f = Abrir(tePOSManual);
  EXPECT_EQ(f->cbTipo->currentText().toStdString(), "[05] DINERS CLUB");
  EXPECT_EQ(f->edtCodigoAutorizacao->text().toStdString(), "AUT1");
  EXPECT_EQ(f->seParcelas->value(), 3);
  EXPECT_EQ(f->edtValorPagamento->text().toStdString(), "150,75");
  EXPECT_EQ(f->medtDataExpiracao->displayText().toStdString(), "  /  ");
  EXPECT_TRUE(f->TimerEnviaPagamento->isActive());
  EXPECT_FALSE(f->btnOk->isEnabled());
  // The test is about opening only, so the pending sending must not fire.
  f->TimerEnviaPagamento->stop();
  f->hide();

  // Showing the dialog again reads the line anew. Code 0 matches no brand, so nothing is selected.
  Linha.IdBandeira = 0;
  f->show();
  EXPECT_EQ(f->cbTipo->currentIndex(), -1);
  f->TimerEnviaPagamento->stop();
}

// The simulated service is not started here. The exception must pass through EnviarPagamento to
// the caller, and OK stays disabled.
TEST_F(FrmEnviarPagamento, SemServicoSatOErroChegaAQuemChamou) {
  Tef(3, "REQ-TEF", "00001111");
  auto f = Abrir(tePOSManual);
  f->TimerEnviaPagamento->stop();
  EXPECT_THROW(f->EnviarPagamento(), Exception);
  EXPECT_FALSE(f->btnOk->isEnabled());
}

TEST_F(FrmEnviarPagamento, ComTefOPedidoLevaAsConfiguracoesDoTef) {
  Iniciar();
  Tef(3, "REQ-TEF", "00001111");
  auto f = Abrir(tePOSManual);
  // Called directly, in place of waiting for the timer.
  f->EnviarPagamento();
  EXPECT_TRUE(Erros().empty()) << Erros().front().Texto;
  const auto pedidos = Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  // With TEF there is no machine row to read a serial from, and the fixed text TEF goes out
  // instead.
  EXPECT_EQ(pedidos[0].at("SerialPos"), "TEF");
  EXPECT_EQ(pedidos[0].at("ChaveRequisicao"), "REQ-TEF");
  EXPECT_EQ(pedidos[0].at("Estabelecimento"), "00001111");
  EXPECT_EQ(pedidos[0].at("chaveAcessoValidador"), kChaveValidadorPagamento);
  EXPECT_EQ(pedidos[0].at("ValorTotalVenda"), "150.75");
  EXPECT_EQ(pedidos[0].at("IcmsBase"), "150.75");
  // The payment id goes to the field and to the line at once, before the user confirms anything.
  EXPECT_EQ(f->EditIdPagamento->text().toStdString(), "1001");
  EXPECT_EQ(Linha.IdPagamento, "1001");
  EXPECT_EQ(f->edtRetorno->text().toStdString(), fakes::kMensagemPagamentoEnviado);
  EXPECT_TRUE(f->btnOk->isEnabled());
  EXPECT_EQ(f->IdMaquineta(), 3);
  EXPECT_EQ(GetConfig("TEF", "IdMaquinetaTef", Variant(0), Conn()).AsInteger(), 3);
}

TEST_F(FrmEnviarPagamento, ConfiguracoesQueFaltamParamAntesDeEnviar) {
  Iniciar();
  // Everything is missing at the start. Each further attempt fills in one more setting, so the
  // four messages show the order of the checks.
  TConfigSATBlo::GetInstance().Sat().SetChaveAcessoValidador("");
  Tef(0, "", "");
  Linha.NumeroControle = "NSU-ANTIGO";
  auto f = Abrir(tePOSManual);
  f->TimerEnviaPagamento->stop();
  const std::vector<std::string> esperado = {
      "Informe a Chave de Acesso do Validador nas Configurações",
      "Informe a ID da maquineta TEF em: Manutenção > Configurações > TEF",
      "Informe a Chave Requisição nas Configurações",
      "Informe o Código do Estabelecimento nas Configurações",
  };
  f->EnviarPagamento();
  TConfigSATBlo::GetInstance().Sat().SetChaveAcessoValidador(kChaveValidadorPagamento);
  f->EnviarPagamento();
  Tef(3, "", "");
  f->EnviarPagamento();
  Tef(3, "REQ", "");
  f->EnviarPagamento();
  const auto erros = Erros();
  ASSERT_EQ(erros.size(), esperado.size());
  for (size_t i = 0; i < erros.size(); ++i) {
    EXPECT_EQ(erros[i].Texto, esperado[i]);
    EXPECT_EQ(erros[i].Titulo, "Enviar Pagamento");
    EXPECT_EQ(erros[i].Flags, MB_ICONERROR);
  }
  EXPECT_TRUE(Pedidos().empty());
  EXPECT_FALSE(f->btnOk->isEnabled());
  EXPECT_TRUE(f->isVisible());
  // A refused attempt must leave the line as it was, including a control number from an earlier
  // payment.
  EXPECT_EQ(Linha.NumeroControle, "NSU-ANTIGO");
  EXPECT_EQ(Linha.IdPagamento, "");
}

TEST_F(FrmEnviarPagamento, SemTefUmaMaquinaSemPerguntarDuasPelaSelecao) {
  Iniciar();
  // The only machine is taken without a selection.
  Maquina(7, "REQ7", "EST7", "SER7");
  auto f = Abrir(tePOSManual);
  f->EnviarPagamento();
  ASSERT_EQ(Pedidos().size(), 1u);
  EXPECT_EQ(Pedidos()[0].at("SerialPos"), "SER7");
  EXPECT_EQ(Pedidos()[0].at("ChaveRequisicao"), "REQ7");
  EXPECT_EQ(Pedidos()[0].at("Estabelecimento"), "EST7");
  EXPECT_EQ(f->IdMaquineta(), 7);
  // The acquirer's name is filled in from the machine, so the user need not type it.
  EXPECT_EQ(f->edtInstituicaoFinanceira->text().toStdString(), "ADQUIRENTE 7");
  EXPECT_TRUE(f->isVisible());

  // Two machines: the selection is shown; cancelling it ends the sending.
  Maquina(8, "REQ8", "EST8", "SER8");
  auto g = Abrir(tePOSManual);
  bool selecaoVista = false;
  // The selection blocks inside EnviarPagamento, so the handler that cancels it is queued first.
  // It finds the selection by its object name among the children of the dialog.
  QTimer::singleShot(0, g.get(), [&] {
    auto* selecao = g->findChild<QDialog*>("frmSelecionaMaquinaPOS");
    selecaoVista = selecao && selecao->isVisible();
    if (selecao) selecao->done(QDialog::Rejected);
  });
  g->EnviarPagamento();
  EXPECT_TRUE(selecaoVista);
  EXPECT_EQ(Erros().back().Texto, "Não foi possível selecionar a Maquineta POS.");
  // Cancelling the selection closes the sending dialog too, whereas missing settings leave it
  // open.
  EXPECT_EQ(g->result(), QDialog::Rejected);
  EXPECT_FALSE(g->isVisible());
  // The one command is the one sent by the first dialog.
  EXPECT_EQ(Pedidos().size(), 1u);
  // The selection went with the sending.
  EXPECT_EQ(g->findChild<QDialog*>("frmSelecionaMaquinaPOS"), nullptr);
}

TEST_F(FrmEnviarPagamento, DadosQueFaltamNaMaquina) {
  Iniciar();
  // Each case leaves out one value, so the message can only come from that value.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> casos = {
      {"", "EST", "SER", "Informe a Chave Requisição no cadastro da Maquineta POS"},
      {"REQ", "", "SER", "Informe o Código do Estabelecimento no cadastro da Maquineta POS"},
      {"REQ", "EST", "", "Informe o Serial do POS no cadastro da Maquineta POS"},
  };
  for (const auto& [chave, estabelecimento, serial, mensagem] : casos) {
    // Leaves exactly one machine per round; with more, the selection would open and block.
    Exec("DELETE FROM maquineta_pos");
    Maquina(1, chave, estabelecimento, serial);
    auto f = Abrir(tePOSManual);
    f->EnviarPagamento();
    EXPECT_EQ(Erros().back().Texto, mensagem);
    EXPECT_FALSE(f->btnOk->isEnabled());
  }
  EXPECT_TRUE(Pedidos().empty());
}

TEST_F(FrmEnviarPagamento, PosIntegradoConsultaAteOsDadosDoCartao) {
  // Makes the simulator answer the first poll with a queued item and the second with the card
  // data.
  Iniciar("itens_fila=1");
  Maquina(4, "REQ4", "EST4", "SER4");
  auto f = Abrir(tePOSIntegrado);
  f->EnviarPagamento();
  // An integrated machine supplies the card data itself, so OK stays disabled and the polling
  // timer runs until the data arrives.
  EXPECT_TRUE(f->TimerRetornoPagamento->isActive());
  EXPECT_FALSE(f->btnOk->isEnabled());

  // Still queued: the poll goes on.
  f->VerificarRetorno();
  EXPECT_TRUE(f->TimerRetornoPagamento->isActive());
  EXPECT_FALSE(f->btnOk->isEnabled());
  EXPECT_EQ(f->edtRetorno->text().toStdString(), "queue item 1001");
  // Declining the cancel question resumes the poll.
  dialogs.QueueMensagem(IDNO);
  // Esc in a field asks the same question as the cancel button.
  QTest::keyClick(f->edtCodigoAutorizacao, Qt::Key_Escape);
  EXPECT_EQ(Erros().back().Texto, "Deseja Cancelar a Operação");
  EXPECT_TRUE(f->TimerRetornoPagamento->isActive());
  EXPECT_TRUE(f->isVisible());

  // The second poll brings the card data, which ends the polling, fills the fields and enables OK.
  f->VerificarRetorno();
  using K = fakes::TCartaoSimulado;
  EXPECT_FALSE(f->TimerRetornoPagamento->isActive());
  EXPECT_TRUE(f->btnOk->isEnabled());
  EXPECT_EQ(f->edtCodigoAutorizacao->text().toStdString(), K::CodigoAutorizacao);
  EXPECT_EQ(f->edtCodigoPagamento->text().toStdString(), K::CodigoPagamento);
  EXPECT_EQ(f->cbTipo->currentText().toStdString(), "[01] VISA");
  EXPECT_EQ(f->edtValorPagamento->text().toStdString(), "150,75");
  EXPECT_EQ(f->medtDataExpiracao->displayText().toStdString(), K::DataExpiracao);
  // The line is already filled by the poll, before OK is pressed.
  EXPECT_EQ(Linha.IdMaquineta, 4);
  EXPECT_EQ(Linha.IdBandeira, 1);
  EXPECT_EQ(Linha.QtdeParcelas, K::Parcelas);
  EXPECT_EQ(Linha.NumeroControle, K::CodigoPagamento);
  EXPECT_EQ(Linha.NumeroAutorizacaoRede, K::CodigoAutorizacao);
  EXPECT_EQ(Linha.BinCartao, K::Bin);
  EXPECT_EQ(Linha.DonoCartao, K::DonoCartao);
  EXPECT_EQ(Linha.DataExpiracao, K::DataExpiracao);
  EXPECT_EQ(Linha.InstituicaoFinanceira, K::InstituicaoFinanceira);
  EXPECT_EQ(Linha.UltimosQuatroDigitos, "4321");
  EXPECT_EQ(Linha.Valor, Currency::Parse("150.75"));
  // Enter in a field acts as OK.
  QTest::keyClick(f->edtBin, Qt::Key_Return);
  EXPECT_EQ(f->result(), QDialog::Accepted);
}

TEST_F(FrmEnviarPagamento, ConfirmacaoManualConfereEPreencheOsPadroes) {
  Iniciar();
  Maquina(2, "REQ2", "EST2", "SER2");
  auto f = Abrir(tePOSManual);
  f->EnviarPagamento();
  ASSERT_TRUE(f->btnOk->isEnabled());
  // The machine has already filled in the acquirer. Without clearing it, the last check in the
  // table below could not fail.
  f->edtInstituicaoFinanceira->clear();

  // One step of the manual entry: what to fill in before the click, then the message and the
  // focused field expected after it.
  struct TPasso {
    std::function<void()> preencher;
    std::string mensagem;
    QWidget* foco;
  };
  const std::vector<TPasso> passos = {
      {[] {}, "Informe o Código de Autorização.", f->edtCodigoAutorizacao},
      {[&] { f->edtCodigoAutorizacao->setText("AUT9"); }, "Informe o NSU.", f->edtCodigoPagamento},
      {[&] { f->edtCodigoPagamento->setText("123"); }, "Informe a Bandeira.", f->cbTipo},
      {[&] { f->cbTipo->setCurrentIndex(5); }, "Informe a Adquirente.", f->edtInstituicaoFinanceira},
  };
  for (const TPasso& p : passos) {
    // Entries add up from step to step, so each click gets past the previous check and stops at
    // the next one.
    p.preencher();
    f->btnOk->click();
    EXPECT_EQ(Erros().back().Texto, p.mensagem);
    EXPECT_EQ(Erros().back().Titulo, "Enviar Pagamento");
    EXPECT_EQ(f->focusWidget(), p.foco) << p.mensagem;
    EXPECT_TRUE(f->isVisible());
  }
  // The NSU is padded with zeros on the left to six digits, so 123 becomes 000123.
  EXPECT_EQ(f->edtCodigoPagamento->text().toStdString(), "000123");
  f->edtInstituicaoFinanceira->setText("REDE X");
  // These fields are optional: left empty, they reach the line as the fixed values checked below.
  f->edtBin->clear();
  f->edtDonoCartao->clear();
  f->edtUltimosQuatroDigitos->clear();
  f->seParcelas->setValue(2);
  // Comparing the count before and after the click shows that the confirmation raised no further
  // message.
  const size_t mensagens = Erros().size();
  f->btnOk->click();
  EXPECT_EQ(Erros().size(), mensagens);
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(Linha.NumeroControle, "000123");
  EXPECT_EQ(Linha.NumeroAutorizacaoRede, "AUT9");
  // Index 5 in the list is the brand with code 6.
  EXPECT_EQ(Linha.IdBandeira, 6);
  EXPECT_EQ(Linha.IdMaquineta, 2);
  EXPECT_EQ(Linha.QtdeParcelas, 2);
  EXPECT_EQ(Linha.InstituicaoFinanceira, "REDE X");
  EXPECT_EQ(Linha.BinCartao, "000000");
  EXPECT_EQ(Linha.DonoCartao, "Indefinida");
  // The expiry date was not typed, so the empty mask turns into 00/00.
  EXPECT_EQ(Linha.DataExpiracao, "00/00");
  EXPECT_EQ(Linha.UltimosQuatroDigitos, "0000");
  EXPECT_EQ(Linha.IdPagamento, "1001");
}

TEST_F(FrmEnviarPagamento, ContingenciaSemIdDePagamentoRecusaEConfirmaNada) {
  // This answer yields no payment id, yet its text is shown and OK becomes available.
  Iniciar("mensagem_pagamento=Pagamento recebido");
  Maquina(2, "REQ2", "EST2", "SER2");
  auto f = Abrir(teManualContigencia);
  f->EnviarPagamento();
  EXPECT_EQ(f->EditIdPagamento->text().toStdString(), "");
  EXPECT_EQ(f->edtRetorno->text().toStdString(), "Pagamento recebido");
  ASSERT_TRUE(f->btnOk->isEnabled());
  // NSU, brand and other fields are still open, but the missing payment id is reported first,
  // since filling them in could not help.
  f->edtCodigoAutorizacao->setText("AUT");
  QTest::keyClick(f->edtCodigoAutorizacao, Qt::Key_Return);
  EXPECT_EQ(Erros().back().Texto, "Id de Pagamento não recuperado, reinicie a operação.");
  // The focus moves to cancel, as the operation has to be started again.
  EXPECT_EQ(f->focusWidget(), f->btnCancelar);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(Linha.NumeroAutorizacaoRede, "");
}

TEST_F(FrmEnviarPagamento, CancelarParaOsTimersEEsvaziaOId) {
  Iniciar();
  Maquina(2, "REQ2", "EST2", "SER2");
  // An id from an earlier attempt: sending replaces it with 1001, and cancelling empties it
  // without bringing the old one back.
  Linha.IdPagamento = "antigo";
  auto f = Abrir(tePOSIntegrado);
  f->EnviarPagamento();
  ASSERT_TRUE(f->TimerRetornoPagamento->isActive());
  EXPECT_EQ(Linha.IdPagamento, "1001");
  // Yes to the question. The answer is queued first because the click returns only after the
  // question is closed.
  dialogs.QueueMensagem(IDYES);
  f->btnCancelar->click();
  EXPECT_EQ(Erros().back().Texto, "Deseja Cancelar a Operação");
  EXPECT_EQ(Erros().back().Flags, MB_YESNO + MB_ICONQUESTION);
  // Both timers must stop, or a later tick would send or poll for a cancelled payment.
  EXPECT_FALSE(f->TimerRetornoPagamento->isActive());
  EXPECT_FALSE(f->TimerEnviaPagamento->isActive());
  EXPECT_EQ(Linha.IdPagamento, "");
  EXPECT_EQ(f->result(), QDialog::Rejected);
  EXPECT_FALSE(f->isVisible());
}

}  // namespace
