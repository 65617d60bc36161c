/*
 * Connects the generic list form to the payment type dataset, its record form and a search dialog.
 * The constructor sets up the grid and buttons, and FormCreate later opens and labels the data. A
 * search hands back a payment type code, by which the list moves to the matching row.
 */
#include "payments/forms/lst_tipo_pg.h"

#include <QLayout>
#include <QPushButton>

#include "base/forms/control_helpers.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "payments/forms/fch_tipo_pg.h"
#include "platform/ui/data_grid.h"

TlstTipoPg::TlstTipoPg() {
  setWindowTitle("Lista de Formas de Pagamento");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqTipoPg);
  Ficha = FormClass<TfchTipoPg>();
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
  BtnBuscarFormasPgto = NovoBotao("BtnBuscarFormasPgto", "Buscar Formas de Pgto.");
  layout()->addWidget(BtnBuscarFormasPgto);
}

void TlstTipoPg::FormCreate() {
  TlstBase::FormCreate();
  // Without a master dataset there is nothing to label, and the extra button is not hidden here
  // either.
  if (!FDQMestre) return;
  if (!FDQMestre->Active()) FDQMestre->Open();
  RotularCampos(*FDQMestre, {{"idTipoPg", "ID"}, {"codTipoPg", "Cód. Tipo Pag."}, {"descricao", "Descrição"},
                             {"parcelado", "Parcelado"}});
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  BtnBuscarFormasPgto->setVisible(false);
}

void TlstTipoPg::BtnLocalizarClick() {
  TlstAuxiliar busca(this);
  busca.setWindowTitle("Busca");
  // The dialog binds the operator's filter to the marker, in both conditions.
  busca.zrqAuxiliar().SetSQLText(
      "SELECT\n"
      "  codTipoPg AS `Cód. Tipo Pag.`,\n"
      "  descricao AS `Descrição`\n"
      "FROM tipo_pg\n"
      "WHERE codTipoPg LIKE \"%%\"\n"
      "   OR descricao LIKE \"%%\"\n"
      "ORDER BY codTipoPg");
  if (busca.exec() != QDialog::Accepted) return;
  // Field 0 is codTipoPg in the query above; another first column would be compared with the wrong
  // field.
  LocalizarLinha(*FDQMestre, "codTipoPg", busca.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
