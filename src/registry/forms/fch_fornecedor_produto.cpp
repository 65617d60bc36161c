/*
 * Edits one link between a product and a supplier, with the supplier's own code and a conversion
 * factor. ConfigFicha uses Filtro to take one side from the list the form was opened from and to
 * open the look-up for the other. Both look-ups go through Escolher, which copies the chosen row
 * into the link. BtnOkClick fills or demands the missing side, saves through the base, and calls
 * ConfigFicha again when the base has started another new row.
 */
#include "registry/forms/fch_fornecedor_produto.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/rtl/text.h"

namespace {

// Puts a field and its button on one form row. The stretch of 1 gives the spare width to the
// field, and the layout makes the new row widget the parent of both.
QWidget* ComBotao(QWidget* pai, QWidget* campo, QPushButton* botao) {
  auto* linha = new QWidget(pai);
  auto* lay = new QHBoxLayout(linha);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(campo, 1);
  lay->addWidget(botao);
  return linha;
}

bool Vazio(const db::TDataField& f) { return f.IsNull() || Trim(f.AsString()).empty(); }

}  // namespace

TfchFornecedorProduto::TfchFornecedorProduto() {
  setWindowTitle("Ficha fornecedor por produto");
  db::TQueryDataSet* ds = &DM1->zqFornecedorProdutos;
  lblNumReg->setText("ID Produto");
  DBENumReg->SetDataBinding(ds, "idProduto");

  // Read-only fields are filled by the look-ups, so they take focus by click only and Tab passes
  // over them to the fields that are typed.
  auto edit = [this, ds](const char* nome, const char* campo, bool somenteLeitura) {
    auto* e = new TDBEditEx(pnlCampos);
    e->setObjectName(nome);
    e->SetDataBinding(ds, campo);
    if (somenteLeitura) {
      e->SetReadOnlyEx(true);
      e->setFocusPolicy(Qt::ClickFocus);
    }
    return e;
  };
  edtProduto = edit("edtProduto", "produto", true);
  btnProduto = new QPushButton("...", pnlCampos);
  btnProduto->setObjectName("btnProduto");
  edtIdFornecedor = edit("edtIdFornecedor", "idPessoa", true);
  edtFornecedor = edit("edtFornecedor", "fornecedor", true);
  btnFornecedor = new QPushButton("...", pnlCampos);
  btnFornecedor->setObjectName("btnFornecedor");
  edtCodFornecedor = edit("edtCodFornecedor", "codFornecedor", false);
  edtCodFornecedor->SetCharCase(TEditCharCase::ecUpperCase);
  edtCodFornecedor->setMaxLength(60);
  edtFatorConversao = edit("edtFatorConversao", "fatorConversao", false);
  edtFatorConversao->SetDecimais(3);

  layCampos->addRow("Produto", ComBotao(pnlCampos, edtProduto, btnProduto));
  layCampos->addRow("ID Fornecedor", edtIdFornecedor);
  layCampos->addRow("Fornecedor", ComBotao(pnlCampos, edtFornecedor, btnFornecedor));
  layCampos->addRow("Código do Fornecedor", edtCodFornecedor);
  layCampos->addRow("Fator conversão", edtFatorConversao);
  Ligar(btnFornecedor, [this] { btnFornecedorClick(); });
  Ligar(btnProduto, [this] { btnProdutoClick(); });
}

// Falls back on the data module's query while the base has no master dataset, so the callers
// always get a valid reference.
db::TQueryDataSet& TfchFornecedorProduto::Link() { return FDQMestre ? *FDQMestre : DM1->zqFornecedorProdutos; }

// Copies key and name from the current product row. With the product list closed or empty the link
// stays unchanged, and the key may still be null afterwards.
void TfchFornecedorProduto::TomarProduto() {
  db::TQueryDataSet& p = DM1->zqProdutos;
  if (!p.Active() || p.IsEmpty()) return;
  Link().FieldByName("idProduto") = p.FieldByName("idProduto").Value();
  Link().FieldByName("produto") = p.FieldByName("nome").Value();
}

void TfchFornecedorProduto::TomarFornecedor() {
  db::TQueryDataSet& p = DM1->zqPessoas;
  if (!p.Active() || p.IsEmpty()) return;
  Link().FieldByName("idPessoa") = p.FieldByName("idPessoa").Value();
  Link().FieldByName("fornecedor") = p.FieldByName("razaoSocial").Value();
}

// Works only on a row in edit or insert. The button of the fixed side is hidden, leaving the other
// side open to choice. The look-up opens by itself only while the other key is null, so an
// existing link does not prompt again.
void TfchFornecedorProduto::ConfigFicha() {
  db::TQueryDataSet& link = Link();
  if (!link.Editing()) return;
  const bool produto = Filtro == TTipoFiltro::tfProduto;
  btnProduto->setVisible(!produto);
  btnFornecedor->setVisible(produto);
  if (produto) {
    TomarProduto();
    if (link.FieldByName("idPessoa").IsNull()) btnFornecedorClick();
  } else {
    TomarFornecedor();
    if (link.FieldByName("idProduto").IsNull()) btnProdutoClick();
  }
}

void TfchFornecedorProduto::Escolher(TlstAuxiliar& dialogo,
                                     const std::vector<std::pair<const char*, const char*>>& campos) {
  // Cancelling leaves the link untouched. The row is put into edit only after a choice, so merely
  // looking does not start a change.
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& link = Link();
  if (!link.Editing()) link.Edit();
  for (const auto& [campo, coluna] : campos) link.FieldByName(campo) = dialogo.zrqAuxiliar().FieldByName(coluna).Value();
  THelperControl::SetFocusSafe(edtCodFornecedor);
}

void TfchFornecedorProduto::btnFornecedorClick() {
  // Each pair gives a column and its heading. The same list builds the select and the search
  // condition, so a column added here is both shown and searched.
  static const std::vector<std::pair<const char*, const char*>> kColunas = {
      {"c.idPessoa", "Id. Fornecedor"}, {"c.tipo", "Tipo"},          {"c.razaoSocial", "Razão Social"},
      {"c.nomeFantasia", "Nome Fantasia"}, {"c.cpfCnpj", "CPF / CNPJ"}, {"c.rgIe", "RG / IE"},
      {"i.uf", "UF"},                   {"i.cidade", "Cidade"},       {"i.codCidade", "Cod. Cidade"},
      {"c.bairro", "Bairro"},           {"c.logradouro", "Logradouro"}, {"c.numero", "Número"},
      {"c.complemento", "Complemento"}, {"c.cep", "cep"},             {"c.tel", "Telefone"},
      {"c.email", "e-mail"}};
  TlstAuxiliar dialogo(this, false, Link().Connection());
  dialogo.setWindowTitle("Lista auxiliar de Fornecedores");
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + ColunasBusca(kColunas) +
                                   "\nFROM pessoas AS c\nLEFT JOIN cidades AS i ON i.codCidade = c.codCidade\n"
                                   "WHERE c.tpFornecedor = 'S'\n  AND " +
                                   CondicaoBuscaColunas(kColunas) + "ORDER BY c.razaoSocial");
  // Escolher reads the result by heading, so these two texts must match the headings in kColunas
  // exactly. Renaming one there without changing it here breaks the copy.
  Escolher(dialogo, {{"idPessoa", "Id. Fornecedor"}, {"fornecedor", "Razão Social"}});
}

void TfchFornecedorProduto::btnProdutoClick() {
  TlstAuxiliar dialogo(this, false, Link().Connection());
  dialogo.ListarProdutos();
  Escolher(dialogo, {{"idProduto", "Id. Produto"}, {"produto", "Nome"}});
}

void TfchFornecedorProduto::BtnOkClick() {
  if (!form_support::Disponivel(BtnOk, *this)) return;
  db::TQueryDataSet& link = Link();
  if (!link.Editing()) return;
  const std::string titulo = windowTitle().toStdString();
  // A value still being typed reaches the row.
  THelperControl::SetFocusSafe(BtnOk);
  // An open product list means that the product can be taken from its current row, so a missing
  // supplier is what the operator must still choose. The next block is the mirror image for an
  // open list of people. If both are open, the first block has already ensured a supplier, and the
  // second then checks the product.
  if (DM1->zqProdutos.Active()) {
    if (link.FieldByName("idProduto").IsNull()) TomarProduto();
    if (link.FieldByName("idPessoa").IsNull()) {
      Mensagem("Selecione o fornecedor", titulo, MB_ICONERROR);
      THelperControl::SetFocusSafe(btnFornecedor);
      return;
    }
  }
  if (DM1->zqPessoas.Active()) {
    if (link.FieldByName("idPessoa").IsNull()) TomarFornecedor();
    if (link.FieldByName("idProduto").IsNull()) {
      Mensagem("Selecione o produto", titulo, MB_ICONERROR);
      THelperControl::SetFocusSafe(btnProduto);
      return;
    }
  }
  if (Vazio(link.FieldByName("codFornecedor"))) {
    Mensagem("Informe o código do fornecedor", titulo, MB_ICONERROR);
    THelperControl::SetFocusSafe(edtCodFornecedor);
    return;
  }
  // Counted before the save to tell a saved row from a refused one. With 3 links before and 4
  // after, a dataset in insert state stands on a further new row, which ConfigFicha prepares. If
  // the count is still 3, the same unsaved row is there and is left alone.
  const int antes = link.RecordCount();
  TfchBase::BtnOkClick();
  // Another link after yes: a new row again, which starts like the first.
  if (link.State() == db::TDataSetState::dsInsert && link.RecordCount() > antes) ConfigFicha();
}
