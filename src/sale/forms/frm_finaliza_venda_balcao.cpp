/*
 * Collects how a sale is paid, in cash-type amounts, credit and up to three instalment plans, and
 * leaves the arithmetic and the payment sequence to fFinalizacao. Campos gathers the field texts,
 * CalcularTotais passes them on and shows the resulting totals and change, and BtnPagarClick hands
 * them to Pagar. Pagar also receives the dialog itself, whose PagarPIX, PagarTEF and PagarPOS open
 * the payment windows. SetVenda has to come before the dialog is shown and before
 * SetDescontoCliente. Two flags keep the field signals quiet: fPreparando while the code fills
 * fields, fCalculando while totals are being shown.
 */
#include "sale/forms/frm_finaliza_venda_balcao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "base/dialogs.h"
#include "base/forms/date_edit_ex.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"
#include "entities/calculo.h"
#include "entities/pessoa_dto.h"
#include "payments/forms/frm_pg_pos.h"
#include "payments/forms/frm_pg_tef.h"
#include "payments/forms/frm_pix.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/ui/qt_text.h"
#include "sale/venda.h"

using ui::Q;

namespace {

// The read-only look of a field paid by card.
const QColor kCorPago(215, 227, 242);

// Text for the edit fields, without currency sign, because Valor reads it back; Moeda is for
// display, as in "R$ 1.234,50".
QString Fixo(Currency v) { return Q(THelperFloat::ToStringF(v, TFloatFormat::ffFixed, 2)); }
QString Moeda(Currency v) { return Q("R$ " + THelperFloat::ToStringF(v, TFloatFormat::ffNumber, 2)); }
Currency Valor(const QLineEdit* e) { return THelperString::ToCurrency(e->text().toStdString()); }

QWidget* Nomear(QWidget* w, const QString& n) {
  w->setObjectName(n);
  return w;
}

TEditValor* NovoValor(const QString& n, QWidget* pai) {
  auto* e = new TEditValor(pai);
  Nomear(e, n);
  return e;
}

QLabel* NovoRotulo(const QString& texto, QWidget* pai) { return new QLabel(texto, pai); }

// A payment panel: its caption and the label of its sum on the first row.
QGridLayout* NovoPainelPagamento(QWidget* dono, QFrame*& frame, const QString& n, const QString& titulo, QLabel*& soma,
                                 const QString& nomeSoma) {
  frame = new QFrame(dono);
  Nomear(frame, n);
  auto* grade = new QGridLayout(frame);
  grade->addWidget(NovoRotulo(titulo, frame), 0, 0);
  soma = NovoRotulo("0,00", frame);
  Nomear(soma, nomeSoma);
  grade->addWidget(soma, 0, 1);
  return grade;
}

}  // namespace

// ---- TEditValor

TEditValor::TEditValor(QWidget* parent) : TEditEx(parent) { setMaxLength(7); }

// Narrows what the base edit accepts to digits and the comma, so no sign or point can be typed.
// With the limit of seven characters the longest amount with cents is 9999,99.
bool TEditValor::AceitaCaractere(QChar c) const {
  return (c.isDigit() || c == QLatin1Char(',')) && TEditEx::AceitaCaractere(c);
}

// The signal follows the base handling, which records Alterado on focus-out; AcrescimoDesconto,
// connected to it, depends on that flag being current.
void TEditValor::focusOutEvent(QFocusEvent* e) {
  TEditEx::focusOutEvent(e);
  emit Saiu();
}

// ---- TfrmFinalizaVendaBalcao

TfrmFinalizaVendaBalcao::TfrmFinalizaVendaBalcao(QWidget* owner, db::TConnection* conector)
    : QDialog(owner),
      fConector(conector ? *conector : TConnectionFactory::GetInstance()),
      fFinalizacao(fConector) {
  setObjectName("frmFinalizaVendaBalcao");
  setWindowTitle(Q("Fechar Venda"));
  fFinalizacao.Titulo = "Fechar Venda";
  // The widgets must exist before LimparCampos writes to them; it leaves the dialog in the state
  // of having no sale.
  Montar();
  LimparCampos();
}

TfrmFinalizaVendaBalcao::~TfrmFinalizaVendaBalcao() = default;

// The value panel is built first because MontarBarra also sets up two of its buttons. Signals are
// connected and the key filter installed once the widgets exist, and a widget created later would
// not be covered by the filter.
void TfrmFinalizaVendaBalcao::Montar() {
  MontarPainelValor();
  MontarPainelAVista();
  MontarPainelPrazo();
  QHBoxLayout* barra = MontarBarra();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PanelValor);
  layout->addWidget(PanelAVista);
  layout->addWidget(PanelPrazo);
  layout->addLayout(barra);
  LigarEventos();

  // Key preview: every key reaches the dialog first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  ExibirCredito(false);
}

// Discounts, surcharges, the service fee and the seller beside the amount due.
void TfrmFinalizaVendaBalcao::MontarPainelValor() {
  PanelValor = new QFrame(this);
  Nomear(PanelValor, "PanelValor");
  auto* gv = new QGridLayout(PanelValor);
  edtpDesconto = NovoValor("edtpDesconto", PanelValor);
  edtvDesconto = NovoValor("edtvDesconto", PanelValor);
  edtpAcrescimo = NovoValor("edtpAcrescimo", PanelValor);
  edtvAcrescimo = NovoValor("edtvAcrescimo", PanelValor);
  edtvAcrescimoItens = NovoValor("edtvAcrescimoItens", PanelValor);
  edtvDescontoItens = NovoValor("edtvDescontoItens", PanelValor);
  edtvTaxaServico = NovoValor("edtvTaxaServico", PanelValor);
  lTaxaServico = NovoRotulo(Q("Taxa Serviço ($)"), PanelValor);
  btnLimparTaxa = new QPushButton("X", PanelValor);
  Nomear(btnLimparTaxa, "btnLimparTaxa");
  lVendedor = NovoRotulo("Vendedor:", PanelValor);
  edtVendedor = new TEditEx(PanelValor);
  Nomear(edtVendedor, "edtVendedor");
  btnVendedor = new QPushButton("...", PanelValor);
  Nomear(btnVendedor, "btnVendedor");
  LabelValor = NovoRotulo("R$ 0,00", PanelValor);
  Nomear(LabelValor, "LabelValor");
  gv->addWidget(NovoRotulo("Percentual (%)", PanelValor), 0, 1);
  gv->addWidget(NovoRotulo("Valor($)", PanelValor), 0, 2);
  gv->addWidget(NovoRotulo("A.D Itens ($)", PanelValor), 0, 3);
  gv->addWidget(NovoRotulo("Desconto:", PanelValor), 1, 0);
  gv->addWidget(edtpDesconto, 1, 1);
  gv->addWidget(edtvDesconto, 1, 2);
  gv->addWidget(edtvDescontoItens, 1, 3);
  gv->addWidget(NovoRotulo(Q("Acréscimo:"), PanelValor), 2, 0);
  gv->addWidget(edtpAcrescimo, 2, 1);
  gv->addWidget(edtvAcrescimo, 2, 2);
  gv->addWidget(edtvAcrescimoItens, 2, 3);
  gv->addWidget(lTaxaServico, 3, 0);
  gv->addWidget(edtvTaxaServico, 3, 2);
  gv->addWidget(btnLimparTaxa, 3, 3);
  gv->addWidget(lVendedor, 4, 0);
  gv->addWidget(edtVendedor, 4, 1, 1, 2);
  gv->addWidget(btnVendedor, 4, 3);
  // The amount due spans the five rows of the grid beside the fields.
  gv->addWidget(LabelValor, 0, 4, 5, 1);
  // A row's label and its column's heading name the fields of the grid.
  for (auto [e, n] : {std::pair{edtpDesconto, "Desconto: Percentual (%)"}, {edtvDesconto, "Desconto: Valor($)"},
                      {edtvDescontoItens, "Desconto: A.D Itens ($)"}, {edtpAcrescimo, "Acréscimo: Percentual (%)"},
                      {edtvAcrescimo, "Acréscimo: Valor($)"}, {edtvAcrescimoItens, "Acréscimo: A.D Itens ($)"},
                      {edtvTaxaServico, "Taxa ($)"}})
    e->setAccessibleName(Q(n));
  lVendedor->setBuddy(edtVendedor);
}

// The cash payments, one field per payment type, and the credit to use.
void TfrmFinalizaVendaBalcao::MontarPainelAVista() {
  auto* ga = NovoPainelPagamento(this, PanelAVista, "PanelAVista", "A VISTA:", labelAVista, "labelAVista");
  for (int i = 0; i < TFinalizacaoVenda::kMaxAVista; ++i) {
    const QString n = QString::number(i + 1);
    lFormaPag[i] = NovoRotulo("", PanelAVista);
    Nomear(lFormaPag[i], "lFormaPag" + n);
    edtValRec[i] = NovoValor("edtValRec" + n, PanelAVista);
    // Five types go down each side, each taking a label column and a field column: index 7 lands
    // on row 3, columns 2 and 3.
    ga->addWidget(lFormaPag[i], 1 + i % 5, (i / 5) * 2);
    ga->addWidget(edtValRec[i], 1 + i % 5, (i / 5) * 2 + 1);
  }
  edtValCredito = NovoValor("edtValCredito", PanelAVista);
  lblMsgCredito = NovoRotulo(Q("Crédito disponível R$ 0,00"), PanelAVista);
  Nomear(lblMsgCredito, "lblMsgCredito");
  // Row 6 is the first one below the five rows of payment types.
  ga->addWidget(edtValCredito, 6, 1);
  ga->addWidget(lblMsgCredito, 6, 2, 1, 2);
}

// Up to three instalment plans, and the promissory note to print.
void TfrmFinalizaVendaBalcao::MontarPainelPrazo() {
  auto* gp = NovoPainelPagamento(this, PanelPrazo, "PanelPrazo", "A PRAZO:", LabelAprazo, "LabelAprazo");
  for (int k = 0; k < 3; ++k) {
    const QString n = QString::number(k + 1);
    lTipoPagamento[k] = NovoRotulo("Tipo Pagamento", PanelPrazo);
    cbTipoPG[k] = new QComboBox(PanelPrazo);
    Nomear(cbTipoPG[k], "cbTipoPG" + n);
    lValor[k] = NovoRotulo("Valor", PanelPrazo);
    edtValPrazo[k] = NovoValor("edtValPrazo" + n, PanelPrazo);
    lData[k] = NovoRotulo("Data Pagamento", PanelPrazo);
    dtpVencimento[k] = new TDateEditEx(PanelPrazo);
    Nomear(dtpVencimento[k], "dtpVencimento" + n);
    lQtdeParc[k] = NovoRotulo("Qtde. Parc.", PanelPrazo);
    seQtde[k] = new QSpinBox(PanelPrazo);
    Nomear(seQtde[k], "seQtde" + n);
    seQtde[k]->setRange(1, 99);
    seQtde[k]->setValue(1);
    lTipoPagamento[k]->setBuddy(cbTipoPG[k]);
    lValor[k]->setBuddy(edtValPrazo[k]);
    lData[k]->setBuddy(dtpVencimento[k]);
    lQtdeParc[k]->setBuddy(seQtde[k]);
    // Each plan takes two rows, labels above fields: the third has its labels on row 5 and its
    // fields on row 6, which leaves row 7 for the promissory note.
    const int linha = 1 + k * 2;
    gp->addWidget(lTipoPagamento[k], linha, 0);
    gp->addWidget(lValor[k], linha, 1);
    gp->addWidget(lData[k], linha, 2);
    gp->addWidget(lQtdeParc[k], linha, 3);
    gp->addWidget(cbTipoPG[k], linha + 1, 0);
    gp->addWidget(edtValPrazo[k], linha + 1, 1);
    gp->addWidget(dtpVencimento[k], linha + 1, 2);
    gp->addWidget(seQtde[k], linha + 1, 3);
  }
  cbImprimirPromissoria = new QCheckBox(Q("Imprimir promissória"), PanelPrazo);
  Nomear(cbImprimirPromissoria, "cbImprimirPromissoria");
  gp->addWidget(cbImprimirPromissoria, 7, 0, 1, 2);
}

// The total and change beside "F12 PAGAR" and "CANCELAR".
QHBoxLayout* TfrmFinalizaVendaBalcao::MontarBarra() {
  auto* barra = new QHBoxLayout();
  edtTotal = new TEditEx(this);
  Nomear(edtTotal, "edtTotal");
  edtTroco = new TEditEx(this);
  Nomear(edtTroco, "edtTroco");
  for (TEditEx* e : {edtTotal, edtTroco}) e->SetReadOnlyEx(true);
  BtnPagar = new QPushButton("F12 PAGAR", this);
  Nomear(BtnPagar, "BtnPagar");
  BtnPagar->setToolTip("Finaliza Cupom");
  BtnCancel = new QPushButton("CANCELAR", this);
  Nomear(BtnCancel, "BtnCancel");
  BtnCancel->setToolTip("Cancela cupom");
  // No button may answer Enter by itself, since the event filter chooses between paying and moving
  // to the next field.
  for (QPushButton* b : {BtnPagar, BtnCancel, btnLimparTaxa, btnVendedor}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  QLabel* lTotal = NovoRotulo("TOTAL:", this);
  lTotal->setBuddy(edtTotal);
  QLabel* lTroco = NovoRotulo("TROCO:", this);
  lTroco->setBuddy(edtTroco);
  barra->addWidget(lTotal);
  barra->addWidget(edtTotal);
  barra->addWidget(lTroco);
  barra->addWidget(edtTroco);
  barra->addStretch();
  barra->addWidget(BtnPagar);
  barra->addWidget(BtnCancel);
  return barra;
}

void TfrmFinalizaVendaBalcao::LigarEventos() {
  // These fields start closed. showEvent may open the four of discount and surcharge; the item
  // sums and the fee are for display, and AcrescimoDesconto ignores them.
  for (TEditValor* e : {edtpDesconto, edtvDesconto, edtpAcrescimo, edtvAcrescimo, edtvAcrescimoItens,
                        edtvDescontoItens, edtvTaxaServico}) {
    e->SetReadOnlyEx(true);
    form_support::Ligar(e, &TEditValor::Saiu, this, [this, e] { AcrescimoDesconto(e, false); }, "Erro");
  }
  for (int i = 0; i < TFinalizacaoVenda::kMaxAVista; ++i) {
    TEditValor* e = edtValRec[i];
    form_support::Ligar(e, &QLineEdit::textChanged, this, [this, i] { edtValRecChange(i); }, "Erro");
    // On leaving, "5" becomes "5,00". The "*" marks a slot without a payment type and must stay.
    connect(e, &TEditValor::Saiu, this, [this, e] {
      if (e->isEnabled() && e->text() != "*") e->setText(Fixo(Valor(e)));
    });
  }
  connect(edtValCredito, &TEditValor::Saiu, this, [this] { edtValCredito->setText(Fixo(Valor(edtValCredito))); });
  form_support::Ligar(edtValCredito, &QLineEdit::textChanged, this, [this] { CalcularTotais(edtValCredito); }, "Erro");
  for (int k = 0; k < 3; ++k) {
    TEditValor* e = edtValPrazo[k];
    // The field passes itself along so that CalcularTotais does not reformat it under the user's
    // cursor.
    form_support::Ligar(e, &QLineEdit::textChanged, this, [this, e] { CalcularTotais(e); }, "Erro");
    form_support::Ligar(e, &TEditValor::Saiu, this, [this, k] { SairPrazo(k); }, "Erro");
  }
  form_support::Ligar(btnLimparTaxa, &QPushButton::clicked, this, [this] { btnLimparTaxaClick(); }, "Erro");
  // Connected without the error wrapper, because BtnPagarClick catches exceptions itself and has
  // TEF payments to undo.
  connect(BtnPagar, &QPushButton::clicked, this, [this] { BtnPagarClick(); });
  form_support::Ligar(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); }, "Erro");
}

// Returns the fields to the state of no sale, with fPreparando up so that the writes do not start
// calculations. Slots not in use show "*" and are disabled; SetVenda and SairPrazo replace that
// mark when they open one.
void TfrmFinalizaVendaBalcao::LimparCampos() {
  fPreparando = true;
  for (int i = 0; i < TFinalizacaoVenda::kMaxAVista; ++i) {
    RotularAVista(i, "--------------------");
    edtValRec[i]->setEnabled(false);
    edtValRec[i]->setText("*");
  }
  for (int k = 0; k < 3; ++k) {
    HabilitarParcela(k, false);
    cbTipoPG[k]->clear();
    cbTipoPG[k]->setCurrentIndex(-1);
    seQtde[k]->setValue(0);  // the spin keeps its minimum
    edtValPrazo[k]->setText("*");
    dtpVencimento[k]->SetDate(Date());
  }
  for (TEditValor* e : {edtpDesconto, edtvDesconto, edtpAcrescimo, edtvAcrescimo, edtvAcrescimoItens,
                        edtvDescontoItens})
    e->setText("0");
  edtVendedor->clear();
  for (QLabel* l : {LabelValor, labelAVista}) l->setText("0,00");
  edtTotal->setText("0,00");
  edtTroco->setText("0,00");
  edtValCredito->setText("0,00");
  fPreparando = false;
}

void TfrmFinalizaVendaBalcao::RotularAVista(int i, const QString& texto) {
  lFormaPag[i]->setText(texto);
  // The amount field is named by its payment type; no buddy, so that a "&" of a type's name is shown as typed.
  edtValRec[i]->setAccessibleName(texto);
}

// Switches the four inputs of a plan together with their labels, so that a plan is open or closed
// as a whole.
void TfrmFinalizaVendaBalcao::HabilitarParcela(int k, bool habilitar) {
  for (QWidget* w : std::initializer_list<QWidget*>{lTipoPagamento[k], cbTipoPG[k], lQtdeParc[k], seQtde[k],
                                                    lValor[k], edtValPrazo[k], lData[k], dtpVencimento[k]})
    w->setEnabled(habilitar);
}

// Available credit is enough by itself; the setting is read only when there is none.
bool TfrmFinalizaVendaBalcao::PriorizarCredito() const {
  return fFinalizacao.CreditoDisponivel > 0 ||
         GetConfig("InfoGeral", "PriorizarCredito", Variant(false), fConector).AsBoolean();
}

// The panel and the dialog both grow by 38 pixels for the credit row, so the other panels keep
// their height.
void TfrmFinalizaVendaBalcao::ExibirCredito(bool exibir) {
  PanelAVista->setFixedHeight(exibir ? 210 : 172);
  edtValCredito->setVisible(exibir);
  lblMsgCredito->setVisible(exibir);
  resize(width(), exibir ? 617 : 579);
}

// Loads a sale: clears what the previous one left, gives the sale to fFinalizacao and then fills
// the fields from it. That order matters, because the payment types, the fee and the credit are
// read from fFinalizacao.
void TfrmFinalizaVendaBalcao::SetVenda(TVenda& value) {
  LimparCampos();
  lVendedor->hide();
  edtVendedor->hide();
  btnVendedor->hide();
  const TVendaDto& dados = value.GetDados();
  // A promissory note needs a debtor, so the box is enabled only for a sale with an identified
  // customer.
  cbImprimirPromissoria->setEnabled(dados.Cliente && dados.Cliente->Idpessoa() > 0);
  fFinalizacao.SetVenda(value);

  // LimparCampos lowered the flag at its end, so it is raised again for the filling below.
  fPreparando = true;
  for (int i = 0; i < fFinalizacao.QtdeAVista(); ++i) {
    RotularAVista(i, Q(fFinalizacao.RotuloAVista(i)));
    edtValRec[i]->setEnabled(true);
    edtValRec[i]->setText("0,00");
  }
  // Each entry carries the type's index as its data; Campos sends that index, not the position in
  // the list.
  for (const auto& [texto, indice] : fFinalizacao.TiposPrazo())
    for (QComboBox* cb : cbTipoPG) cb->addItem(Q(texto), indice);
  // Qt selects the first entry when it is added to an empty list; this undoes it, and only the
  // first plan gets a choice further down.
  for (QComboBox* cb : cbTipoPG) cb->setCurrentIndex(-1);
  edtvAcrescimoItens->setText(Fixo(dados.GetVAcrescimoTotal()));
  edtvDescontoItens->setText(Fixo(dados.GetVDescontoTotal()));
  const Currency taxa = fFinalizacao.ValorTaxa;
  for (QWidget* w : std::initializer_list<QWidget*>{lTaxaServico, edtvTaxaServico, btnLimparTaxa})
    w->setVisible(taxa > 0);
  lTaxaServico->setText(Q(fFinalizacao.Delivery ? "Taxa Entrega ($)" : "Taxa Serviço ($)"));
  edtvTaxaServico->setText(Fixo(taxa));
  edtvTaxaServico->SetReadOnlyEx(true);
  // An exchange's credit is shown and offered first.
  const Currency disponivel = fFinalizacao.CreditoDisponivel;
  ExibirCredito(disponivel > 0);
  lblMsgCredito->setText(Q("Crédito disponível R$ ") + Fixo(disponivel));
  const Currency devido = fFinalizacao.TotalVenda() + taxa;
  if (PriorizarCredito()) {
    // Credit covers what it can and the first payment type the rest: 100,00 due with 30,00 of
    // credit gives 30,00 and 70,00, and with 150,00 of credit it gives 100,00 and 0,00.
    const Currency credito = std::min(devido, fFinalizacao.CreditoDisponivel);
    edtValCredito->setText(Fixo(credito));
    edtValRec[0]->setText(Fixo(devido - credito));
  } else {
    edtValRec[0]->setText(Fixo(devido));
  }
  LabelValor->setText(Moeda(fFinalizacao.TotalVenda()));
  labelAVista->setText(Moeda(fFinalizacao.TotalVenda()));
  LabelAprazo->setText("0,00");
  // The proposed amount counts as entered, so typing in another field does not replace it until
  // the user empties it.
  bValRec1Informado = true;
  edtValPrazo[0]->setText("0,00");
  // Only the first plan is open at the start; leaving one with an amount opens the next.
  HabilitarParcela(0);
  if (cbTipoPG[0]->count() > 0) cbTipoPG[0]->setCurrentIndex(0);
  for (TDateEditEx* d : dtpVencimento) d->SetDate(Date());
  fPreparando = false;
  CalcularTotais();
}

void TfrmFinalizaVendaBalcao::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // A spontaneous show comes from the window system, for instance on restoring the window, and
  // must not reset the settings and the focus.
  if (evento->spontaneous()) return;
  fFinalizacao.DeliveryVFPe = GetConfig("SAT", "DeliveryVFPe", Variant(false), fConector).AsBoolean();
  cbImprimirPromissoria->setChecked(
      GetConfig("vendas", "habilitarPromissoria", Variant(false), fConector).AsBoolean());
  // One item that is not promotional is enough to open the discount and surcharge fields; a sale
  // with none keeps them closed.
  bool editavel = false;
  if (fFinalizacao.TemVenda())
    for (const TItemVendaDto* item : fFinalizacao.Venda().GetDados().Itens)
      if (item->Promocional == "N") editavel = true;
  for (TEditValor* e : {edtpDesconto, edtvDesconto, edtpAcrescimo, edtvAcrescimo}) e->SetReadOnlyEx(!editavel);
  form_support::AplicarDireitos(*this);
  edtValRec[0]->setFocus();
  // With the proposed amount selected, the first digit typed replaces it.
  edtValRec[0]->selectAll();
}

// Takes the texts as they stand, so fFinalizacao works on what the user sees. Only the payment
// types in use are sent, in field order, while the three plans are sent whether open or not; a
// plan without a chosen type carries -1.
TCamposFinalizacao TfrmFinalizaVendaBalcao::Campos() const {
  TCamposFinalizacao c;
  for (int i = 0; i < fFinalizacao.QtdeAVista(); ++i) c.AVista.push_back(edtValRec[i]->text().toStdString());
  c.Credito = edtValCredito->text().toStdString();
  for (int k = 0; k < 3; ++k) {
    auto& p = c.Prazo[static_cast<size_t>(k)];
    p.Valor = edtValPrazo[k]->text().toStdString();
    p.Tipo = cbTipoPG[k]->currentIndex() < 0 ? -1 : cbTipoPG[k]->currentData().toInt();
    p.Qtde = seQtde[k]->value();
    p.Vencimento = dtpVencimento[k]->Date();
  }
  c.VAcrescimo = edtvAcrescimo->text().toStdString();
  c.VDesconto = edtvDesconto->text().toStdString();
  c.VTaxa = edtvTaxaServico->text().toStdString();
  return c;
}

// Recalculates from the fields and shows the result. Reformatting a plan's amount fires its
// textChanged, which calls this method again; fCalculando makes that inner call return. The field
// given as origem keeps its text, as it is being typed in.
void TfrmFinalizaVendaBalcao::CalcularTotais(QWidget* origem) {
  if (fPreparando || fCalculando) return;
  fCalculando = true;
  try {
    fFinalizacao.CalcularTotais(Campos());
    for (TEditValor* e : edtValPrazo)
      if (e != origem && e->text() != "*") e->setText(Fixo(Valor(e)));
    labelAVista->setText(Moeda(fFinalizacao.AVista() + fFinalizacao.Credito()));
    LabelAprazo->setText(Moeda(fFinalizacao.APrazo()));
    edtTotal->setText(Moeda(fFinalizacao.Total()));
    LabelValor->setText(Moeda(fFinalizacao.Total()));
    const Currency troco = fFinalizacao.Troco();
    edtTroco->setText(Moeda(troco));
    QPalette p = edtTroco->palette();
    // Blue is change to give back, red an amount still missing, black an exact payment.
    p.setColor(QPalette::Text, troco > 0 ? Qt::blue : troco < 0 ? Qt::red : Qt::black);
    edtTroco->setPalette(p);
  } catch (...) {
    // Without lowering the flag here, one failure would make each later calculation return at
    // once.
    fCalculando = false;
    throw;
  }
  fCalculando = false;
}

void TfrmFinalizaVendaBalcao::edtValRecChange(int i) {
  if (fPreparando) return;
  // An amount in another field may change what is left for the first; the first field does not
  // refill itself.
  if (i != 0) PreencherPrimeiroValor();
  CalcularTotais(edtValRec[i]);
}

void TfrmFinalizaVendaBalcao::PreencherPrimeiroValor() {
  // A field paid by card keeps what was charged.
  if (bValRec1Informado || edtValRec[0]->isReadOnly() || !edtValRec[0]->isEnabled()) return;
  // Setting this text recalculates through edtValRecChange(0), which does not come back here.
  edtValRec[0]->setText(Fixo(fFinalizacao.PrimeiroValor(Campos())));
}

// Turns the percentage or value just left into the matching set of four and recalculates. Normally
// it acts only on an open field the user changed; forcar lifts both conditions for a discount set
// by the program.
void TfrmFinalizaVendaBalcao::AcrescimoDesconto(TEditValor* campo, bool forcar) {
  if (fPreparando || (campo->isReadOnly() && !forcar)) return;
  if (!forcar && !campo->Alterado()) return;
  const Currency digitado = Valor(campo);
  TCampoAcrescimoDesconto tipo;
  if (campo == edtpAcrescimo || campo == edtvAcrescimo) {
    // Leaving a surcharge field at 0 while a discount percentage exists returns here, so the
    // discount is not wiped; a surcharge other than 0 goes through and the result replaces the
    // four fields.
    if (!(Valor(edtpDesconto) <= 0 || digitado != 0)) return;
    tipo = campo == edtpAcrescimo ? TCampoAcrescimoDesconto::PAcrescimo : TCampoAcrescimoDesconto::VAcrescimo;
  } else if (campo == edtpDesconto || campo == edtvDesconto) {
    if (!(Valor(edtpAcrescimo) <= 0 || digitado != 0)) return;
    tipo = campo == edtpDesconto ? TCampoAcrescimoDesconto::PDesconto : TCampoAcrescimoDesconto::VDesconto;
  } else {
    return;
  }
  const TAcrescimoDescontoVenda r = fFinalizacao.CalcularAcrescimoDesconto(tipo, digitado);
  fPreparando = true;
  edtpAcrescimo->setText(Q(THelperCurrency::ToString(r.PAcrescimo)));
  edtvAcrescimo->setText(Q(THelperCurrency::ToString(r.VAcrescimo)));
  edtpDesconto->setText(Q(THelperCurrency::ToString(r.PDesconto)));
  edtvDesconto->setText(Q(THelperCurrency::ToString(r.VDesconto)));
  // The four fields now agree, and the recalculation takes the two values from them, not the
  // percentages.
  fPreparando = false;
  CalcularTotais();
}

// Applies a customer's discount percentage, rounded to two decimals, and then proposes the
// payments again, because those of SetVenda were for the undiscounted amount. It is forced, since
// the field may be read-only at this point.
void TfrmFinalizaVendaBalcao::SetDescontoCliente(Currency pDesconto) {
  edtpDesconto->setText(Q(THelperCurrency::ToString(
      Currency::FromDouble(TCalculo::Arredondamento(pDesconto.ToDouble(), -2)))));
  AcrescimoDesconto(edtpDesconto, true);
  const Currency total = fFinalizacao.Total();
  if (!PriorizarCredito()) {
    edtValRec[0]->setText(Fixo(total));
  } else {
    // The same split as in SetVenda on the new total: 90,00 with 30,00 of credit gives 30,00 and
    // 60,00.
    const Currency credito = fFinalizacao.CreditoDisponivel > total ? total : fFinalizacao.CreditoDisponivel;
    edtValCredito->setText(Fixo(credito));
    edtValRec[0]->setText(Fixo(total - credito));
  }
}

void TfrmFinalizaVendaBalcao::SairPrazo(int k) {
  TEditValor* e = edtValPrazo[k];
  // A positive amount opens the next plan with 0,00 and the first type; the third has none after
  // it. An already chosen type or amount of the next plan is kept, and a later return to zero does
  // not close it.
  if (k < 2 && Valor(e) > 0) {
    HabilitarParcela(k + 1);
    if (edtValPrazo[k + 1]->text() == "*") edtValPrazo[k + 1]->setText("0,00");
    if (cbTipoPG[k + 1]->currentIndex() < 0 && cbTipoPG[k + 1]->count() > 0) cbTipoPG[k + 1]->setCurrentIndex(0);
  }
  if (e->text() != "*") e->setText(Fixo(Valor(e)));
}

void TfrmFinalizaVendaBalcao::btnLimparTaxaClick() {
  const std::string tipo = fFinalizacao.Delivery ? "Entrega" : "Serviço";
  if (Mensagem("Deseja remover a taxa de " + tipo + "?", fFinalizacao.Titulo, MB_ICONQUESTION | MB_YESNO) != IDYES)
    return;
  // The percentage and the amount are cleared together before the totals are calculated again.
  fFinalizacao.PercentTaxa = 0;
  fFinalizacao.ValorTaxa = 0;
  CalcularTotais();
}

bool TfrmFinalizaVendaBalcao::eventFilter(QObject* alvo, QEvent* evento) {
  // Judged on key release, when the text already holds the key just typed. A positive amount is
  // then kept; an emptied or zero one lets the next change in another field fill it again.
  if (evento->type() == QEvent::KeyRelease && alvo == edtValRec[0]) bValRec1Informado = Valor(edtValRec[0]) > 0;
  if (evento->type() != QEvent::KeyPress) return QDialog::eventFilter(alvo, evento);
  auto* tecla = static_cast<QKeyEvent*>(evento);
  const int k = tecla->key();
  if (k == Qt::Key_Return || k == Qt::Key_Enter) {
    // Depending on the finish, Enter pays or steps to the next field; either way it is consumed
    // here.
    if (fFinalizacao.EnterPaga())
      BtnPagarClick();
    else
      focusNextChild();
    return true;
  }
  if (k == Qt::Key_Escape) {
    // Through the button, so that Esc takes the same guarded path and does nothing while the
    // button is disabled.
    BtnCancel->click();
    return true;
  }
  if (k == Qt::Key_F12) {
    BtnPagarClick();
    return true;
  }
  if (k >= Qt::Key_F1 && k <= Qt::Key_F10) {
    // F1 is the first field and F3 is edtValRec[2]. F10 reaches index 9, so kMaxAVista must not
    // drop below 10. The key is consumed even when that field is disabled.
    TEditValor* e = edtValRec[k - Qt::Key_F1];
    if (e->isEnabled()) e->setFocus();
    return true;
  }
  return QDialog::eventFilter(alvo, evento);
}

// Qt also calls this when the window is closed, so that route asks about TEF payments as the
// button does.
void TfrmFinalizaVendaBalcao::reject() {
  form_support::Protegido([this] { BtnCancelClick(); }, "Erro");
}

void TfrmFinalizaVendaBalcao::BtnCancelClick() {
  if (TFinalizacaoVenda::TemTransacoesTEF()) {
    // Not cancelling keeps the finish open with what was charged.
    if (Mensagem("Deseja cancelar a finalização?\r\nSe sim, o sistema irá cancelar qualquer operação TEF já "
                 "realizada.",
                 fFinalizacao.Titulo, MB_ICONQUESTION | MB_YESNO) != IDYES) {
      BloquearPagamentosEfetuados();
      return;
    }
    // The charges are cancelled before the dialog closes; an exception here leaves it open.
    fFinalizacao.CancelaTef();
    HabilitarPaineis(true);
  }
  // Not reject(), which is overridden to call this method and would recurse without end.
  QDialog::done(QDialog::Rejected);
}

// Confirms, pays and closes only on success. The other outcomes leave the dialog open to correct
// the payments, while an exception closes it as rejected with the text in fErro.
void TfrmFinalizaVendaBalcao::BtnPagarClick() {
  try {
    CalcularTotais();
    if (Mensagem("Deseja pagar?", fFinalizacao.Titulo, MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    // Taking the focus from an edit field runs its leaving code, so a discount just typed is
    // applied before Campos is read.
    BtnPagar->setFocus();
    const TResultadoPagar r = fFinalizacao.Pagar(Campos(), *this);
    // Done before the result is judged, because a stopped payment may already have charged some of
    // its lines.
    AtualizarPagos();
    switch (r) {
      // This outcome resets the dialog's result and then shares the return to the first field;
      // Parar leaves the focus where it is.
      case TResultadoPagar::PararSemResultado:
        setResult(0);
        [[fallthrough]];
      case TResultadoPagar::PararPrimeiro:
        edtValRec[0]->setFocus();
        return;
      case TResultadoPagar::Parar:
        return;
      case TResultadoPagar::Ok:
        break;
    }
    // The choice is remembered for the next sale only after a completed payment.
    SetConfig("vendas", "habilitarPromissoria", Variant(cbImprimirPromissoria->isChecked()), fConector, false);
    QDialog::done(QDialog::Accepted);
  } catch (const std::exception& e) {
    fErro = std::string("frmPagamento.\r\n") + e.what();
    // Approved TEF payments of this dialog are undone, so that the next attempt does not charge twice.
    if (fFinalizacao.TefAprovado()) {
      try {
        // A failure to undo is added to the first error instead of leaving the handler, so the
        // dialog still closes and both texts are kept.
        fFinalizacao.CancelaTef();
      } catch (const std::exception& c) {
        fErro += std::string("\r\n") + c.what();
      }
    }
    QDialog::done(QDialog::Rejected);
  }
}

void TfrmFinalizaVendaBalcao::AtualizarPagos() {
  // A TEF discount lowers what the line charged: its field shows the amount paid.
  fPreparando = true;
  // For example, a line of 100,00 charged with a discount of 5,00 now shows 95,00. Fields that
  // already match are left alone, and the totals are calculated once, at the end.
  for (int i = 0; i < fFinalizacao.QtdeAVista(); ++i) {
    const TFormaPgtoDto* f = fFinalizacao.LinhaCatalogo(i);
    if (f->TrasacaoEfetuada() && Valor(edtValRec[i]) != f->Valor) edtValRec[i]->setText(Fixo(f->Valor));
  }
  for (int k = 0; k < 3; ++k) {
    const TFormaPgtoDto* f = fFinalizacao.LinhaPrazo(k);
    if (f && f->TrasacaoEfetuada() && Valor(edtValPrazo[k]) != f->Valor) edtValPrazo[k]->setText(Fixo(f->Valor));
  }
  fPreparando = false;
  CalcularTotais();
}

// Read-only instead of disabled: the amount stays in the calculation, and PreencherPrimeiroValor
// recognises by it a first field it must not refill.
void TfrmFinalizaVendaBalcao::Bloquear(TEditValor* campo) {
  campo->SetColorReadOnly(kCorPago);
  campo->SetReadOnlyEx(true);
}

// After the user declines to cancel, freezes the lines with a completed TEF charge so that their
// amounts cannot drift from what was charged; the remaining lines stay open.
void TfrmFinalizaVendaBalcao::BloquearPagamentosEfetuados() {
  for (int i = 0; i < fFinalizacao.QtdeAVista(); ++i) {
    const TFormaPgtoDto* f = fFinalizacao.LinhaCatalogo(i);
    if (f->TEF && f->Valor > 0 && f->TrasacaoEfetuada()) Bloquear(edtValRec[i]);
  }
  for (int k = 0; k < 3; ++k) {
    const TFormaPgtoDto* f = fFinalizacao.LinhaPrazo(k);
    if (!f || !f->TEF || f->Valor <= 0 || !f->TrasacaoEfetuada()) continue;
    // The type, the number of instalments and the date belong to the charge too, so they are
    // frozen with the amount.
    cbTipoPG[k]->setEnabled(false);
    seQtde[k]->setEnabled(false);
    dtpVencimento[k]->setEnabled(false);
    Bloquear(edtValPrazo[k]);
  }
}

void TfrmFinalizaVendaBalcao::HabilitarPaineis(bool habilitar) {
  for (QFrame* p : {PanelValor, PanelAVista, PanelPrazo}) p->setEnabled(habilitar);
}

int TfrmFinalizaVendaBalcao::QtdeMaquinetas() { return static_cast<int>(LerMaquinetasPOS().size()); }

bool TfrmFinalizaVendaBalcao::PagarPIX(const TFormaPgtoDto& linha) {
  TfrmPix pix(this);
  // The sale's id has to be in the form before Execute starts the charge.
  if (fFinalizacao.TemVenda()) pix.IdVenda = fFinalizacao.Venda().GetDados().IdVenda;
  const bool pago = pix.Execute(linha);
  // Kept whatever the answer: a charge paid after Esc is traced to the movement this sale writes.
  if (pix.Cobranca() != 0 && fFinalizacao.TemVenda()) fFinalizacao.Venda().CobrancasPix.push_back(pix.Cobranca());
  return pago;
}

// Answers false when the window is not accepted and then leaves desconto untouched; on success it
// carries the discount granted in the window.
bool TfrmFinalizaVendaBalcao::PagarTEF(const TOperacaoCartao& operacao, Currency& desconto) {
  TfrmPGTef tef(this);
  tef.ValorOperacao = operacao.Valor;
  tef.Data = operacao.Data;
  tef.NomeFormaPG = operacao.NomeFormaPG;
  tef.TipoCD = operacao.Tipo;
  // Without a positive count the window keeps its own initial number of instalments.
  if (operacao.QtdeParcelas > 0) tef.QtdeParcelas = operacao.QtdeParcelas;
  if (tef.exec() != QDialog::Accepted) return false;
  desconto = tef.ValorDesconto;
  return true;
}

// Fills dados only after acceptance, so a cancelled window leaves the caller's data unchanged. The
// values are copied because the form is destroyed on return.
bool TfrmFinalizaVendaBalcao::PagarPOS(const TOperacaoCartao& operacao, TDadosPOS& dados) {
  TfrmPGPos pos(this);
  pos.ValorOperacao = operacao.Valor;
  pos.VFPe = operacao.VFPe;
  pos.TipoCD = operacao.Tipo;
  if (pos.Execute() != QDialog::Accepted) return false;
  dados.IdMaquineta = pos.IdMaquineta;
  dados.Bandeira = pos.Bandeira;
  dados.NSU = pos.NSU;
  dados.CodigoAutorizacao = pos.CodigoAutorizacao;
  dados.Adquirente = pos.Adquirente;
  dados.PosIntegrado = pos.PosIntegrado;
  dados.ChaveRequisicao = pos.ChaveRequisicao;
  dados.CodigoEstabelecimento = pos.CodigoEstabelecimento;
  dados.Serial = pos.Serial;
  return true;
}
