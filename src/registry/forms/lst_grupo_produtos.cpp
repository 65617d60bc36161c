#include "registry/forms/lst_grupo_produtos.h"

#include <QPushButton>

#include "base/forms/control_helpers.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "payments/forms/campos_lista.h"
#include "platform/ui/data_grid.h"
#include "registry/forms/fch_grupo_produtos.h"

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
  Button1->setVisible(false);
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
      FDQMestre->Open();
    }
  }
  RotularCampos(*FDQMestre, kColunas);
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  OrdenarColunas(kColunas);
  TlstBase::FormShow();
}

void TlstGrupoProdutos::FormActivate() {
  TlstBase::FormActivate();
  if (FDQMestre && FDQMestre->Active() && !FDQMestre->Editing()) FDQMestre->Refresh();
}

void TlstGrupoProdutos::BtnLocalizarClick() {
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
