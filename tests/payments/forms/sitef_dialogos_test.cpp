/*
 * Drives the SiTef menu, field and wait windows with simulated keys and clicks, first as bare
 * widgets and then through TDialogosSiTefQt, whose Menu and Campo calls return only when the modal
 * window closes. The reaction to such a window is therefore queued before the call that opens it.
 * The outcome comes back as an ID code, while the chosen row or typed text travels in an argument
 * that confirming changes and going back leaves alone. The last test runs a whole operation
 * against a scripted fake library in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "payments_forms_fixture.h"
#include "payments/forms/dialogos_sitef_qt.h"
#include "payments/forms/frm_obtem_campo_tef.h"
#include "payments/forms/frm_selecao_tef.h"
#include "payments/forms/frm_sitef_msg.h"
#include "payments/tef/sitef.h"
#include "payments/tef/tefd.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the action on the modal window once it is up.
void QuandoModalSiTef(const std::function<void(QWidget*)>& acao) {
  // A zero timer fires once an event loop runs, which here is the modal window's own loop, so this
  // must be called before the blocking call. If no modal window is up at that moment, the action
  // receives a null pointer.
  QTimer::singleShot(0, [acao] { acao(QApplication::activeModalWidget()); });
}

class SiTefDialogos : public PaymentFormsTest {
 protected:
  void SetUp() override {
    PaymentFormsTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be checked here before going on.
    if (HasFatalFailure()) return;
    SetApplicationTitle("Velmora Loja");
  }
};

TEST_F(SiTefDialogos, TheMenuSelectsTheFirstOptionAndEndsByItsKeysAndButtons) {
  struct TCaso {
    std::function<void(TfrmSelecaoTEF&)> acao;
    int resultado;
  };
  // Going back (IDRETRY) must stay distinct from cancelling (IDCANCEL), because the caller tells
  // the two apart by this code alone.
  const std::vector<TCaso> casos = {
      {[](TfrmSelecaoTEF& f) { QTest::keyClick(f.ListBox1, Qt::Key_Return); }, IDOK},
      {[](TfrmSelecaoTEF& f) { QTest::keyClick(f.ListBox1, Qt::Key_Escape); }, IDCANCEL},
      {[](TfrmSelecaoTEF& f) { f.btnVoltar->click(); }, IDRETRY},
      {[](TfrmSelecaoTEF& f) { f.btnCancelar->click(); }, IDCANCEL},
  };
  for (const TCaso& c : casos) {
    TfrmSelecaoTEF f;
    f.ListBox1->addItems({"1:Crédito", "2:Débito"});
    f.show();
    EXPECT_EQ(f.windowTitle().toStdString(), "Menu Operação");
    EXPECT_EQ(f.ListBox1->currentRow(), 0);
    EXPECT_FALSE(f.Memo1->isVisible());
    c.acao(f);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), c.resultado);
  }
  TfrmSelecaoTEF vazio;
  vazio.show();
  // Without options there is no first row to select, so the current row stays at -1.
  EXPECT_EQ(vazio.ListBox1->currentRow(), -1);
  vazio.close();

  // Through the program's windows: the chosen row comes back.
  TDialogosSiTefQt janelas;
  QuandoModalSiTef([](QWidget* w) {
    auto* f = qobject_cast<TfrmSelecaoTEF*>(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Panel1->text().toStdString(), "Forma de pagamento");
    f->ListBox1->setCurrentRow(1);
    f->btnConfirmar->click();
  });
  // Rows count from zero: picking the second option turns -1 into 1.
  int item = -1;
  EXPECT_EQ(janelas.Menu("Forma de pagamento", {"1:Crédito", "2:Débito"}, item), IDOK);
  EXPECT_EQ(item, 1);
  QuandoModalSiTef([](QWidget* w) { qobject_cast<TfrmSelecaoTEF*>(w)->btnVoltar->click(); });
  // 5 is no valid row of a one-option menu, so finding it afterwards shows that going back did not
  // write to the index.
  item = 5;
  EXPECT_EQ(janelas.Menu("", {"1:A"}, item), IDRETRY);
  EXPECT_EQ(item, 5);
}

TEST_F(SiTefDialogos, TheFieldWindowMasksFiltersAndLimitsWhatIsTyped) {
  {
    TfrmObtemCampoTEF f;
    EXPECT_EQ(f.windowTitle().toStdString(), "Velmora Loja");
    // Field type 500 wins over tcDouble: the text stays the plain "1234" instead of taking a
    // decimal format, and only the displayed text is masked.
    f.TipoCampo = 500;
    f.Operacao = tcDouble;
    f.show();
    QTest::keyClicks(f.Edit1, "1234");
    EXPECT_EQ(f.Edit1->text().toStdString(), "1234");
    EXPECT_EQ(f.Edit1->displayText().toStdString(), "****");
    f.close();
  }
  {
    TfrmObtemCampoTEF f;
    f.Operacao = tcDouble;
    // Showing a tcDouble field replaces whatever text was preset with "0,00".
    f.Edit1->setText("9");
    f.show();
    EXPECT_EQ(f.Edit1->text().toStdString(), "0,00");
    f.Edit1->end(false);
    // Neither the letter nor the point adds a character, so only the 5 lands behind "0,00", giving
    // "0,005".
    QTest::keyClicks(f.Edit1, "a.5");
    EXPECT_EQ(f.Edit1->text().toStdString(), "0,005");
    f.close();
  }
  {
    TfrmObtemCampoTEF f;
    f.Operacao = tcCMC7;
    f.TamanhoMaximo = 3;
    f.show();
    // The x is refused while digits and the comma pass; "12," then fills the limit of 3, so the 3
    // and the 4 are dropped.
    QTest::keyClicks(f.Edit1, "1x2,34");
    EXPECT_EQ(f.Edit1->text().toStdString(), "12,");
    // Backspace must still work in a full field, and it frees one place for the 9.
    QTest::keyClick(f.Edit1, Qt::Key_Backspace);
    QTest::keyClicks(f.Edit1, "9");
    EXPECT_EQ(f.Edit1->text().toStdString(), "129");
    f.close();
  }
  {
    TfrmObtemCampoTEF f;
    f.TamanhoMinimo = 4;
    f.show();
    // Three characters are below the minimum of 4, so Return warns and leaves the window open.
    // Cancelling is not held back by the minimum.
    QTest::keyClicks(f.Edit1, "abc");
    QTest::keyClick(f.Edit1, Qt::Key_Return);
    EXPECT_TRUE(f.isVisible());
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Last().Texto, "O Tamanho Mínimo para este campo é: 4");
    f.btnCancelar->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), IDCANCEL);
  }

  TDialogosSiTefQt janelas;
  QuandoModalSiTef([](QWidget* w) {
    auto* f = qobject_cast<TfrmObtemCampoTEF*>(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Panel1->text().toStdString(), "Código de segurança");
    EXPECT_EQ(f->Edit1->text().toStdString(), "12");
    // The cursor goes to the end first, so that the 3 is appended to the preset "12" wherever the
    // window had put it.
    f->Edit1->end(false);
    QTest::keyClicks(f->Edit1, "3");
    QTest::keyClick(f->Edit1, Qt::Key_Enter);
  });
  TCampoSiTef campo;
  campo.Titulo = "Código de segurança";
  campo.TamanhoMaximo = 3;
  // The answer is both input and output: it fills the edit on opening and takes the typed text on
  // confirmation.
  std::string resposta = "12";
  EXPECT_EQ(janelas.Campo(campo, resposta), IDOK);
  EXPECT_EQ(resposta, "123");
  QuandoModalSiTef([](QWidget* w) { qobject_cast<TfrmObtemCampoTEF*>(w)->btnVoltar->click(); });
  EXPECT_EQ(janelas.Campo(campo, resposta), IDRETRY);
  EXPECT_EQ(resposta, "123");
}

TEST_F(SiTefDialogos, TheWaitWindowStaysWithoutAComponentAndCancelsOnAFailure) {
  TfrmSITEFMsg vazio;
  vazio.show();
  EXPECT_EQ(vazio.lMensagemOperador->text().toStdString(), "Aguarde");
  // Without a component the timer has nothing to run, so the window must neither close nor fail.
  vazio.Timer1Timer();
  EXPECT_TRUE(vazio.isVisible());
  vazio.hide();

  // A component whose manager was never initialised raises inside the operation.
  TDAZoTEFD componente;
  TfrmSITEFMsg f;
  f.fDAZoTEFD = &componente;
  f.show();
  // The exception must not leave the timer handler; it turns into a closed window with IDCANCEL.
  f.Timer1Timer();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), IDCANCEL);
}

// A message box that watches the wait window while the dialogue runs.
class TCaixaEspera : public TScriptedDialogs {
 public:
  // The operation pumps messages through this call while it runs, which makes it the place to see
  // the wait window from inside a blocking operation.
  void ProcessarMensagens() override {
    TScriptedDialogs::ProcessarMensagens();
    auto* w = qobject_cast<TfrmSITEFMsg*>(QApplication::activeModalWidget());
    // The cast gives null when another window, or none, is modal, and such moments are not
    // recorded.
    if (w) Vistos.push_back((w->isVisible() ? "visivel " : "oculta ") + w->lMensagemOperador->text().toStdString());
  }
  std::vector<std::string> Vistos;
};

TEST_F(SiTefDialogos, TheWaitWindowShowsTheDialogueOfAnAdministrativeOperation) {
  testsupport::TempDir pasta;
  SetApplicationFolder(pasta.Path().string() + "/");
  ArquivoConfig = (pasta / "VLMR.cfg").string();
  // Drops the configuration instance held so far, so that one built for another file does not
  // serve this test.
  TConfigIni::DeleteInstance();
  fs::copy_file(std::string(VELMORA_FAKE_CLISITEF_DIR) + "/clisitef_completa/CliSiTef32I.dll",
                pasta / "CliSiTef32I.dll");
  const fs::path roteiro = pasta / "roteiro.txt";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before the library can read it.
  std::ofstream(roteiro) << "diario=" << (pasta / "diario.txt").string() << "\n"
                         << "passo=10000 1 0 0 0 Processando\npasso=0 0 0 0 0 \n";
  setenv("CLISITEF_FAKE_ROTEIRO", roteiro.c_str(), 1);
  TCaixaEspera caixa;
  TDialogosSiTefQt janelas;
  // The former dialogues are kept and put back below, since janelas is local and must not stay
  // registered after the test.
  IDialogosSiTef* anteriores = SetDialogosSiTef(&janelas);
  {
    // The inner block ends the operation and the message box scope before the dialogues and the
    // environment are restored.
    TDialogProviderScope escopo(caixa);
    TSITEF sitef;
    sitef.IdentificacaoAutomacaoComercial("Velmora", "1.0");
    ASSERT_TRUE(sitef.InicializaDia());
    EXPECT_TRUE(sitef.ReimpressaoCupom());
    EXPECT_EQ(sitef.Mensagens(), nullptr);
    EXPECT_EQ(sitef.TipoImpressao(), tiReimpressao);
  }
  SetDialogosSiTef(anteriores);
  unsetenv("CLISITEF_FAKE_ROTEIRO");
  TConfigIni::DeleteInstance();
  ArquivoConfig.clear();
  SetApplicationFolder("");
  ASSERT_FALSE(caixa.Vistos.empty());
  EXPECT_EQ(caixa.Vistos.front(), "visivel Processando");
}

}  // namespace
