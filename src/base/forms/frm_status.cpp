/*
 * Builds a fixed, frameless window with a constant title above a status line that callers fill
 * through the label accessor.
 */
#include "base/forms/frm_status.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

TfrmStatus::TfrmStatus(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setFixedSize(481, 48);
  setStyleSheet("TfrmStatus { background: white; }");
  auto* painel = new QFrame(this);
  painel->setStyleSheet("QFrame { background: black; }");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(painel);
  auto* inner = new QVBoxLayout(painel);
  // The margin lets the black panel show as a 2 pixel border; of the 44 pixels left in height, the
  // title takes 21 and the status 23.
  inner->setContentsMargins(2, 2, 2, 2);
  inner->setSpacing(0);
  fTitulo = new QLabel("Status do componente NFe", painel);
  fTitulo->setObjectName("lbl1");
  fTitulo->setFixedHeight(21);
  fTitulo->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  QFont f("Tahoma");
  f.setPixelSize(16);
  fTitulo->setFont(f);
  fTitulo->setStyleSheet("QLabel { background: grey; color: white; }");
  fStatus = new QLabel(painel);
  fStatus->setObjectName("lblStatus");
  fStatus->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  // QLabel derives from QFrame, so without its own background it would take the panel's black.
  fStatus->setStyleSheet("QLabel { background: grey; }");
  inner->addWidget(fTitulo);
  inner->addWidget(fStatus, 1);
}
