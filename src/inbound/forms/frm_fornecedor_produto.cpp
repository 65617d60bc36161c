/*
 * Shows the items of incoming notes as grid rows, lets the user link a row to an existing product
 * or mark it for creation, and saves the links. fLinhas holds the working state, and grid row i
 * stands for fLinhas[i]: an edit is written there first, and MostrarLinha redraws the row from it
 * where other cells may change. fMostrando tells those redraws from the user's own edits. Execute
 * fills the form and has to run before it is shown for use. Saving checks the rows, then calls
 * Gravar, which can call back into CompletarProduto to have a product finished in its own form.
 */
#include "inbound/forms/frm_fornecedor_produto.h"

#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/data_module.h"
#include "database/forms/fch_base.h"
#include "database/forms/lst_auxiliar.h"
#include "persistence/produtos_dto.h"
#include "platform/db/query.h"
#include "shell/forms/shell_windows.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"

using ui::Q;

namespace {

// The unit-of-measure codes, in the program's order.
const char* const kUnidades[] = {"AM",  "BD", "BJ", "BR",  "BIS", "BL",  "BOB", "BOM", "CTE", "CT",
                                 "CJ",  "CM", "CM2", "CX", "DZ",  "EMB", "FD",  "FL",  "FR",  "GL",
                                 "GF",  "G",  "JG", "KG",  "KIT", "LT",  "L",   "M",   "M2",  "M3",
                                 "MIL", "ML", "MWH", "PCT", "PAL", "PAR", "PC",  "PT",  "K",   "RES",
                                 "RO",  "SC", "SCL", "TB", "TNQ", "TON", "TBO", "UN",  "VAS", "VD"};

std::string Numero(Currency valor, int decimais) { return THelperFloat::ToStringF(valor, TFloatFormat::ffFixed, decimais); }

// The typed text as a value; nullopt when it is no number.
std::optional<Currency> Valor(const QString& texto) {
  // A decimal comma is read as a point, so "12,5" gives 12.5. Empty text is 0, not an error: a
  // cleared margin becomes zero, while a cleared factor is refused by the caller's range check.
  std::string t = texto.trimmed().toStdString();
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return Currency(0);
  try {
    return Currency::Parse(t);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

TfrmFornecedorProduto::TfrmFornecedorProduto(QWidget* parent)
    : TfrmFornecedorProduto(TConnectionFactory::GetInstance(), parent) {}

TfrmFornecedorProduto::TfrmFornecedorProduto(db::TConnection& conector, QWidget* parent)
    : QDialog(parent), fConector(conector) {
  Montar();
}

void TfrmFornecedorProduto::Montar() {
  setWindowTitle("Fornecedor por Produto");
  setObjectName("frmFornecedorProduto");
  grid = new QTableWidget(0, colTotal, this);
  grid->setObjectName("grid");
  grid->setHorizontalHeaderLabels({"Número da NF", "Fornecedor", "Código", "Descrição", "Fator", "ID Produto",
                                   "Produto", "Grupo", "UN", "Val. Compra", "Margem de Lucro", "Val. Venda",
                                   "Cadastrar", "Impostos do grupo"});
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->installEventFilter(this);
  btnAtribuir = new QPushButton("Atribuir");
  btnAtribuir->setObjectName("btnAtribuir");
  BtnOk = new QPushButton("Gravar");
  BtnOk->setObjectName("BtnOk");
  BtnCancel = new QPushButton("Sair");
  BtnCancel->setObjectName("BtnCancel");
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnAtribuir);
  botoes->addStretch();
  botoes->addWidget(BtnOk);
  botoes->addWidget(BtnCancel);
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(grid);
  raiz->addLayout(botoes);
  connect(btnAtribuir, &QPushButton::clicked, this, &TfrmFornecedorProduto::btnAtribuirClick);
  connect(BtnOk, &QPushButton::clicked, this, &TfrmFornecedorProduto::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TfrmFornecedorProduto::BtnCancelClick);
  // cellChanged also fires when the program sets an item, which is why CelulaAlterada looks at
  // fMostrando first.
  connect(grid, &QTableWidget::cellChanged, this, &TfrmFornecedorProduto::CelulaAlterada);
  // In the listed columns a double click is left to the cell itself; elsewhere it opens the
  // product picker for the row.
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int coluna) {
    if (coluna != colDescricao && coluna != colFator && coluna != colGrupo && coluna != colUn &&
        coluna != colValVenda && coluna != colCadastrar)
      btnAtribuirClick();
  });
  setWindowState(windowState() | Qt::WindowMaximized);
}

// Takes its own copy of the items, builds the rows from it and loads the groups before the combos
// that list them. The items are kept because Gravar needs them beside the rows.
void TfrmFornecedorProduto::Execute(const std::vector<inbound::TFornecedorProduto>& itens) {
  fItens = itens;
  fLinhas = inbound::LinhasDosItens(fItens);
  // The first entry is a blank group with id 0. That differs from an unset idGrupo: 0 selects the
  // blank entry, unset leaves the combo at index -1.
  fGrupos = {{0, ""}};
  db::TQuery q(fConector, "SELECT idgrupoProduto, descricao FROM grupo_produtos ORDER BY idgrupoProduto");
  q.Open();
  for (; !q.Eof(); q.Next()) fGrupos.emplace_back(q.Field(0).AsInteger(), q.Field(1).AsString());
  grid->setRowCount(static_cast<int>(fLinhas.size()));
  for (int i = 0; i < grid->rowCount(); ++i) {
    auto* grupo = new QComboBox;
    for (const auto& [id, descricao] : fGrupos) grupo->addItem(Q(descricao), id);
    grupo->setCurrentIndex(-1);
    // activated comes from the user alone, so the setCurrentIndex in MostrarLinha does not lead
    // back here. The combo was filled in the order of fGrupos, so its index serves for both. The
    // captured i relies on rows not being moved or removed; the redraw is needed because the tax
    // column depends on the group.
    connect(grupo, &QComboBox::activated, this, [this, i](int indice) {
      fLinhas[static_cast<size_t>(i)].idGrupo = fGrupos[static_cast<size_t>(indice)].first;
      MostrarLinha(i);
    });
    grid->setCellWidget(i, colGrupo, grupo);
    auto* un = new QComboBox;
    for (const char* codigo : kUnidades) un->addItem(codigo);
    un->setCurrentIndex(-1);
    connect(un, &QComboBox::activated, this,
            [this, i, un](int) { fLinhas[static_cast<size_t>(i)].un = un->currentText().toStdString(); });
    // The grid takes ownership of the cell widgets, so they are not deleted here.
    grid->setCellWidget(i, colUn, un);
    MostrarLinha(i);
  }
  grid->resizeColumnsToContents();
  if (grid->rowCount() > 0) grid->setCurrentCell(0, colDescricao);
}

// Decides from the row's state which cells accept input. A row linked to product 15 and not marked
// opens its factor but not its description; a marked row without product opens both; with neither
// product nor mark, just the mark can be changed.
bool TfrmFornecedorProduto::Editavel(int linha, int coluna) const {
  const inbound::TLinhaVinculo& l = fLinhas[static_cast<size_t>(linha)];
  switch (coluna) {
    case colNumNF: case colFornecedor: case colCodigo: case colIdProduto: case colProduto: case colValCompra:
    case colImpostos:
      return false;
    case colCadastrar:
      return true;
    case colFator:
      return l.idProduto > 0 || l.Cadastrar;
    default:
      // Name, group, unit, margin and sale price belong to a product still to be created.
      return l.idProduto <= 0 && l.Cadastrar;
  }
}

// Rebuilds the row's cells from fLinhas, so that a change of state also changes what can be
// edited. Safe to repeat: setItem deletes the item it replaces.
void TfrmFornecedorProduto::MostrarLinha(int linha) {
  const inbound::TLinhaVinculo& l = fLinhas[static_cast<size_t>(linha)];
  // Each setItem below emits cellChanged; without this flag CelulaAlterada would take the redraw
  // for typing and redraw again.
  fMostrando = true;
  auto celula = [&](int coluna, const std::string& texto) {
    auto* item = new QTableWidgetItem(Q(texto));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (Editavel(linha, coluna)) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    grid->setItem(linha, coluna, item);
  };
  celula(colNumNF, std::to_string(l.NumNF));
  celula(colFornecedor, l.razaoSocial);
  celula(colCodigo, l.Codigo);
  celula(colDescricao, l.Descricao);
  celula(colFator, Numero(l.fatorConversao, 3));
  celula(colIdProduto, l.idProduto > 0 ? std::to_string(l.idProduto) : "");
  celula(colProduto, l.nome);
  celula(colValCompra, Numero(l.valCompra, 3));
  celula(colMargem, Numero(l.pLucro, 3));
  celula(colValVenda, Numero(l.valVenda, 2));
  inbound::TVinculosFornecedor vinculos(fConector);
  // The group's taxes are looked up just for a product still to be created whose group was chosen;
  // other rows show an empty cell.
  const bool novo = l.Cadastrar && l.idProduto <= 0 && l.idGrupo;
  celula(colImpostos, novo ? vinculos.ImpostosDoGrupo(vinculos.GrupoDoProduto(l)) : "");
  auto* marca = new QTableWidgetItem;
  // Checkable but not editable: the cell offers its box and opens no text editor.
  marca->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  marca->setCheckState(l.Cadastrar ? Qt::Checked : Qt::Unchecked);
  grid->setItem(linha, colCadastrar, marca);
  if (auto* grupo = qobject_cast<QComboBox*>(grid->cellWidget(linha, colGrupo))) {
    int indice = -1;
    // An unset idGrupo ends the loop before it is dereferenced. A group id missing from the list
    // leaves the index at -1, so the combo is blank while the row keeps its id.
    for (size_t g = 0; l.idGrupo && g < fGrupos.size(); ++g)
      if (fGrupos[g].first == *l.idGrupo) indice = static_cast<int>(g);
    grupo->setCurrentIndex(indice);
    grupo->setEnabled(Editavel(linha, colGrupo));
  }
  if (auto* un = qobject_cast<QComboBox*>(grid->cellWidget(linha, colUn))) {
    // findText returns -1 for a unit outside the list: the combo looks empty, but l.un keeps its
    // value.
    un->setCurrentIndex(un->findText(Q(l.un)));
    un->setEnabled(Editavel(linha, colUn));
  }
  fMostrando = false;
}

// Shared by the checkbox and the space bar. Unmarking clears nothing and does not bring back the
// product dropped by the marking; that takes a new pick through "Atribuir".
void TfrmFornecedorProduto::AlternarCadastrar(int linha) {
  inbound::TLinhaVinculo& l = fLinhas[static_cast<size_t>(linha)];
  l.Cadastrar = !l.Cadastrar;
  if (l.Cadastrar) {
    // A row marked for creation drops the product it had.
    l.idProduto = 0;
    l.nome.clear();
    l.idGrupo.reset();
    l.un.clear();
    l.valVenda = Currency(0);
    l.pLucro = Currency(0);
  }
  MostrarLinha(linha);
}

// Carries an edit from the grid into the row. Cases that break redraw the row, because a number
// was normalised or another cell follows from it; cases that return leave the grid as it is.
void TfrmFornecedorProduto::CelulaAlterada(int linha, int coluna) {
  if (fMostrando || linha < 0 || linha >= static_cast<int>(fLinhas.size())) return;
  inbound::TLinhaVinculo& l = fLinhas[static_cast<size_t>(linha)];
  const QString texto = grid->item(linha, coluna)->text();
  switch (coluna) {
    case colCadastrar:
      // cellChanged reports other changes of the item too, so the row is toggled just when the box
      // and the row disagree.
      if ((grid->item(linha, coluna)->checkState() == Qt::Checked) != l.Cadastrar) AlternarCadastrar(linha);
      return;
    case colDescricao:
      l.Descricao = texto.toStdString();
      return;
    case colFator: {
      const std::optional<Currency> fator = Valor(texto);
      // Zero, a negative number and unreadable text all end as factor 1 after the message, so an
      // edit cannot leave a factor that is not positive.
      if (!fator || *fator <= Currency(0)) {
        Mensagem("Fator de conversão não pode ser inferior a zero.", windowTitle().toStdString(), MB_ICONINFORMATION);
        l.fatorConversao = Currency(1);
      } else {
        l.fatorConversao = *fator;
      }
      break;
    }
    case colMargem: {
      // Unreadable text counts as 0. Margin and sale price follow each other: typing one
      // recalculates the other, and when no value can be derived the other stays as it was.
      const Currency margem = Valor(texto).value_or(Currency(0));
      l.pLucro = margem;
      if (const std::optional<Currency> venda = inbound::VendaPelaMargem(l, margem)) l.valVenda = *venda;
      break;
    }
    case colValVenda: {
      const Currency venda = Valor(texto).value_or(Currency(0));
      l.valVenda = venda;
      if (const std::optional<Currency> margem = inbound::MargemPelaVenda(l, venda)) l.pLucro = *margem;
      break;
    }
    default:
      return;
  }
  MostrarLinha(linha);
}

// Links the current row to a product picked from a list; cancelling, or accepting an empty list,
// leaves the row alone.
void TfrmFornecedorProduto::btnAtribuirClick() {
  const int linha = grid->currentRow();
  if (linha < 0) return;
  TlstAuxiliar lista(this, false, fConector);
  // The extra columns are asked for because they are read back below. The group id and the margin
  // are needed there but hidden from the user.
  lista.ListarProdutos("p.tpManufatura = 'T'", "p.valVenda AS `Val. Venda`, p.idgrupoProduto, p.pLucro");
  lista.SetOcultarCampo("idgrupoProduto");
  lista.SetOcultarCampo("pLucro");
  if (lista.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& escolhido = lista.zrqAuxiliar();
  if (escolhido.RecordCount() == 0) return;
  inbound::TLinhaVinculo& l = fLinhas[static_cast<size_t>(linha)];
  l.idProduto = escolhido.FieldByName("Id. Produto").AsLargeInt();
  l.nome = escolhido.FieldByName("Nome").AsString();
  l.idGrupo = escolhido.FieldByName("idgrupoProduto").AsInteger();
  l.un = escolhido.FieldByName("Unid.").AsString();
  l.valVenda = escolhido.FieldByName("Val. Venda").AsCurrency();
  l.pLucro = escolhido.FieldByName("pLucro").AsCurrency();
  // A linked row is not one to create: this is the counterpart of AlternarCadastrar, which drops
  // the product when the mark is set. The item's description and factor are kept.
  l.Cadastrar = false;
  MostrarLinha(linha);
}

void TfrmFornecedorProduto::BtnOkClick() {
  grid->setUpdatesEnabled(false);
  // An empty text means the rows passed. Otherwise nothing is saved, and painting is switched on
  // again before the box so the grid is drawn behind it.
  const std::string erro = inbound::ConferirLinhas(fLinhas);
  if (!erro.empty()) {
    grid->setUpdatesEnabled(true);
    Mensagem(erro, windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  inbound::TVinculosFornecedor vinculos(fConector);
  // Gives Gravar a way to ask the user for a product it cannot complete itself. The callback holds
  // this and runs while Gravar is still working.
  vinculos.SetCompletarProduto([this](const TProdutosDto& proposta) { return CompletarProduto(proposta); });
  const std::string falha = vinculos.Gravar(fLinhas, fItens);
  // Redrawn before a failure is reported too, so the grid shows the rows as Gravar left them; the
  // form then stays open for another try.
  for (int i = 0; i < grid->rowCount(); ++i) MostrarLinha(i);
  grid->setUpdatesEnabled(true);
  if (!falha.empty()) {
    Mensagem(falha, windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  accept();
}

void TfrmFornecedorProduto::BtnCancelClick() { reject(); }

namespace {

// Of a record form: whether its save closed it, with the master's key read as it closes.
class TFechamentoDaFicha : public QObject {
 public:
  // The watcher has to exist before the form is shown and may outlive it: once the form is gone,
  // just the stored result is read, not the reference.
  explicit TFechamentoDaFicha(TfchBase& ficha) : fFicha(ficha) { ficha.installEventFilter(this); }
  bool Salvo() const { return fSalvo; }
  int64_t Id() const { return fId; }

 protected:
  bool eventFilter(QObject* objeto, QEvent* e) override {
    if (objeto == &fFicha && e->type() == QEvent::Close && fFicha.FDQMestre) {
      // A master in browse state at the close is taken as saved; one still inserting or editing is
      // not. The key is read at this moment because the form is destroyed afterwards. If a close
      // is held back and repeated, the last one counts.
      fSalvo = fFicha.State == db::TDataSetState::dsBrowse;
      if (fSalvo) fId = fFicha.FDQMestre->FieldByName("idProduto").AsLargeInt();
    }
    // False lets the form handle its own close; this object just watches.
    return false;
  }

 private:
  TfchBase& fFicha;
  bool fSalvo = false;
  int64_t fId = 0;
};

}  // namespace

// Opens the product form on a new record filled from the proposal and waits until it is gone.
// Returns the saved product's id, or a message when the form is unavailable or was closed without
// saving.
TReturnInt64 TfrmFornecedorProduto::CompletarProduto(const TProdutosDto& proposta) {
  TReturnInt64 r;
  r.Clear();
  const std::string nome = proposta.Nome->Value();
  const TFormClass classe = ClasseRegistrada("TfchProdutos");
  if (!classe.Create || !DM1) {
    r.Mensage = "O produto " + nome + " não tem impostos de saída no grupo e a ficha de produtos não está disponível.";
    return r;
  }
  db::TQueryDataSet& produtos = DM1->zqProdutos;
  if (!produtos.Active()) produtos.Open();
  produtos.Append();
  for (const TPublishedField& campo : proposta.PublishedFields()) {
    const std::string& coluna = campo.Field->FieldName();
    // Null fields are skipped so the new record keeps what Append gave it, and columns the dataset
    // lacks are passed over. The proposal's idProduto is not copied; the id returned comes from
    // the record as saved.
    if (campo.Field->IsNull() || SameText(coluna, "idProduto") || produtos.FieldIndex(coluna) < 0) continue;
    produtos.FieldByName(coluna) = campo.Field->GetValue();
  }
  // The group's name and type, as the form's own group picker gives them.
  const auto [grupo, tipo] = inbound::TVinculosFornecedor(fConector).DescricaoETipoDoGrupo(proposta.IdgrupoProduto->Value());
  produtos.FieldByName("grupo") = Variant(grupo);
  produtos.FieldByName("tipo") = Variant(tipo);
  // A QPointer, because the form can be destroyed while this method waits: it turns null by itself
  // instead of dangling.
  QPointer<QWidget> ficha = classe.Create();
  auto* base = qobject_cast<TfchBase*>(ficha.data());
  if (!base) {
    delete ficha.data();
    // The dataset belongs to the data module and outlives this call, so the appended record is
    // taken back before leaving.
    produtos.Cancel();
    r.Mensage = "A ficha de produtos não pôde ser aberta.";
    return r;
  }
  TFechamentoDaFicha fechamento(*base);
  ficha->setObjectName(QString::fromStdString(classe.ClassName));
  // A window of its own over this modal form: the main window's area cannot take input while it is up.
  ficha->setParent(this, Qt::Window);
  // Set before show, as Qt does not apply a modality change to a window that is already visible.
  ficha->setWindowModality(Qt::ApplicationModal);
  QEventLoop espera;
  // Gives the method its wait: the local loop ends when the form is destroyed, not when it is
  // merely hidden.
  connect(ficha.data(), &QObject::destroyed, &espera, &QEventLoop::quit);
  ficha->show();
  // One product for this row: its creation handler, run by the first show, would offer another after the save.
  base->ContinuarFicha = false;
  // A quit sent before exec has no effect, so if the form were already gone the loop would have
  // nothing left to end it.
  if (ficha) espera.exec();
  if (!fechamento.Salvo()) {
    // Cancelled just while still inserting, since the form may have ended the insert itself.
    if (produtos.State() == db::TDataSetState::dsInsert) produtos.Cancel();
    r.Mensage = "O cadastro do produto " + nome + " foi cancelado: o grupo não tem impostos de saída.";
    return r;
  }
  r.HasError = false;
  r.Value = fechamento.Id();
  return r;
}

void TfrmFornecedorProduto::keyPressEvent(QKeyEvent* event) {
  // Esc does not leave the form: only "Sair" or the close box do.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TfrmFornecedorProduto::eventFilter(QObject* objeto, QEvent* event) {
  // Keys reach the grid itself only while no cell is being edited (the editor takes them then).
  if (objeto == grid && event->type() == QEvent::KeyPress) {
    auto* tecla = static_cast<QKeyEvent*>(event);
    if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
      // The first Enter moves to "Gravar" and a second one presses it, so one key press in the
      // grid does not save.
      BtnOk->setFocus();
      return true;
    }
    // Toggles the current row from whichever column is current. The key is consumed, otherwise the
    // grid could flip the checkbox as well and undo the toggle.
    if (tecla->key() == Qt::Key_Space && grid->currentRow() >= 0) {
      AlternarCadastrar(grid->currentRow());
      return true;
    }
    if (tecla->key() == Qt::Key_Escape) return true;
  }
  return QDialog::eventFilter(objeto, event);
}
