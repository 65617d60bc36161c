/*
 * Drives a simple list from the query, table name, column pairs and record form given to the
 * constructor. The same column pairs label the grid, build the search and, through the first pair,
 * name the key that leads from the search result back to the list.
 */
#include "registry/forms/lst_descricao.h"

#include "base/forms/control_helpers.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/ui/data_grid.h"

TlstDescricao::TlstDescricao(db::TQueryDataSet& consulta, const char* titulo, const char* tabela, TColunas colunas,
                             TFormClass ficha)
    : fTabela(tabela), fColunas(std::move(colunas)), fFicha(std::move(ficha)) {
  setWindowTitle(QString::fromUtf8(titulo));
  cxGrid1DBTableView1->SetDataSet(&consulta);
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
}

void TlstDescricao::FormCreate() {
  // Ficha is set before the base's FormCreate runs.
  Ficha = fFicha;
  TlstBase::FormCreate();
}

void TlstDescricao::FormShow() {
  if (!FDQMestre) return;
  if (!FDQMestre->Active()) FDQMestre->Open();
  RotularCampos(*FDQMestre, fColunas);
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  OrdenarColunas(fColunas);
  TlstBase::FormShow();
}

void TlstDescricao::BtnLocalizarClick() {
  TlstAuxiliar dialogo(this, true);
  dialogo.setWindowTitle("Busca");
  // The column list must not be empty: its first pair is both the sort key and the field read back
  // as Field(0).
  const std::string chave = fColunas.front().first;
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + ColunasBusca(fColunas) + "\nFROM " + fTabela + "\nWHERE " +
                                   CondicaoBuscaColunas(fColunas) + "ORDER BY " + chave);
  if (dialogo.exec() != QDialog::Accepted || !FDQMestre) return;
  LocalizarLinha(*FDQMestre, chave, dialogo.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
