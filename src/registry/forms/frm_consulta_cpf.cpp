/*
 * Asks for a birth date and a captcha answer, queries the CPF registry page and copies the result
 * for the caller. The first show fetches an image, and each query that is sent is followed by
 * another fetch, whether it worked or not. The image and the query share one query object. The
 * caller sets Cpf before exec and reads DadosCPF only when the result is 1, which the callback at
 * the end does.
 */
#include "registry/forms/frm_consulta_cpf.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/edit_ex.h"
#include "database/forms/form_support.h"
#include "dfe/text_number.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {
const char* const kCaption = "Consulta CPF";
}

TfrmConsultaCPF::TfrmConsultaCPF(const TConsultaWebConfig& config, QWidget* parent) : QDialog(parent) {
  setObjectName("frmConsultaCPF");
  setWindowTitle(QString::fromUtf8(kCaption));
  DAZoConsultaCPF1.Site = config.SiteCpf;
  DAZoConsultaCPF1.HTTPSend().Settings().caFile = config.ArquivoCA;
  DAZoConsultaCPF1.SetProxyPort("8080");

  auto* principal = new QVBoxLayout(this);
  auto* campos = new QFormLayout();
  dtNascimento = new QLineEdit(this);
  dtNascimento->setObjectName("dtNascimento");
  // In a Qt mask "0" allows a digit without requiring it, so the field accepts an incomplete date;
  // the slashes are fixed and stay in its text.
  dtNascimento->setInputMask("00/00/0000;_");
  campos->addRow(QString::fromUtf8("Data de Nascimento:"), dtNascimento);
  principal->addLayout(campos);
  captcha = new QLabel(this);
  captcha->setObjectName("captcha");
  captcha->setMinimumSize(180, 50);
  captcha->setAlignment(Qt::AlignCenter);
  principal->addWidget(captcha);
  Label1 = new QPushButton(QString::fromUtf8("Atualizar Captcha"), this);
  Label1->setObjectName("Label1");
  Label1->setFlat(true);
  Label1->setCursor(Qt::PointingHandCursor);
  // Turned off on all three buttons because a QDialog presses an auto-default button on Enter;
  // this one would replace the image and erase the captcha being typed.
  Label1->setAutoDefault(false);
  principal->addWidget(Label1);
  auto* linhaCaptcha = new QFormLayout();
  edtCaptcha = new TEditEx(this);
  edtCaptcha->setObjectName("edtCaptcha");
  edtCaptcha->SetCharCase(TEditCharCase::ecUpperCase);
  linhaCaptcha->addRow(QString::fromUtf8("Insira o Captcha:"), edtCaptcha);
  principal->addLayout(linhaCaptcha);
  auto* botoes = new QHBoxLayout();
  btnConsultar = new QPushButton(QString::fromUtf8("Consultar"), this);
  btnConsultar->setObjectName("btnConsultar");
  btnConsultar->setToolTip(QString::fromUtf8("Salvar e Sair"));
  btnConsultar->setAutoDefault(false);
  BtnCancel = new QPushButton(QString::fromUtf8("Cancelar"), this);
  BtnCancel->setObjectName("BtnCancel");
  BtnCancel->setToolTip(QString::fromUtf8("Cancelar e Sair"));
  BtnCancel->setAutoDefault(false);
  botoes->addStretch(1);
  botoes->addWidget(btnConsultar);
  botoes->addWidget(BtnCancel);
  principal->addLayout(botoes);

  form_support::Ligar(Label1, &QPushButton::clicked, this, [this] { Label1Click(); }, kCaption);
  form_support::Ligar(btnConsultar, &QPushButton::clicked, this, [this] { btnConsultarClick(); }, kCaption);
  connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

void TfrmConsultaCPF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can receive further show events, for instance when restored after being minimised.
  // Without this flag each would fetch a new image and clear the date.
  if (fMostrado) return;
  fMostrado = true;
  // After the dialog is up, so that a failure is shown over it.
  QTimer::singleShot(0, this, [this] {
    // Guarded so that the two lines below still run when the image cannot be loaded. They also
    // move the focus from the captcha, where Label1Click puts it, to the date, which is filled in
    // first.
    form_support::Protegido([this] { Label1Click(); }, kCaption);
    dtNascimento->clear();
    THelperControl::SetFocusSafe(dtNascimento);
  });
}

void TfrmConsultaCPF::Label1Click() {
  // The picture is shown from memory: no file is written beside the program.
  const std::string png = DAZoConsultaCPF1.Captcha();
  QImage imagem;
  if (!imagem.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"))
    throw Exception("A imagem do captcha não pôde ser lida.");
  captcha->setPixmap(QPixmap::fromImage(imagem));
  // An answer typed for the previous image does not fit the new one.
  edtCaptcha->clear();
  THelperControl::SetFocusSafe(edtCaptcha);
}

void TfrmConsultaCPF::btnConsultarClick() {
  // The digits are counted because a blank masked field still returns its separators, "//", and
  // would not test as empty. Only a date without a single digit is stopped here.
  if (ApenasDigitos(dtNascimento->text().toStdString()).empty()) {
    Mensagem("É necessario digitar a data de nascimento para fazer a consulta.", kCaption, MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(dtNascimento);
    return;
  }
  // The text is trimmed for the test, so spaces alone count as no answer.
  if (Trim(edtCaptcha->text().toStdString()).empty()) {
    Mensagem("É necessario digitar o Captcha para fazer a consulta.", kCaption, MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(edtCaptcha);
    return;
  }
  try {
    DAZoConsultaCPF1.Consulta(Cpf, dtNascimento->text().toStdString(), edtCaptcha->text().toStdString(), false);
  } catch (...) {
    // A new image is loaded before the error travels on, ready for the next attempt. The guard
    // keeps a failure of this reload from replacing the query's own exception, which the bare
    // throw then passes on.
    form_support::Protegido([this] { Label1Click(); }, kCaption);
    throw;
  }
  // Guarded so that a failed reload does not lose a successful query. The result is copied after
  // this call, so Captcha must leave the query object's result fields untouched.
  form_support::Protegido([this] { Label1Click(); }, kCaption);
  DadosCPF.Clear();
  DadosCPF.RazaoSocial = DAZoConsultaCPF1.Nome;
  DadosCPF.Situacao = DAZoConsultaCPF1.Situacao;
  DadosCPF.Emissao = DAZoConsultaCPF1.Emissao;
  DadosCPF.CodControle = DAZoConsultaCPF1.CodCtrlControle;
  DadosCPF.DigitoVerif = DAZoConsultaCPF1.DigitoVerificador;
  DadosCPF.DataInscricao = DAZoConsultaCPF1.DataInscricao;
  DadosCPF.DataNasc = DAZoConsultaCPF1.DataNascimento;
  // Only this path returns 1; "Cancelar" returns 2 and Esc 0, and the dialog stays open after a
  // failed check or query.
  done(1);
}

void TfrmConsultaCPF::BtnCancelClick() { done(2); }

TDialogoConsultaCPF DialogoConsultaCPF(QWidget* parent) {
  // The dialog lives for one call, so nothing typed carries over to the next. dados is left
  // untouched unless the query succeeded, and the captured parent must still exist when the
  // callback runs.
  return [parent](const TConsultaWebConfig& config, const std::string& cpf, TDadosCPF& dados) {
    TfrmConsultaCPF dialogo(config, parent);
    dialogo.Cpf = cpf;
    if (dialogo.exec() != 1) return false;
    dados = dialogo.DadosCPF;
    return true;
  };
}
