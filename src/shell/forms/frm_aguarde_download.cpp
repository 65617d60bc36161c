/*
 * Builds the wait window at a fixed 400 by 200, its label taking the space above the progress bar,
 * and places it once, in the constructor. The factory shows it and hands its ownership to the
 * caller.
 */
#include "shell/forms/frm_aguarde_download.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfrmAguardeDownload::TfrmAguardeDownload(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      Painel(new QLabel("Download em andamento")),
      ProgressBar(new QProgressBar),
      fAdaptador(ProgressBar) {
  setFixedSize(400, 200);
  Painel->setAlignment(Qt::AlignCenter);
  Painel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Painel->setLineWidth(3);
  QFont fonte = Painel->font();
  fonte.setPointSize(12);
  fonte.setBold(true);
  Painel->setFont(fonte);
  ProgressBar->setFixedHeight(30);
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(3, 3, 3, 3);
  raiz->addWidget(Painel, 1);
  raiz->addWidget(ProgressBar);
  // Centred on the main window (the active one), else on the screen.
  QWidget* principal = QApplication::activeWindow();
  QRect area = principal ? principal->frameGeometry() : QApplication::primaryScreen()->availableGeometry();
  // rect() starts at 0,0, so taking its centre away turns a centre into a top-left corner: an area
  // centred on 960,540 puts the window at 761,441.
  move(area.center() - rect().center());
}

std::unique_ptr<IJanelaAguarde> CriarJanelaAguardeDownload() {
  auto janela = std::make_unique<TfrmAguardeDownload>();
  janela->show();
  return janela;
}
