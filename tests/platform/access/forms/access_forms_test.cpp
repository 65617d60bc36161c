/*
 * Drives the login window, the password change dialog and the operator management window by
 * filling their fields and pressing their buttons, with a TAccessControl on the test database
 * behind them. Messages and the request to end the program arrive through the callbacks in fUi,
 * which record them and answer at once, so a test can run on past a question. Results are then
 * read from three places: the recorded messages, the notices kept by the recording sender, and the
 * state of TAccessControl itself. Menu stands in for the program's menu bar where rights are
 * applied or listed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QTest>

#include "platform/access/access_control.h"
#include "platform/access/extra_rights.h"
#include "platform/access/forms/access_control_ui.h"
#include "platform/access/forms/frm_acesso.h"
#include "platform/access/forms/frm_login_window.h"
#include "platform/access/forms/frm_trocar_senha.h"
#include "platform/access/forms/menu_rights.h"
#include "platform/access/recording_notice_sender.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"

using namespace access_control;

namespace {

// A main menu shaped like the program's: item names are the actions' object names.
struct Menu {
  // Owns everything Item() and Sub() return: Qt parents each menu to the bar and each action to
  // its menu, so the raw pointers die with this object.
  QMenuBar barra;
  // Caption and object name differ on purpose of lookup: "Pessoas1" is the name and "Pessoas1
  // texto" the caption, so code that confuses the two fails a test.
  QAction* Item(QMenu* menu, const char* nome) {
    QAction* a = menu->addAction(QString(nome) + " texto");
    a->setObjectName(nome);
    return a;
  }
  QMenu* Sub(const char* nome, const char* caption) {
    QMenu* m = barra.addMenu(caption);
    m->setObjectName(nome);
    return m;
  }
  Menu() {
    QMenu* acesso = Sub("Acesso1", "&Acesso");
    Item(acesso, "Acesso");
    Item(acesso, "TrocarSenha");
    Item(acesso, "LoginLogout1");
    QMenu* cadastro = Sub("Cadastro1", "&Cadastro");
    Item(cadastro, "Pessoas1");
    // A separator is also a QAction, but without an object name, so code that walks the menu has
    // to cope with an unnamed entry.
    cadastro->addSeparator();
    Item(cadastro, "Produtos1");
    QMenu* manut = Sub("Manuteno1", "&Manutenção");
    Item(manut, "AtualizarSistema1");
    Item(manut, "Sobre1");
  }
  // Sub() names the QMenu, not the action that opens it, so asking for "Cadastro1" relies on
  // NomeItemMenu() to give that action its menu's name. An unknown name records a failure besides
  // returning false; otherwise a mistyped name would satisfy EXPECT_FALSE.
  bool On(const char* nome) {
    for (QAction* a : barra.findChildren<QAction*>())
      if (NomeItemMenu(a) == nome) return a->isEnabled();
    ADD_FAILURE() << "no item " << nome;
    return false;
  }
};

class AccessFormsTest : public testsupport::SchemaDbTest {
 protected:
  // The base SetUp() has to run first because TAccessControl is built on Conn(). That is also why
  // fAcesso is a pointer filled here and not a plain member.
  void SetUp() override {
    SchemaDbTest::SetUp();
    fAcesso = std::make_unique<TAccessControl>(Conn());
    fAcesso->SetNoticeSender(fSender);
    fAcesso->SetMailSettings(testsupport::EmailCompleto());
    fUi.Mensagem = [this](const std::string& texto, const std::string&, int flags) {
      fMensagens.push_back(texto);
      // Calls with flags 36 get the answer held in fResposta, others get 1. A test changes
      // fResposta before the click that asks.
      return flags == 36 ? fResposta : 1;
    };
    fUi.Encerrar = [this] { ++fEncerrou; };
  }
  // Releases the object that was given the connection before the base class tears its own state
  // down.
  void TearDown() override {
    fAcesso.reset();
    SchemaDbTest::TearDown();
  }
  int Novo(const std::string& login, const std::string& senha, bool master = false) {
    TOperador o;
    o.Nome = "Nome " + login;
    o.Login = login;
    o.Email = login + "@example.com";
    o.Master = master;
    fAcesso->SalvarOperador(o, senha);
    return o.Id;
  }
  // Clicks the real button rather than calling a handler, so the signal connection is tested too.
  void Entrar(TfrmLoginWindow* w, const QString& login, const QString& senha) {
    w->EditLogin()->setText(login);
    w->EditSenha()->setText(senha);
    QTest::mouseClick(w->BtnOK(), Qt::LeftButton);
  }

  // Shared with fAcesso, so the tests can still read Enviados after handing the sender over.
  std::shared_ptr<testsupport::TRecordingNoticeSender> fSender = std::make_shared<testsupport::TRecordingNoticeSender>();
  std::unique_ptr<TAccessControl> fAcesso;
  TAccessUi fUi;
  std::vector<std::string> fMensagens;
  int fEncerrou = 0;
  int fResposta = 6;
};

TEST_F(AccessFormsTest, LoginWindowIsAnMdiChildThatAppliesTheRightsAndCloses) {
  int id = Novo("ana", "1234");
  // Only Pessoas1 is granted. Its neighbour Produtos1 is the control case: same menu, no right.
  fAcesso->GravarDireitos(id, {"Pessoas1"}, {});
  QMdiArea area;
  Menu menu;
  TAccessControlUi ui(*fAcesso, fUi);
  ui.SetMdiArea(&area);
  // The listed names stay enabled while nobody is logged in, as the loops below check.
  ui.SetMenu(&menu.barra, {"Manuteno1", "AtualizarSistema1", "Sobre1"});
  QSignalSpy logou(&ui, &TAccessControlUi::LoginEfetuado);

  TfrmLoginWindow* w = ui.Logoff();
  ASSERT_EQ(area.subWindowList().size(), 1);
  EXPECT_STREQ(area.subWindowList()[0]->widget()->metaObject()->className(), "TfrmLoginWindow");
  EXPECT_EQ(w->EditSenha()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(ui.Logoff(), w);  // never a second login window
  for (const char* item : {"Acesso", "Pessoas1", "Produtos1", "Cadastro1", "LoginLogout1"}) EXPECT_FALSE(menu.On(item)) << item;
  for (const char* item : {"Manuteno1", "AtualizarSistema1", "Sobre1"}) EXPECT_TRUE(menu.On(item)) << item;

  Entrar(w, "ana", "1234");
  EXPECT_EQ(logou.count(), 1);
  EXPECT_TRUE(fMensagens.empty());
  // Closing leaves a deferred deletion queued, and processEvents() does not deliver those outside
  // a running event loop, so they are sent explicitly. Treat w as gone from here on.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(area.subWindowList().isEmpty());
  EXPECT_TRUE(menu.On("Pessoas1"));
  EXPECT_TRUE(menu.On("Cadastro1"));  // reachable through its menu
  EXPECT_FALSE(menu.On("Produtos1"));
  // None of this menu's items was granted, so the menu itself is off, unlike Cadastro1, which
  // holds Pessoas1.
  EXPECT_FALSE(menu.On("Acesso1"));
  EXPECT_TRUE(menu.On("Sobre1"));

  ui.Logoff();
  EXPECT_FALSE(menu.On("Pessoas1"));
  EXPECT_FALSE(fAcesso->Logado());
}

TEST_F(AccessFormsTest, PrivilegedOperatorGetsEveryItem) {
  Novo("chefe", "1", true);
  Menu menu;
  TAccessControlUi ui(*fAcesso, fUi);
  // No item is exempt and no rights were stored, so whatever is enabled after the login comes from
  // the Master flag alone.
  ui.SetMenu(&menu.barra, {});
  Entrar(ui.Logoff(), "chefe", "1");
  for (const char* item : {"Acesso1", "Acesso", "TrocarSenha", "Pessoas1", "Produtos1", "Sobre1"})
    EXPECT_TRUE(menu.On(item)) << item;
}

TEST_F(AccessFormsTest, FourthRefusedLoginEndsTheProgram) {
  Novo("ana", "1234");
  TfrmLoginWindow w(*fAcesso, fUi);
  // Attempts one to three each give kLoginInvalido. The fourth gives kLimiteTentativas instead and
  // calls Encerrar once.
  for (const char* senha : {"1", "2", "3"}) Entrar(&w, "ana", senha);
  Entrar(&w, "", "");
  ASSERT_EQ(fMensagens.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fMensagens[i], kLoginInvalido);
  EXPECT_EQ(fMensagens[3], kLimiteTentativas);
  EXPECT_EQ(fEncerrou, 1);
  EXPECT_TRUE(w.EditSenha()->text().isEmpty());
}

TEST_F(AccessFormsTest, ForgottenPasswordThroughTheWindowForcesANewOne) {
  Novo("ana", "antiga");
  TfrmLoginWindow w(*fAcesso, fUi);
  QSignalSpy logou(&w, &TfrmLoginWindow::LoginEfetuado);
  w.EditLogin()->setText("ana");
  QTest::mouseClick(w.BtnEsqueci(), Qt::LeftButton);
  // An ASSERT, because Enviados.back() below is undefined when no notice was sent.
  ASSERT_EQ(fMensagens.back(), kSenhaEnviada);
  const std::string& corpo = fSender->Enviados.back().Corpo;
  const std::string marca = "Senha temporária: ";
  // Moves past the label to the password, which runs to the end of its line. Offsets are bytes:
  // the label takes 19 because "á" is two in UTF-8, so with the label at 0 and the newline at 29
  // the password is the 10 bytes from 19.
  const size_t p = corpo.find(marca) + marca.size();
  const QString temporaria = QString::fromStdString(corpo.substr(p, corpo.find('\n', p) - p));

  Entrar(&w, "ana", temporaria);
  // The temporary password is accepted but does not complete the login: LoginEfetuado is held back
  // until a new password is confirmed.
  EXPECT_TRUE(w.PedindoNovaSenha());
  EXPECT_EQ(logou.count(), 0);
  w.EditNovaSenha()->setText("nova");
  w.EditRepetirSenha()->setText("outra");
  QTest::mouseClick(w.BtnConfirmarSenha(), Qt::LeftButton);
  EXPECT_EQ(fMensagens.back(), "A nova senha e a confirmação não conferem.");
  EXPECT_TRUE(w.PedindoNovaSenha());
  // Both fields are filled again, so the test does not depend on what the window leaves in them
  // after a mismatch.
  w.EditNovaSenha()->setText("nova");
  w.EditRepetirSenha()->setText("nova");
  QTest::mouseClick(w.BtnConfirmarSenha(), Qt::LeftButton);
  EXPECT_EQ(logou.count(), 1);
  EXPECT_TRUE(fAcesso->Logado());
}

TEST_F(AccessFormsTest, PasswordChangeDialog) {
  Novo("ana", "1234");
  // The dialog is given no operator; it works on the one logged in to fAcesso, so the login comes
  // first.
  ASSERT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  TfrmTrocarSenha d(*fAcesso, fUi);
  d.EditSenhaAtual()->setText("errada");
  d.EditNovaSenha()->setText("5678");
  d.EditRepetirSenha()->setText("5678");
  d.BtnOKClick();
  EXPECT_EQ(fMensagens.back(), "A senha atual não confere.");
  EXPECT_NE(d.result(), QDialog::Accepted);
  d.EditSenhaAtual()->setText("1234");
  d.EditNovaSenha()->setText("5678");
  d.EditRepetirSenha()->setText("5678");
  d.BtnOKClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // Logging in afresh shows that the new password was stored, not just accepted by the dialog.
  fAcesso->Logoff();
  EXPECT_EQ(fAcesso->Login("ana", "5678").Resultado, TResultadoLogin::rlOk);
}

TEST_F(AccessFormsTest, ManagementAddsOperatorsAndGrantsRightsFromTheTree) {
  Novo("qelvir", "qelvir", true);
  ASSERT_EQ(fAcesso->Login("qelvir", "qelvir").Resultado, TResultadoLogin::rlOk);
  Menu menu;
  TfrmAcesso w(*fAcesso, fUi, &menu.barra);

  int controles = 0;
  // Adds 1 for each listed control that has a node in the tree, so one missing node lowers the
  // total below 91.
  for (const auto& c : ControlesExtras()) controles += w.ItemControle(c.NomeForm, c.Componente) != nullptr;
  EXPECT_EQ(controles, 91);
  ASSERT_NE(w.ItemMenu("Pessoas1"), nullptr);
  EXPECT_EQ(w.ItemMenu("Pessoas1")->text(0), "Pessoas1 texto");

  w.BtnNovoUsuarioClick();
  w.EditNome()->setText("Bia");
  w.EditLogin()->setText("bia");
  w.EditEmail()->setText("bia@example.com");
  w.EditSenha()->setText("s1");
  w.EditRepetirSenha()->setText("s2");
  w.BtnSalvarClick();
  EXPECT_EQ(fMensagens.back(), "A senha e a confirmação não conferem.");
  // Id 0 means that nothing has been stored yet; the refused save must leave it so.
  EXPECT_EQ(w.IdAtual(), 0);
  // Only the confirmation is corrected. The save succeeds because the refusal kept the other
  // fields.
  w.EditRepetirSenha()->setText("s1");
  w.BtnSalvarClick();
  const int id = w.IdAtual();
  ASSERT_NE(id, 0);
  EXPECT_EQ(fSender->Enviados.back().Assunto, "Inclusão de usuário");

  w.ItemMenu("Pessoas1")->setCheckState(0, Qt::Checked);
  EXPECT_EQ(w.ItemMenu("Cadastro1")->checkState(0), Qt::Checked);  // its menu comes along
  w.ItemControle("lstPessoas", "BtnEdit")->setCheckState(0, Qt::Checked);
  // Rights are stored under the operator's id, so this has to follow the save that assigned it.
  w.BtnGravarDireitosClick();
  TDireitos d = fAcesso->DireitosGravados(id);
  EXPECT_EQ(d.Menus, (std::set<std::string>{"Cadastro1", "Pessoas1"}));
  EXPECT_EQ(d.Controles, (std::set<std::pair<std::string, std::string>>{{"lstPessoas", "BtnEdit"}}));

  // Reopened, the tree shows what is stored.
  TfrmAcesso outra(*fAcesso, fUi, &menu.barra);
  ASSERT_TRUE(outra.Selecionar(id));
  EXPECT_EQ(outra.ItemMenu("Pessoas1")->checkState(0), Qt::Checked);
  EXPECT_EQ(outra.ItemMenu("Produtos1")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(outra.ItemControle("lstPessoas", "BtnEdit")->checkState(0), Qt::Checked);

  // The same button is pressed twice: answer 7 keeps the operator, answer 6 deletes it.
  fResposta = 7;
  outra.BtnApagarClick();
  EXPECT_TRUE(fAcesso->Operador(id).has_value());
  fResposta = 6;
  outra.BtnApagarClick();
  EXPECT_FALSE(fAcesso->Operador(id).has_value());
}

}  // namespace
