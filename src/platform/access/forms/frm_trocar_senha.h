#pragma once
// The logged-in operator's password change: current, new and repeated password.
#include <QDialog>

#include "platform/access/forms/access_ui.h"

class QLineEdit;
class QPushButton;

namespace access_control {
class TAccessControl;
}

class TfrmTrocarSenha : public QDialog {
  Q_OBJECT

 public:
  TfrmTrocarSenha(access_control::TAccessControl& acesso, access_control::TAccessUi ui, QWidget* parent = nullptr);

  QLineEdit* EditSenhaAtual() const { return fAtual; }
  QLineEdit* EditNovaSenha() const { return fNova; }
  QLineEdit* EditRepetirSenha() const { return fRepetida; }

 public slots:
  // Accepts the dialog when the password was changed.
  void BtnOKClick();

 private:
  access_control::TAccessControl& fAcesso;
  access_control::TAccessUi fUi;
  QLineEdit* fAtual;
  QLineEdit* fNova;
  QLineEdit* fRepetida;
};
