/*
 * Takes an operator through login on a two-page window: the credentials first and, when the access
 * layer demands it, a new password before the login counts as complete. Both routes end in
 * Concluir, which announces the login and closes the window. Refusals keep the window open until
 * the attempt limit is reached, when it is disabled and the program is told to end.
 */
#include "platform/access/forms/frm_login_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/access/access_control.h"
#include "platform/rtl/message_box_codes.h"

using namespace access_control;

namespace {
const char* const kTitulo = "Login";
}

TfrmLoginWindow::TfrmLoginWindow(TAccessControl& acesso, TAccessUi ui, QWidget* parent)
    : QWidget(parent), fAcesso(acesso), fUi(std::move(ui)) {
  setObjectName("frmLoginWindow");
  setWindowTitle("Login");
  setAttribute(Qt::WA_DeleteOnClose);

  fPaginas = new QStackedWidget(this);
  auto* pLogin = new QWidget(fPaginas);
  auto* formLogin = new QFormLayout;
  fLogin = new QLineEdit(pLogin);
  fLogin->setObjectName("EditLogin");
  fLogin->setMaxLength(30);
  fSenha = new QLineEdit(pLogin);
  fSenha->setObjectName("EditSenha");
  fSenha->setEchoMode(QLineEdit::Password);
  formLogin->addRow("Login:", fLogin);
  formLogin->addRow("Senha:", fSenha);
  fOk = new QPushButton("Entrar", pLogin);
  fOk->setObjectName("BtnOK");
  fOk->setDefault(true);
  fEsqueci = new QPushButton("Esqueci a senha", pLogin);
  fEsqueci->setObjectName("BtnEsqueci");
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(fEsqueci);
  botoes->addStretch();
  botoes->addWidget(fOk);
  auto* vLogin = new QVBoxLayout(pLogin);
  vLogin->addLayout(formLogin);
  vLogin->addLayout(botoes);

  auto* pNova = new QWidget(fPaginas);
  auto* formNova = new QFormLayout;
  fNova = new QLineEdit(pNova);
  fNova->setObjectName("EditNovaSenha");
  fNova->setEchoMode(QLineEdit::Password);
  fRepetida = new QLineEdit(pNova);
  fRepetida->setObjectName("EditRepetirSenha");
  fRepetida->setEchoMode(QLineEdit::Password);
  formNova->addRow(new QLabel("Defina uma senha nova para continuar.", pNova));
  formNova->addRow("Nova senha:", fNova);
  formNova->addRow("Repita a senha:", fRepetida);
  fConfirmar = new QPushButton("Confirmar", pNova);
  fConfirmar->setObjectName("BtnConfirmarSenha");
  fCancelar = new QPushButton("Cancelar", pNova);
  fCancelar->setObjectName("BtnCancelarSenha");
  auto* botoesNova = new QHBoxLayout;
  botoesNova->addStretch();
  botoesNova->addWidget(fCancelar);
  botoesNova->addWidget(fConfirmar);
  auto* vNova = new QVBoxLayout(pNova);
  vNova->addLayout(formNova);
  vNova->addLayout(botoesNova);

  // The order fixes the page indexes used by the other methods: 0 is the login page, 1 the new
  // password page.
  fPaginas->addWidget(pLogin);
  fPaginas->addWidget(pNova);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fPaginas);

  connect(fOk, &QPushButton::clicked, this, &TfrmLoginWindow::BtnOKClick);
  connect(fSenha, &QLineEdit::returnPressed, this, &TfrmLoginWindow::BtnOKClick);
  connect(fEsqueci, &QPushButton::clicked, this, &TfrmLoginWindow::BtnEsqueciClick);
  connect(fConfirmar, &QPushButton::clicked, this, &TfrmLoginWindow::BtnConfirmarSenhaClick);
  connect(fCancelar, &QPushButton::clicked, this, &TfrmLoginWindow::BtnCancelarSenhaClick);
}

// Tells the page apart by its index, so it depends on the order in which the constructor added the
// pages.
bool TfrmLoginWindow::PedindoNovaSenha() const { return fPaginas->currentIndex() == 1; }

// Returns to the first page with all three password fields emptied; the login name stays so that
// it need not be typed again.
void TfrmLoginWindow::PaginaLogin() {
  fNova->clear();
  fRepetida->clear();
  fSenha->clear();
  fPaginas->setCurrentIndex(0);
  fSenha->setFocus();
}

// Clears the password and shows the reason, as an error when the limit was hit and as a warning
// otherwise.
void TfrmLoginWindow::Recusado(const std::string& mensagem, bool limite) {
  fSenha->clear();
  fUi.Mostrar(mensagem, kTitulo, limite ? MB_ICONERROR : MB_ICONWARNING);
  if (limite) {
    // Disabled before ending because QCoreApplication::exit only asks the event loop to stop and
    // returns, and a supplied callback may return too; no further attempt can be entered
    // meanwhile.
    setEnabled(false);
    fUi.EncerrarPrograma();
  }
}

// Sends the credentials and branches on the answer. An exception is shown as an error and leaves
// the page and the typed text as they were.
void TfrmLoginWindow::BtnOKClick() {
  try {
    TRespostaLogin r = fAcesso.Login(fLogin->text().toStdString(), fSenha->text().toStdString());
    switch (r.Resultado) {
      case TResultadoLogin::rlOk: Concluir(); return;
      // The login is not finished here: LoginEfetuado is emitted only after the new password is
      // accepted on page 1.
      case TResultadoLogin::rlTrocarSenha:
        fSenha->clear();
        fUi.Mostrar(r.Mensagem, kTitulo, MB_ICONINFORMATION);
        fPaginas->setCurrentIndex(1);
        fNova->setFocus();
        return;
      case TResultadoLogin::rlRecusado: Recusado(r.Mensagem, false); return;
      case TResultadoLogin::rlLimite: Recusado(r.Mensagem, true); return;
    }
  } catch (const std::exception& e) {
    fUi.Mostrar(e.what(), kTitulo, MB_ICONERROR);
  }
}

// Finishes a login that is waiting for a new password. After a refusal both fields are cleared and
// the user may try again on the same page.
void TfrmLoginWindow::BtnConfirmarSenhaClick() {
  try {
    TRespostaLogin r =
        fAcesso.ConcluirTrocaObrigatoria(fNova->text().toStdString(), fRepetida->text().toStdString());
    if (r.Resultado == TResultadoLogin::rlOk) {
      Concluir();
      return;
    }
    fNova->clear();
    fRepetida->clear();
    fUi.Mostrar(r.Mensagem, kTitulo, MB_ICONWARNING);
    // If the access layer no longer holds a pending change, another attempt here would have
    // nothing to complete, so the user starts over with the credentials.
    if (!fAcesso.TrocaPendente()) PaginaLogin();
  } catch (const std::exception& e) {
    fUi.Mostrar(e.what(), kTitulo, MB_ICONERROR);
  }
}

void TfrmLoginWindow::BtnCancelarSenhaClick() {
  // The pending login is dropped before the page changes, so the access layer and the window agree
  // that nobody is halfway in.
  fAcesso.CancelarLogin();
  PaginaLogin();
}

// Uses the name typed in the login field; the answer's text is shown either way, and only the icon
// depends on success.
void TfrmLoginWindow::BtnEsqueciClick() {
  try {
    TResultadoAcao r = fAcesso.EsqueciSenha(fLogin->text().toStdString());
    fUi.Mostrar(r.Mensagem, kTitulo, r.Ok ? MB_ICONINFORMATION : MB_ICONWARNING);
  } catch (const std::exception& e) {
    fUi.Mostrar(e.what(), kTitulo, MB_ICONERROR);
  }
}

// Emits before closing, so directly connected slots, such as the one that applies the menu rights,
// run while the window still exists. Closing then deletes it.
void TfrmLoginWindow::Concluir() {
  emit LoginEfetuado();
  // Inside an MDI area the sub-window is what closes.
  if (QWidget* janela = parentWidget(); janela && janela->inherits("QMdiSubWindow"))
    janela->close();
  else
    close();
}
