/*
 * Lists persons under two combo filters, searches them under the same filters and opens the
 * supplier's product codes for the current one. The constructor builds the controls, FormCreate
 * fills the combos and then lets them filter, and FormShow applies the filter before it labels the
 * columns. Filtro turns the combos into one TFiltroPessoas, which both the list and the search
 * dialog use. The record form is looked up by its registered name, again at each add or edit.
 */
#include "registry/forms/lst_pessoas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/ui/data_grid.h"
#include "registry/forms/lst_fornecedor_produto.h"
#include "shell/forms/shell_windows.h"

namespace {

const char* const kFicha = "TfchPessoas";
// Field and header of each labelled column; OrdenarColunas gets the same list, so the sequence
// here matters to the grid.
const std::vector<std::pair<const char*, const char*>> kColunas = {{"idPessoa", "ID"},
                                                                      {"status", "Status"},
                                                                      {"tipo", "Tipo"},
                                                                      {"razaoSocial", "Razão Social"},
                                                                      {"nomeFantasia", "Nome Fantasia"},
                                                                      {"cpfCnpj", "CPF\\CNPJ"},
                                                                      {"rgIe", "RG\\Ins. Estadual"},
                                                                      {"im", "Ins. Municipal"},
                                                                      {"suframa", "Suframa"},
                                                                      {"uf", "UF"},
                                                                      {"cidade", "Cidade"},
                                                                      {"bairro", "Bairro"},
                                                                      {"logradouro", "Logradouro"},
                                                                      {"numero", "Número"},
                                                                      {"complemento", "Complemento"},
                                                                      {"cep", "Cep"},
                                                                      {"tel", "Tel"},
                                                                      {"cel", "Cel"},
                                                                      {"tpFinanceira", "tpFinanceira"},
                                                                      {"dtNascimento", "Dt. Nascimento"}};

}  // namespace

TlstPessoas::TlstPessoas() {
  setWindowTitle("Lista de Pessoas");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqPessoas);
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
  BitBtn1 = NovoBotao("BitBtn1", "Produtos", "Lista de produtos do fornecedor");
  InserirBotaoAEsquerda(BitBtn1);
  Ligar(BitBtn1, [this] { BitBtn1Click(); });

  cbGrupos = new TComboBoxEx2(this);
  cbGrupos->setObjectName("cbGrupos");
  cbTipo = new TComboBoxEx2(this);
  cbTipo->setObjectName("cbTipo");
  for (TComboBoxEx2* cb : {cbGrupos, cbTipo}) cb->SetAutoDrop(false);
  auto* filtros = new QHBoxLayout();
  filtros->addWidget(new QLabel("Grupo:", this));
  filtros->addWidget(cbGrupos);
  filtros->addWidget(new QLabel("Tipo", this));
  filtros->addWidget(cbTipo);
  filtros->addStretch(1);
  // Index 0 puts the filter row above what the base class laid out. The cast relies on the base
  // layout being a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->insertLayout(0, filtros);
}

void TlstPessoas::FormCreate() {
  TlstBase::FormCreate();
  Ficha = ClasseRegistrada(kFicha);
  // Filtro passes the position itself as the role, so the order of these items is part of the
  // filter: 2 stands for Fornecedores.
  for (const char* item : {"Todos", "Clientes", "Fornecedores", "Transportadores"}) cbGrupos->addItem(item);
  cbGrupos->setCurrentIndex(0);
  // The bracketed letter is what Filtro extracts as the code, so "[F] Física" gives F; the first
  // item stands for no restriction.
  for (const char* item : {" - Todos", "[F] Física", "[J] Juridica"}) cbTipo->addItem(QString::fromUtf8(item));
  cbTipo->setCurrentIndex(0);
  // Connected after the combos are filled and set to their first item, so this setup does not run
  // the filter.
  for (TComboBoxEx2* cb : {cbGrupos, cbTipo})
    form_support::Ligar(cb, &QComboBox::currentIndexChanged, this, [this] { cbGruposChange(); });
  fFiltroAtivo = true;
}

void TlstPessoas::FormShow() {
  // The filter comes first because it reopens the dataset; labels and column order are then
  // applied to the reopened fields.
  cbGruposChange();
  RotularCampos(*FDQMestre, kColunas);
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  OrdenarColunas(kColunas);
  TlstBase::FormShow();
}

void TlstPessoas::FormActivate() {
  TlstBase::FormActivate();
  // The digits as stored, whatever mask the record form left on the field.
  if (FDQMestre)
    if (db::TDataField* f = FDQMestre->FindField("cpfCnpj")) f->DisplayFormat.clear();
}

// Role 0 is passed on as it is, while Tipo keeps its default when the first item, or none, is
// selected.
TFiltroPessoas TlstPessoas::Filtro() const {
  TFiltroPessoas f;
  f.Papel = cbGrupos->currentIndex();
  if (cbTipo->currentIndex() > 0) f.Tipo = ExtrairCodigo(cbTipo->currentText().toStdString());
  return f;
}

void TlstPessoas::cbGruposChange() {
  // A change before FormCreate has finished, or without a dataset, does nothing.
  if (!fFiltroAtivo || !FDQMestre) return;
  Filtro().Aplicar(*FDQMestre);
  // Reopening rebuilt the grid's columns.
  OrdenarColunas(kColunas);
}

void TlstPessoas::BtnAddClick() {
  // Until a person form is registered, adding opens nothing.
  Ficha = ClasseRegistrada(kFicha);
  if (Ficha.Create) TlstBase::BtnAddClick();
}

void TlstPessoas::BtnEditClick() {
  // Looked up again as in BtnAddClick, so a form registered after this list was created is found,
  // and without one editing does nothing.
  Ficha = ClasseRegistrada(kFicha);
  if (Ficha.Create) TlstBase::BtnEditClick();
}

void TlstPessoas::BitBtn1Click() {
  // Needs a current person and the MDI host that creates the child list.
  if (!FDQMestre || !FDQMestre->Active() || FDQMestre->IsEmpty() || !MDI) return;
  // Anything but "S" in tpFornecedor, a null included, ends with the message and opens no list.
  if (FDQMestre->FieldByName("tpFornecedor").AsString() != "S") {
    Mensagem("A pessoa selecionada não é um fornecedor", windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  auto* lista = MDI->CriaForm<TlstFornecedorProduto>();
  if (!lista) return;
  // The side has to be set before Execute, which reads Filtro; it starts out as tfProduto.
  lista->Filtro = TTipoFiltro::tfFornecedor;
  lista->Execute();
}

void TlstPessoas::BtnLocalizarClick() {
  // The fields carry their table alias because the query joins two tables. idPessoa stays first,
  // as field 0 identifies the chosen row.
  static const std::vector<std::pair<const char*, const char*>> kBusca = {
      {"p.idPessoa", "ID"},
      {"p.tipo", "Tipo"},
      {"p.razaoSocial", "Razão Social"},
      {"p.nomeFantasia", "Nome Fantasia"},
      {"p.cpfCnpj", "CPF\\CNPJ"},
      {"p.rgIe", "RG\\Ins. Estadual"},
      {"p.im", "Ins. Municipal"},
      {"p.suframa", "Suframa"},
      {"cid.uf", "UF"},
      {"cid.cidade", "Cidade"},
      {"p.bairro", "Bairro"},
      {"p.logradouro", "Logradouro"},
      {"p.numero", "Número"},
      {"p.complemento", "Complemento"},
      {"p.cep", "Cep"},
      {"p.tel", "Tel"},
      {"p.cel", "Cel"}};
  // The search takes over the list's own filter, so it offers persons that the list is showing and
  // LocalizarLinha can reach.
  const TFiltroPessoas filtro = Filtro();
  TlstAuxiliar dialogo(this, true);
  dialogo.setWindowTitle("Busca");
  // The left join keeps persons whose codCidade matches no city; their uf and cidade come out
  // null.
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + ColunasBusca(kBusca) +
                                   "\nFROM pessoas AS p\nLEFT JOIN cidades AS cid ON cid.codCidade = p.codCidade\n"
                                   "WHERE " +
                                   filtro.Condicao() + "\n  AND " + CondicaoBuscaColunas(kBusca) + "ORDER BY p.idPessoa");
  // The filter's condition refers to its values by name, so each one has to be bound before the
  // dialog runs the query.
  for (const auto& [nome, valor] : filtro.Parametros()) dialogo.SetParametro(nome, valor);
  if (dialogo.exec() != QDialog::Accepted) return;
  LocalizarLinha(*FDQMestre, "idPessoa", dialogo.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
