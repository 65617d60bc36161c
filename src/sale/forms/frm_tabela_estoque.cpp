/*
 * Lets the user pick one row from a list that a caller-supplied SQL returns, narrowed by a search
 * text. Each edit of the search field, and the first show, runs the query again through
 * LinhasTabelaEstoque and refills the table model behind the grid. The memo repeats the name of
 * the current row. After the dialog closes, LinhaAtual reads the choice from the same model and
 * grid position, so the choice lives only as long as the dialog.
 */
#include "sale/forms/frm_tabela_estoque.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/edit_ex.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace {
constexpr const char* kParametro = "filtroEstoque";
}

// Columns are read by position, so the SQL must return the integer id first and the name second,
// whatever their aliases. An empty result gives an empty vector.
std::vector<TLinhaEscolha> LinhasTabelaEstoque(db::TConnection& conector, const std::string& sql,
                                               const std::string& filtro) {
  int marcadores = 0;
  db::TQuery q(conector, TrocarMarcadoresBusca(sql, kParametro, marcadores));
  // The parameter is bound only if a marker was replaced; SQL without markers runs unfiltered. The
  // text is trimmed and wrapped for a match anywhere in the name: " LOJA " is searched as %LOJA%,
  // provided PadraoBuscaLike leaves the word as it is.
  if (marcadores > 0) q.ParamByName(kParametro) = Concat("%", PadraoBuscaLike(Trim(filtro)), "%");
  q.Open();
  std::vector<TLinhaEscolha> linhas;
  for (; !q.Eof(); q.Next()) {
    TLinhaEscolha l;
    l.Add("ID", Variant(q.Field(0).AsInteger()));
    l.Add("Estoque", Variant(Utf8Left(q.Field(1).AsString(), 30)));
    linhas.push_back(std::move(l));
  }
  return linhas;
}

// The window flags keep the title but drop the close button, leaving the two buttons and their
// keys as the way out.
TfrmTabelaEstoque::TfrmTabelaEstoque(QWidget* owner, db::TConnection& conector, std::string sql)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      fConector(conector),
      fSQL(std::move(sql)) {
  setObjectName("frmTabelaEstoque");
  setWindowTitle("Tabela de Estoque");
  setModal(true);
  fTabela.setHorizontalHeaderLabels({"ID", "Estoque"});

  auto* layout = new QVBoxLayout(this);
  auto* busca = new QHBoxLayout();
  busca->addWidget(new QLabel("Consulta", this));
  fEdtConsulta = new TEditEx(this);
  fEdtConsulta->setObjectName("edtConsulta");
  fEdtConsulta->SetCharCase(TEditCharCase::ecUpperCase);
  busca->addWidget(fEdtConsulta);
  layout->addLayout(busca);

  fGrid = new QTableView(this);
  fGrid->setObjectName("grdEstoque");
  fGrid->setModel(&fTabela);
  fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  fGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  fGrid->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(fGrid);

  fMemo = new QPlainTextEdit(this);
  fMemo->setObjectName("DBMemo1");
  fMemo->setReadOnly(true);
  fMemo->setMaximumHeight(60);
  layout->addWidget(fMemo);

  auto* botoes = new QHBoxLayout();
  botoes->addStretch();
  fBtnOk = new QPushButton("Ok e Sair", this);
  fBtnOk->setObjectName("BtnOk");
  fBtnCancel = new QPushButton("Cancelar", this);
  fBtnCancel->setObjectName("BtnCancel");
  fBtnCancel->setToolTip("Cancelar e Sair");
  // Without this, a QDialog makes its push buttons auto-default and Enter could press whichever
  // has the focus; eventFilter decides that key instead.
  fBtnOk->setAutoDefault(false);
  fBtnCancel->setAutoDefault(false);
  botoes->addWidget(fBtnOk);
  botoes->addWidget(fBtnCancel);
  layout->addLayout(botoes);

  connect(fBtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(fBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // textEdited fires only for the user's typing, not for text set by code.
  form_support::Ligar(fEdtConsulta, &QLineEdit::textEdited, this, [this] { Atualizar(); }, "Erro");
  // Must come after setModel, which gives the view a new selection model; a connection made
  // earlier would stay on the old one.
  connect(fGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { MostrarMemo(); });
  // The dialog previews the keys of all its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // findChildren leaves out the dialog itself, hence this extra call. Widgets created after this
  // point would not be previewed.
  installEventFilter(this);
  setFixedSize(420, 360);
  if (QWidget* principal = owner ? owner->window() : QApplication::activeWindow())
    move(principal->geometry().center() - rect().center());
}

// The query runs before the old rows are removed, so if it throws, the list on screen stays as it
// was.
void TfrmTabelaEstoque::Atualizar() {
  const std::vector<TLinhaEscolha> linhas = LinhasTabelaEstoque(fConector, fSQL, fEdtConsulta->text().toStdString());
  fTabela.removeRows(0, fTabela.rowCount());
  for (const TLinhaEscolha& l : linhas) {
    auto* id = new QStandardItem();
    // Stored as a number, not text, so that Linhas and showEvent can read it back with toInt.
    id->setData(l.Valor("ID").AsInteger(), Qt::DisplayRole);
    auto* nome = new QStandardItem(QString::fromStdString(l.Valor("Estoque").AsString()));
    fTabela.appendRow({id, nome});
  }
  if (fTabela.rowCount() > 0) fGrid->setCurrentIndex(fTabela.index(0, 0));
  // Called directly as well as by the signal, so that the memo is emptied when the search finds
  // nothing.
  MostrarMemo();
}

std::vector<TLinhaEscolha> TfrmTabelaEstoque::Linhas() const {
  std::vector<TLinhaEscolha> linhas;
  for (int r = 0; r < fTabela.rowCount(); ++r) {
    TLinhaEscolha l;
    l.Add("ID", Variant(fTabela.item(r, 0)->data(Qt::DisplayRole).toInt()));
    l.Add("Estoque", Variant(fTabela.item(r, 1)->text().toStdString()));
    linhas.push_back(std::move(l));
  }
  return linhas;
}

// With no current row the index is -1 and an empty TLinhaEscolha comes back; callers must expect
// one without "ID".
TLinhaEscolha TfrmTabelaEstoque::LinhaAtual() const {
  const int r = fGrid->currentIndex().row();
  if (r < 0 || r >= fTabela.rowCount()) return {};
  return Linhas()[static_cast<size_t>(r)];
}

void TfrmTabelaEstoque::MostrarMemo() {
  const int r = fGrid->currentIndex().row();
  fMemo->setPlainText(r >= 0 && r < fTabela.rowCount() ? fTabela.item(r, 1)->text() : QString());
}

void TfrmTabelaEstoque::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous shows come from the window system, such as restoring a minimised window; reloading
  // then would lose the row the user had selected.
  if (e->spontaneous()) return;
  form_support::Protegido([this] { Atualizar(); }, "Erro");
  // Atualizar has already selected the first row, which stays current when no id equals
  // fIdTabelaEstoque. If several match, the last one wins.
  for (int r = 0; r < fTabela.rowCount(); ++r)
    if (fTabela.item(r, 0)->data(Qt::DisplayRole).toInt() == fIdTabelaEstoque) fGrid->setCurrentIndex(fTabela.index(r, 0));
  fGrid->setFocus();
}

// Enter confirms and Escape cancels from whichever control has the focus, the search field
// included. Returning true stops the key there, so the control and QDialog don't handle it a
// second time. Key presses aimed at the memo go to it first.
bool TfrmTabelaEstoque::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && watched != fMemo) {
    const int tecla = static_cast<QKeyEvent*>(e)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      fBtnOk->click();
      return true;
    }
    if (tecla == Qt::Key_Escape) {
      fBtnCancel->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}
