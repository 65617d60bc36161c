/*
 * Edits one additional bar code of the product on which zqProdutos stands. A key filter on the
 * editor drops unwanted characters while typing, and BtnOkClick refuses a duplicate or blank code,
 * ties the row to the product and hands over to the base save.
 */
#include "registry/forms/fch_codigo_barras.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "platform/rtl/text.h"
#include "registry/codigo_barras_produto.h"
#include "registry/produtos_regras.h"

// The editor is the QObject parent and deletes the filter with itself, so the caller keeps no
// pointer.
TFiltroCodigoBarras::TFiltroCodigoBarras(QWidget* editor) : QObject(editor) { editor->installEventFilter(this); }

// Returning true swallows the key. Keys without text, such as the arrows, pass at once, and the
// others are judged by their first code point.
bool TFiltroCodigoBarras::eventFilter(QObject*, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  const QString texto = static_cast<QKeyEvent*>(e)->text();
  if (texto.isEmpty()) return false;
  return !produtos_regras::TeclaCodigoBarras(texto.toUcs4().value(0));
}

TfchCodigoBarras::TfchCodigoBarras() {
  setWindowTitle("Ficha de Código de Barras");
  DBENumReg->SetDataBinding(&DM1->zqProdutosBarras, "idProdutoBarra");
  DBEditEx3 = new TDBEditEx(pnlCampos);
  DBEditEx3->setObjectName("DBEditEx3");
  DBEditEx3->SetDataBinding(&DM1->zqProdutosBarras, "codBarras");
  DBEditEx3->SetCharCase(TEditCharCase::ecUpperCase);
  DBEditEx3->setMaxLength(20);
  new TFiltroCodigoBarras(DBEditEx3);
  layCampos->addRow("Codigo de Barras", DBEditEx3);
}

void TfchCodigoBarras::FormCreate() {
  TfchBase::FormCreate();
  form_support::AplicarDireitos(*this, "Ficha de Código de Barras");
}

void TfchCodigoBarras::BtnOkClick() {
  if (!BtnOk->isEnabled() || !FDQMestre) return;
  THelperControl::SetFocusSafe(BtnOk);
  db::TQueryDataSet& barras = *FDQMestre;
  const std::string codigo = barras.FieldByName("codBarras").AsString();
  const std::string titulo = windowTitle().toStdString();
  db::TDataField& chave = barras.FieldByName("idProdutoBarra");
  // A new row has no key yet and passes nullopt to the duplicate check, while an existing row
  // passes its own id.
  const std::optional<int64_t> id = chave.IsNull() ? std::nullopt : std::optional<int64_t>(chave.AsLargeInt());
  if (codigo_barras_produto::CodigoBarrasAdicionalExiste(barras.Connection(), codigo, id)) {
    Mensagem("Código de barras já cadastrado.", titulo, MB_ICONINFORMATION);
    return;
  }
  if (Trim(codigo).empty()) {
    Mensagem("Informe o código de barras", titulo, MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(DBEditEx3);
    return;
  }
  // The owner is the current row of zqProdutos, so that query must not move while this form is
  // open.
  barras.FieldByName("idProduto") = DM1->zqProdutos.FieldByName("idProduto").Value();
  TfchBase::BtnOkClick();
}
