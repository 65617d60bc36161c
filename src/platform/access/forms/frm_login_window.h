#pragma once
// The login window, shown as an MDI child while nobody is logged in: login, masked password,
// "Esqueci a senha", and the new password owed after logging in with a temporary one.
#include <QWidget>

#include "platform/access/forms/access_ui.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace access_control {
class TAccessControl;
}

class TfrmLoginWindow : public QWidget {
  Q_OBJECT

 public:
  TfrmLoginWindow(access_control::TAccessControl& acesso, access_control::TAccessUi ui, QWidget* parent = nullptr);

  QLineEdit* EditLogin() const { return fLogin; }
  QLineEdit* EditSenha() const { return fSenha; }
  QLineEdit* EditNovaSenha() const { return fNova; }
  QLineEdit* EditRepetirSenha() const { return fRepetida; }
  QPushButton* BtnOK() const { return fOk; }
  QPushButton* BtnEsqueci() const { return fEsqueci; }
  QPushButton* BtnConfirmarSenha() const { return fConfirmar; }
  QPushButton* BtnCancelarSenha() const { return fCancelar; }
  // True while the new password is asked for.
  bool PedindoNovaSenha() const;

 public slots:
  void BtnOKClick();
  void BtnEsqueciClick();
  void BtnConfirmarSenhaClick();
  void BtnCancelarSenhaClick();

 signals:
  // The operator is logged in; the window closes itself.
  void LoginEfetuado();

 private:
  void Concluir();
  void Recusado(const std::string& mensagem, bool limite);
  void PaginaLogin();

  access_control::TAccessControl& fAcesso;
  access_control::TAccessUi fUi;
  QStackedWidget* fPaginas;
  QLineEdit* fLogin;
  QLineEdit* fSenha;
  QLineEdit* fNova;
  QLineEdit* fRepetida;
  QPushButton* fOk;
  QPushButton* fEsqueci;
  QPushButton* fConfirmar;
  QPushButton* fCancelar;
};
