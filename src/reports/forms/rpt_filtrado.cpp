/*
 * Supplies the window, the filter-building helpers and the default print sequence shared by the
 * report forms. A derived constructor adds its rows to lgFiltros through the helpers and then
 * calls FixarTamanho. Printing can be adapted in two ways: override ComandoRelatorio or
 * MontarRelatorio and keep the default sequence, or override BtnPrintClick and replace it whole.
 * In the default sequence the query is opened first, because both the empty check and the column
 * layout read the open dataset.
 */
#include "reports/forms/rpt_filtrado.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "database/data_module.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/calendar_month.h"
#include "platform/rtl/exception.h"
#include "platform/ui/qt_text.h"
#include "reports/relatorio_filtrado.h"

using ui::Q;

TrptFiltrado::TrptFiltrado(const std::string& caption, const std::string& sqlBase, QWidget* parent)
    : TFormBase(parent), fMestre(std::make_unique<db::TQueryDataSet>(DM1->FDConnection, "zqMestre")) {
  setWindowTitle(Q(caption));
  PanelForm = new QWidget(this);
  PanelForm->setObjectName("PanelForm");
  lgFiltros = new QGridLayout(PanelForm);
  lgFiltros->setObjectName("lgFiltros");
  PanelBottom = new QWidget(this);
  PanelBottom->setObjectName("PanelBottom");
  PanelBottom->setFixedHeight(45);
  BtnPrint = NovoBotao("BtnPrint", "Imprimir", "Imprimir");
  BtnCancel = NovoBotao("BtnCancel", "Cancelar", "Cancelar e Sair");
  auto* botoes = new QHBoxLayout(PanelBottom);
  botoes->addStretch();
  botoes->addWidget(BtnPrint);
  botoes->addWidget(BtnCancel);
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(PanelForm);
  raiz->addWidget(PanelBottom);
  // The lambda makes a virtual call at click time, so the override of the derived form runs even
  // though the connection is made in the base constructor.
  Ligar(BtnPrint, [this] { BtnPrintClick(); });
  Ligar(BtnCancel, [this] { BtnCancelClick(); });
  fSQLBase = sqlBase;
  fMestre->SetSQLText(fSQLBase);
}

TrptFiltrado::~TrptFiltrado() = default;

// The size hint is raised to at least 320 by 120, each side on its own: a hint of 280 by 200 gives
// 320 by 200. When the form sits in an MDI frame, the frame is adjusted last so that it fits the
// size just fixed.
void TrptFiltrado::FixarTamanho() {
  adjustSize();
  const QSize tamanho = sizeHint().expandedTo(QSize(320, 120));
  setFixedSize(tamanho);
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->adjustSize();
}

// Both editors are returned through the reference parameters and belong to PanelForm, so the
// caller must not delete them.
void TrptFiltrado::NovoPeriodo(int linha, TDateEditEx*& inicio, TDateEditEx*& fim) {
  inicio = new TDateEditEx(PanelForm);
  inicio->setObjectName("dtpInicio");
  fim = new TDateEditEx(PanelForm);
  fim->setObjectName("dtpFim");
  inicio->SetDate(InicioDoMes());
  fim->SetDate(FimDoMes());
  auto* datas = new QHBoxLayout;
  datas->addWidget(Rotulo("De ", inicio));
  datas->addWidget(inicio);
  datas->addWidget(Rotulo(" a ", fim));
  datas->addWidget(fim);
  lgFiltros->addWidget(new QLabel(QString::fromUtf8("Período"), PanelForm), linha, 0);
  lgFiltros->addLayout(datas, linha, 1);
}

// An empty list of items is allowed; the caller can fill the returned combo later.
TComboBoxEx2* TrptFiltrado::NovaLista(int linha, const char* nome, const char* rotulo,
                                      const std::vector<std::string>& itens) {
  auto* cb = new TComboBoxEx2(PanelForm);
  cb->setObjectName(nome);
  cb->SetAutoDrop(false);
  for (const std::string& item : itens) cb->addItem(Q(item));
  // Long descriptions (CFOP, CST) would otherwise widen the fixed window past the screen.
  cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cb->setMinimumContentsLength(48);
  lgFiltros->addWidget(Rotulo(rotulo, cb), linha, 0);
  lgFiltros->addWidget(cb, linha, 1);
  return cb;
}

// The new button comes back through botao without a click handler, so the caller has to connect
// it.
QLineEdit* TrptFiltrado::NovaEscolha(int linha, const char* nome, const char* rotulo, const char* texto,
                                     QToolButton*& botao) {
  auto* edit = new QLineEdit(QString::fromUtf8(texto), PanelForm);
  edit->setObjectName(nome);
  edit->setReadOnly(true);
  botao = new QToolButton(PanelForm);
  botao->setText("...");
  auto* caixa = new QHBoxLayout;
  caixa->addWidget(edit);
  caixa->addWidget(botao);
  lgFiltros->addWidget(Rotulo(rotulo, edit), linha, 0);
  lgFiltros->addLayout(caixa, linha, 1);
  return edit;
}

// The label is created but not placed; the caller adds it to a layout.
QLabel* TrptFiltrado::Rotulo(const char* texto, QWidget* campo) {
  auto* rotulo = new QLabel(QString::fromUtf8(texto), PanelForm);
  // The label names its field to the screen reader.
  rotulo->setBuddy(campo);
  return rotulo;
}

TDateTime TrptFiltrado::InicioDoMes() {
  const TDateParts d = DecodeDate(Date());
  return EncodeDate(d.year, d.month, 1);
}

// Going one month forward and one day back handles every month length: in a leap year 1 February
// becomes 1 March, then 29 February. The result is midnight at the start of that day, so a range
// with times needs the hours added.
TDateTime TrptFiltrado::FimDoMes() { return IncMonth(InicioDoMes(), 1) - 1; }

// The keys go through click(), which does nothing on a disabled button, so Esc has no effect while
// TSemCancelar is alive. True marks the key as handled.
bool TrptFiltrado::FormKeyDown(QKeyEvent& key, QWidget*) {
  if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
    BtnPrint->click();
    return true;
  }
  if (key.key() == Qt::Key_Escape) {
    BtnCancel->click();
    return true;
  }
  return false;
}

void TrptFiltrado::BtnCancelClick() { form_support::Fechar(*this); }

bool TrptFiltrado::SemDados(db::TQueryDataSet& ds) {
  // A dataset that is not open counts as empty too.
  if (ds.Active() && !ds.IsEmpty()) return false;
  Mensagem("Não existe dados para exibir.", "Aviso", MB_ICONWARNING);
  return true;
}

void TrptFiltrado::Visualizar(report::TReport& relatorio) {
  relatorio.Title = windowTitle().toStdString();
  relatorio.Preview();
}

relatorios::TComandoRelatorio TrptFiltrado::ComandoRelatorio() { return relatorios::TComandoRelatorio(fSQLBase); }

// Needs zqMestre open, because the columns are derived from its fields.
std::unique_ptr<report::TReport> TrptFiltrado::MontarRelatorio() {
  auto r = std::make_unique<report::TReport>();
  relatorios::MontarCabecalho(*r, DadosEmpresa, windowTitle().toStdString());
  std::vector<relatorios::TColuna> colunas;
  // At least 1, so the division below cannot be by zero when there are no fields.
  const int n = std::max(1, zqMestre().FieldCount());
  const int largura = r->Page.PrintableWidthPixels() / n;
  for (int i = 0; i < zqMestre().FieldCount(); ++i) {
    const std::string campo = zqMestre().Field(i).FieldName();
    // Each column gets an equal share less a 4-pixel gap. With 700 pixels and 7 fields the share
    // is 100, so the column at index 3 starts at 300 and is 96 wide.
    colunas.push_back({campo, campo, i * largura, largura - 4});
  }
  relatorios::TitulosColunas(r->AddBand("ColumnHeader", report::TBandType::ColumnHeader, 18), colunas);
  report::TBand& detalhe = r->AddBand("DetailBand1", report::TBandType::Detail, 18);
  relatorios::ColunasDeDados(detalhe, zqMestre(), colunas);
  relatorios::Zebrar(detalhe);
  r->OnDataRecord = relatorios::RegistrosDe(zqMestre());
  return r;
}

TrptFiltrado::TSemCancelar::TSemCancelar(TrptFiltrado& form) : fBotao(form.BtnCancel) { fBotao->setEnabled(false); }

// Enables the button whatever its earlier state, so nested guards would enable it when the inner
// one ends.
TrptFiltrado::TSemCancelar::~TSemCancelar() { fBotao->setEnabled(true); }

void TrptFiltrado::BtnPrintClick() {
  // Declared outside the try block, so Cancel is enabled again on the early return, on normal
  // completion and when the catch block throws.
  TSemCancelar semCancelar(*this);
  try {
    // Inside the try block, so the busy cursor object is already destroyed when the catch block
    // runs.
    TBusyCursor ampulheta;
    ComandoRelatorio().Abrir(zqMestre());
    if (SemDados(zqMestre())) return;
    std::unique_ptr<report::TReport> relatorio = MontarRelatorio();
    Visualizar(*relatorio);
  } catch (const std::exception& e) {
    throw Exception("Erro ao Imprimir Relatório " + windowTitle().toStdString() + ".\r" + e.what());
  }
}
