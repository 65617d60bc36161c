/*
 * Runs one card payment from choice to result in a modal dialog. Each showing goes through
 * Preparar, which builds the list of operations from the public fields, so the caller must fill
 * those in before the dialog is shown. Confirmar then checks the choice, asks for the instalment
 * count if it is still open, and passes a TTransacao to the shared ServicoTef, whose answer
 * becomes the dialog's result. While that call runs, the service can write prompts into the panel
 * and switch the Cancel button through the ITefMensagens methods.
 */
#include "payments/forms/frm_pg_tef.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "entities/calculo.h"
#include "payments/forms/dialogo_cartao.h"

namespace {

// These texts are both the list entries and the keys Confirmar compares the chosen entry with, so
// a changed label must stay distinct from the others.
const char* const kAVista = "1-À Vista";
const char* const kFinancAdm = "2-Financ. ADM";
const char* const kFinancLoja = "3-Financ. Loja";
const char* const kParcelamento = "2-Parcelamento";
const char* const kPreDatado = "3-Pré-Datado";

std::string Item(QListWidget* lista) {
  auto* item = lista->currentItem();
  return item ? item->text().toStdString() : std::string();
}

// Throws instead of dereferencing a null service; the call in Confirmar sits inside its try block.
ATEF& Servico() {
  if (!ServicoTef) throw std::runtime_error("TEF não configurado.");
  return *ServicoTef;
}

}  // namespace

TfrmPGTef::TfrmPGTef(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmPGTef");
  setWindowTitle(QString::fromUtf8("Tipo de Operação"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  pcTipo = new QTabWidget(this);
  pcTipo->setObjectName("pcTipo");
  lbTipoTef = new QListWidget;
  lbTipoTef->setObjectName("lbTipoTef");
  pcTipo->addTab(lbTipoTef, QString::fromUtf8("Selecione o Tipo de Operação"));
  auto* tsParcelas = new QWidget;
  auto* parcelas = new QHBoxLayout(tsParcelas);
  parcelas->addWidget(new QLabel("Qtde de Parcelas", tsParcelas));
  edtQtdeParcelas = new QLineEdit(tsParcelas);
  edtQtdeParcelas->setObjectName("edtQtdeParcelas");
  edtQtdeParcelas->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9,]*"), edtQtdeParcelas));
  parcelas->addWidget(edtQtdeParcelas);
  pcTipo->addTab(tsParcelas, "Informe a Qtde de Parcelas");
  layout->addWidget(pcTipo);
  pMensagem = new QFrame(this);
  pMensagem->setObjectName("pMensagem");
  auto* mensagem = new QVBoxLayout(pMensagem);
  lMensagemOperador = new QLabel(pMensagem);
  lMensagemOperador->setObjectName("lMensagemOperador");
  lMensagemOperador->setAlignment(Qt::AlignCenter);
  lMensagemOperador->setWordWrap(true);
  mensagem->addWidget(lMensagemOperador);
  layout->addWidget(pMensagem, 1);
  AdicionarBotoes(this, layout, btnOk, btnCancelar);
  connect(btnOk, &QPushButton::clicked, this, &TfrmPGTef::Confirmar);
  connect(btnCancelar, &QPushButton::clicked, this, &TfrmPGTef::Cancelar);
  // The short single shot lets the show event finish before Confirmar runs, since that call may
  // carry out the whole transaction. A list with one entry leaves nothing to choose, so it is
  // confirmed without the operator.
  tmrInicio = new QTimer(this);
  tmrInicio->setSingleShot(true);
  tmrInicio->setInterval(5);
  connect(tmrInicio, &QTimer::timeout, this, [this] {
    if (lbTipoTef->count() == 1) Confirmar();
  });
  setFixedSize(380, 195);
}

// The panel is withdrawn only if the service still points to this dialog; one registered later by
// another window stays in place.
TfrmPGTef::~TfrmPGTef() {
  // The service only borrows the panel: it must not outlive the dialog there.
  if (fServicoRecebeuPainel && ServicoTef && ServicoTef->Mensagens() == this) ServicoTef->SetMensagens(nullptr);
}

void TfrmPGTef::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  Preparar();
}

void TfrmPGTef::Preparar() {
  const bool siTef = TConfigIni::GetInstance().TEF().Tipo() == 1;
  pMensagem->setVisible(siTef);
  setFixedSize(width(), siTef ? 424 : 195);
  if (siTef && ServicoTef) {
    ServicoTef->SetMensagens(this);
    fServicoRecebeuPainel = true;
  }
  pcTipo->setTabVisible(0, true);
  pcTipo->setTabVisible(1, false);
  pcTipo->setCurrentIndex(0);

  std::vector<const char*> itens;
  // A count of 0 offers every operation of the card type, 1 rules out instalments, and more rules
  // out cash. Credit with 3 instalments lists the two financing entries; debit with 1 lists cash,
  // plus the pre-dated entry if Data is set.
  switch (TipoCD) {
    case ttCredito:
      if (QtdeParcelas == 1)
        itens = {kAVista};
      else if (QtdeParcelas == 0)
        itens = {kAVista, kFinancAdm, kFinancLoja};
      else
        itens = {kFinancAdm, kFinancLoja};
      break;
    case ttDebito:
      if (QtdeParcelas == 1) {
        itens = {kAVista};
        if (Data > 0) itens.push_back(kPreDatado);
      } else if (QtdeParcelas == 0) {
        itens = {kAVista, kParcelamento, kPreDatado};
      } else {
        itens = {kParcelamento};
      }
      break;
    case ttVoucher:
      itens = {kAVista};
      break;
    case ttPrivateLabel:
      itens = {kAVista};
      break;
  }
  lbTipoTef->clear();
  for (const char* i : itens) lbTipoTef->addItem(QString::fromUtf8(i));
  setWindowTitle(QString::fromStdString(TituloOperacao(TipoCD, ValorOperacao)));

  // A count given by the caller is shown with two digits, 3 as "03", and locked; otherwise the
  // operator may type one over "00".
  if (QtdeParcelas <= 0) {
    edtQtdeParcelas->setText("00");
    edtQtdeParcelas->setReadOnly(false);
  } else {
    edtQtdeParcelas->setText(QString("%1").arg(QtdeParcelas, 2, 10, QChar('0')));
    edtQtdeParcelas->setReadOnly(true);
  }
  // A current row must exist before the timer fires, because Confirmar refuses an empty selection.
  // The buttons must be on by then too, as it returns at once when OK is disabled.
  lbTipoTef->setCurrentRow(0);
  lbTipoTef->setFocus();
  fPrimeiraVez = true;
  HabilitarBotoes(true);
  tmrInicio->start();
}

void TfrmPGTef::HabilitarBotoes(bool habilitado) {
  btnOk->setEnabled(habilitado);
  btnCancelar->setEnabled(habilitado);
}

void TfrmPGTef::Confirmar() {
  // Keys and the timer get here without a click, so the disabled button is what keeps a second
  // transaction from starting while one runs.
  if (!btnOk->isEnabled()) return;
  tmrInicio->stop();
  const std::string titulo = windowTitle().toStdString();
  try {
    const std::string item = Item(lbTipoTef);
    if (item.empty()) {
      Mensagem("Selecione o Tipo de Operação", titulo, MB_ICONERROR);
      return;
    }
    const int digitado = THelperString::ToIntegerDef(edtQtdeParcelas->text().toStdString());
    // With "00" in the field, the first OK on an instalment entry only switches to the count tab,
    // without a message; a later OK with 0 or 1 is refused aloud. Typing 3 passes.
    if (QtdeParcelas == 0 && item != kAVista && digitado < 2) {
      pcTipo->setTabVisible(1, true);
      pcTipo->setCurrentIndex(1);
      // The list is hidden only after the count tab is current; its selection survives and is read
      // again at the next OK.
      pcTipo->setTabVisible(0, false);
      if (!fPrimeiraVez) Mensagem("O Parcelamento Mínimo é de 2 Vezes", titulo, MB_ICONERROR);
      fPrimeiraVez = false;
      edtQtdeParcelas->setText("00");
      edtQtdeParcelas->setFocus();
      return;
    }
    // Applies to each entry other than cash: 9.99 is refused, 10.00 goes through.
    if (item != kAVista && ValorOperacao < Currency::Parse("10")) {
      Mensagem("O Valor Mínimo Parcelado deve ser igual ou superior a 10 Reais.", titulo, MB_ICONERROR);
      return;
    }
    HabilitarBotoes(false);
    // Cash leaves the field at "00", which becomes 1 here, so the division below never has a zero
    // divisor.
    QtdeParcelas = digitado <= 0 ? 1 : digitado;
    ValorParcelas =
        Currency::FromDouble(TCalculo::Arredondamento(ValorOperacao.ToDouble() / QtdeParcelas, -2));
    edtQtdeParcelas->setText(QString::number(QtdeParcelas));

    // Voucher and private label cards list only the cash entry, so they keep toAV.
    TTipoOperacao tipo = toAV;
    if (TipoCD == ttCredito || TipoCD == ttDebito) {
      if (item == kFinancAdm)
        tipo = toFA;
      else if (item == kFinancLoja)
        tipo = toFL;
      else if (item == kParcelamento)
        tipo = toPA;
      else if (item == kPreDatado)
        tipo = toPD;
    }
    TTransacao transacao;
    transacao.NomeFormaPG = NomeFormaPG;
    transacao.Tipo = TipoCD;
    transacao.Valor = ValorOperacao;
    transacao.COO = 0;
    transacao.TipoOperacao = tipo;
    transacao.NumeroParcelas = QtdeParcelas;
    transacao.ValorParcelas = ValorParcelas;
    transacao.ValorTaxaServicos = Currency();
    transacao.Data = Data;
    if (Servico().EfetuaTransacao(transacao)) {
      ValorDesconto = Servico().GetDesconto();
      done(QDialog::Accepted);
    } else {
      done(QDialog::Rejected);
    }
  } catch (const std::exception&) {
    // The service has told the operator itself; the operator may try again.
    HabilitarBotoes(true);
    // A failure must not leave Accepted behind, which would read as an approval.
    if (result() == QDialog::Accepted) setResult(QDialog::Rejected);
  }
}

void TfrmPGTef::Cancelar() {
  if (!btnCancelar->isEnabled()) return;
  if (Mensagem("Deseja Cancelar a Operação", windowTitle().toStdString(), MB_YESNO + MB_ICONQUESTION) != IDYES)
    return;
  try {
    // The dialog stays open here because Confirmar is still waiting inside EfetuaTransacao; it
    // closes the dialog or re-enables the buttons once that call ends.
    if (ServicoTef && ServicoTef->AguardandoPinpad()) {
      ServicoTef->CancelarOperacao();
      return;
    }
  } catch (const std::exception&) {
    return;
  }
  // Calls done and not reject, which is overridden to come back here and would ask again.
  done(QDialog::Rejected);
}

// QDialog calls reject for Esc and for closing the window, so those ways out ask the same
// question.
void TfrmPGTef::reject() { Cancelar(); }

void TfrmPGTef::keyPressEvent(QKeyEvent* evento) {
  if (!TeclaOkCancelar(
          evento, [this] { Confirmar(); }, [this] { Cancelar(); }))
    QDialog::keyPressEvent(evento);
}

void TfrmPGTef::MensagemOperador(const std::string& texto) {
  lMensagemOperador->setText(QString::fromStdString(texto));
}

// This dialog has no customer panel: the service's customer prompts show on its own window.
void TfrmPGTef::MensagemCliente(const std::string&) {}
void TfrmPGTef::MostrarPanelOperador(bool visivel) { pMensagem->setVisible(visivel); }
void TfrmPGTef::MostrarPanelCliente(bool) {}
// Touches Cancel alone: OK stays off during a transaction while the service decides if the
// operator may interrupt it.
void TfrmPGTef::HabilitarCancelar(bool habilitado) { btnCancelar->setEnabled(habilitado); }
std::string TfrmPGTef::TextoOperador() const { return lMensagemOperador->text().toStdString(); }
bool TfrmPGTef::CancelarHabilitado() const { return btnCancelar->isEnabled(); }
