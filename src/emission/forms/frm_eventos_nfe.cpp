/*
 * Runs the dialogs that cancel a note, send its correction letter and void a range of numbers. The
 * constructors lay out the widgets and wire the buttons; showEvent then fills the fields from the
 * data module's shared dataset at each showing. A click on the action button checks the typed
 * text, asks for confirmation where the event is a cancellation or a voiding, and runs a business
 * object created for that one call on the shared dataset. Its TResultadoEventoNFe becomes message
 * boxes, status text or the closing of the form. The dataset must stay on the intended row while a
 * dialog is open, since the handlers go back to it.
 */
#include "emission/forms/frm_eventos_nfe.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "base/dialogs.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "emission/eventos_nfe_blo.h"
#include "emission/forms/forms_nfe_comum.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"

namespace {

using nfeforms::Botao;
using nfeforms::DataModule;

const char* const kCaptionCancela = "Cancelamento de NFe";
const char* const kCaptionCarta = "Carta de Correção Eletrônica";
const char* const kCaptionInutilizacao = "Inutilização de NFe";

std::string Texto(const QString& texto) { return texto.toStdString(); }

TEditEx* EditMaiusculas(QWidget* parent, bool somenteLeitura = false) {
  auto* edit = new TEditEx(parent);
  edit->SetCharCase(TEditCharCase::ecUpperCase);
  if (somenteLeitura) edit->SetReadOnlyEx(true);
  return edit;
}

// The fields above, the buttons in one row below.
void Montar(QDialog& form, QFormLayout* campos, std::initializer_list<QPushButton*> botoes) {
  // The stretch comes first and takes the spare width, which pushes the buttons to the right edge.
  // Building the outer layout on the form installs it there, and the nested layouts then belong to
  // it, so nothing here is deleted by hand.
  auto* linha = new QHBoxLayout;
  linha->addStretch();
  for (QPushButton* b : botoes) linha->addWidget(b);
  auto* principal = new QVBoxLayout(&form);
  principal->addLayout(campos);
  principal->addLayout(linha);
}

// The outcome of a note's event: its failure text in an error box; the form closes with OK once the event went
// through at SEFAZ, whatever a later step did.
void Concluir(QDialog& form, const char* caption, const nfe::TResultadoEventoNFe& r) {
  // The two tests are independent. With Erro filled and Concluido true the operator reads the box
  // first and the form then closes with OK; with Concluido false the form stays open and keeps the
  // typed text for another try.
  if (!r.Erro.empty()) Mensagem(r.Erro, caption, MB_ICONERROR);
  if (r.Concluido) form.accept();
}

// An empty edit, or digits too long for 64 bits, gives 0, because toLongLong returns 0 when it
// can't convert. Callers can't tell that from a typed 0.
int64_t Inteiro(const TEditNumericEx& edit) { return edit.text().trimmed().toLongLong(); }

}  // namespace

TfrmCancelaNFe::TfrmCancelaNFe(QWidget* parent) : QDialog(parent) {
  // The result is not used: the call makes a missing data module raise here, before any widget is
  // built.
  DataModule();
  setWindowTitle(QString::fromUtf8(kCaptionCancela));
  // With CustomizeWindowHint the default title bar hints are dropped and only the title is asked
  // for, so "Sair" is the visible way out.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  edtChave = EditMaiusculas(this, true);
  edtMotivo = EditMaiusculas(this);
  btnGerar = Botao("Cancelar", this);
  btnGerar->setToolTip(QString::fromUtf8(kCaptionCancela));
  btnSair = Botao("Sair", this);
  auto* campos = new QFormLayout;
  campos->addRow(QStringLiteral("Chave da NF-e"), edtChave);
  campos->addRow(QStringLiteral("Motivo"), edtMotivo);
  Montar(*this, campos, {btnGerar, btnSair});
  resize(520, minimumSizeHint().height());
  form_support::Ligar(
      btnGerar, &QPushButton::clicked, this, [this] { btnGerarClick(); }, kCaptionCancela);
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

// Filling the fields here rather than in the constructor lets a form that is shown again take the
// row current at that moment and start with an empty reason. The key is replaced only while the
// query is active.
void TfrmCancelaNFe::showEvent(QShowEvent* event) {
  db::TQueryDataSet& mov = DataModule().zqMovimentacao;
  if (mov.Active()) edtChave->setText(QString::fromStdString(mov.FieldByName("chaveNFe").AsString()));
  edtMotivo->clear();
  btnGerar->setEnabled(true);
  QDialog::showEvent(event);
}

// The reason is checked before the question, so a refused text costs the operator no confirmation
// and nothing is sent. Both early returns leave the form open with its text.
void TfrmCancelaNFe::btnGerarClick() {
  const std::string motivo = Texto(edtMotivo->text());
  const std::string recusa = nfe::TCancelamentoNFeBlo::ValidarMotivo(motivo);
  if (!recusa.empty()) {
    Mensagem(recusa, kCaptionCancela, MB_ICONINFORMATION);
    return;
  }
  if (Mensagem("Deseja realmente cancelar essa NFe/NFCe?", kCaptionCancela, MB_YESNO + MB_ICONQUESTION) == IDNO)
    return;
  // Declared outside the block so that it outlives the hourglass: the cursor is restored at the
  // closing brace, before Concluir can open a message box.
  nfe::TResultadoEventoNFe r;
  {
    const TBusyCursor ampulheta;
    // The key passed is the one showEvent put in the read-only edit, while the business object
    // works on the shared query itself; both must still mean the same movement.
    r = nfe::TCancelamentoNFeBlo(DataModule().zqMovimentacao).Cancelar(Texto(edtChave->text()), motivo);
  }
  Concluir(*this, kCaptionCancela, r);
}

TfrmCartaCorrecao::TfrmCartaCorrecao(QWidget* parent) : QDialog(parent) {
  DataModule();
  setWindowTitle(QString::fromUtf8(kCaptionCarta));
  edtChave = EditMaiusculas(this, true);
  // A plain text editor, so the letter may have several lines and keeps its upper and lower case,
  // unlike the reason for a cancellation.
  mTexto = new QPlainTextEdit(this);
  LabelStatus = new QLabel(this);
  LabelStatus->setWordWrap(true);
  btnGerar = Botao("Gerar CCe", this);
  BitBtn1 = Botao("Sair", this);
  auto* campos = new QFormLayout;
  campos->addRow(QStringLiteral("Chave da NF-e"), edtChave);
  campos->addRow(QStringLiteral("Justificativa"), mTexto);
  campos->addRow(QStringLiteral("Status"), LabelStatus);
  Montar(*this, campos, {btnGerar, BitBtn1});
  resize(560, 320);
  form_support::Ligar(
      btnGerar, &QPushButton::clicked, this, [this] { btnGerarClick(); }, kCaptionCarta);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCartaCorrecao::showEvent(QShowEvent* event) {
  db::TQueryDataSet& mov = DataModule().zqMovimentacao;
  if (mov.Active()) {
    edtChave->setText(QString::fromStdString(mov.FieldByName("chaveNFe").AsString()));
    // The text already stored in the movement is loaded for editing, so the operator starts from
    // it and not from an empty box.
    mTexto->setPlainText(QString::fromStdString(mov.FieldByName("textoCCe").AsString()));
  }
  btnGerar->setEnabled(true);
  QDialog::showEvent(event);
}

// Follows the steps of the cancellation but without a question: once ValidarTexto accepts the
// text, the click sends it.
void TfrmCartaCorrecao::btnGerarClick() {
  const std::string texto = Texto(mTexto->toPlainText());
  const std::string recusa = nfe::TCartaCorrecaoBlo::ValidarTexto(texto);
  if (!recusa.empty()) {
    Mensagem(recusa, kCaptionCarta, MB_ICONINFORMATION);
    return;
  }
  nfe::TResultadoEventoNFe r;
  {
    const TBusyCursor ampulheta;
    r = nfe::TCartaCorrecaoBlo(DataModule().zqMovimentacao).Enviar(Texto(edtChave->text()), texto);
  }
  Concluir(*this, kCaptionCarta, r);
}

TfrmInutilizacaoNFe::TfrmInutilizacaoNFe(QWidget* parent) : QDialog(parent) {
  db::TQueryDataSet& aidfs = DataModule().zqAIDFs;
  setWindowTitle(QString::fromUtf8(kCaptionInutilizacao));
  // Binds a read-only edit to a column of the shared AIDF query, so these fields show its current
  // row and can't change it. The reference captured here is used only while the constructor runs.
  auto ligado = [this, &aidfs](const char* campo) {
    auto* edit = new TDBEditEx(this);
    edit->SetDataBinding(&aidfs, campo);
    edit->SetReadOnlyEx(true);
    return edit;
  };
  DBEditEx8 = ligado("especie");
  DBEditEx1 = ligado("serie");
  DBEditEx2 = ligado("aidf");
  DBEditEx7 = ligado("ultimoNumero");
  // The two ends of the range are plain edits without data binding, so typing in them leaves the
  // AIDF record untouched.
  edtNumInicial = new TEditNumericEx(this);
  edtNumFinal = new TEditNumericEx(this);
  for (TEditNumericEx* e : {edtNumInicial, edtNumFinal}) e->SetNoEspecialChar(true);
  edtJustificativa = EditMaiusculas(this);
  LabelStatus = new QLabel(this);
  LabelStatus->setWordWrap(true);
  btnInutilizar = Botao("Inutilizar", this);
  BitBtn1 = Botao("Sair", this);
  auto* campos = new QFormLayout;
  campos->addRow(QString::fromUtf8("Espécie"), DBEditEx8);
  campos->addRow(QString::fromUtf8("Série"), DBEditEx1);
  campos->addRow(QStringLiteral("AIDF"), DBEditEx2);
  campos->addRow(QString::fromUtf8("Último Número"), DBEditEx7);
  campos->addRow(QString::fromUtf8("Número Inicial"), edtNumInicial);
  campos->addRow(QString::fromUtf8("Número Final"), edtNumFinal);
  campos->addRow(QStringLiteral("Justificativa"), edtJustificativa);
  campos->addRow(QStringLiteral("Status"), LabelStatus);
  Montar(*this, campos, {btnInutilizar, BitBtn1});
  resize(480, minimumSizeHint().height());
  form_support::Ligar(
      btnInutilizar, &QPushButton::clicked, this, [this] { btnInutilizarClick(); }, kCaptionInutilizacao);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

// Proposes the next number at both ends, so an unchanged form covers a single number: with 58 as
// the next one, the range is 58 to 58. The reason and the status of an earlier showing are wiped.
void TfrmInutilizacaoNFe::showEvent(QShowEvent* event) {
  const QString proximo = QString::number(nfe::TInutilizacaoNFeBlo(DataModule().zqAIDFs).ProximoNumero());
  edtNumInicial->setText(proximo);
  edtNumFinal->setText(proximo);
  edtJustificativa->clear();
  LabelStatus->clear();
  btnInutilizar->setEnabled(true);
  QDialog::showEvent(event);
}

// Reads both edits at the moment of the call, through Inteiro, so an empty end of the range counts
// as 0. An empty result means that no issued note was found.
std::string TfrmInutilizacaoNFe::ChkNotasEmitidasNoIntervalo() {
  return nfe::TInutilizacaoNFeBlo(DataModule().zqAIDFs)
      .ChkNotasEmitidasNoIntervalo(Inteiro(*edtNumInicial), Inteiro(*edtNumFinal));
}

// The order runs from the cheapest check to the irreversible step: the text, then the issued notes
// in the range, then the question, and only then the request.
void TfrmInutilizacaoNFe::btnInutilizarClick() {
  const std::string justificativa = Texto(edtJustificativa->text());
  const std::string recusa = nfe::TInutilizacaoNFeBlo::ValidarJustificativa(justificativa);
  if (!recusa.empty()) {
    Mensagem(recusa, kCaptionInutilizacao, MB_ICONINFORMATION);
    return;
  }
  // One issued note is enough to refuse the whole range. For 10 to 15 with 12 and 13 issued, the
  // text is "12, 13", the message names them and nothing is sent.
  const std::string emitidas = ChkNotasEmitidasNoIntervalo();
  if (!emitidas.empty()) {
    Mensagem("A(s) nota(s) " + emitidas + " foi(ram) emitida(s) no intervalo.", kCaptionInutilizacao,
             MB_ICONINFORMATION);
    return;
  }
  if (Mensagem("Deseja realmente inutilizar a sequencia informada?", kCaptionInutilizacao,
               MB_YESNO + MB_ICONQUESTION) == IDNO)
    return;
  nfe::TResultadoEventoNFe r;
  {
    const TBusyCursor ampulheta;
    r = nfe::TInutilizacaoNFeBlo(DataModule().zqAIDFs)
            .Inutilizar(justificativa, Inteiro(*edtNumInicial), Inteiro(*edtNumFinal));
  }
  // Concluir isn't used because it would close the form; the outcome goes to the status label
  // instead. A warning can accompany a success and gets its own box, while Erro is read only when
  // the event did not conclude.
  if (r.Concluido) {
    LabelStatus->setText(QStringLiteral("Inutilizado com Sucesso"));
    if (!r.Aviso.empty()) Mensagem(r.Aviso, kCaptionInutilizacao, MB_ICONINFORMATION);
  } else if (!r.Erro.empty()) {
    Mensagem(r.Erro, kCaptionInutilizacao, MB_ICONERROR);
    LabelStatus->setText(QString::fromStdString(r.Erro));
  }
}
