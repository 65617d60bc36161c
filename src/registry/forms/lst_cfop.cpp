/*
 * Lists the operation codes in a grid and finds one through a search dialog. FormShow opens the
 * shared query, then labels and orders its columns before the base shows the list; the search runs
 * its own SQL and only moves the shared query to the chosen code.
 */
#include "registry/forms/lst_cfop.h"

#include "base/forms/control_helpers.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/ui/data_grid.h"
#include "registry/forms/fch_cfop.h"

TlstCFOP::TlstCFOP() {
  setWindowTitle("Lista de CFOPs");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqCFOPs);
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
}

void TlstCFOP::FormCreate() {
  TlstBase::FormCreate();
  Ficha = FormClass<TfchCFOP>();
}

void TlstCFOP::FormShow() {
  if (!FDQMestre) return;
  if (!FDQMestre->Active()) FDQMestre->Open();
  static const std::vector<std::pair<const char*, const char*>> kColunas = {
      {"codCfop", "CFOP"}, {"NatOp", "Nat. Op."}, {"descricao", "Descrição"}};
  RotularCampos(*FDQMestre, kColunas);
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  OrdenarColunas(kColunas);
  TlstBase::FormShow();
}

void TlstCFOP::BtnLocalizarClick() {
  // These names carry table aliases, unlike those in FormShow, because descricao exists in both
  // joined tables. The LEFT JOIN keeps codes that have no matching nature of operation.
  static const std::vector<std::pair<const char*, const char*>> kColunas = {
      {"c.codCfop", "CFOP"}, {"n.descricao", "Nat. Op."}, {"c.descricao", "Descrição"}};
  TlstAuxiliar dialogo(this, true);
  dialogo.setWindowTitle("Busca");
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + ColunasBusca(kColunas) +
                                   "\nFROM cfops AS c\nLEFT JOIN nat_op AS n ON (n.idNatOp = c.idNatOp)\nWHERE " +
                                   CondicaoBuscaColunas(kColunas) + "ORDER BY c.codCfop");
  if (dialogo.exec() != QDialog::Accepted) return;
  // Relies on codCfop being the first search column.
  LocalizarLinha(*FDQMestre, "codCfop", dialogo.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
