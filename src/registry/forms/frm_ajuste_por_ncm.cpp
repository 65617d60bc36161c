/*
 * Builds a dialog that writes one tax column at a time to the products under a typed NCM position.
 * The constructor lays out the position box and two tabs, then lets MontarImpostos fill both from
 * one set of options. Both tabs report to Aplicar, which reads the position afresh on each press.
 * It leaves the dialog open, so several columns can be applied in turn.
 */
#include "registry/forms/frm_ajuste_por_ncm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "database/data_module.h"
#include "platform/rtl/text.h"

TfrmAjustePorNCM::TfrmAjustePorNCM(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAjustePorNCM");
  setWindowTitle(QString::fromUtf8("Ajuste por Posição do NCM"));
  auto* principal = new QVBoxLayout(this);
  auto* topo = new QFormLayout();
  principal->addLayout(topo);
  edtPosicao = new QLineEdit(this);
  edtPosicao->setObjectName("edtPosicao");
  edtPosicao->setMaxLength(8);
  topo->addRow(QString::fromUtf8("Posição do NCM"), edtPosicao);
  pgPaginas = new QTabWidget(this);
  pgPaginas->setObjectName("pgPaginas");
  principal->addWidget(pgPaginas, 1);
  // One callback serves both sides, so an entry row and an exit row go through the same checks and
  // confirmation.
  auto aplicar = [this](const std::string& d, const ajuste_produtos::TAtribuicao& a) { Aplicar(d, a); };
  auto* entrada = new QWidget();
  entrada->setObjectName("tsEntrada");
  auto* saida = new QWidget();
  saida->setObjectName("tsSaida");
  // The two page widgets start without a parent; addTab below hands them to pgPaginas, which then
  // deletes them with the dialog.
  Entrada = std::make_unique<ajuste_paginas::TLinhasAjuste>(entrada, aplicar, false);
  Saida = std::make_unique<ajuste_paginas::TLinhasAjuste>(saida, aplicar, false);
  pgPaginas->addTab(entrada, "Impostos de entrada");
  pgPaginas->addTab(saida, QString::fromUtf8("Impostos de saída"));
  ajuste_paginas::TOpcoesImpostos o;
  o.Origem = false;
  o.Decimais = 3;
  o.DecimaisIpiEntrada = 3;
  o.Filtro = false;
  Impostos = ajuste_paginas::MontarImpostos(*Entrada, *Saida, o);
  btnSair = new QPushButton("Sair", this);
  btnSair->setObjectName("btnSair");
  auto* rodape = new QHBoxLayout();
  rodape->addStretch(1);
  rodape->addWidget(btnSair);
  principal->addLayout(rodape);
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmAjustePorNCM::~TfrmAjustePorNCM() = default;

void TfrmAjustePorNCM::Aplicar(const std::string& descricao, const ajuste_produtos::TAtribuicao& atribuicao) {
  const std::string titulo = windowTitle().toStdString();
  // A text, so that a chapter typed with its leading zero keeps it.
  const std::string posicao = Trim(edtPosicao->text().toStdString());
  // The box's length limit only caps the text at 8 characters, so a short or empty position has to
  // be refused here.
  if (!ajuste_produtos::PosicaoNcmValida(posicao)) {
    Mensagem("Informe a posição do NCM com 4 casas decimais ou mais", titulo, MB_ICONINFORMATION);
    return;
  }
  if (!ajuste_produtos::ValorInformado(atribuicao)) {
    Mensagem("Informe o valor a ser aplicado.", titulo, MB_ICONERROR);
    return;
  }
  // Anything but Yes, including closing the question, leaves the products untouched.
  if (Mensagem("Esta opção irá alterar PERMANENTEMENTE " + descricao + "\r\rDeseja continuar?", titulo,
               MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  ajuste_produtos::AplicarPorNcm(DM1->FDConnection, posicao, atribuicao, Date());
}
