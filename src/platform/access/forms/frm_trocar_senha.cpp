/*
 * Builds the password-change form in code and passes its three texts to the access-control object,
 * which decides on the change. The outcome, good or bad, is shown through fUi. Only an accepted
 * change lets OK close the dialog; otherwise it stays open with the fields emptied.
 */
#include "platform/access/forms/frm_trocar_senha.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/access/access_control.h"
#include "platform/rtl/message_box_codes.h"

using namespace access_control;

TfrmTrocarSenha::TfrmTrocarSenha(TAccessControl& acesso, TAccessUi ui, QWidget* parent)
    : QDialog(parent), fAcesso(acesso), fUi(std::move(ui)) {
  setObjectName("frmTrocarSenha");
  setWindowTitle("Trocar Senha");
  auto senha = [this](const char* nome) {
    auto* e = new QLineEdit(this);
    e->setObjectName(nome);
    e->setEchoMode(QLineEdit::Password);
    return e;
  };
  fAtual = senha("EditSenhaAtual");
  fNova = senha("EditNovaSenha");
  fRepetida = senha("EditRepetirSenha");
  auto* form = new QFormLayout(this);
  form->addRow("Senha atual:", fAtual);
  form->addRow("Nova senha:", fNova);
  form->addRow("Repita a nova senha:", fRepetida);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(botoes);
  connect(botoes, &QDialogButtonBox::accepted, this, &TfrmTrocarSenha::BtnOKClick);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TfrmTrocarSenha::BtnOKClick() {
  // Caught here because Qt does not support exceptions leaving a slot through its event loop.
  try {
    TResultadoAcao r =
        fAcesso.TrocarSenha(fAtual->text().toStdString(), fNova->text().toStdString(), fRepetida->text().toStdString());
    fUi.Mostrar(r.Mensagem, "Trocar Senha", r.Ok ? MB_ICONINFORMATION : MB_ICONWARNING);
    if (r.Ok) {
      accept();
      return;
    }
  } catch (const std::exception& e) {
    fUi.Mostrar(e.what(), "Trocar Senha", MB_ICONERROR);
  }
  // Reached after a refusal and after an exception alike, so the current password must be typed
  // again too.
  fAtual->clear();
  fNova->clear();
  fRepetida->clear();
}
