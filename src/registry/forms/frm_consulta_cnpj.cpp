/*
 * Shows a captcha image, sends the typed answer with a CNPJ and hands the registry's data back to
 * the caller. One query object serves both the image and the query, so the answer goes out through
 * the object that fetched the picture. The caller sets Cnpj before exec and reads DadosCnpj only
 * when the result is 1. Two functions at the end wrap the dialog, one as a callback and one as a
 * complete look-up.
 */
#include "registry/forms/frm_consulta_cnpj.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/forms/control_helpers.h"
#include "database/forms/form_support.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {
const char* const kCaption = "Consulta de CNPJ";
}

TfrmConsultaCnpj::TfrmConsultaCnpj(const TConsultaWebConfig& config, QWidget* parent) : QDialog(parent) {
  setObjectName("frmConsultaCnpj");
  setWindowTitle(QString::fromUtf8(kCaption));
  // The site, CA file and proxy port must be set before the first request, which the timer makes
  // once the dialog is shown.
  DAZoConsultaCNPJ1.Site = config.SiteCnpj;
  DAZoConsultaCNPJ1.HTTPSend().Settings().caFile = config.ArquivoCA;
  DAZoConsultaCNPJ1.SetProxyPort("8080");
  DAZoConsultaCNPJ1.PesquisarIBGE = false;

  auto* principal = new QVBoxLayout(this);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setMinimumSize(180, 50);
  Image1->setAlignment(Qt::AlignCenter);
  principal->addWidget(Image1);
  LabAtualizarCaptcha = new QPushButton(QString::fromUtf8("Atualizar Captcha"), this);
  LabAtualizarCaptcha->setObjectName("LabAtualizarCaptcha");
  LabAtualizarCaptcha->setFlat(true);
  LabAtualizarCaptcha->setCursor(Qt::PointingHandCursor);
  principal->addWidget(LabAtualizarCaptcha);
  principal->addWidget(new QLabel(QString::fromUtf8("Digite o Captcha"), this));
  EditCaptcha = new QLineEdit(this);
  EditCaptcha->setObjectName("EditCaptcha");
  principal->addWidget(EditCaptcha);
  auto* botoes = new QHBoxLayout();
  BtnOk = new QPushButton(QString::fromUtf8("Salvar"), this);
  BtnOk->setObjectName("BtnOk");
  BtnOk->setToolTip(QString::fromUtf8("Salvar e Sair"));
  BtnOk->setAutoDefault(false);
  cxButton1 = new QPushButton(QString::fromUtf8("Sair"), this);
  cxButton1->setObjectName("cxButton1");
  cxButton1->setToolTip(QString::fromUtf8("Sair da lista"));
  cxButton1->setAutoDefault(false);
  botoes->addStretch(1);
  botoes->addWidget(BtnOk);
  botoes->addWidget(cxButton1);
  principal->addLayout(botoes);

  Timer1 = new QTimer(this);
  // Starting a timer that is already running restarts its 100 ms wait, so show events closer
  // together than that cause a single fetch.
  Timer1->setSingleShot(true);
  Timer1->setInterval(100);
  form_support::Ligar(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    LabAtualizarCaptchaClick();
  }, kCaption);
  form_support::Ligar(
      LabAtualizarCaptcha, &QPushButton::clicked, this, [this] { LabAtualizarCaptchaClick(); }, kCaption);
  form_support::Ligar(EditCaptcha, &QLineEdit::returnPressed, this, [this] { BtnOkClick(); }, kCaption);
  form_support::Ligar(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); }, kCaption);
  // A plain connect is enough here because the handler only closes the dialog; the others make
  // requests or decode data and can throw.
  connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
}

void TfrmConsultaCnpj::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Timer1->start();
}

void TfrmConsultaCnpj::LabAtualizarCaptchaClick() {
  // Fetched before anything on screen changes, so a failed request leaves the old image and the
  // typed text as they were.
  const std::string png = DAZoConsultaCNPJ1.Captcha();
  QImage imagem;
  // Decoding fails for an empty answer or for anything that is not a PNG, such as an HTML error
  // page.
  if (!imagem.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"))
    throw Exception("A imagem do captcha não pôde ser lida.");
  Image1->setPixmap(QPixmap::fromImage(imagem));
  // The old text answered the previous image and would be wrong for this one.
  EditCaptcha->clear();
  THelperControl::SetFocusSafe(EditCaptcha);
}

void TfrmConsultaCnpj::BtnOkClick() {
  const std::string captcha = Trim(EditCaptcha->text().toStdString());
  // A blank or all-spaces captcha is ignored without a message or a request.
  if (captcha.empty()) return;
  // If the query throws, nothing below runs: DadosCnpj keeps its content and the dialog stays
  // open.
  DAZoConsultaCNPJ1.Consulta(Cnpj, captcha, true);
  // Cleared first so that a field not assigned below cannot carry over data from an earlier query.
  DadosCnpj.Clear();
  const TDAZoConsultaCNPJ& c = DAZoConsultaCNPJ1;
  DadosCnpj.Tipo = c.EmpresaTipo;
  DadosCnpj.RazaoSocial = c.RazaoSocial;
  DadosCnpj.Porte = c.Porte;
  DadosCnpj.Abertura = c.Abertura;
  DadosCnpj.NomeFantasia = c.Fantasia;
  DadosCnpj.Logradouro = c.Endereco;
  DadosCnpj.Numero = c.Numero;
  DadosCnpj.Complemento = c.Complemento;
  DadosCnpj.Bairro = c.Bairro;
  DadosCnpj.Municipio = c.Cidade;
  DadosCnpj.Uf = c.UF;
  DadosCnpj.Cep = c.CEP;
  DadosCnpj.Situacao = c.Situacao;
  DadosCnpj.Email = c.EndEletronico;
  DadosCnpj.Telefone = c.Telefone;
  // The value becomes exec's return. Closing by Esc gives 0 and "Sair" gives 2, which is why
  // callers compare with 1.
  done(1);
}

void TfrmConsultaCnpj::cxButton1Click() { done(2); }

TDialogoCaptchaCnpj DialogoCaptchaCnpj(QWidget* parent) {
  // The parent pointer is captured by value, so the parent must outlive the callback. Each call
  // builds a new dialog, and dados is written only on success.
  return [parent](const TConsultaWebConfig& config, const std::string& cnpj, TDadosCnpj& dados) {
    TfrmConsultaCnpj dialogo(config, parent);
    dialogo.Cnpj = cnpj;
    if (dialogo.exec() != 1) return false;
    dados = dialogo.DadosCnpj;
    return true;
  };
}

TResultadoConsultaCnpj ConsultarCNPJ(const std::string& cnpj, db::TConnection& conexao,
                                     const net::IConnectivity* conectividade, QWidget* parent) {
  TConsultaCNPJ consulta(conexao);
  // The captcha callback, the connectivity probe and the CNPJ are all set before GetDados, which
  // runs the look-up with them.
  consulta.DialogoCaptcha = DialogoCaptchaCnpj(parent);
  consulta.Conectividade = conectividade;
  consulta.SetCNPJ(cnpj);
  TResultadoConsultaCnpj resultado;
  resultado.Clear();
  consulta.GetDados(resultado);
  return resultado;
}
