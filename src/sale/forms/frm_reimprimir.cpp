/*
 * Asks a yes/no question in a modal dialog and prints the exchange coupon, both on behalf of the
 * sale's printing code. PerguntarReimpressao builds the dialog, sets its text and blocks until it
 * is answered; ImprimirCupomTroca fills a spooler coupon and prints it.
 */
#include "sale/forms/frm_reimprimir.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "sale/forms/cupom_troca_spooler.h"

TfrmReimprimir::TfrmReimprimir(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Impressão TEF"));
  setObjectName(QStringLiteral("frmReimprimir"));
  lMensagem_ = new QLabel(this);
  lMensagem_->setObjectName(QStringLiteral("lMensagem"));
  QFont fonte = lMensagem_->font();
  fonte.setPixelSize(16);
  lMensagem_->setFont(fonte);
  lMensagem_->setWordWrap(true);
  btnSim_ = new QPushButton(QStringLiteral("Sim"), this);
  btnSim_->setObjectName(QStringLiteral("btnSim"));
  btnNao_ = new QPushButton(QStringLiteral("Não"), this);
  btnNao_->setObjectName(QStringLiteral("btnNao"));
  btnSim_->setDefault(true);
  connect(btnSim_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnNao_, &QPushButton::clicked, this, &QDialog::reject);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnSim_);
  botoes->addWidget(btnNao_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lMensagem_);
  layout->addLayout(botoes);
  // The layout keeps the dialog at its size hint, so its size follows the message and the user
  // can't resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setModal(true);
}

void TfrmReimprimir::SetMensagem(const std::string& texto) { lMensagem_->setText(QString::fromStdString(texto)); }

void TfrmReimprimir::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centring waits until here because the size depends on the message, which is set after
  // construction.
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  btnSim_->setFocus();
}

// True only for "Sim"; "Não", Escape and closing the window all end as Rejected, so they count as
// no.
bool TFormulariosVendaQt::PerguntarReimpressao(const std::string& mensagem) {
  TfrmReimprimir frm(pai_);
  frm.SetMensagem(mensagem);
  return frm.exec() == QDialog::Accepted;
}

void TFormulariosVendaQt::ImprimirCupomTroca(const TDadosCupomTroca& dados) {
  TCupomTrocaSpooler cupom;
  cupom.Preencher(dados);
  cupom.Imprimir();
}
