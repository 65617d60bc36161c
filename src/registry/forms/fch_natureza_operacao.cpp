/*
 * Builds the editor of one operation nature and lets the user drop tags into its observation text.
 * The constructor creates the bound controls, and FormCreate resets the remembered caret and
 * refills the tag list. When the memo loses focus its caret is kept as line and column; a later
 * double click on the list passes both to InserirTag, and the result goes to the row or, outside
 * edit mode, to the memo alone.
 */
#include "registry/forms/fch_natureza_operacao.h"

#include <QPushButton>
#include <QEvent>
#include <algorithm>
#include <QFormLayout>
#include <QListWidget>
#include <QSplitter>
#include <QTextBlock>

#include "base/forms/choice_controls_ex.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"

namespace {

// Keeps the shown labels apart from the stored values, so a caption can change without touching
// data. The caller binds the field afterwards, once both choices exist.
TDBRadioGroupEx* SimNao(QWidget* pai, const char* nome, const char* titulo, const char* sim, const char* nao,
                        const char* valorSim, const char* valorNao) {
  auto* rg = new TDBRadioGroupEx(pai);
  rg->setObjectName(nome);
  rg->setTitle(QString::fromUtf8(titulo));
  rg->AddItem(QString::fromUtf8(sim), Variant(std::string(valorSim)));
  rg->AddItem(QString::fromUtf8(nao), Variant(std::string(valorNao)));
  return rg;
}

}  // namespace

TfchNaturezaOperacao::TfchNaturezaOperacao() {
  setWindowTitle("Ficha de Natureza de Operação");
  db::TQueryDataSet* ds = &DM1->zqNatOp;
  DBENumReg->SetDataBinding(ds, "idNatOp");
  edtDescricao = new TDBEditEx(pnlCampos);
  edtDescricao->setObjectName("edtDescricao");
  edtDescricao->SetDataBinding(ds, "descricao");
  edtDescricao->setMaxLength(60);
  rgTipo = SimNao(pnlCampos, "rgTipo", "Tipo Movimentação", "Entrada", "Saída", "E", "S");
  rgTipo->SetDataBinding(ds, "tipo");
  rgAlteraProduto = SimNao(pnlCampos, "rgAlteraProduto", "Alterar Produtos?", "Sim", "Não", "S", "N");
  rgAlteraProduto->SetDataBinding(ds, "alteraProduto");
  rgTransferencia = SimNao(pnlCampos, "rgTransferencia", "Transferência", "Sim", "Não", "S", "N");
  rgTransferencia->SetDataBinding(ds, "transferencia");

  auto* divisor = new QSplitter(pnlCampos);
  dbmTexto = new TDBMemoEx(divisor);
  dbmTexto->setObjectName("dbmTexto");
  dbmTexto->SetDataBinding(ds, "obs");
  // Clicking the list takes the focus away from the memo, so the caret has to be caught as the
  // memo is left.
  dbmTexto->installEventFilter(this);
  lbCampos = new QListWidget(divisor);
  lbCampos->setObjectName("lbCampos");
  divisor->addWidget(dbmTexto);
  divisor->addWidget(lbCampos);
  divisor->setStretchFactor(0, 3);
  divisor->setStretchFactor(1, 1);
  form_support::Ligar(lbCampos, &QListWidget::itemDoubleClicked, this, [this] { lbCamposDblClick(); });

  layCampos->addRow("Descrição", edtDescricao);
  layCampos->addRow(rgTipo);
  layCampos->addRow(rgAlteraProduto);
  layCampos->addRow(rgTransferencia);
  layCampos->addRow("Observação", divisor);
}

void TfchNaturezaOperacao::FormCreate() {
  Linha = 0;
  Coluna = 0;
  // Emptied first so that a repeated call does not list the tag twice.
  lbCampos->clear();
  lbCampos->addItem("@dataAtual");
  TfchBase::FormCreate();
  if (FDQMestre) {
    if (db::TDataField* f = FDQMestre->FindField("tipo")) f->DisplayLabel = "Tipo";
    if (db::TDataField* f = FDQMestre->FindField("descricao")) f->DisplayLabel = "Descrição";
  }
}

bool TfchNaturezaOperacao::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dbmTexto && event->type() == QEvent::FocusOut) dbmTextoExit();
  return TfchBase::eventFilter(watched, event);
}

void TfchNaturezaOperacao::dbmTextoExit() {
  const QTextCursor cursor = dbmTexto->textCursor();
  // Blocks are paragraphs, not wrapped screen lines, which matches the split on line breaks in
  // InserirTag.
  Linha = cursor.blockNumber();
  Coluna = cursor.positionInBlock();
}

QString TfchNaturezaOperacao::InserirTag(const QString& texto, int linha, int coluna, const QString& tag) {
  if (texto.isEmpty()) return tag;
  QStringList linhas = texto.split(QLatin1Char('\n'));
  if (linha < 0 || linha >= linhas.size()) return texto + tag;
  QString& alvo = linhas[linha];
  alvo.insert(std::clamp(coluna, 0, static_cast<int>(alvo.size())), tag);
  return linhas.join(QLatin1Char('\n'));
}

void TfchNaturezaOperacao::lbCamposDblClick() {
  QListWidgetItem* tag = lbCampos->currentItem();
  // An item can stay current after its selection is gone, so both are tested.
  if (!tag || !tag->isSelected()) return;
  const QString texto = InserirTag(dbmTexto->toPlainText(), Linha, Coluna, tag->text());
  if (FDQMestre && FDQMestre->Editing()) FDQMestre->FieldByName("obs") = Variant(texto.toStdString());
  else dbmTexto->setPlainText(texto);
}

void TfchNaturezaOperacao::FormShow() {
  TfchBase::FormShow();
  THelperControl::SetFocusSafe(PrimeiroControle());
}
