#pragma once
// The access-control layer on the main window: the login window as an MDI child, the rights applied to the
// main menu, and the windows of the items Acesso and TrocarSenha.
#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <set>
#include <string>

#include "platform/access/forms/access_ui.h"

class QWidget;
class TfrmAcesso;
class TfrmLoginWindow;

namespace access_control {
class TAccessControl;
}

class TAccessControlUi : public QObject {
  Q_OBJECT

 public:
  TAccessControlUi(access_control::TAccessControl& acesso, access_control::TAccessUi ui, QObject* parent = nullptr);

  access_control::TAccessControl& Acesso() const { return fAcesso; }
  void SetMdiArea(QMdiArea* area) { fArea = area; }
  // The main menu (a QMenuBar or QMenu) and the items enabled whatever the rights.
  void SetMenu(QWidget* menu, std::set<std::string> sempreLiberados);
  // Only the menu whose items the rights tree lists, for a window that applies the rights itself.
  void SetArvoreMenu(QWidget* menu) { fArvoreMenu = menu; }

  // Logs the current operator off, leaves only the always-enabled items on and opens the login window.
  TfrmLoginWindow* Logoff();
  TfrmLoginWindow* LoginWindow() const { return fLogin; }
  // The menu as the logged-in operator may use it (only the always-enabled items when nobody is).
  void AplicarDireitos();

  // Item Acesso: the management window, once.
  TfrmAcesso* AbrirAcesso();
  // Item TrocarSenha: the modal password change; true when the password was changed.
  bool TrocarSenha();

 signals:
  void LoginEfetuado();

 private:
  QWidget* Mostrar(QWidget* janela);

  access_control::TAccessControl& fAcesso;
  access_control::TAccessUi fUi;
  QPointer<QMdiArea> fArea;
  QPointer<QWidget> fMenu;
  QPointer<QWidget> fArvoreMenu;
  std::set<std::string> fSempre;
  QPointer<TfrmLoginWindow> fLogin;
  QPointer<TfrmAcesso> fJanelaAcesso;
};
