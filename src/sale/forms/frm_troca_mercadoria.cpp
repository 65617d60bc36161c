/*
 * Drives the goods-exchange dialog as a view over one TTrocaMercadoria object. Button handlers run
 * a command on that object, then Mostrar rewrites the boxes, both grids and the totals from its
 * state. Grid edits travel the other way: ItemAlterado passes the mark or quantity on and writes
 * back what the object kept. Both directions share fMostrando, which stops the form's own cell
 * changes from being taken for the operator's. The widgets must be built before the exchange
 * object, and both must exist before Mostrar runs.
 */
#include "sale/forms/frm_troca_mercadoria.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/edit_ex.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/program_state.h"
#include "platform/rtl/exception.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/forms/painel_venda.h"

namespace {

// Quantities are written with 3 decimals and amounts with 2. ItemAlterado reads a quantity cell's
// text back through THelperString::ToCurrency, so the format produced here has to stay readable
// there.
QString Valor(Currency v, int decimais) {
  return QString::fromStdString(THelperFloat::ToStringF(v, TFloatFormat::ffNumber, decimais));
}

QString Dinheiro(Currency v) { return QString::fromStdString(THelperFloat::ToStringF(v, TFloatFormat::ffCurrency, 2)); }

// Cells are read-only unless asked otherwise, because the grids open an editor on a plain key
// press; the quantity columns are the ones that pass true. The model owns the cell once its row is
// appended.
QStandardItem* Celula(const QString& texto, bool editavel = false) {
  auto* c = new QStandardItem(texto);
  c->setEditable(editavel);
  return c;
}

QDate DataQt(TDateTime d) {
  const TDateParts p = DecodeDate(d);
  return QDate(p.year, p.month, p.day);
}

// The quantity editors pass their keys by the form first.
class TDelegadoQtde : public QStyledItemDelegate {
 public:
  TDelegadoQtde(QObject* filtro, QObject* parent) : QStyledItemDelegate(parent), fFiltro(filtro) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The view makes a new editor for an edit, so a filter installed on the grid alone would not
    // see the keys typed in it. The form has to be attached here, on the new widget.
    if (editor) editor->installEventFilter(fFiltro);
    return editor;
  }

 private:
  QObject* fFiltro;
};

db::TQueryDataSet& Consulta(bool movimentacao) {
  // The form works on queries owned by the data module, so DM1 must exist before the form is
  // constructed; otherwise the constructor ends with this exception and no window appears.
  if (!DM1) throw EPropertyError("O módulo de dados não foi criado.");
  return movimentacao ? DM1->zqMovimentacao : DM1->zqItens;
}

}  // namespace

TfrmTrocaMercadoria::TfrmTrocaMercadoria(QWidget* parent, TVenda& venda) : QDialog(parent) {
  setObjectName("TfrmTrocaMercadoria");
  setWindowTitle(TTrocaMercadoria::kCaption);
  // The grids' change handlers are connected here while fTroca is still null. That works because
  // no cell exists until Mostrar fills the grids, after the exchange object has been created.
  MontarTela();
  fTroca = std::make_unique<TTrocaMercadoria>(TConnectionFactory::GetInstance(), venda, Consulta(true), Consulta(false),
                                              DonoJanela(this));
  Mostrar();
}

TfrmTrocaMercadoria::~TfrmTrocaMercadoria() = default;

void TfrmTrocaMercadoria::MontarTela() {
  auto* principal = new QVBoxLayout(this);
  auto* venda = new QGridLayout;
  principal->addLayout(venda);
  // Puts the label in row 0 and the box in row 1 of the given column. The box is stored through
  // the reference, and these members have no initial value, so nothing may read them earlier.
  auto caixa = [&](TEditEx*& e, const char* nome, const char* rotulo, int coluna, bool somenteLeitura) {
    e = new TEditEx(this);
    e->setObjectName(nome);
    if (somenteLeitura) e->SetReadOnlyEx(true);
    venda->addWidget(new QLabel(QString::fromUtf8(rotulo), this), 0, coluna);
    venda->addWidget(e, 1, coluna);
  };
  caixa(edtIdVenda, "edtIdVenda", "ID Venda", 0, false);
  edtIdVenda->SetNumbersOnly(true);
  btnPesquisar = new QPushButton("Pesquisar", this);
  btnPesquisar->setObjectName("btnPesquisar");
  venda->addWidget(btnPesquisar, 1, 1);
  caixa(edtCliente, "edtCliente", "Cliente", 2, true);
  venda->addWidget(new QLabel("Data", this), 0, 3);
  edtData = new QDateEdit(this);
  edtData->setObjectName("edtData");
  edtData->setDisplayFormat("dd/MM/yyyy");
  venda->addWidget(edtData, 1, 3);
  caixa(edtValor, "edtValor", "Valor", 4, true);
  venda->setColumnStretch(2, 1);

  auto grade = [&](QTableView*& g, QStandardItemModel*& m, const char* nome, const char* titulo,
                   const QStringList& colunas, int colunaQtde) {
    principal->addWidget(new QLabel(QString::fromUtf8(titulo), this));
    m = new QStandardItemModel(0, colunas.size(), this);
    m->setHorizontalHeaderLabels(colunas);
    g = new QTableView(this);
    g->setObjectName(nome);
    g->setModel(m);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets a digit typed on a selected quantity open the editor at once. That first
    // key reaches the grid before an editor exists, which is why the grid itself is filtered below
    // as well as its editors.
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    g->verticalHeader()->hide();
    // The stretched column is the description, which sits just before the quantity in both grids:
    // cdQtde is 2 and cdDescricao 1, cnQtde is 1 and cnDescricao 0. Moving either column breaks
    // this subtraction.
    g->horizontalHeader()->setSectionResizeMode(colunaQtde - 1, QHeaderView::Stretch);
    g->setItemDelegateForColumn(colunaQtde, new TDelegadoQtde(this, g));
    g->installEventFilter(this);
    principal->addWidget(g, 1);
    form_support::Ligar(m, &QStandardItemModel::itemChanged, this,
                        [this](QStandardItem* item) { ItemAlterado(item); });
  };
  // The titles must follow the order of TColunaDevolvido, and those of the second grid the order
  // of TColunaNovo, since cells are addressed by these enumerators.
  grade(grdDevolvidos, cdsDevolvidos, "grdDevolvidos", "Produtos Selecionados para troca",
        {"Troca", QString::fromUtf8("Descrição"), "Qtde.", "UN", "Val. UN", "SubTotal", "Grade"}, cdQtde);
  auto* botoesNovos = new QHBoxLayout;
  btnAdicionar = new QPushButton("Adicionar Item", this);
  btnAdicionar->setObjectName("btnAdicionar");
  btnRemover = new QPushButton("Remover", this);
  btnRemover->setObjectName("btnRemover");
  botoesNovos->addStretch(1);
  botoesNovos->addWidget(btnAdicionar);
  botoesNovos->addWidget(btnRemover);
  principal->addLayout(botoesNovos);
  grade(grdNovos, cdsNovos, "grdNovos", "Novos Produtos",
        {QString::fromUtf8("Descrição"), "Qtde.", "UN", "Val. UN", "SubTotal", "Grade"}, cnQtde);

  auto* totais = new QGridLayout;
  principal->addLayout(totais);
  auto total = [&](QLabel*& l, const char* nome, const char* rotulo, int coluna) {
    totais->addWidget(new QLabel(QString::fromUtf8(rotulo), this), 0, coluna);
    l = new QLabel(this);
    l->setObjectName(nome);
    QFont fonte = l->font();
    fonte.setBold(true);
    l->setFont(fonte);
    totais->addWidget(l, 1, coluna);
  };
  total(lbValorVenda, "lbValorVenda", "Valor da Venda:", 0);
  total(lbCredito, "lbCredito", "Crédito:", 1);
  total(lbNovos, "lbNovos", "Novos Itens:", 2);
  total(lbAPagar, "lbAPagar", "A Pagar", 3);

  auto* botoes = new QHBoxLayout;
  principal->addLayout(botoes);
  auto botao = [&](QPushButton*& b, const char* nome, const char* texto) {
    b = new QPushButton(QString::fromUtf8(texto), this);
    b->setObjectName(nome);
    // Auto-default buttons in a QDialog are clicked by Enter. Turning this off here and on the
    // other three buttons keeps Enter from starting a credit, a refund or a removal by accident.
    b->setAutoDefault(false);
    botoes->addWidget(b);
  };
  botao(btnGerarCredito, "btnGerarCredito", "Gerar Crédito");
  botao(btnDevolucao, "btnDevolucao", "Devolução em Dinheiro");
  botoes->addStretch(1);
  botao(btnRetornar, "btnRetornar", "RETORNAR");
  btnPesquisar->setAutoDefault(false);
  btnAdicionar->setAutoDefault(false);
  btnRemover->setAutoDefault(false);

  form_support::Ligar(btnPesquisar, &QPushButton::clicked, this, [this] { btnPesquisarClick(); });
  form_support::Ligar(btnAdicionar, &QPushButton::clicked, this, [this] { btnAdicionarClick(); });
  form_support::Ligar(btnRemover, &QPushButton::clicked, this, [this] { btnRemoverClick(); });
  form_support::Ligar(btnGerarCredito, &QPushButton::clicked, this, [this] { btnGerarCreditoClick(); });
  form_support::Ligar(btnDevolucao, &QPushButton::clicked, this, [this] { btnDevolucaoClick(); });
  connect(btnRetornar, &QPushButton::clicked, this, [this] { reject(); });
  edtIdVenda->installEventFilter(this);
  resize(900, 600);
}

void TfrmTrocaMercadoria::Mostrar() {
  // Changing a cell makes the model emit itemChanged, the same signal an operator's edit gives.
  // While this flag is set, ItemAlterado ignores it and the exchange object is not called back
  // with its own values.
  fMostrando = true;
  const TTrocaMercadoria& t = *fTroca;
  // Without a loaded sale the box is empty instead of showing 0, and edtIdVendaEnter treats an
  // empty box as a request to search.
  edtIdVenda->setText(t.IdVenda() > 0 ? QString::number(t.IdVenda()) : QString());
  edtCliente->setText(QString::fromStdString(t.Cliente()));
  edtData->setDate(DataQt(t.Data()));
  edtValor->setText(t.Cliente().empty() ? QString() : Dinheiro(t.VVenda()));
  cdsDevolvidos->removeRows(0, cdsDevolvidos->rowCount());
  // Rows are appended in the order of the exchange's list, one per item, so a row number is also
  // the item's index. ItemAlterado depends on this; sorting the model would break it.
  for (const TItemTroca& i : t.ItensDevolvidos()) {
    auto* troca = Celula({});
    // A checkable cell can be ticked without being editable. Ticking it emits itemChanged on
    // column cdTroca, which leads to MarcarItem.
    troca->setCheckable(true);
    troca->setCheckState(i.Checked ? Qt::Checked : Qt::Unchecked);
    cdsDevolvidos->appendRow({troca, Celula(QString::fromStdString(i.Descricao)), Celula(Valor(i.Qtde, 3), true),
                              Celula(QString::fromStdString(i.UN)), Celula(Valor(i.ValUn, 2)),
                              Celula(Valor(i.SubTotal, 2)), Celula(QString::fromStdString(i.Grade))});
  }
  cdsNovos->removeRows(0, cdsNovos->rowCount());
  for (const TItemNovoTroca& i : t.ItensNovos())
    cdsNovos->appendRow({Celula(QString::fromStdString(i.Descricao)), Celula(Valor(i.Qtde, 3), true),
                         Celula(QString::fromStdString(i.UN)), Celula(Valor(i.ValUn, 2)), Celula(Valor(i.SubTotal, 2)),
                         Celula(QString::fromStdString(i.Grade))});
  fMostrando = false;
  MostrarTotais();
}

void TfrmTrocaMercadoria::MostrarTotais() {
  const TTrocaMercadoria& t = *fTroca;
  lbValorVenda->setText(Dinheiro(t.VVenda()));
  lbCredito->setText(Dinheiro(t.VCredito()));
  lbNovos->setText(Dinheiro(t.VNovos()));
  const Currency total = t.VTotal();
  // The amount is shown without its sign: a total of -15,00 reads 15,00. The colour set below
  // comes from CorAPagar, where 0 stands for the dialog's normal text colour.
  lbAPagar->setText(Dinheiro(total < Currency() ? -total : total));
  QPalette p = lbAPagar->palette();
  p.setColor(QPalette::WindowText,
             t.CorAPagar() == 0 ? palette().color(QPalette::WindowText) : TPanel::Cor(t.CorAPagar()));
  lbAPagar->setPalette(p);
  QPalette b = btnDevolucao->palette();
  b.setColor(QPalette::Button, TPanel::Cor(t.CorDevolucao()));
  btnDevolucao->setPalette(b);
}

void TfrmTrocaMercadoria::ItemAlterado(QStandardItem* item) {
  if (fMostrando) return;
  const size_t linha = static_cast<size_t>(item->row());
  // Writing the accepted values back changes cells of the same model, which would enter this
  // method again. The flag set here ends that second call at its first line.
  fMostrando = true;
  if (item->model() == cdsDevolvidos) {
    if (item->column() == cdTroca) {
      fTroca->MarcarItem(linha, item->checkState() == Qt::Checked);
      // The mark may be refused or the quantity cut to what the item has left.
      const TItemTroca& i = fTroca->ItensDevolvidos()[linha];
      item->setCheckState(i.Checked ? Qt::Checked : Qt::Unchecked);
      cdsDevolvidos->item(item->row(), cdQtde)->setText(Valor(i.Qtde, 3));
      cdsDevolvidos->item(item->row(), cdSubTotal)->setText(Valor(i.SubTotal, 2));
    } else if (item->column() == cdQtde) {
      // The typed text is only a proposal. The cell is rewritten from the item afterwards, so it
      // shows the quantity the exchange object kept, in the 3-decimal format, with its matching
      // subtotal.
      fTroca->SetQtdeDevolvida(linha, THelperString::ToCurrency(item->text().toStdString()));
      const TItemTroca& i = fTroca->ItensDevolvidos()[linha];
      item->setText(Valor(i.Qtde, 3));
      cdsDevolvidos->item(item->row(), cdSubTotal)->setText(Valor(i.SubTotal, 2));
    }
  } else if (item->column() == cnQtde) {
    fTroca->SetQtdeNovo(linha, THelperString::ToCurrency(item->text().toStdString()));
    const TItemNovoTroca& i = fTroca->ItensNovos()[linha];
    item->setText(Valor(i.Qtde, 3));
    cdsNovos->item(item->row(), cnSubTotal)->setText(Valor(i.SubTotal, 2));
  }
  fMostrando = false;
  MostrarTotais();
}

// True means the key is to be swallowed. A comma is refused where the current row's unit is "UN",
// so 1,5 cannot be typed there, while a row in another unit takes it. Without a current row the
// comma passes.
bool TfrmTrocaMercadoria::TeclaRecusada(const QTableView* grade, const QString& texto) const {
  if (texto == "-") return true;
  if (texto != ",") return false;
  const int linha = grade->currentIndex().row();
  if (linha < 0) return false;
  const int coluna = grade == grdDevolvidos ? static_cast<int>(cdUN) : static_cast<int>(cnUN);
  return grade->model()->index(linha, coluna).data().toString() == "UN";
}

bool TfrmTrocaMercadoria::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* tecla = static_cast<QKeyEvent*>(e);
    if (watched == edtIdVenda && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter)) {
      form_support::Protegido([this] { edtIdVendaEnter(); });
      // Enter is consumed here, so it does not go on to the dialog's own handling of the key.
      return true;
    }
    for (QTableView* grade : {grdDevolvidos, grdNovos}) {
      auto* w = qobject_cast<QWidget*>(watched);
      // The grid receives the key that opens an editor, and the editor, a descendant of the grid,
      // receives the later ones; both cases are tested so that the rule holds from the first
      // character on.
      if (w && (w == grade || grade->isAncestorOf(w)) && TeclaRecusada(grade, tecla->text())) return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TfrmTrocaMercadoria::btnPesquisarClick() {
  const bool carregada = fTroca->PesquisarVenda();
  // The refresh runs whether or not a sale was loaded, so the boxes match the exchange's state
  // again; after a failed load by number this also replaces what was typed. Only a loaded sale
  // moves the focus to adding items.
  Mostrar();
  if (carregada) btnAdicionar->setFocus();
}

void TfrmTrocaMercadoria::edtIdVendaEnter() {
  const std::string texto = edtIdVenda->text().trimmed().toStdString();
  if (texto.empty()) {
    btnPesquisarClick();
    return;
  }
  const bool carregada = fTroca->CarregarVenda(THelperString::ToIntegerDef(texto));
  Mostrar();
  if (carregada) btnAdicionar->setFocus();
}

void TfrmTrocaMercadoria::btnAdicionarClick() {
  const TAdicaoTroca r = fTroca->AdicionarItem();
  Mostrar();
  if (r == TAdicaoTroca::SemCliente) edtIdVenda->setFocus();
}

void TfrmTrocaMercadoria::btnRemoverClick() {
  // With no row selected, index 0 is offered. RemoverItem decides whether something was removed,
  // and the grid is refilled only if it was, so a refusal leaves the current row in place.
  const int linha = grdNovos->currentIndex().isValid() ? grdNovos->currentIndex().row() : 0;
  if (fTroca->RemoverItem(static_cast<size_t>(linha))) Mostrar();
}

void TfrmTrocaMercadoria::btnGerarCreditoClick() {
  const bool concluida = fTroca->GerarCredito();
  Mostrar();
  if (concluida) {
    // accept() does not pass through reject(), so a finished exchange closes without the question
    // about leaving.
    accept();
  }
}

void TfrmTrocaMercadoria::btnDevolucaoClick() {
  const TDevolucaoTroca r = fTroca->DevolucaoDinheiro();
  Mostrar();
  if (r == TDevolucaoTroca::AcimaDoLimite) edtValor->setFocus();
  if (r == TDevolucaoTroca::Concluida) {
    accept();
  }
}

void TfrmTrocaMercadoria::reject() {
  // QDialog turns Esc and the title bar's close button into a call of reject(), so this one
  // question covers them as well as "RETORNAR". Any answer but yes keeps the dialog open.
  if (Mensagem("Deseja realmente sair?", TTrocaMercadoria::kCaption, MB_YESNO + MB_ICONQUESTION) != IDYES) return;
  QDialog::reject();
}
