/*
 * Binds a key and a description on the query that the derived form supplies, and checks the
 * description before the base save. The derived class passes table-specific texts and limits, and
 * fRecusa keeps its message for BtnOkClick.
 */
#include "registry/forms/fch_descricao.h"

#include <QPushButton>
#include <QFormLayout>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_edit_ex.h"
#include "platform/rtl/text.h"

TfchDescricao::TfchDescricao(db::TQueryDataSet& consulta, const char* titulo, const char* chave, int tamanho,
                             const char* recusa)
    : fRecusa(recusa) {
  setWindowTitle(QString::fromUtf8(titulo));
  DBENumReg->SetDataBinding(&consulta, chave);
  edtDescricao = new TDBEditEx(pnlCampos);
  edtDescricao->setObjectName("edtDescricao");
  edtDescricao->SetDataBinding(&consulta, "descricao");
  edtDescricao->setMaxLength(tamanho);
  layCampos->addRow("Descrição", edtDescricao);
}

void TfchDescricao::BtnOkClick() {
  // A value still being typed reaches the field.
  THelperControl::SetFocusSafe(BtnOk);
  // Without a row in edit or insert there is nothing to save, and the click ends here without a
  // message.
  if (!FDQMestre || !FDQMestre->Editing()) return;
  if (Trim(FDQMestre->FieldByName("descricao").AsString()).empty()) {
    Mensagem(fRecusa, windowTitle().toStdString(), MB_ICONERROR);
    THelperControl::SetFocusSafe(edtDescricao);
    return;
  }
  TfchBase::BtnOkClick();
}

void TfchDescricao::FormShow() {
  TfchBase::FormShow();
  THelperControl::SetFocusSafe(PrimeiroControle());
}
