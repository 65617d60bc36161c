/*
 * Lets the operator pick a recently issued receipt from a grid and keeps its key and date for the
 * caller. The base dialog owns the grid, the buttons and the accept path; the two derived dialogs
 * load their list when shown, one with receipts that can be cancelled and one with those of an
 * editable period. Both pass the list through Mostrar, which keeps the records beside the grid
 * rows, and Confirmar uses the row number to get back to the record. The connection and the
 * document type have to be set before the dialog is shown, because showing it runs the query.
 */
#include "sale/forms/frm_cupons_recentes.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cstdio>

#include "base/dialogs.h"
#include "base/value_helpers.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"

namespace {

QString DataTexto(TDateTime d) {
  const TDateParts p = DecodeDate(d);
  return QDate(p.year, p.month, p.day).toString("dd/MM/yyyy");
}

QString Hora(TDateTime t) {
  const TTimeParts p = DecodeTime(t);
  return QTime(p.hour, p.minute, p.second).toString("hh:mm:ss");
}

TDateTime Momento(const QDate& d, const QTime& t) {
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// Today according to the program's own Now(), the clock the rest of the code works with, converted
// to Qt's date type.
QDate HojeQt() {
  const TDateParts p = DecodeDate(Now());
  return QDate(p.year, p.month, p.day);
}

}  // namespace

// The window flags leave out the close button, so the operator leaves through OK, Cancelar or
// their keys. The first column's title comes from the derived dialog.
TfrmCuponsRecentes::TfrmCuponsRecentes(QWidget* parent, const char* tituloData)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setFixedSize(916, 309);
  auto* principal = new QVBoxLayout(this);
  zqCFe = new QStandardItemModel(0, 6, this);
  zqCFe->setHorizontalHeaderLabels(
      {QString::fromUtf8(tituloData), QString::fromUtf8("Hr Emissão"), QString::fromUtf8("Número"), "Valor", "Chave",
       "Cliente"});
  DBGridEx1 = new QTableView(this);
  DBGridEx1->setObjectName("DBGridEx1");
  DBGridEx1->setModel(zqCFe);
  DBGridEx1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGridEx1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGridEx1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGridEx1->verticalHeader()->hide();
  DBGridEx1->horizontalHeader()->setSectionResizeMode(cCliente, QHeaderView::Stretch);
  principal->addWidget(DBGridEx1, 1);
  auto* barra = new QHBoxLayout;
  barra->addStretch(1);
  BtnOk = new QPushButton("OK", this);
  BtnOk->setObjectName("BtnOk");
  // Without auto-default a focused button does not take Enter for itself; the key travels up to
  // keyPressEvent, where it means OK even while Cancelar has the focus.
  BtnOk->setAutoDefault(false);
  BtnCancelar = new QPushButton("Cancelar", this);
  BtnCancelar->setObjectName("BtnCancelar");
  BtnCancelar->setAutoDefault(false);
  barra->addWidget(BtnOk);
  barra->addWidget(BtnCancelar);
  principal->addLayout(barra);
  connect(BtnOk, &QPushButton::clicked, this, [this] { Confirmar(); });
  connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Throws when no connection was set, which surfaces as soon as a derived dialog is shown, since
// both load their list there.
db::TConnection& TfrmCuponsRecentes::Conector() const {
  if (!fConector) throw EPropertyError("Informe o conector.");
  return *fConector;
}

// Replaces records and rows together and in the same order, so that grid row n is fCupons[n].
// Confirmar depends on this: sorting or filtering the grid alone would make it return another
// receipt.
void TfrmCuponsRecentes::Mostrar(std::vector<TCupomRecente> cupons) {
  fCupons = std::move(cupons);
  zqCFe->removeRows(0, zqCFe->rowCount());
  for (const TCupomRecente& c : fCupons) {
    QList<QStandardItem*> linha;
    linha << new QStandardItem(DataTexto(c.DtEmissao)) << new QStandardItem(Hora(c.HrEmissao))
          << new QStandardItem(QString::number(c.Numero))
          << new QStandardItem(QString::fromStdString(THelperFloat::ToStringF(c.Valor, TFloatFormat::ffNumber, 2)))
          << new QStandardItem(QString::fromStdString(c.Chave).left(44))
          << new QStandardItem(QString::fromStdString(c.Cliente).left(64));
    linha[cValor]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zqCFe->appendRow(linha);
  }
  // The whole access key is what tells two receipts apart: the figures take the width they need, the
  // customer the rest.
  for (int c : {cDtEmissao, cHrEmissao, cNumero, cValor, cChave}) DBGridEx1->resizeColumnToContents(c);
  // With the first row selected, OK works straight away without the operator touching the grid.
  if (!fCupons.empty()) DBGridEx1->selectRow(0);
}

void TfrmCuponsRecentes::Confirmar() {
  // No current cell counts as the first row. The check that follows covers the empty list, where
  // row 0 does not exist: the operator gets the derived dialog's message and the window stays
  // open.
  const int linha = DBGridEx1->currentIndex().isValid() ? DBGridEx1->currentIndex().row() : 0;
  if (fCupons.empty() || linha >= static_cast<int>(fCupons.size())) {
    Mensagem(MensagemVazia(), windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  // Read from the record and not from the cell, whose text may be shortened. Both values must be
  // in place before accept(), because the caller reads them once the modal call returns.
  fChave = fCupons[linha].Chave;
  fData = fCupons[linha].Data();
  accept();
}

// Enter and Escape go through the buttons' click(), so they follow the same path as the mouse; a
// disabled button would ignore them too.
void TfrmCuponsRecentes::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: BtnOk->click(); return;
    case Qt::Key_Escape: BtnCancelar->click(); return;
    default: QDialog::keyPressEvent(e);
  }
}

TfrmCancelamentoCFe::TfrmCancelamentoCFe(QWidget* parent) : TfrmCuponsRecentes(parent, "Dt. Emissão") {
  setObjectName("TfrmCancelamentoCFe");
}

// Title, columns and list are set on show and not in the constructor, because the document type is
// assigned in between. The list is queried again at each showing, so it does not go stale when the
// dialog is reused.
void TfrmCancelamentoCFe::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (fTipoEmissao == NFCe)
    setWindowTitle(QString::fromUtf8("Cancelamento NFC-e - Ultímos cupons emitidos em 24 Horas"));
  else if (fTipoEmissao == CFe)
    setWindowTitle(QString::fromUtf8("Cancelamento CF-e - Ultímos cupons emitidos em 30 Minutos"));
  // Passing the condition rather than a plain true brings the column back when the same dialog is
  // next shown for another document type.
  DBGridEx1->setColumnHidden(cDtEmissao, fTipoEmissao == CFe);
  Mostrar(TCuponsRecentes(Conector()).ParaCancelamento(fTipoEmissao));
}

// Called by Confirmar when there is nothing to pick; a type other than NFC-e or CF-e gives an
// empty text.
std::string TfrmCancelamentoCFe::MensagemVazia() const {
  if (fTipoEmissao == NFCe) return "Não há Nota Fiscal de Consumidor Eletrônico no período de cancelamento.";
  if (fTipoEmissao == CFe) return "Não há Cupom Fiscal Eletrônico no período de cancelamento.";
  return "";
}

TfrmReimprimirCFe::TfrmReimprimirCFe(QWidget* parent) : TfrmCuponsRecentes(parent, "Dt Emissão") {
  setObjectName("TfrmReimprimirCFe");
  setWindowTitle(QString::fromUtf8("Reimpressão de CF-e"));
  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(QString::fromUtf8("Período de:"), this));
  dpInicio = new QDateEdit(this);
  tpInicio = new QTimeEdit(this);
  dpFim = new QDateEdit(this);
  tpFim = new QTimeEdit(this);
  for (QDateEdit* d : {dpInicio, dpFim}) {
    d->setDisplayFormat("dd/MM/yyyy");
    d->setCalendarPopup(true);
  }
  for (QTimeEdit* t : {tpInicio, tpFim}) t->setDisplayFormat("hh:mm:ss");
  dpInicio->setObjectName("dpInicio");
  tpInicio->setObjectName("tpInicio");
  dpFim->setObjectName("dpFim");
  tpFim->setObjectName("tpFim");
  topo->addWidget(dpInicio);
  topo->addWidget(tpInicio);
  topo->addWidget(new QLabel(" a ", this));
  topo->addWidget(dpFim);
  topo->addWidget(tpFim);
  topo->addStretch(1);
  // The base constructor installed a QVBoxLayout, which makes the cast valid; index 0 puts the
  // period above the grid.
  static_cast<QVBoxLayout*>(layout())->insertLayout(0, topo);
  // Any edit of the period runs the query at once, so there is no search button. The flag silences
  // this while showEvent fills the four editors.
  auto filtrar = [this] {
    if (!fMostrando) Filtrar();
  };
  for (QDateEdit* d : {dpInicio, dpFim}) connect(d, &QDateEdit::dateChanged, this, filtrar);
  for (QTimeEdit* t : {tpInicio, tpFim}) connect(t, &QTimeEdit::timeChanged, this, filtrar);
}

// Sets the period to the current month up to the end of today: opened on the 20th, it runs from
// the 1st at 00:00:00 to the 20th at 23:59:59. A period typed at an earlier showing is
// overwritten.
void TfrmReimprimirCFe::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  const QDate hoje = HojeQt();
  // Each setter that changes a value emits a signal, so up to four queries would run, some with a
  // half-set period. The flag holds them back and the single Filtrar below runs with all four
  // values in place.
  fMostrando = true;
  dpInicio->setDate(QDate(hoje.year(), hoje.month(), 1));
  tpInicio->setTime(QTime(0, 0, 0));
  dpFim->setDate(hoje);
  tpFim->setTime(QTime(23, 59, 59));
  fMostrando = false;
  Filtrar();
  if (fTipoEmissao == NFCe)
    setWindowTitle(QString::fromUtf8("Reimpressão de NFC-e"));
  else if (fTipoEmissao == CFe)
    setWindowTitle(QString::fromUtf8("Reimpressão de CF-e"));
}

// Joins the date and time editors into two moments, precise to the second, and reloads the grid.
// Mostrar then selects the first row, so an earlier selection is lost with every change of the
// period.
void TfrmReimprimirCFe::Filtrar() {
  Mostrar(TCuponsRecentes(Conector())
              .ParaReimpressao(fTipoEmissao, Momento(dpInicio->date(), tpInicio->time()),
                               Momento(dpFim->date(), tpFim->time())));
}

std::string TfrmReimprimirCFe::MensagemVazia() const {
  if (fTipoEmissao == NFCe) return "Não há Nota Fiscal de Consumidor Eletrônico para Reimpressão.";
  if (fTipoEmissao == CFe) return "Não há Cupom Fiscal Eletrônico para Reimpressão.";
  return "";
}
