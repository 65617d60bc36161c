/*
 * Switches the main window between operators: logging off closes the management window, reduces
 * the menu and shows the login window, and a successful login applies the new rights before
 * announcing it. Windows are tracked through QPointer, which turns null when they are destroyed,
 * so a later call knows to create them again.
 */
#include "platform/access/forms/access_control_ui.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/access/access_control.h"
#include "platform/access/forms/frm_acesso.h"
#include "platform/access/forms/frm_login_window.h"
#include "platform/access/forms/frm_trocar_senha.h"
#include "platform/access/forms/menu_rights.h"

using namespace access_control;

TAccessControlUi::TAccessControlUi(TAccessControl& acesso, TAccessUi ui, QObject* parent)
    : QObject(parent), fAcesso(acesso), fUi(std::move(ui)) {}

void TAccessControlUi::SetMenu(QWidget* menu, std::set<std::string> sempreLiberados) {
  fMenu = menu;
  fSempre = std::move(sempreLiberados);
  AplicarDireitos();
}

// A null rights pointer stands for nobody being logged in.
void TAccessControlUi::AplicarDireitos() {
  AplicarDireitosMenu(fMenu, fAcesso.Logado() ? &fAcesso.Direitos() : nullptr, fSempre);
}

// Inside an MDI area the sub-window is what gets deleted on closing, and it takes the child window
// with it.
QWidget* TAccessControlUi::Mostrar(QWidget* janela) {
  if (fArea) {
    QMdiSubWindow* sub = fArea->addSubWindow(janela);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    fArea->setActiveSubWindow(sub);
  } else {
    janela->show();
  }
  return janela;
}

TfrmLoginWindow* TAccessControlUi::Logoff() {
  // The operator's own windows close first, so nothing stays open under the next operator's rights.
  if (fJanelaAcesso) {
    QWidget* janela = fJanelaAcesso;
    // Closing only the inner widget would leave its MDI frame behind, so the frame is closed when
    // there is one.
    if (QWidget* sub = janela->parentWidget(); sub && sub->inherits("QMdiSubWindow")) janela = sub;
    janela->close();
  }
  try {
    fAcesso.Logoff();
  } catch (const std::exception& e) {
    fUi.Mostrar(e.what(), "Login", 16);
  }
  AplicarDireitos();
  // Reusing an open login window also keeps the signal below connected only once.
  if (fLogin) return fLogin;
  auto* login = new TfrmLoginWindow(fAcesso, fUi);
  connect(login, &TfrmLoginWindow::LoginEfetuado, this, [this] {
    AplicarDireitos();
    emit LoginEfetuado();
  });
  fLogin = login;
  Mostrar(login);
  login->EditLogin()->setFocus();
  return login;
}

TfrmAcesso* TAccessControlUi::AbrirAcesso() {
  if (!fJanelaAcesso) {
    // The menu set through SetMenu takes precedence over the one given only for the tree.
    fJanelaAcesso = new TfrmAcesso(fAcesso, fUi, fMenu ? fMenu.data() : fArvoreMenu.data());
    Mostrar(fJanelaAcesso);
  } else if (fArea) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(fJanelaAcesso->parentWidget())) fArea->setActiveSubWindow(sub);
  }
  return fJanelaAcesso;
}

bool TAccessControlUi::TrocarSenha() {
  if (!fAcesso.Logado()) return false;
  TfrmTrocarSenha janela(fAcesso, fUi, fArea ? fArea->window() : nullptr);
  return janela.exec() == QDialog::Accepted;
}
