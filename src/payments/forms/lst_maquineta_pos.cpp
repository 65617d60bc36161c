/*
 * Connects the generic list form to the card machine dataset, its record form and a search dialog.
 * The base class opens the record form on add and edit, and CarregarFicha then makes that form
 * load its own data. A search returns the chosen id, which LocalizarLinha uses to move the list.
 */
#include "payments/forms/lst_maquineta_pos.h"

#include "base/forms/control_helpers.h"
#include "base/forms/mdi.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "payments/forms/fch_maquineta_pos.h"
#include "platform/ui/data_grid.h"

TlstMaquinetaPOS::TlstMaquinetaPOS() {
  setWindowTitle("Lista de Maquinetas");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqMaquinetaPOS);
  Ficha = FormClass<TfchMaquinetaPOS>();
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
}

void TlstMaquinetaPOS::FormCreate() {
  TlstBase::FormCreate();
  if (!FDQMestre) return;
  // The dataset is opened before its fields are labelled, and the grid is attached again
  // afterwards.
  if (!FDQMestre->Active()) FDQMestre->Open();
  RotularCamposMaquineta(*FDQMestre);
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
}

void TlstMaquinetaPOS::CarregarFicha() {
  if (!MDI) return;
  // The cast gives null when the form last created is of another class, and then nothing is
  // loaded.
  if (auto* ficha = qobject_cast<TfchMaquinetaPOS*>(MDI->FormCriado())) ficha->Execute();
}

void TlstMaquinetaPOS::BtnAddClick() {
  // The base goes first, because CarregarFicha looks for the form that this call creates.
  TlstBase::BtnAddClick();
  CarregarFicha();
}

void TlstMaquinetaPOS::BtnEditClick() {
  TlstBase::BtnEditClick();
  CarregarFicha();
}

void TlstMaquinetaPOS::BtnLocalizarClick() {
  TlstAuxiliar busca(this);
  busca.setWindowTitle("Busca");
  // The dialog binds the operator's filter to the marker, in every condition.
  busca.zrqAuxiliar().SetSQLText(
      "SELECT\n"
      "  idMaquinetaPOS AS ID,\n"
      "  descricao AS `Descrição`,\n"
      "  adquirente AS Adquirente,\n"
      "  serial AS `Serial`,\n"
      "  codigoEstabelecimento AS `Cód. Estabelecimento`,\n"
      "  ChaveRequisicao AS `Chave Requisição`\n"
      "FROM maquineta_pos\n"
      "WHERE idMaquinetaPOS LIKE \"%%\"\n"
      "   OR descricao LIKE \"%%\"\n"
      "   OR adquirente LIKE \"%%\"\n"
      "   OR serial LIKE \"%%\"\n"
      "   OR codigoEstabelecimento LIKE \"%%\"\n"
      "   OR ChaveRequisicao LIKE \"%%\"\n"
      "ORDER BY idMaquinetaPOS");
  if (busca.exec() != QDialog::Accepted) return;
  // Field 0 is the ID column of the query above, so idMaquinetaPOS must stay first in the SELECT.
  LocalizarLinha(*FDQMestre, "idMaquinetaPOS", busca.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
