/*
 * Shows the product groups in the base list's grid, finds one through a search dialog and passes
 * the current one to a modal adjustment dialog. The constructor wires the grid and the buttons,
 * FormCreate sets the record form, and FormShow opens and labels the dataset before the base class
 * shows the window. The button and the search both work on FDQMestre, so its current row is the
 * state they share.
 */
#include "registry/forms/lst_grupo_produtos.h"

#include <QPushButton>

#include "base/forms/control_helpers.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/ui/data_grid.h"
#include "platform/access/rights.h"
#include "registry/forms/fch_grupo_produtos.h"
#include "registry/forms/frm_gerencial_produtos.h"

namespace {

const std::vector<std::pair<const char*, const char*>> kColunas = {{"idgrupoProduto", "ID"},
                                                                   {"categoria", "Categoria"},
                                                                   {"descricao", "Descrição"},
                                                                   {"tipo", "Tipo"},
                                                                   {"SubTipo", "Sub-tipo"}};

}  // namespace

TlstGrupoProdutos::TlstGrupoProdutos() {
  setWindowTitle("Lista Grupo de Produtos");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqGrupoProdutos);
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
  Button1 = NovoBotao("Button1", "Ajuste por grupo", "Ajuste por Grupo de Produtos");
  InserirBotaoAEsquerda(Button1);
  Ligar(Button1, [this] { Button1Click(); });
}

void TlstGrupoProdutos::FormCreate() {
  TlstBase::FormCreate();
  Ficha = FormClass<TfchGrupoProdutos>();
}

void TlstGrupoProdutos::FormShow() {
  if (!FDQMestre) return;
  if (!FDQMestre->Active()) {
    // A failed open is tried once more.
    try {
      FDQMestre->Open();
    } catch (const std::exception&) {
      // A second failure leaves FormShow, so neither the labelling nor the base FormShow runs.
      FDQMestre->Open();
    }
  }
  RotularCampos(*FDQMestre, kColunas);
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  OrdenarColunas(kColunas);
  // Greys the button out for operators without the right; Button1Click asks for the same right
  // again before it opens the dialog.
  Button1->setEnabled(access_control::ControleLiberado("lstGrupoProdutos", "Button1"));
  TlstBase::FormShow();
}

void TlstGrupoProdutos::FormActivate() {
  TlstBase::FormActivate();
  // A record being edited is left alone, and a closed dataset is not opened here, as that is
  // FormShow's task.
  if (FDQMestre && FDQMestre->Active() && !FDQMestre->Editing()) FDQMestre->Refresh();
}

void TlstGrupoProdutos::Button1Click() {
  if (!access_control::ControleLiberado("lstGrupoProdutos", "Button1") || !FDQMestre || !FDQMestre->Active() ||
      FDQMestre->IsEmpty())
    return;
  TfrmGerencialProdutos ajuste(this);
  ajuste.IdGrupo = FDQMestre->FieldByName("idgrupoProduto").AsString();
  ajuste.exec();
}

void TlstGrupoProdutos::BtnLocalizarClick() {
  // The id has to stay first, because the chosen row is read back as field 0 and looked up in the
  // list by that value.
  static const std::vector<std::pair<const char*, const char*>> kBusca = {
      {"idgrupoProduto", "ID"}, {"descricao", "Descrição"}, {"tipo", "Tipo"}, {"SubTipo", "Sub-tipo"}};
  TlstAuxiliar dialogo(this, true);
  dialogo.setWindowTitle("Busca");
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + ColunasBusca(kBusca) + "\nFROM grupo_produtos\nWHERE " +
                                   CondicaoBuscaColunas(kBusca) + "ORDER BY idgrupoProduto");
  if (dialogo.exec() != QDialog::Accepted) return;
  LocalizarLinha(*FDQMestre, "idgrupoProduto", dialogo.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
