/*
 * Sends one card payment to the payment validator through the SAT service and brings the card data
 * back into the payment line. Showing the dialog copies FormaPgto into the fields and starts a
 * one-shot timer, which runs EnviarPagamento; that finds the machine and the keys, sends the value
 * and keeps the returned id. With tePOSIntegrado a second timer then runs VerificarRetorno until
 * the validator has the card data, which go straight into FormaPgto. In the other modes the
 * operator types them and Confirmar checks and copies them. FormaPgto and TipoEnvio must be set
 * before the dialog is shown, and the payment line must outlive it.
 */
#include "payments/forms/frm_enviar_pagamento.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/forms/form_support.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "payments/forma_pgto.h"
#include "payments/forms/dialogo_cartao.h"
#include "payments/forms/frm_pg_pos.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "sat/sat.h"
#include "sat/sat_config.h"

namespace {

constexpr const char* kTitulo = "Enviar Pagamento";
// This is what displayText gives for the expiry mask with nothing typed, and Confirmar compares
// against it, so it has to change together with the mask set in the constructor.
constexpr const char* kDataVazia = "  /  ";

QString Q(const std::string& texto) { return QString::fromStdString(texto); }
std::string S(const QString& texto) { return texto.toStdString(); }

TEditEx* Edit(QWidget* pai, bool somenteLeitura = false) {
  auto* e = new TEditEx(pai);
  e->SetCharCase(TEditCharCase::ecUpperCase);
  if (somenteLeitura) e->SetReadOnlyEx(true);
  return e;
}

// Fails with a readable message instead of a null dereference, so callers can use the reference
// without a test of their own.
ISat& Servico() {
  if (!ServicoSat) throw Exception("Nenhum serviço SAT/MFe configurado");
  return *ServicoSat;
}

// The code of a brand item "[05] DINERS CLUB".
std::string CodigoDoItem(const QString& item) { return THelperString::GetCode(S(item)).AsString(); }

}  // namespace

TfrmEnviarPagamento::TfrmEnviarPagamento(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmEnviarPagamento");
  setWindowTitle(kTitulo);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* campos = new QFormLayout;
  layout->addLayout(campos);
  EditIdPagamento = new QLineEdit(this);
  EditIdPagamento->setReadOnly(true);
  edtRetorno = new QLineEdit(this);
  edtRetorno->setReadOnly(true);
  edtCodigoAutorizacao = Edit(this);
  edtCodigoPagamento = Edit(this);
  seParcelas = new QSpinBox(this);
  // The spin box clamps to this range: a payment line with QtdeParcelas 0 is shown, and later
  // confirmed, as 1.
  seParcelas->setRange(1, 48);
  seParcelas->setValue(1);
  cbTipo = new QComboBox(this);
  cbTipo->setEditable(false);
  for (const char* bandeira : {"[01] VISA", "[02] MASTERCARD", "[03] AMERICAN EXPRESS", "[04] SOROCRED",
                               "[05] DINERS CLUB", "[06] ELO", "[07] HIPERCARD", "[08] AURA", "[09] CABAL",
                               "[99] OUTROS"})
    cbTipo->addItem(Q(bandeira));
  // Adding the first item makes it current, so the choice is cleared again; otherwise VISA would
  // pass the check in Confirmar without having been picked.
  cbTipo->setCurrentIndex(-1);
  edtInstituicaoFinanceira = Edit(this, true);
  edtBin = Edit(this);
  edtDonoCartao = Edit(this);
  medtDataExpiracao = new QLineEdit(this);
  medtDataExpiracao->setInputMask("99/99; ");
  edtUltimosQuatroDigitos = Edit(this);
  edtUltimosQuatroDigitos->setMaxLength(4);
  edtValorPagamento = new QLineEdit(this);
  edtValorPagamento->setReadOnly(true);
  campos->addRow("Id de Pagamento:", EditIdPagamento);
  campos->addRow("Retorno", edtRetorno);
  campos->addRow(QString::fromUtf8("Código Autorização"), edtCodigoAutorizacao);
  campos->addRow("NSU", edtCodigoPagamento);
  campos->addRow("Parcelas", seParcelas);
  campos->addRow("Bandeira", cbTipo);
  campos->addRow("Adquirente", edtInstituicaoFinanceira);
  campos->addRow("Bin", edtBin);
  campos->addRow(QString::fromUtf8("Dono Cartão"), edtDonoCartao);
  campos->addRow(QString::fromUtf8("Data Expiração"), medtDataExpiracao);
  campos->addRow(QString::fromUtf8("Últimos Quatro Dígitos"), edtUltimosQuatroDigitos);
  campos->addRow("Valor", edtValorPagamento);
  AdicionarBotoes(this, layout, btnOk, btnCancelar);
  connect(btnOk, &QPushButton::clicked, this, &TfrmEnviarPagamento::Confirmar);
  connect(btnCancelar, &QPushButton::clicked, this, &TfrmEnviarPagamento::Cancelar);

  TimerEnviaPagamento = new QTimer(this);
  TimerEnviaPagamento->setObjectName("TimerEnviaPagamento");
  TimerEnviaPagamento->setInterval(50);
  // One shot: a payment is sent once per showing. The delay lets showEvent return before the
  // sending starts from the event loop.
  TimerEnviaPagamento->setSingleShot(true);
  form_support::Ligar(TimerEnviaPagamento, &QTimer::timeout, this, [this] { EnviarPagamento(); });
  TimerRetornoPagamento = new QTimer(this);
  TimerRetornoPagamento->setObjectName("TimerRetornoPagamento");
  // A repeating timer, but VerificarRetorno stops it on entry and restarts it only when no data
  // came, so the second counts from the end of one poll to the start of the next.
  TimerRetornoPagamento->setInterval(1000);
  form_support::Ligar(TimerRetornoPagamento, &QTimer::timeout, this, [this] { VerificarRetorno(); });

  installEventFilter(this);
  // findChildren is recursive but sees just the widgets that exist now, so this has to come after
  // the fields and buttons are created; a control added later would miss the Enter and Esc
  // handling.
  for (QWidget* filho : findChildren<QWidget*>()) filho->installEventFilter(this);
  setFixedSize(460, 470);
}

void TfrmEnviarPagamento::Erro(const std::string& texto) { Mensagem(texto, kTitulo, MB_ICONERROR); }

void TfrmEnviarPagamento::SelecionarBandeira(const std::string& codigo) {
  for (int i = 0; i < cbTipo->count(); ++i)
    if (CodigoDoItem(cbTipo->itemText(i)) == codigo) {
      cbTipo->setCurrentIndex(i);
      return;
    }
  cbTipo->setCurrentIndex(-1);
}

void TfrmEnviarPagamento::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // A spontaneous show comes from the window system, for instance when the window is restored.
  // Going on would clear the payment id and send the payment a second time.
  if (evento->spontaneous()) return;
  EditIdPagamento->clear();
  edtRetorno->clear();
  if (FormaPgto) {
    const TFormaPgtoDto& f = *FormaPgto;
    fIdMaquineta = f.IdMaquineta;
    edtCodigoAutorizacao->setText(Q(f.NumeroAutorizacaoRede));
    edtCodigoPagamento->setText(Q(f.NumeroControle));
    seParcelas->setValue(f.QtdeParcelas);
    // The items carry two-digit codes, so IdBandeira 5 becomes "05" and finds "[05] DINERS CLUB",
    // while 0 becomes "00", matches nothing and leaves the brand unselected.
    SelecionarBandeira(CompletarEsquerda(std::to_string(f.IdBandeira), "0", 2));
    edtInstituicaoFinanceira->setText(Q(f.InstituicaoFinanceira));
    edtBin->setText(Q(f.BinCartao));
    edtDonoCartao->setText(Q(f.DonoCartao));
    medtDataExpiracao->setText(Q(f.DataExpiracao));
    edtUltimosQuatroDigitos->setText(Q(f.UltimosQuatroDigitos));
    edtValorPagamento->setText(Q(THelperCurrency::ToString(f.Valor)));
  }
  TimerEnviaPagamento->start();
  // OK stays disabled until a sending succeeds or, with an integrated POS, until the card data
  // arrive. The early returns of EnviarPagamento rely on this: after a refusal the operator can
  // only cancel.
  btnOk->setEnabled(false);
  edtCodigoAutorizacao->setFocus();
}

// Collects the machine id, request key, establishment and serial from the TEF settings or from a
// registered POS machine, then makes one call to the service. The first missing value ends the
// attempt with a message, before anything is sent.
void TfrmEnviarPagamento::EnviarPagamento() {
  TimerEnviaPagamento->stop();
  edtRetorno->setText(QString::fromUtf8("Enviando solicitação de pagamento."));
  if (TConfigSATBlo::GetInstance().Sat().ChaveAcessoValidador().empty()) {
    Erro("Informe a Chave de Acesso do Validador nas Configurações");
    return;
  }
  const bool tef = TConfigIni::GetInstance().TEF().AtivarTEF();
  std::string chaveRequisicao, serial, estabelecimento, adquirente;
  int maquineta = 0;
  // Created for this sending only, and freed when it ends however it ends.
  std::unique_ptr<TfrmSelecionaMaquinaPOS> selecao;
  if (tef) {
    db::TConnection& conn = TConnectionFactory::GetInstance();
    maquineta = GetConfig("TEF", "IdMaquinetaTef", Variant(0), conn).AsInteger();
    chaveRequisicao = GetConfig("TEF", "ChaveRequisicao", Variant(std::string()), conn).AsString();
    estabelecimento = GetConfig("TEF", "CodigoLoja", Variant(std::string("00000000")), conn).AsString();
    // With TEF there is no registered machine to read a serial from, so this fixed text takes its
    // place in the call.
    serial = "TEF";
    if (maquineta <= 0) {
      Erro("Informe a ID da maquineta TEF em: Manutenção > Configurações > TEF");
      return;
    }
    if (chaveRequisicao.empty()) {
      Erro("Informe a Chave Requisição nas Configurações");
      return;
    }
    if (estabelecimento.empty()) {
      Erro("Informe o Código do Estabelecimento nas Configurações");
      return;
    }
  } else {
    selecao = std::make_unique<TfrmSelecionaMaquinaPOS>(this);
    selecao->Execute();
    // Execute has only read the list. With exactly one machine its values are already taken and
    // the short circuit skips the window; with several the operator picks one. With none the
    // window opens too, but its OK refuses, so it ends in the rejection below.
    if (selecao->Qtde != 1 && selecao->exec() != QDialog::Accepted) {
      Erro("Não foi possível selecionar a Maquineta POS.");
      // Unlike the missing settings, which leave this dialog open with its message, a machine that
      // was not chosen closes it.
      done(QDialog::Rejected);
      return;
    }
    if (selecao->ChaveRequisicao.empty()) {
      Erro("Informe a Chave Requisição no cadastro da Maquineta POS");
      return;
    }
    if (selecao->CodigoEstabelecimento.empty()) {
      Erro("Informe o Código do Estabelecimento no cadastro da Maquineta POS");
      return;
    }
    if (selecao->Serial.empty()) {
      Erro("Informe o Serial do POS no cadastro da Maquineta POS");
      return;
    }
    maquineta = selecao->IdMaquineta;
    chaveRequisicao = selecao->ChaveRequisicao;
    estabelecimento = selecao->CodigoEstabelecimento;
    serial = selecao->Serial;
    adquirente = selecao->Adquirente;
  }
  // Assigned only after the checks have passed; until then it keeps the machine id showEvent took
  // from the payment line.
  fIdMaquineta = maquineta;

  const double valor = FormaPgto ? FormaPgto->Valor.ToDouble() : 0;
  std::string mensagem;
  ISat& sat = Servico();
  // Strings are UTF-8 inside the program and go to the service in Windows-1252; a character
  // without an equivalent there is replaced rather than raising an error.
  if (sat.EnviarPagamento(Utf8ToWin1252(chaveRequisicao, TUnmappable::Replace),
                          Utf8ToWin1252(serial, TUnmappable::Replace),
                          Utf8ToWin1252(estabelecimento, TUnmappable::Replace), valor, valor, mensagem)) {
    // A true result alone does not bring an id: it is read only when the message carries this
    // text. Otherwise EditIdPagamento stays empty, which Confirmar refuses under
    // teManualContigencia.
    if (mensagem.find("Pagamento enviado com sucesso") != std::string::npos) {
      const std::string id = sat.GetRespVPFE().IdPagamento;
      EditIdPagamento->setText(Q(id));
      // The id goes into the payment line at once, before OK; Cancelar clears it again if the
      // operator gives up.
      if (FormaPgto) FormaPgto->IdPagamento = id;
      if (!tef) edtInstituicaoFinanceira->setText(Q(adquirente));
    }
    // An integrated machine supplies the card data itself, so OK waits for VerificarRetorno. In
    // the other modes the operator can fill in the fields and confirm now.
    if (TipoEnvio == tePOSIntegrado) {
      TimerRetornoPagamento->start();
      btnOk->setEnabled(false);
    } else {
      btnOk->setEnabled(true);
    }
  } else {
    TimerRetornoPagamento->stop();
    btnOk->setEnabled(false);
  }
  edtRetorno->setText(Q(mensagem));
}

void TfrmEnviarPagamento::VerificarRetorno() {
  // Stopped before the call so that no further tick can start a second poll while this one is
  // still running.
  TimerRetornoPagamento->stop();
  std::string mensagem;
  ISat& sat = Servico();
  if (sat.VerificarStatusValidador(S(EditIdPagamento->text()), mensagem)) {
    const sat::TRespVPFE& r = sat.GetRespVPFE();
    edtCodigoAutorizacao->setText(Q(r.CodigoAutorizacao));
    edtCodigoPagamento->setText(Q(r.CodigoPagamento));
    seParcelas->setValue(r.NumParcelas);
    SelecionarBandeira(CompletarEsquerda(r.TipoPagamento, "0", 2));
    edtInstituicaoFinanceira->setText(Q(r.InstituicaoFinanceira));
    edtBin->setText(Q(r.BinCartao));
    edtDonoCartao->setText(Q(r.DonoCartao));
    medtDataExpiracao->setText(Q(r.DataExpiracao));
    edtUltimosQuatroDigitos->setText(Q(r.UltimosQuatroDigitos));
    edtValorPagamento->setText(Q(THelperFloat::ToStringF(r.ValorPagamento, TFloatFormat::ffNumber, 2)));
    // Written here because Confirmar closes an integrated payment without copying the fields.
    // Valor is replaced too, by the amount the validator reports.
    if (FormaPgto) {
      TFormaPgtoDto& f = *FormaPgto;
      f.IdPagamento = r.IdPagamento;
      f.QtdeParcelas = r.NumParcelas;
      f.Valor = r.ValorPagamento;
      f.NumeroControle = r.CodigoPagamento;
      f.IdMaquineta = fIdMaquineta;
      f.IdBandeira = THelperString::ToIntegerDef(r.TipoPagamento);
      f.NumeroAutorizacaoRede = r.CodigoAutorizacao;
      f.BinCartao = r.BinCartao;
      f.DonoCartao = r.DonoCartao;
      f.DataExpiracao = r.DataExpiracao;
      f.InstituicaoFinanceira = r.InstituicaoFinanceira;
      f.UltimosQuatroDigitos = r.UltimosQuatroDigitos;
    }
    // The timer is left stopped, which ends the polling; the data are in place and OK may close
    // the dialog.
    btnOk->setEnabled(true);
  } else {
    TimerRetornoPagamento->start();
  }
  edtRetorno->setText(Q(mensagem));
}

void TfrmEnviarPagamento::Confirmar() {
  // Enter reaches this method through the event filter without passing the button, so the disabled
  // state has to be tested here as well.
  if (!btnOk->isEnabled()) return;
  if (TipoEnvio == tePOSIntegrado) {
    done(QDialog::Accepted);
    return;
  }
  // An error here closes nothing and shows nothing: the operator may try again or cancel.
  try {
    if (TipoEnvio == teManualContigencia && EditIdPagamento->text().isEmpty()) {
      Erro("Id de Pagamento não recuperado, reinicie a operação.");
      btnCancelar->setFocus();
      return;
    }
    // Trim is used for the test alone: a code of blanks is refused, but an accepted one is stored
    // as typed.
    if (Trim(S(edtCodigoAutorizacao->text())).empty()) {
      Erro("Informe o Código de Autorização.");
      edtCodigoAutorizacao->setFocus();
      return;
    }
    if (Trim(S(edtCodigoPagamento->text())).empty()) {
      Erro("Informe o NSU.");
      edtCodigoPagamento->setFocus();
      return;
    }
    // The NSU is filled with zeros on the left to six digits, "1234" becoming "001234". It is
    // written back to the field because the copy into the payment line reads it from there.
    edtCodigoPagamento->setText(Q(CompletarEsquerda(S(edtCodigoPagamento->text()), "0", 6)));
    if (cbTipo->currentIndex() < 0) {
      Erro("Informe a Bandeira.");
      cbTipo->setFocus();
      return;
    }
    if (Trim(S(edtInstituicaoFinanceira->text())).empty()) {
      Erro("Informe a Adquirente.");
      edtInstituicaoFinanceira->setFocus();
      return;
    }
    // These four fields are optional; left empty, they get fixed placeholders before the copy
    // below.
    if (edtBin->text().isEmpty()) edtBin->setText("000000");
    if (edtDonoCartao->text().isEmpty()) edtDonoCartao->setText("Indefinida");
    // displayText keeps the mask's blanks, whereas text() drops them and would give just "/" for
    // an empty date.
    if (medtDataExpiracao->displayText() == kDataVazia) medtDataExpiracao->setText("00/00");
    if (edtUltimosQuatroDigitos->text().isEmpty()) edtUltimosQuatroDigitos->setText("0000");
    if (FormaPgto) {
      TFormaPgtoDto& f = *FormaPgto;
      f.QtdeParcelas = seParcelas->value();
      f.NumeroControle = S(edtCodigoPagamento->text());
      f.IdMaquineta = fIdMaquineta;
      // The reverse of SelecionarBandeira: "[05] DINERS CLUB" gives "05", stored as 5.
      f.IdBandeira = THelperString::ToIntegerDef(CodigoDoItem(cbTipo->currentText()));
      f.NumeroAutorizacaoRede = S(edtCodigoAutorizacao->text());
      f.BinCartao = S(edtBin->text());
      f.DonoCartao = S(edtDonoCartao->text());
      f.DataExpiracao = S(medtDataExpiracao->displayText());
      f.InstituicaoFinanceira = S(edtInstituicaoFinanceira->text());
      f.UltimosQuatroDigitos = S(edtUltimosQuatroDigitos->text());
    }
    done(QDialog::Accepted);
  } catch (const std::exception&) {
    // done may already have set Accepted when something it triggers throws; taking that back keeps
    // a caller from reading the payment as confirmed.
    if (result() == QDialog::Accepted) setResult(QDialog::Rejected);
  }
}

void TfrmEnviarPagamento::Cancelar() {
  if (!btnCancelar->isEnabled()) return;
  // The states are saved before stopping, since the question runs its own event loop, in which a
  // live timer could send or poll behind the message.
  const bool enviando = TimerEnviaPagamento->isActive(), consultando = TimerRetornoPagamento->isActive();
  TimerEnviaPagamento->stop();
  TimerRetornoPagamento->stop();
  if (Mensagem("Deseja Cancelar a Operação", kTitulo, MB_YESNO + MB_ICONQUESTION) == IDYES) {
    if (FormaPgto) FormaPgto->IdPagamento.clear();
    done(QDialog::Rejected);
    return;
  }
  // Declined: the work that was waiting goes on, so an integrated POS payment can still complete.
  if (enviando) TimerEnviaPagamento->start();
  if (consultando) TimerRetornoPagamento->start();
}

// Closing by the window system also ends in reject, so it gets the same question. Cancelar must
// finish with done and not with reject, or the two would call each other without end.
void TfrmEnviarPagamento::reject() { Cancelar(); }

bool TfrmEnviarPagamento::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    auto* tecla = static_cast<QKeyEvent*>(evento);
    // Returning true consumes the key, so it neither reaches the focused control nor travels up to
    // the dialog, where this same filter would handle it twice.
    if (TeclaOkCancelar(tecla, [this] { Confirmar(); }, [this] { Cancelar(); })) return true;
  }
  return QDialog::eventFilter(objeto, evento);
}
