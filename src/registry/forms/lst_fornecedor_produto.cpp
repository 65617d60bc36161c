/*
 * Lists the links between suppliers and products, seen from either the current product or the
 * current person. Execute applies the filter chosen in Filtro and opens the query. Adding or
 * editing goes through the base first, and ConfigurarFicha then passes the same filter on to the
 * record form.
 */
#include "registry/forms/lst_fornecedor_produto.h"

#include "base/forms/control_helpers.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/ui/data_grid.h"

TlstFornecedorProduto::TlstFornecedorProduto() {
  setWindowTitle("Lista fornecedor por produto");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqFornecedorProdutos);
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
}

void TlstFornecedorProduto::FormCreate() {
  Ficha = FormClass<TfchFornecedorProduto>();
  TlstBase::FormCreate();
}

void TlstFornecedorProduto::Execute() {
  // Falls back to the data module's query while FDQMestre is not yet set.
  db::TQueryDataSet& m = FDQMestre ? *FDQMestre : DM1->zqFornecedorProdutos;
  // A pending edit is dropped before the query is filtered and opened anew.
  if (m.Editing()) m.Cancel();
  if (Filtro == TTipoFiltro::tfProduto) {
    SQLAddWhere(m, "fp.idProduto = :idProduto", false);
    db::TQueryDataSet& p = DM1->zqProdutos;
    // With no current product the parameter is null, and since an SQL comparison with null is
    // never true, the list comes out empty instead of showing every link. The person branch works
    // the same way.
    m.ParamByName("idProduto") = p.Active() && !p.IsEmpty() ? p.FieldByName("idProduto").Value() : Variant();
  } else {
    SQLAddWhere(m, "fp.idPessoa = :idPessoa", false);
    db::TQueryDataSet& p = DM1->zqPessoas;
    m.ParamByName("idPessoa") = p.Active() && !p.IsEmpty() ? p.FieldByName("idPessoa").Value() : Variant();
  }
  m.Open();
  static const std::vector<std::pair<const char*, const char*>> kColunas = {{"idFornecedorProduto", "ID"},
                                                                           {"idProduto", "ID Produto"},
                                                                           {"produto", "Produto"},
                                                                           {"codFornecedor", "Código Fornecedor"},
                                                                           {"idPessoa", "ID Fornecedor"},
                                                                           {"fornecedor", "Fornecedor"},
                                                                           {"fatorConversao", "Fator"}};
  RotularCampos(m, kColunas);
  cxGrid1DBTableView1->SetDataSet(&m);  // the columns as labelled
  OrdenarColunas(kColunas);
}

// Must run after the base's add or edit, since it acts only when the query is already in editing
// state and the record form can be found.
void TlstFornecedorProduto::ConfigurarFicha() {
  if (!MDI || !FDQMestre || !FDQMestre->Editing()) return;
  // Also for the first link of an empty list.
  if (auto* ficha = qobject_cast<TfchFornecedorProduto*>(MDI->FindForm("TfchFornecedorProduto"))) {
    // Filtro is handed over before ConfigFicha is called, so that the form is configured with this
    // list's filter.
    ficha->Filtro = Filtro;
    ficha->ConfigFicha();
  }
}

void TlstFornecedorProduto::BtnAddClick() {
  TlstBase::BtnAddClick();
  ConfigurarFicha();
}

void TlstFornecedorProduto::BtnEditClick() {
  TlstBase::BtnEditClick();
  ConfigurarFicha();
}

// Searches the links of all suppliers and of active products, without regard to Filtro, so the
// chosen link may lie outside the rows now listed.
void TlstFornecedorProduto::BtnLocalizarClick() {
  static const std::vector<std::pair<const char*, const char*>> kColunas = {{"fp.idProduto", "ID Produto"},
                                                                           {"p.nome", "Produto"},
                                                                           {"fp.codFornecedor", "Código Fornecedor"},
                                                                           {"fp.idPessoa", "ID Fornecedor"},
                                                                           {"f.razaoSocial", "Fornecedor"}};
  TlstAuxiliar dialogo(this, true);
  dialogo.setWindowTitle("Busca");
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT\n" + ColunasBusca(kColunas) +
      "\nFROM fornecedor_produtos AS fp\n"
      "JOIN pessoas AS f ON f.idPessoa = fp.idPessoa\n"
      "JOIN produtos AS p ON p.idProduto = fp.idProduto\n"
      "WHERE p.status = 'A'\n  AND " +
      CondicaoBusca(std::vector<std::string>{"fp.idPessoa", "fp.idProduto", "fp.codFornecedor", "f.razaoSocial", "p.nome"}) +
      "ORDER BY fp.idPessoa, fp.idProduto");
  if (dialogo.exec() != QDialog::Accepted || !FDQMestre || !FDQMestre->Active()) return;
  db::TQueryDataSet& escolhido = dialogo.zrqAuxiliar();
  // Both fields are needed to find the row, because one product can have several suppliers and one
  // supplier several products. The dialog's fields are read by their captions, so renaming a
  // caption in kColunas means changing it here too.
  FDQMestre->Locate("idProduto;idPessoa", {escolhido.FieldByName("ID Produto").Value(),
                                          escolhido.FieldByName("ID Fornecedor").Value()});
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
