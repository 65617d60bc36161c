#include "shell/forms/frm_principal.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include "base/forms/mdi.h"

TfrmPrincipal::TfrmPrincipal(QWidget* parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
  setObjectName("frmPrincipal");
  setWindowTitle("Velmora");
  mdiArea_->setObjectName("mdiArea");
  setCentralWidget(mdiArea_);

  QMenu* arquivo = menuBar()->addMenu("&Arquivo");
  QAction* sair = arquivo->addAction("Sai&r");
  sair->setObjectName("actSair");
  connect(sair, &QAction::triggered, this, &QWidget::close);

  QMenu* janelas = menuBar()->addMenu("&Janelas");
  QAction* exemplo = janelas->addAction("Janela de &exemplo");
  exemplo->setObjectName("actJanelaExemplo");
  connect(exemplo, &QAction::triggered, this, &TfrmPrincipal::AbrirJanelaExemplo);
  QAction* cascata = janelas->addAction("&Cascata");
  connect(cascata, &QAction::triggered, mdiArea_, &QMdiArea::cascadeSubWindows);
  QAction* lado = janelas->addAction("&Lado a lado");
  connect(lado, &QAction::triggered, mdiArea_, &QMdiArea::tileSubWindows);
  resize(1024, 700);
  // Every child form opens inside this window.
  if (MDI) MDI->SetFormPai(this);
}

QMdiSubWindow* TfrmPrincipal::AbrirFilho(QWidget* form) {
  form->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* sub = mdiArea_->addSubWindow(form);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  return sub;
}

int TfrmPrincipal::QuantidadeFilhos() const { return static_cast<int>(mdiArea_->subWindowList().size()); }

QMdiSubWindow* TfrmPrincipal::AbrirJanelaExemplo() {
  auto* label = new QLabel("Velmora");
  label->setObjectName("frmExemplo");
  label->setAlignment(Qt::AlignCenter);
  label->setWindowTitle("Exemplo");
  label->setMinimumSize(320, 200);
  return AbrirFilho(label);
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
  mdiArea_->closeAllSubWindows();
  event->accept();
}
