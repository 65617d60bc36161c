/*
 * Showing the window starts a one-shot timer, whose tick runs ADM on the assigned component and
 * turns the outcome into the dialog's result code. While ADM is running, the service can change
 * the text and hide the panel through the ITefMensagens methods. fServico and fDAZoTEFD therefore
 * have to be set before the window is shown.
 */
#include "payments/forms/frm_sitef_msg.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "payments/tef/tefd.h"
#include "platform/rtl/message_box_codes.h"

TfrmSITEFMsg::TfrmSITEFMsg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("frmSITEFMsg");
  setModal(true);
  setFixedSize(319, 204);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pMensagem = new QFrame(this);
  pMensagem->setObjectName("pMensagem");
  pMensagem->setAutoFillBackground(true);
  pMensagem->setBackgroundRole(QPalette::Base);
  pMensagem->setFrameShape(QFrame::Box);
  auto* painel = new QVBoxLayout(pMensagem);
  lMensagemOperador = new QLabel("Aguarde", pMensagem);
  lMensagemOperador->setObjectName("lMensagemOperador");
  QFont fonte("Tahoma");
  fonte.setPixelSize(16);
  fonte.setBold(true);
  lMensagemOperador->setFont(fonte);
  lMensagemOperador->setAlignment(Qt::AlignCenter);
  lMensagemOperador->setWordWrap(true);
  painel->addWidget(lMensagemOperador);
  layout->addWidget(pMensagem);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(5);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TfrmSITEFMsg::Timer1Timer);
}

TfrmSITEFMsg::~TfrmSITEFMsg() {
  // Clears the registration only if it still points here; a window registered later keeps its own.
  if (fServico && fServico->Mensagens() == this) fServico->SetMensagens(nullptr);
}

void TfrmSITEFMsg::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  if (fServico) fServico->SetMensagens(this);
  // The window paints before the blocking dialogue begins.
  Timer1->start();
}

void TfrmSITEFMsg::Timer1Timer() {
  Timer1->stop();
  if (!fDAZoTEFD) return;
  bool ok = false;
  try {
    ok = fDAZoTEFD->ADM(gpCliSiTef);
  } catch (...) {
    // An exception must not leave a slot, since Qt's event loop does not carry it to the caller;
    // it counts as a failure instead.
    ok = false;
  }
  // done() sets the result directly, which still works although reject() is overridden to do
  // nothing.
  done(ok ? IDOK : IDCANCEL);
}

void TfrmSITEFMsg::MensagemOperador(const std::string& texto) {
  lMensagemOperador->setText(QString::fromStdString(texto));
}

void TfrmSITEFMsg::MostrarPanelOperador(bool visivel) { pMensagem->setVisible(visivel); }

std::string TfrmSITEFMsg::TextoOperador() const { return lMensagemOperador->text().toStdString(); }
