/*
 * Lists the NCM codes in the base grid, finds one through a search dialog and opens the adjustment
 * dialog. FormShow opens the dataset if needed, labels its fields and binds the grid again before
 * the base class shows the window. The adjustment receives no code from the list, so it does not
 * depend on the current row.
 */
#include "registry/forms/lst_ncm.h"

#include <QPushButton>

#include "base/forms/control_helpers.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/ui/data_grid.h"
#include "registry/forms/fch_ncm.h"
#include "registry/forms/frm_ajuste_por_ncm.h"

TlstNCM::TlstNCM() {
  setWindowTitle("Lista de NCMs");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqNcm);
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
  btnAjuste = NovoBotao("btnAjuste", "Ajuste por posição");
  InserirBotaoAEsquerda(btnAjuste);
  Ligar(btnAjuste, [this] { btnAjusteClick(); });
}

void TlstNCM::FormCreate() {
  TlstBase::FormCreate();
  Ficha = FormClass<TfchNCM>();
}

void TlstNCM::FormShow() {
  if (!FDQMestre) return;
  if (!FDQMestre->Active()) FDQMestre->Open();
  RotularCampos(*FDQMestre, {{"codNcm", "Cod. NCM"}, {"descricao", "Descrição"}});
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  TlstBase::FormShow();
}

void TlstNCM::btnAjusteClick() {
  TfrmAjustePorNCM ajuste(this);
  ajuste.exec();
}

void TlstNCM::BtnLocalizarClick() {
  // codNcm has to stay first, because field 0 of the chosen row is what LocalizarLinha looks for
  // in the list.
  static const std::vector<std::pair<const char*, const char*>> kColunas = {{"codNcm", "Cod. NCM"},
                                                                            {"descricao", "Descrição"}};
  TlstAuxiliar dialogo(this, true);
  dialogo.setWindowTitle("Busca");
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + ColunasBusca(kColunas) + "\nFROM ncm\nWHERE " +
                                   CondicaoBuscaColunas(kColunas) + "ORDER BY codNcm");
  // Cancelling the search leaves the list on the row it had.
  if (dialogo.exec() != QDialog::Accepted) return;
  LocalizarLinha(*FDQMestre, "codNcm", dialogo.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
