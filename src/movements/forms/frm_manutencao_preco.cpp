/*
 * Calculates sale prices for the items of the open movement and writes them, through one main
 * window and two smaller ones opened from its grid. The main window binds its fields to the
 * current row of the shared DM1->zqItens; a calculation reads that row, posts it and shows the
 * resulting amounts, and "Gravar" writes the prices and commits. The similars window edits
 * DM1->cdsManutencaoSimilares, which the main "Gravar" reads through Excluidos. The price table
 * window sends each changed price to the database at once and leaves it uncommitted until its own
 * "Gravar" or "Sair". FormCreate changes the labels and visibility of zqItens, so FormClose has to
 * put them back.
 */
#include "movements/forms/frm_manutencao_preco.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

#include "base/dialogs.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/mdi.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "platform/rtl/exception.h"
#include "platform/ui/data_grid.h"

using namespace form_support;
using namespace manutencao_preco;

namespace {

// Cells that show their value but take no editor.
class TDelegadoSomenteLeitura : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

// The margin with its percent sign.
class TDelegadoPercentual : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& value, const QLocale& locale) const override {
    const QString texto = QStyledItemDelegate::displayText(value, locale);
    // An empty margin stays empty instead of showing a lone percent sign; a margin displayed as 30
    // becomes "30 %".
    return texto.isEmpty() ? texto : texto + " %";
  }
};

QString Dinheiro(Currency valor) {
  return QString::fromStdString(THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, 2));
}

// Only the listed columns of the grid stay in view, in the list's order.
void MostrarSomente(ui::TDataGrid& grade, const std::vector<std::string>& colunas) {
  const ui::TDataSetModel& m = grade.Model();
  // Everything is hidden first, so a column added to the dataset later stays out of view until it
  // is listed.
  for (int c = 0; c < m.columnCount(); ++c) grade.setColumnHidden(c, true);
  int posicao = 0;
  for (const std::string& coluna : colunas)
    if (const int c = m.ColumnNamed(coluna); c >= 0) {
      grade.setColumnHidden(c, false);
      // moveSection works with visual positions, so the model column is translated first. The
      // position advances only for a column that was found: if the second of three names is
      // missing, the third takes position 1 and leaves no gap.
      grade.horizontalHeader()->moveSection(grade.horizontalHeader()->visualIndex(c), posicao++);
    }
}

}  // namespace

// ---- TfrmManutencaoPreco

TfrmManutencaoPreco::TfrmManutencaoPreco() {
  setWindowTitle(QString::fromUtf8("Manutenção de Preços"));
  auto* principal = new QHBoxLayout(this);
  dbgProdutos = new ui::TDataGrid(this);
  dbgProdutos->setObjectName("dbgProdutos");
  dbgProdutos->AddButtonColumn("btnPrecos", "Preços");
  dbgProdutos->AddButtonColumn("btnSimilares", "Similares");
  principal->addWidget(dbgProdutos, 3);

  auto* painel = new QGroupBox(QString::fromUtf8("Cálculo do Preço de Venda"), this);
  painel->setObjectName("pnlCalculo");
  auto* grade = new QGridLayout(painel);
  int linha = 0;
  // Builds one row of the panel: the label, a field bound to a zqItens column, and a read-only
  // amount filled by Mostrar. With no column there is no bound field and the result is null, as
  // for "Lucro Real". Both widgets are children of the panel, which deletes them.
  auto campo = [&](const char* rotulo, const char* nome, const char* coluna, QLineEdit** valor = nullptr,
                   const char* nomeValor = nullptr) {
    grade->addWidget(new QLabel(QString::fromUtf8(rotulo), painel), linha, 0);
    TDBEditEx* e = nullptr;
    if (coluna) {
      e = new TDBEditEx(painel);
      e->setObjectName(nome);
      e->SetDataBinding(&DM1->zqItens, coluna);
      // The first letter of the column picks the decimals: "pFrete" starts with p and gets 4,
      // "valVenda" gets 3. A new column is caught by the same test, whatever it holds.
      e->SetDecimais(coluna[0] == 'p' ? 4 : 3);
      grade->addWidget(e, linha, 1);
    }
    if (valor) {
      *valor = new QLineEdit(painel);
      (*valor)->setObjectName(nomeValor);
      (*valor)->setReadOnly(true);
      (*valor)->setFocusPolicy(Qt::NoFocus);
      grade->addWidget(*valor, linha, 2);
    }
    // The row counter is captured by reference, so the calls below set the order on screen and the
    // note and check boxes continue after the last field.
    ++linha;
    return e;
  };
  dbeValCompra = campo("Val. Compra", "dbeValCompra", "valUn");
  dbepDescontoComp =
      campo("- Desc. Compra", "dbepDescontoComp", "pDescontoComp", &edtDescontoComVal, "edtDescontoComVal");
  dbepFrete = campo("+ Frete", "dbepFrete", "pFrete", &edtFreteVal, "edtFreteVal");
  dbepSeguro = campo("+ Seguro", "dbepSeguro", "pSeguro", &edtSeguroVal, "edtSeguroVal");
  dbepOutrDesp = campo("+ Outras Despesas", "dbepOutrDesp", "pOutrDesp", &edtOutrDEspVal, "edtOutrDEspVal");
  dbepIPIEnt = campo("+ IPI", "dbepIPIEnt", "pIPIEnt", &edtIPIVal, "edtIPIVal");
  dbepAgregacao = campo("+ Agregação", "dbepAgregacao", "pAgregacao", &edtAgregacaoVal, "edtAgregacaoVal");
  dbepImpCompra = campo("+ Imposto Compra", "dbepImpCompra", "pImpCompra", &edtImpCompVal, "edtImpCompVal");
  dbeValAquisicao = campo("= Valor Aquisição", "dbeValAquisicao", "valAquisicao");
  dbepCusto = campo("+ Custo Empresa", "dbepCusto", "pCusto", &edtValCustoEmpresa, "edtValCustoEmpresa");
  dbepLucro = campo("+ Margem de Lucro", "dbepLucro", "pLucro", &edtLuvroVal, "edtLuvroVal");
  dbepComissao = campo("+ Comissão", "dbepComissao", "pComissao", &edtComissaoVal, "edtComissaoVal");
  dbepImpVenda = campo("+ Impostos Venda*", "dbepImpVenda", "pImpVenda", &edtImpVendaVal, "edtImpVendaVal");
  DBEditEx25 = campo("= Valor de Venda", "DBEditEx25", "valVenda");
  // A result only: it has no column in zqItens and exists just as text until the next clearing.
  campo("Lucro Real**", nullptr, nullptr, &edtLucroReal, "edtLucroReal");
  auto* nota =
      new QLabel(QString::fromUtf8("* O imposto de venda é calculado sobre o valor de venda \nde forma inversa\n"
                                   "** O lucro real é igual ao valor de venda menos os \nimpostos \nde venda"),
                 painel);
  nota->setObjectName("lblNota");
  grade->addWidget(nota, linha++, 0, 1, 3);
  cbObterImpCompra = new QCheckBox(QString::fromUtf8("Obter impostos de compra a partir do cadastro"), painel);
  cbObterImpCompra->setObjectName("cbObterImpCompra");
  grade->addWidget(cbObterImpCompra, linha++, 0, 1, 3);
  cbObterImpVenda = new QCheckBox(QString::fromUtf8("Obter impostos de venda a partir do cadastro"), painel);
  cbObterImpVenda->setObjectName("cbObterImpVenda");
  grade->addWidget(cbObterImpVenda, linha++, 0, 1, 3);
  auto* botoes = new QHBoxLayout();
  btnCalcular = NovoBotao("btnCalcular", "Calcular");
  btnGravar = NovoBotao("btnGravar", "Gravar");
  btnCancel = NovoBotao("btnCancel", "Cancelar");
  for (QPushButton* b : {btnCalcular, btnGravar, btnCancel}) botoes->addWidget(b);
  grade->addLayout(botoes, linha, 0, 1, 3);
  principal->addWidget(painel, 2);

  Ligar(btnCalcular, [this] { btnCalcularClick(); });
  Ligar(btnGravar, [this] { btnGravarClick(); });
  Ligar(btnCancel, [this] { btnCancelClick(); });
  form_support::Ligar(dbgProdutos, &ui::TDataGrid::ButtonClicked, this, [this](const QString& coluna) {
    if (coluna == "btnPrecos")
      btnPrecosClick();
    else if (coluna == "btnSimilares")
      btnSimilaresClick();
  }, Titulo());
  // Leaving the sale price runs the inverse calculation. Nothing here compares the old and new
  // price, so passing through the field with Tab also recalculates and posts the row.
  form_support::Ligar(DBEditEx25, &TDBEditEx::Exit, this, [this] { DBEditEx25Exit(); }, Titulo());
  // The amounts belong to the last calculation and not to the row, so a click in the grid zeroes
  // them, even a click on the row already current.
  connect(dbgProdutos, &QAbstractItemView::clicked, this, [this] { LimparValores(); });
  LimparValores();
}

std::string TfrmManutencaoPreco::Titulo() const { return windowTitle().toStdString(); }

void TfrmManutencaoPreco::FormCreate() {
  db::TQueryDataSet& itens = DM1->zqItens;
  // Created here because btnSimilaresClick appends to this table and the similars window binds to
  // it; both need it to exist first.
  DM1->cdsManutencaoSimilares.CreateDataSet();
  // An edit still pending on the shared items is dropped before the rows are read again.
  if (itens.Editing()) itens.Cancel();
  if (itens.Active())
    itens.Refresh();
  else
    itens.Open();
  for (auto [campo, rotulo] : {std::pair{"idProduto", "ID"}, std::pair{"valAquisicao", "Valor de Aquisição"},
                               std::pair{"pLucro", "Margem de Lucro"}, std::pair{"valVenda", "Valor de Venda"},
                               std::pair{"valUn", "Valor da Última Compra"}})
    if (db::TDataField* f = itens.FindField(campo)) {
      // The old label is kept before it is overwritten, since the field object is shared and
      // FormClose restores from this list.
      fRotulosAntes.emplace_back(campo, f->DisplayLabel);
      f->DisplayLabel = rotulo;
    }
  const std::vector<std::string> colunas{"idProduto", "nome",  "valAquisicao", "pLucro",
                                         "valVenda",  "valUn", "btnPrecos",    "btnSimilares"};
  // The movement window shows only its own columns of the shared items; this grid's are shown while it is open.
  for (const std::string& campo : colunas)
    if (db::TDataField* f = itens.FindField(campo)) {
      fVisiveisAntes.emplace_back(campo, f->Visible);
      f->Visible = true;
    }
  dbgProdutos->SetDataSet(&itens);
  // Needs the dataset bound on the line above, because the columns are looked up by name in the
  // grid's model. The two button columns are listed as well, or they would be hidden with the
  // rest.
  MostrarSomente(*dbgProdutos, colunas);
  if (const int c = dbgProdutos->Model().ColumnOfField("pLucro"); c >= 0)
    dbgProdutos->setItemDelegateForColumn(c, new TDelegadoPercentual(dbgProdutos));
  // Moving to another item by keyboard or by code does not raise a click, so the amounts are also
  // cleared when the current row changes.
  connect(&dbgProdutos->Model(), &ui::TDataSetModel::CurrentRowChanged, this, [this] { LimparValores(); });
}

// Undoes what FormCreate did to the shared datasets, whether the window closes after saving or
// after cancelling. The saved lists are emptied once used, so a second call would restore nothing.
void TfrmManutencaoPreco::FormClose() {
  db::TQueryDataSet& itens = DM1->zqItens;
  for (const auto& [campo, rotulo] : fRotulosAntes)
    if (db::TDataField* f = itens.FindField(campo)) f->DisplayLabel = rotulo;
  fRotulosAntes.clear();
  for (const auto& [campo, visivel] : fVisiveisAntes)
    if (db::TDataField* f = itens.FindField(campo)) f->Visible = visivel;
  fVisiveisAntes.clear();
  // A row still in edit is cancelled before the refresh, so typed values that were not posted are
  // not carried back to the movement.
  if (itens.Editing()) itens.Cancel();
  if (itens.Active()) itens.Refresh();
  // The similars gathered in this session are discarded, so the next opening starts with an empty
  // list. EmptyDataSet is called only on an open table.
  if (DM1->cdsManutencaoSimilares.Active()) DM1->cdsManutencaoSimilares.EmptyDataSet();
  DM1->cdsManutencaoSimilares.Close();
}

// Escape behaves like "Cancelar", including its question. Returning true reports the key as
// handled, even when the operator answers no and the window stays.
bool TfrmManutencaoPreco::FormKeyDown(QKeyEvent& key, QWidget*) {
  if (key.key() != Qt::Key_Escape) return false;
  btnCancelClick();
  return true;
}

void TfrmManutencaoPreco::LimparValores() {
  for (QLineEdit* e : {edtDescontoComVal, edtFreteVal, edtSeguroVal, edtOutrDEspVal, edtIPIVal, edtAgregacaoVal,
                       edtImpCompVal, edtValCustoEmpresa, edtLuvroVal, edtComissaoVal, edtImpVendaVal, edtLucroReal})
    e->setText(Dinheiro(Currency()));
}

// Writes zero into the column of each bound field whose text is blank or only spaces, so the
// calculation does not meet nulls. The row goes into edit at the first blank field; if all are
// filled it is left as it was. Nothing is posted here: Calcular does that afterwards.
void TfrmManutencaoPreco::ZerarCamposVazios() {
  db::TQueryDataSet& itens = DM1->zqItens;
  if (!itens.Active() || itens.IsEmpty()) return;
  for (TDBEditEx* e : {dbeValCompra, dbepDescontoComp, dbepFrete, dbepSeguro, dbepOutrDesp, dbepIPIEnt, dbepAgregacao,
                       dbepImpCompra, dbeValAquisicao, dbepCusto, dbepLucro, dbepComissao, dbepImpVenda, DBEditEx25}) {
    if (!e->text().trimmed().isEmpty()) continue;
    if (!itens.Editing()) itens.Edit();
    itens.FieldByName(e->DataLink().FieldName()) = Variant(Currency());
  }
}

void TfrmManutencaoPreco::Mostrar(const TValoresCalculados& v) {
  edtDescontoComVal->setText(Dinheiro(v.Desconto));
  edtFreteVal->setText(Dinheiro(v.Frete));
  edtSeguroVal->setText(Dinheiro(v.Seguro));
  edtOutrDEspVal->setText(Dinheiro(v.OutrasDesp));
  edtIPIVal->setText(Dinheiro(v.IPI));
  edtAgregacaoVal->setText(Dinheiro(v.Agregacao));
  edtImpCompVal->setText(Dinheiro(v.ImpCompra));
  edtValCustoEmpresa->setText(Dinheiro(v.Custo));
  edtComissaoVal->setText(Dinheiro(v.Comissao));
  edtLuvroVal->setText(Dinheiro(v.Lucro));
  edtImpVendaVal->setText(Dinheiro(v.ImpVenda));
  edtLucroReal->setText(Dinheiro(v.LucroReal));
}

// Shared by the button and the sale price field: inverso is false for "Calcular" and true when the
// operator has just left the sale price. With no item the call does nothing. The order matters:
// check the purchase price, fill the blanks, calculate, post, and only then show the amounts.
void TfrmManutencaoPreco::Calcular(bool inverso) {
  db::TQueryDataSet& itens = DM1->zqItens;
  if (!itens.Active() || itens.IsEmpty()) return;
  // An unreadable purchase price stops here, before any column changes.
  const std::string compra = dbeValCompra->text().toStdString();
  // Called only for its check; the value it returns is not used, and the text itself goes on to
  // the calculation.
  LerPrecoCompra(compra);
  ZerarCamposVazios();
  TOpcoesCalculo opcoes;
  opcoes.ImpostosCompraDoCadastro = cbObterImpCompra->isChecked();
  opcoes.ImpostosVendaDoCadastro = cbObterImpVenda->isChecked();
  const TValoresCalculados valores = manutencao_preco::Calcular(itens, compra, opcoes, inverso);
  // Posted, the row keeps its calculated product columns and the grid may move on to the next item.
  if (itens.Editing()) itens.Post();
  // Shown after the Post because a row change reported by the grid runs LimparValores, which would
  // wipe amounts set earlier.
  Mostrar(valores);
}

void TfrmManutencaoPreco::btnCalcularClick() { Calcular(false); }

void TfrmManutencaoPreco::DBEditEx25Exit() { Calcular(true); }

// Writes the prices of all the items in one go, then commits and closes. The blank fields are
// zeroed before the question, so answering no leaves those zeros in the row being edited. An
// exception from GravarPrecos skips both the commit and the closing, and the operator keeps the
// window.
void TfrmManutencaoPreco::btnGravarClick() {
  db::TQueryDataSet& itens = DM1->zqItens;
  ZerarCamposVazios();
  if (!itens.Active() || itens.IsEmpty()) {
    Mensagem("Não existe nenhum registro para ser calculado.", Titulo(), MB_ICONERROR);
    return;
  }
  if (Mensagem("Deseja gravar as alterações dos registros?", Titulo(), MB_ICONQUESTION + MB_YESNO) != IDYES) return;
  // Excluidos takes from the similars table the products to leave out, so the choices made in that
  // window take effect only here.
  GravarPrecos(itens, Excluidos(DM1->cdsManutencaoSimilares));
  itens.Connection().Commit();
  Fechar(*this);
}

// Only asks and closes; the pending edit is cancelled by FormClose.
void TfrmManutencaoPreco::btnCancelClick() {
  if (Mensagem("Deseja sair sem salvar?", Titulo(), MB_ICONQUESTION + MB_YESNO) != IDYES) return;
  Fechar(*this);
}

void TfrmManutencaoPreco::btnPrecosClick() {
  db::TQueryDataSet& itens = DM1->zqItens;
  if (!itens.Active() || itens.IsEmpty()) return;
  if (!PossuiTabelaPrecos(itens.Connection(), itens.FieldByName("idProduto").AsLargeInt())) {
    Mensagem("Este produto não possui tabela de preços.", Titulo(), MB_ICONERROR);
    return;
  }
  // The product is not passed on: the new window reads it from the current row of zqItens in its
  // FormShow, so the row must not move in between.
  if (MDI) MDI->CriaForm<TfrmManutencaoTabelas>();
}

void TfrmManutencaoPreco::btnSimilaresClick() {
  db::TQueryDataSet& itens = DM1->zqItens;
  if (!itens.Active() || itens.IsEmpty()) return;
  const db::TDataField& similar = itens.FieldByName("idSimilar");
  // Null and zero both mean that the product belongs to no group of similars.
  if (similar.IsNull() || similar.AsInteger() == 0) {
    Mensagem("Este produto não possui similares.", Titulo(), MB_ICONERROR);
    return;
  }
  // The group is added to the shared table before its window opens. The table can hold the groups
  // of several products at once, which is why the window is then filtered to this one.
  AcrescentarSimilares(itens.Connection(), DM1->cdsManutencaoSimilares, similar.AsInteger(),
                       itens.FieldByName("idProduto").AsLargeInt());
  if (!MDI) return;
  if (auto* janela = MDI->CriaForm<TfrmManutencaoSimilares>()) janela->Filtrar(similar.AsInteger());
}

// ---- TfrmManutencaoSimilares

TfrmManutencaoSimilares::TfrmManutencaoSimilares() {
  setWindowTitle(QString::fromUtf8("Lista Atualização de Similares"));
  auto* principal = new QVBoxLayout(this);
  grdSimilares = new ui::TDataGrid(this);
  grdSimilares->setObjectName("grdSimilares");
  // The rows of other groups are hidden by row; a sort would move them.
  grdSimilares->setSortingEnabled(false);
  grdSimilares->SetDataSet(&DM1->cdsManutencaoSimilares);
  grdSimilares->SetEditable(true);
  const ui::TDataSetModel& m = grdSimilares->Model();
  // Only the identification columns are locked; the remaining visible columns stay editable
  // through SetEditable above.
  for (const char* c : {"ID", "descricao"})
    if (const int col = m.ColumnOfField(c); col >= 0)
      grdSimilares->setItemDelegateForColumn(col, new TDelegadoSomenteLeitura(grdSimilares));
  // Hidden from the operator but still needed: Filtrar reads the group of each row from this
  // column of the table.
  if (const int col = m.ColumnOfField("idSimilar"); col >= 0) grdSimilares->setColumnHidden(col, true);
  principal->addWidget(grdSimilares, 1);
  auto* botoes = new QHBoxLayout();
  botoes->addStretch(1);
  btnGravar = NovoBotao("btnGravar", "Gravar");
  btnSair = NovoBotao("btnSair", "Sair");
  botoes->addWidget(btnGravar);
  botoes->addWidget(btnSair);
  principal->addLayout(botoes);
  Ligar(btnGravar, [this] { btnGravarClick(); });
  Ligar(btnSair, [this] { btnSairClick(); });
  // Rows read again come back shown: the group's filter goes on them again.
  auto refiltrar = [this] {
    // Zero means that no group has been chosen yet, as while the window is being built. Hiding
    // rows changes only the view and raises none of the three model signals below, so this does
    // not call itself again.
    if (fIdSimilar != 0) Filtrar(fIdSimilar);
  };
  connect(grdSimilares->model(), &QAbstractItemModel::modelReset, this, refiltrar);
  connect(grdSimilares->model(), &QAbstractItemModel::layoutChanged, this, refiltrar);
  connect(grdSimilares->model(), &QAbstractItemModel::rowsInserted, this, refiltrar);
}

// Shows only the rows of one group by hiding the others in the grid; they stay in the table with
// their choices. With groups 7, 3 and 7 in the table and 7 asked for, the second row is hidden.
// The group is remembered so that the filter can be applied again after a reload.
void TfrmManutencaoSimilares::Filtrar(int32_t idSimilar) {
  fIdSimilar = idSimilar;
  db::TMemTable& t = DM1->cdsManutencaoSimilares;
  const int coluna = t.FieldIndex("idSimilar");
  // Records count from 1 while grid rows are given by ViewRowOf; a negative result means the
  // record has no row in the grid and is passed over.
  for (int r = 1; r <= t.RecordCount(); ++r)
    if (const int linha = grdSimilares->ViewRowOf(r); linha >= 0)
      grdSimilares->setRowHidden(linha, t.RowValue(r, coluna).AsInteger() != idSimilar);
}

bool TfrmManutencaoSimilares::FormKeyDown(QKeyEvent& key, QWidget*) {
  if (key.key() != Qt::Key_Escape) return false;
  btnSairClick();
  return true;
}

void TfrmManutencaoSimilares::btnGravarClick() {
  if (Mensagem("Deseja gravar as alterações?", windowTitle().toStdString(), MB_ICONQUESTION + MB_YESNO) != IDYES)
    return;
  // Posts to the table in memory only. Nothing reaches the database until the main window's
  // "Gravar" reads this table.
  if (DM1->cdsManutencaoSimilares.Editing()) DM1->cdsManutencaoSimilares.Post();
  Fechar(*this);
}

void TfrmManutencaoSimilares::btnSairClick() {
  if (Mensagem("Deseja sair sem salvar?", windowTitle().toStdString(), MB_ICONQUESTION + MB_YESNO) != IDYES) return;
  if (DM1->cdsManutencaoSimilares.Editing()) DM1->cdsManutencaoSimilares.Cancel();
  Fechar(*this);
}

// ---- TfrmManutencaoTabelas

TfrmManutencaoTabelas::TfrmManutencaoTabelas() : fdmTabelas("fdmTabelas") {
  setWindowTitle(QString::fromUtf8("Manutenção Tabelas de Preço"));
  // The columns have to be defined before CreateDataSet builds the table from them.
  DefinirColunasTabelas(fdmTabelas);
  fdmTabelas.CreateDataSet();
  auto* principal = new QVBoxLayout(this);
  grdTabelas = new ui::TDataGrid(this);
  grdTabelas->setObjectName("grdTabelas");
  grdTabelas->SetDataSet(&fdmTabelas);
  grdTabelas->SetEditable(true);
  principal->addWidget(grdTabelas, 1);
  auto* botoes = new QHBoxLayout();
  botoes->addStretch(1);
  btnCalcular = NovoBotao("btnCalcular", "Calcular");
  btnGravar = NovoBotao("btnGravar", "Gravar");
  btnSair = NovoBotao("btnSair", "Sair");
  for (QPushButton* b : {btnCalcular, btnGravar, btnSair}) botoes->addWidget(b);
  principal->addLayout(botoes);
  Ligar(btnGravar, [this] { btnGravarClick(); });
  Ligar(btnSair, [this] { btnSairClick(); });
  // A changed price is written at once, and the list read again with its new margin.
  fdmTabelas.OnUpdateRecord = [this](db::TMemTable& t, db::TUpdateRequest pedido) {
    // Only changes to existing rows are written; inserts and deletions in this list never reach
    // the database from here.
    if (pedido != db::TUpdateRequest::arUpdate) return;
    AtualizarPrecoTabela(DM1->FDConnection, fIdProduto, t.FieldByName("ID").AsInteger(),
                         t.FieldByName("ValVenda").AsCurrency());
    // Reloading replaces the rows of the very table that is still handling this update, so it
    // waits for the event loop. With the window as context, the timer does not fire if the window
    // is destroyed first.
    QTimer::singleShot(0, this, [this] { Protegido([this] { Recarregar(); }, windowTitle().toStdString()); });
  };
}

void TfrmManutencaoTabelas::FormShow() {
  // The product is fixed when the window is shown. Later writes and reloads use this copy, so they
  // keep to the same product even if the current item changes behind the window.
  fIdProduto = DM1->zqItens.FieldByName("idProduto").AsLargeInt();
  Recarregar();
}

void TfrmManutencaoTabelas::Recarregar() {
  const int atual = fdmTabelas.RecNo();
  CarregarTabelas(DM1->FDConnection, fdmTabelas, fIdProduto);
  // The position is kept by record number: on record 3 of 5 the cursor returns to 3, but if only 2
  // records come back it stays where the load left it. The test for zero covers the first load,
  // when there is no current record.
  if (atual > 0 && atual <= fdmTabelas.RecordCount()) fdmTabelas.SetRecNo(atual);
}

bool TfrmManutencaoTabelas::FormKeyDown(QKeyEvent& key, QWidget*) {
  if (key.key() != Qt::Key_Escape) return false;
  btnSairClick();
  return true;
}

void TfrmManutencaoTabelas::btnGravarClick() {
  if (Mensagem("Deseja gravar as alterações dos registros?", windowTitle().toStdString(), MB_ICONQUESTION + MB_YESNO) !=
      IDYES)
    return;
  // The prices were already sent as each row was changed; this only makes them permanent, along
  // with anything else pending on the same connection.
  DM1->FDConnection.Commit();
  Fechar(*this);
}

void TfrmManutencaoTabelas::btnSairClick() {
  if (Mensagem("Deseja sair sem salvar?", windowTitle().toStdString(), MB_ICONQUESTION + MB_YESNO) != IDYES) return;
  // Takes back the prices already sent by OnUpdateRecord. The rollback covers the whole
  // connection, so it also undoes other uncommitted work done on it.
  DM1->FDConnection.Rollback();
  Fechar(*this);
}

// ---- Opening from the movement

namespace manutencao_preco {

// Entry point for the movement's price button. The items must already be open and not empty;
// otherwise a warning is shown under the caller's title and no window is created.
void AbrirManutencaoPreco(const std::string& titulo) {
  db::TQueryDataSet& itens = DM1->zqItens;
  if (!itens.Active() || itens.IsEmpty()) {
    Mensagem("Não existe produtos para calcular o preço.", titulo, MB_ICONWARNING);
    return;
  }
  if (MDI) MDI->CriaForm<TfrmManutencaoPreco>();
}

// Puts a button immediately to the right of, or below, an existing one without knowing which bar
// holds it. Nothing happens if the reference widget has no parent or the parent has no layout.
void ColocarAoLado(QWidget& referencia, QWidget& botao) {
  QWidget* janela = referencia.parentWidget();
  if (!janela || !janela->layout()) return;
  // The search covers the box layouts nested inside the window's layout, not that outer layout
  // itself.
  for (QBoxLayout* barra : janela->layout()->findChildren<QBoxLayout*>())
    if (const int i = barra->indexOf(&referencia); i >= 0) {
      // With the reference at index 2 the button goes to index 3, pushing later widgets along. The
      // layout also makes the button a child of the window, which then owns it.
      barra->insertWidget(i + 1, &botao);
      return;
    }
}

}  // namespace manutencao_preco
