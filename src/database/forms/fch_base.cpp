/*
 * Builds and runs a window that edits one row of a dataset, with a header, a scrolling field area
 * and print, save and cancel buttons. FormCreate takes the dataset from DBENumReg's link, so that
 * link must be set before it runs; State remembers whether the window began on an insert. Saving
 * posts, commits and may start another insert, while closing cancels whatever is still being
 * edited.
 */
#include "database/forms/fch_base.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_edit_ex.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"

using namespace form_support;

TfchBase::TfchBase(QWidget* parent) : TFormBase(parent) {
  auto* principal = new QVBoxLayout(this);

  NovoCabecalho(*principal, lblNumReg, DBENumReg, pnlCampos, layCampos);
  // A record taller than the window scrolls, so that the buttons below it always show.
  auto* rolagem = new QScrollArea(this);
  rolagem->setObjectName("sbxCampos");
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setWidgetResizable(true);
  // The panel leaves the layout before the scroll area becomes its parent and owner; the area then
  // takes its place with all the spare height.
  principal->removeWidget(pnlCampos);
  rolagem->setWidget(pnlCampos);
  principal->addWidget(rolagem, 1);

  auto* barra = new QHBoxLayout();
  BtnPrint = NovoBotao("BtnPrint", "Imprimir");
  BtnOk = NovoBotao("BtnOk", "Salvar", "Salvar e Sair");
  BtnCancel = NovoBotao("BtnCancel", "Cancelar", "Cancelar e Sair");
  barra->addWidget(BtnPrint);
  barra->addStretch(1);
  barra->addWidget(BtnOk);
  barra->addWidget(BtnCancel);
  principal->addLayout(barra);

  Ligar(BtnOk, [this] { BtnOkClick(); });
  Ligar(BtnCancel, [this] { BtnCancelClick(); });
}

TfchBase::~TfchBase() = default;

void TfchBase::FormCreate() {
  // Null when nothing is linked or the dataset is of another type: saving and FormClose then do
  // nothing.
  FDQMestre = dynamic_cast<db::TQueryDataSet*>(DBENumReg->DataLink().DataSet());
  State = FDQMestre ? FDQMestre->State() : db::TDataSetState::dsInactive;
  BtnPrint->setVisible(Relatorio != nullptr);
  // These defaults are set here, so a derived form's own choices must come after this call.
  ContinuarFicha = true;
  AutoCommit = true;
  FecharQuery = false;
}

QWidget* TfchBase::PrimeiroControle() const {
  // The focus chain is a ring through the whole window: widgets outside the panel are skipped, and
  // coming back to the panel ends the search.
  for (QWidget* w = pnlCampos->nextInFocusChain(); w && w != pnlCampos; w = w->nextInFocusChain()) {
    if (!pnlCampos->isAncestorOf(w)) continue;
    // Visibility is judged relative to the panel, so this also works before the window is shown.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(pnlCampos)) return w;
  }
  return nullptr;
}

void TfchBase::BtnOkClick() {
  if (!Disponivel(BtnOk, *this) || !FDQMestre) return;
  if (!sttSalvar(*FDQMestre)) return;  // the row stays in edit, the message was shown
  // With AutoCommit off, the posted row stays uncommitted when the window closes.
  if (AutoCommit) FDQMestre->Connection().Commit();
  // State stays dsInsert when the answer is yes, so the question returns after each further
  // record.
  if (State == db::TDataSetState::dsInsert && ContinuarFicha &&
      Mensagem("Deseja inserir outro registro?", windowTitle().toStdString(), MB_ICONQUESTION + MB_YESNO) == IDYES) {
    if (!FDQMestre->Active()) FDQMestre->Open();
    FDQMestre->Append();
    THelperControl::SetFocusSafe(PrimeiroControle());
    return;
  }
  State = db::TDataSetState::dsBrowse;
  Fechar(*this);
}

void TfchBase::BtnCancelClick() {
  // Read from the link, not FDQMestre, so cancelling also works for a dataset of another type.
  db::TDataSet* mestre = DBENumReg->DataLink().DataSet();
  // A new row goes without asking; anything else may hold changes.
  if (!mestre || mestre->State() != db::TDataSetState::dsInsert) {
    if (Mensagem("Deseja sair sem salvar as alterações?", windowTitle().toStdString(), MB_ICONQUESTION + MB_YESNO) !=
        IDYES)
      return;
  }
  if (mestre) mestre->Cancel();
  Fechar(*this);
}

bool TfchBase::FormKeyDown(QKeyEvent& key, QWidget* focado) {
  if (!ControleAceitaAtalho(focado, gaEditoresComTeclas | gaGrades)) return false;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With saving disabled, Enter is reported as not handled.
      if (!BtnOk->isEnabled()) return false;
      // Leaving the field being typed writes it into the row.
      THelperControl::SetFocusSafe(BtnOk);
      BtnOkClick();
      return true;
    case Qt::Key_Escape:
      BtnCancelClick();
      return true;
    default: return false;
  }
}

void TfchBase::FormClose() {
  if (!FDQMestre) return;
  // Catches a close that went through neither button with the row still in edit.
  if (FDQMestre->Editing()) FDQMestre->Cancel();
  // The document window above keeps its header in edit.
  if (db::TQueryDataSet* acima = FDQMestre->Master(); acima && acima->Active() && !acima->Editing() &&
                                                       acima->RecNo() > 0)
    acima->Edit();
  if (FecharQuery) SQLRemoveWhereOrder(*FDQMestre);
}
