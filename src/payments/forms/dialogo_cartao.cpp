/*
 * Building blocks for the card and SiTef dialogs: the caption, the button rows, the window frame
 * and the handling of Enter and Esc. The helpers create widgets under the caller's dialog and hand
 * them back through reference parameters, so the caller can connect and rename them. No button is
 * auto-default, which leaves Enter to the dialog's own key handling through TeclaOkCancelar.
 */
#include "payments/forms/dialogo_cartao.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "base/value_helpers.h"
#include "platform/rtl/message_box_codes.h"

// A kind outside the four listed leaves the caption without a card name but still with the amount.
std::string TituloOperacao(TTipoTransacao tipo, Currency valor) {
  std::string t = "Tipo de Operação - ";
  switch (tipo) {
    case ttCredito: t += "Cartão Crédito"; break;
    case ttDebito: t += "Cartão Débito"; break;
    case ttVoucher: t += "Voucher"; break;
    case ttPrivateLabel: t += "Private Label"; break;
  }
  return t + " R$ " + THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, 2);
}

// Neither button is connected here; the caller gives both their action.
void AdicionarBotoes(QWidget* dialogo, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancelar) {
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  ok = new QPushButton("OK", dialogo);
  ok->setObjectName("btnOk");
  cancelar = new QPushButton("Cancelar", dialogo);
  cancelar->setObjectName("btnCancelar");
  for (auto* b : {ok, cancelar}) {
    // Inside a QDialog push buttons are auto-default unless told otherwise, and Enter would then
    // click one of them.
    b->setAutoDefault(false);
    botoes->addWidget(b);
  }
  layout->addLayout(botoes);
}

QVBoxLayout* PrepararJanelaSiTef(QDialog* dialogo, int largura, int altura, QLabel*& titulo) {
  dialogo->setModal(true);
  dialogo->resize(largura, altura);
  QFont fonte = dialogo->font();
  fonte.setPixelSize(19);
  dialogo->setFont(fonte);
  auto* layout = new QVBoxLayout(dialogo);
  titulo = new QLabel(dialogo);
  titulo->setObjectName("Panel1");
  titulo->setAlignment(Qt::AlignCenter);
  titulo->setWordWrap(true);
  layout->addWidget(titulo);
  return layout;
}

void AdicionarBotoesSiTef(QDialog* dialogo, QBoxLayout* layout, QPushButton*& confirmar, QPushButton*& cancelar,
                          QPushButton*& voltar) {
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  confirmar = new QPushButton("&Confirmar", dialogo);
  cancelar = new QPushButton("Cancelar", dialogo);
  voltar = new QPushButton("&Voltar", dialogo);
  for (QPushButton* b : {confirmar, cancelar, voltar}) {
    b->setAutoDefault(false);
    botoes->addWidget(b);
  }
  layout->addLayout(botoes);
  // These codes become the result of exec, which lets the caller tell giving up from going back a
  // step.
  QObject::connect(cancelar, &QPushButton::clicked, dialogo, [dialogo] { dialogo->done(IDCANCEL); });
  QObject::connect(voltar, &QPushButton::clicked, dialogo, [dialogo] { dialogo->done(IDRETRY); });
}

// The result tells the caller whether the key was used up or should go on to the base class.
// Return and Enter are the main and the keypad key.
bool TeclaOkCancelar(const QKeyEvent* evento, const std::function<void()>& ok,
                     const std::function<void()>& cancelar) {
  switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ok();
      return true;
    case Qt::Key_Escape:
      cancelar();
      return true;
    default:
      return false;
  }
}
