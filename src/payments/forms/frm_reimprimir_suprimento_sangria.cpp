/*
 * Lets the operator pick one cash supply or withdrawal from a filtered grid and keeps its data for
 * the caller. The first showing creates the query, sets the default period and loads the two
 * account codes, then runs Filtrar. From then on each change of a filter control goes through
 * AoMudarFiltro to Filtrar, which reruns the query and relabels its columns. OK copies the current
 * record into the members behind the getters and accepts; Cancelar closes without touching them.
 */
#include "payments/forms/frm_reimprimir_suprimento_sangria.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/db_controls_ex.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"
#include "payments/livro_caixa.h"

namespace {

// Keeps the day and drops the time of day, which the time controls hold separately.
QDate ParaQDate(TDateTime t) {
  const TDateParts d = DecodeDate(t);
  return QDate(d.year, d.month, d.day);
}

TDateTime DeQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

TDateTime DeQTime(const QTime& t) { return EncodeTime(t.hour(), t.minute(), t.second(), t.msec()); }

QLabel* Rotulo(const char* texto, QWidget* pai) { return new QLabel(QString::fromUtf8(texto), pai); }

// Works on the fields of a query that has already run, so Filtrar calls it after each run. A
// column the result lacks is skipped, because FindField is tested for null.
void RotularColunas(db::TQueryDataSet& q) {
  const struct {
    const char *campo, *titulo;
  } colunas[] = {{"dtLancamento", "Dt. Lancamento"}, {"valor", "Valor"},      {"caixa", "Id. Operador"},
                 {"nomeExibicao", "Operador"},       {"descricao", "Forma"},   {"historico", "historico"},
                 {"tipo", "tipo"},                   {"idCaixa", "idCaixa"}};
  for (const auto& c : colunas)
    if (db::TDataField* f = q.FindField(c.campo)) f->DisplayLabel = c.titulo;
  // The pattern groups thousands and keeps two decimals, so 0.5 has a leading zero and reads as 0
  // units and 50 hundredths.
  if (db::TDataField* f = q.FindField("valor")) f->DisplayFormat = "#,##0.00";
  for (const char* somenteLeitura : {"nomeExibicao", "descricao"})
    if (db::TDataField* f = q.FindField(somenteLeitura)) f->ReadOnly = true;
}

}  // namespace

TfrmReimprimirSuprimentoSangria::TfrmReimprimirSuprimentoSangria(QWidget* parent) : QDialog(parent) {
  setObjectName("frmReimprimirSuprimentoSangria");
  setWindowTitle("Reimpressão de Suprimento/Sangria");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(916, 309);

  auto* principal = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout();
  auto* operacao = new QVBoxLayout();
  operacao->addWidget(Rotulo("Tipo Operação", this));
  cbTipoOperacao = new QComboBox(this);
  cbTipoOperacao->setObjectName("cbTipoOperacao");
  operacao->addWidget(cbTipoOperacao);
  topo->addLayout(operacao);

  auto* periodo = new QVBoxLayout();
  periodo->addWidget(Rotulo("Período de:", this));
  auto* datas = new QHBoxLayout();
  dpInicio = new QDateEdit(this);
  dpInicio->setObjectName("dpInicio");
  tpInicio = new QTimeEdit(this);
  tpInicio->setObjectName("tpInicio");
  auto* a = Rotulo(" a ", this);
  QFont negrito = a->font();
  negrito.setBold(true);
  a->setFont(negrito);
  dpFim = new QDateEdit(this);
  dpFim->setObjectName("dpFim");
  tpFim = new QTimeEdit(this);
  tpFim->setObjectName("tpFim");
  for (QDateEdit* d : {dpInicio, dpFim}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat("dd/MM/yyyy");
  }
  for (QTimeEdit* t : {tpInicio, tpFim}) t->setDisplayFormat("HH:mm:ss");
  // The list type is spelled out because the controls have different classes and the compiler
  // could not deduce a common one.
  for (QWidget* w : std::initializer_list<QWidget*>{dpInicio, tpInicio, a, dpFim, tpFim}) datas->addWidget(w);
  periodo->addLayout(datas);
  topo->addLayout(periodo);
  topo->addStretch(1);
  principal->addLayout(topo);

  DBGridEx1 = new TDBGridEx(this);
  DBGridEx1->setObjectName("DBGridEx1");
  DBGridEx1->SetEditable(false);
  DBGridEx1->setSelectionBehavior(QAbstractItemView::SelectRows);
  principal->addWidget(DBGridEx1, 1);

  auto* rodape = new QHBoxLayout();
  rodape->addStretch(1);
  BtnOk = new QPushButton("OK", this);
  BtnOk->setObjectName("BtnOk");
  BtnOk->setToolTip("Ok");
  // QDialog would otherwise let an auto-default button answer Enter by itself, beside the key
  // preview set up below.
  BtnOk->setAutoDefault(false);
  BtnCancelar = new QPushButton("Cancelar", this);
  BtnCancelar->setObjectName("BtnCancelar");
  BtnCancelar->setToolTip("Cancelar");
  BtnCancelar->setAutoDefault(false);
  rodape->addWidget(BtnOk);
  rodape->addWidget(BtnCancelar);
  principal->addLayout(rodape);

  setTabOrder(cbTipoOperacao, dpInicio);
  setTabOrder(dpInicio, tpInicio);
  setTabOrder(tpInicio, dpFim);
  setTabOrder(dpFim, tpFim);

  cbTipoOperacao->addItems({"Todos", "Suprimento", "Sangria"});
  // Adding items to an empty combo box selects the first one; this clears it again until FormShow
  // chooses the default. It comes before the signals are connected, so no filter runs.
  cbTipoOperacao->setCurrentIndex(-1);

  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
  form_support::Ligar(cbTipoOperacao, &QComboBox::currentIndexChanged, this, [this] { AoMudarFiltro(); });
  for (QDateEdit* d : {dpInicio, dpFim})
    form_support::Ligar(d, &QDateEdit::dateChanged, this, [this] { AoMudarFiltro(); });
  for (QTimeEdit* t : {tpInicio, tpFim})
    form_support::Ligar(t, &QTimeEdit::timeChanged, this, [this] { AoMudarFiltro(); });

  // Enter anywhere clicks OK, Esc clicks Cancelar (the preview belongs to the window).
  new form_support::TKeyPreview(*this, [this](QKeyEvent& key, QWidget*) {
    switch (key.key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: BtnOk->click(); return true;
      case Qt::Key_Escape: BtnCancelar->click(); return true;
      default: return false;
    }
  });
}

// Members such as fQuery are destroyed right after this body, while child widgets live until the
// QObject base is destroyed, so the grid would be left holding a dead query.
TfrmReimprimirSuprimentoSangria::~TfrmReimprimirSuprimentoSangria() {
  // The grid lets go of the query before the query goes.
  DBGridEx1->SetDataSet(nullptr);
}

void TfrmReimprimirSuprimentoSangria::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The query's existence marks the first showing; showing the window again keeps the filter and
  // the rows the operator had.
  if (!fQuery) form_support::Protegido([this] { FormShow(); });
}

void TfrmReimprimirSuprimentoSangria::FormShow() {
  // A connection given through SetConector wins over the shared one, and serves both the query and
  // the settings read below.
  db::TConnection& conector = fConector ? *fConector : TConnectionFactory::GetInstance();
  fQuery = std::make_unique<db::TQueryDataSet>(conector, "zqSuprimentoSangria");
  DBGridEx1->SetDataSet(fQuery.get());
  {
    // The filter runs once below, not for each control set here.
    const QSignalBlocker b1(dpInicio), b2(tpInicio), b3(dpFim), b4(tpFim), b5(cbTipoOperacao);
    const TDateParts hoje = DecodeDate(Now());
    // The default period runs from the first of the current month to the end of today: opened on
    // 17 May, it covers 1 May 00:00:00 to 17 May 23:59:59.
    dpInicio->setDate(QDate(hoje.year, hoje.month, 1));
    tpInicio->setTime(QTime(0, 0, 0));
    dpFim->setDate(ParaQDate(Now()));
    tpFim->setTime(QTime(23, 59, 59));
    cbTipoOperacao->setCurrentIndex(0);
  }
  // Both codes are arguments of the filter, so they must be loaded before the first Filtrar call.
  sCodCaixaSangria = GetConfig("InfoGeral", "codContasCaixaSangria", Variant(std::string()), conector).AsString();
  sCodCaixaSuprimento =
      GetConfig("InfoGeral", "codContasCaixaSuprimento", Variant(std::string()), conector).AsString();
  // Set only once the query, the controls and the codes are ready; until then AoMudarFiltro
  // ignores changes.
  fMostrando = true;
  Filtrar();
}

void TfrmReimprimirSuprimentoSangria::AoMudarFiltro() {
  if (fMostrando) Filtrar();
}

void TfrmReimprimirSuprimentoSangria::Filtrar() {
  // This method is public and may be called before the first showing, when there is no query yet.
  if (!fQuery) return;
  TOperacaoCaixa operacao = TOperacaoCaixa::Nenhuma;
  // The indexes follow the order in which the constructor adds the items, so the two must change
  // together. No selection, index -1, falls to the default and keeps Nenhuma.
  switch (cbTipoOperacao->currentIndex()) {
    case 0: operacao = TOperacaoCaixa::Todos; break;
    case 1: operacao = TOperacaoCaixa::Suprimento; break;
    case 2: operacao = TOperacaoCaixa::Sangria; break;
    default: break;
  }
  const TDateTime inicio = CombineDateTime(DeQDate(dpInicio->date()), DeQTime(tpInicio->time()));
  const TDateTime fim = CombineDateTime(DeQDate(dpFim->date()), DeQTime(tpFim->time()));
  FiltrarSuprimentoSangria(*fQuery, inicio, fim, operacao, sCodCaixaSuprimento, sCodCaixaSangria);
  // Titles go onto the fields before the grid is handed the dataset again, so it receives columns
  // already labelled.
  RotularColunas(*fQuery);
  DBGridEx1->SetDataSet(fQuery.get());
}

void TfrmReimprimirSuprimentoSangria::BtnOkClick() {
  // Covers a query that was never created, one that is not open and one without rows. The dialog
  // stays open, so the operator can widen the filter.
  if (!fQuery || !fQuery->Active() || fQuery->IsEmpty()) {
    Mensagem("Não há Suprimento/Sangria para Reimpressão.", windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  db::TQueryDataSet& q = *fQuery;
  // The values are copied out of the current record, so the getters no longer depend on the query
  // or its position. The operator's number comes from the column "caixa", the name from
  // "nomeExibicao".
  fData = q.FieldByName("dtLancamento").AsDateTime();
  fValor = q.FieldByName("valor").AsCurrency();
  fOperador = q.FieldByName("caixa").AsInteger();
  fLogin = q.FieldByName("nomeExibicao").AsString();
  fDescricaoPG = q.FieldByName("descricao").AsString();
  accept();
}
