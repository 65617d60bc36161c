// The emitter's headers before Qt's, whose emit macro would rewrite a member of the distribution records.
#include "emission/emissor_nfe_factory.h"
#include "inbound/forms/frm_download_xml.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cctype>
#include <optional>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "database/connection_factory.h"
#include "emission/emissor_nfe.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"

using ui::Q;

namespace {

// A captcha is dropped after this long.
constexpr int kLimiteCaptchaMs = 110000;
// The acknowledgement needs a moment at SEFAZ before the note can be downloaded.
constexpr int kEsperaCienciaMs = 10000;

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string SemBrancos(const std::string& texto) {
  std::string r;
  for (char c : texto)
    if (!std::isspace(static_cast<unsigned char>(c))) r += c;
  return r;
}

// The hourglass while a download blocks the window.
struct TCursorEspera {
  // Qt stacks override cursors, so each one set needs its own restore. The destructor gives it on
  // every way out, exceptions included.
  TCursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TCursorEspera() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TfrmDownloadXML::TfrmDownloadXML(QWidget* parent) : TfrmDownloadXML(TConnectionFactory::GetInstance(), parent) {}

TfrmDownloadXML::TfrmDownloadXML(db::TConnection& conector, QWidget* parent)
    : QDialog(parent), fConector(conector), fServico(conector) {
  Pasta = PrivateTempFolder();
  // The empty test comes first because back() is undefined on an empty string.
  if (Pasta.empty() || Pasta.back() != '/') Pasta += '/';
  Montar();
}

TfrmDownloadXML::~TfrmDownloadXML() = default;

void TfrmDownloadXML::Montar() {
  setWindowTitle(inbound::kTituloDownload);
  setObjectName("frmDownloadXML");
  meChaveAcesso = new QLineEdit;
  meChaveAcesso->setObjectName("meChaveAcesso");
  // Eleven groups of four digits; the text taken is the digits alone.
  meChaveAcesso->setInputMask("0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000;_");
  // The filter sees Enter before the line edit and the dialog do; eventFilter turns it into the
  // start of the download.
  meChaveAcesso->installEventFilter(this);
  rgTipoDownload = new QGroupBox("Tipo Download");
  rgTipoDownload->setObjectName("rgTipoDownload");
  rbComCertificado = new QRadioButton("Com Certificado");
  rbComCertificado->setObjectName("rbComCertificado");
  rbSemCertificado = new QRadioButton("Sem Certificado");
  rbSemCertificado->setObjectName("rbSemCertificado");
  rbComCertificado->setChecked(true);
  auto* tipos = new QHBoxLayout(rgTipoDownload);
  tipos->addWidget(rbComCertificado);
  tipos->addWidget(rbSemCertificado);

  panelCaptcha = new QWidget;
  panelCaptcha->setObjectName("panelCaptcha");
  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setMinimumSize(180, 50);
  edtCaptcha = new QLineEdit;
  edtCaptcha->setObjectName("edtCaptcha");
  edtCaptcha->setMaxLength(6);
  edtCaptcha->installEventFilter(this);
  btnBaixar = new QPushButton("Baixar");
  btnBaixar->setObjectName("btnBaixar");
  auto* captcha = new QHBoxLayout(panelCaptcha);
  captcha->addWidget(Image1);
  auto* codigo = new QVBoxLayout;
  codigo->addWidget(new QLabel(Q("Código da imagem")));
  codigo->addWidget(edtCaptcha);
  codigo->addWidget(btnBaixar);
  captcha->addLayout(codigo);

  mmMsg = new QPlainTextEdit;
  mmMsg->setObjectName("mmMsg");
  mmMsg->setReadOnly(true);
  BtnCancel = new QPushButton("Sair");
  BtnCancel->setObjectName("BtnCancel");
  TimerLimite = new QTimer(this);
  TimerLimite->setObjectName("TimerLimite");
  // Sets the length alone: 110000 ms is 110 seconds. The timer starts once a valid key is entered
  // for a download without certificate.
  TimerLimite->setInterval(kLimiteCaptchaMs);

  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(BtnCancel);
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(new QLabel("Chave de acesso"));
  raiz->addWidget(meChaveAcesso);
  raiz->addWidget(rgTipoDownload);
  raiz->addWidget(panelCaptcha);
  raiz->addWidget(mmMsg);
  raiz->addLayout(botoes);

  // setText does not emit textEdited, so the handler does not call itself. It does move the cursor
  // to the end, hence the saved position: a letter typed in the middle leaves the cursor there.
  connect(edtCaptcha, &QLineEdit::textEdited, this, [this](const QString& texto) {
    const int cursor = edtCaptcha->cursorPosition();
    edtCaptcha->setText(texto.toUpper());
    edtCaptcha->setCursorPosition(cursor);
  });
  connect(btnBaixar, &QPushButton::clicked, this, &TfrmDownloadXML::btnBaixarClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TfrmDownloadXML::BtnCancelClick);
  connect(TimerLimite, &QTimer::timeout, this, &TfrmDownloadXML::TimerLimiteTimer);

  panelCaptcha->setVisible(false);
  Msg("Digite a Chave de acesso");
  resize(520, 360);
}

void TfrmDownloadXML::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The size is frozen here, after the resize in Montar and the base class's show handling, so the
  // window cannot be resized from then on.
  setFixedSize(size());
  meChaveAcesso->setFocus();
  meChaveAcesso->setCursorPosition(0);
}

int TfrmDownloadXML::TipoDownload() const { return rbSemCertificado->isChecked() ? 1 : 0; }

void TfrmDownloadXML::Msg(const std::string& texto) {
  mmMsg->setPlainText(Q(texto));
  // Repainted at once, because the calls that follow block the event loop and a queued paint would
  // come after they are done.
  mmMsg->repaint();
}

bool TfrmDownloadXML::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    if (objeto == meChaveAcesso) {
      // While the invalid key message is up, key presses for this field are swallowed, so the
      // Enter that answers the box cannot start another check.
      if (!bCapturarTeclas) return true;
      if (enter) {
        meChaveAcessoKeyDown();
        // Enter is consumed here; passed on, it would reach QDialog, which presses its default
        // button.
        return true;
      }
    } else if (objeto == edtCaptcha && enter) {
      BaixarComCaptcha();
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void TfrmDownloadXML::meChaveAcessoKeyDown() {
  // The key is kept in fChaveNFe because the later steps read it from there, not from the field.
  // Eleven groups of four make 44 digits; with fewer, Enter does nothing and no message appears.
  fChaveNFe = SomenteNumeros(meChaveAcesso->text().toStdString());
  if (fChaveNFe.size() != 44) return;
  if (!inbound::ChaveDownloadValida(fChaveNFe)) {
    bCapturarTeclas = false;
    DialogProvider().MensagemSimples("Chave invalida.");
    bCapturarTeclas = true;
    return;
  }
  if (TipoDownload() == 1) {
    // Started before the image is requested, so the request counts toward the limit. If the
    // request is refused or fails, ReiniciarDownload stops the timer again.
    TimerLimite->start();
    ObterCaptcha();
  } else {
    BaixarPeloEmissor();
  }
}

// Asks the service for the captcha, which arrives as a PNG in Base64 text, and opens the panel for
// the answer. A refusal goes back to the key without a box here; an empty or unreadable image ends
// in the error box and the same reset.
void TfrmDownloadXML::ObterCaptcha() {
  Msg("Obtendo imagem de código...");
  try {
    // The captcha answer is later sent with this same id, built the same way.
    const inbound::TRespostaDownload r = fServico.EnviarRequisicao({"id=" + SemBrancos(GetSerialMaquina())});
    if (r.Recusada) {
      ReiniciarDownload();
      return;
    }
    if (Trim(r.Texto).empty()) throw Exception("O serviço não enviou a imagem.");
    const std::optional<std::string> png = Base64ParaStream(Trim(r.Texto));
    QImage imagem;
    // The decoded value is tested before it is dereferenced: text that is no Base64 and bytes that
    // are no PNG end in the same error.
    if (!png || !imagem.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"))
      throw Exception("A imagem recebida não é um PNG.");
    Image1->setPixmap(QPixmap::fromImage(imagem));
    edtCaptcha->clear();
    panelCaptcha->setVisible(true);
    edtCaptcha->setFocus();
    Msg("Digite o código da imagem e clique em baixar");
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro ao obter imagem de código\r\n") + e.what(), windowTitle().toStdString(), MB_ICONERROR);
    ReiniciarDownload();
  }
}

void TfrmDownloadXML::btnBaixarClick() { BaixarComCaptcha(); }

// The shared end of both download ways. An empty text leaves the window as it is; a refusal is
// thrown and reaches Falhou through the caller's catch.
void TfrmDownloadXML::Concluir(const std::string& texto, bool semCertificado) {
  if (Trim(texto).empty()) return;
  if (texto.find("<NFe") == std::string::npos) throw Exception("Arquivo inválido");
  // Nothing that fails the inbound check is written.
  const std::string motivo = inbound::MotivoRecusaBaixada(fConector, texto, fChaveNFe);
  if (!motivo.empty()) throw Exception(motivo);
  inbound::GravarXMLBaixado(fChaveNFe, texto);
  // Set after the file is written, since a non-empty Arquivo is what makes BtnCancelClick close
  // with Accepted. If writing throws, the window still counts as without a download.
  Arquivo = fChaveNFe + ".xml";
  Msg("Download concluído!");
  SemCertificado = semCertificado;
  DialogProvider().MensagemSimples("Download concluído!");
  BtnCancelClick();
}

void TfrmDownloadXML::Falhou(const std::exception& erro) {
  Mensagem(std::string("Erro ao baixar XML\r\n") + erro.what(), windowTitle().toStdString(), MB_ICONERROR);
  ReiniciarDownload();
}

// Sends the typed captcha with the key and hands the note to Concluir. Reached from the button and
// from Enter in the captcha field.
void TfrmDownloadXML::BaixarComCaptcha() {
  // A local guard whose destructor stops the time limit on success, refusal and exception alike.
  struct TParar {
    QTimer* timer;
    ~TParar() { timer->stop(); }
  } parar{TimerLimite};
  Msg("Baixando XML. Por favor aguarde.");
  try {
    const inbound::TRespostaDownload r =
        fServico.EnviarRequisicao({"id=" + SemBrancos(GetSerialMaquina()),
                                   "captcha=" + SemBrancos(edtCaptcha->text().toStdString()), "chave=" + fChaveNFe});
    if (r.Recusada) {
      ReiniciarDownload();
      return;
    }
    std::string texto = r.Texto;
    // Only a whole answer sent as one quoted text loses its quotes: the note's own quotes are its attributes.
    const std::string aparado = Trim(texto);
    // A lone quote is both front and back; without the size test, size - 2 would wrap round to a
    // huge count.
    if (aparado.size() >= 2 && aparado.front() == '"' && aparado.back() == '"')
      texto = aparado.substr(1, aparado.size() - 2);
    Concluir(texto, true);
  } catch (const std::exception& e) {
    Falhou(e);
  }
}

// Runs on the window's own thread from start to end: emitter, service status, acknowledgement,
// wait, download. The steps depend on this order, as the note is asked for after its
// acknowledgement.
void TfrmDownloadXML::BaixarPeloEmissor() {
  TCursorEspera cursor;
  Msg("Baixando XML. Por favor aguarde.");
  try {
    // The factory's reason goes into the one error box, not into a box of its own.
    const nfe::TEmissorObtido obtido = nfe::TEmissorNFeFactory::ObterEmissorNFe(nfe::toNFe, fConector, nfe::toDownload);
    if (!obtido.Emissor)
      throw Exception("Emissor de NF-e não configurado." + (obtido.Motivo.empty() ? "" : "\r\n" + obtido.Motivo));
    // A plain pointer taken from the factory's result; this method does not delete it.
    nfe::TEmissorNFe* emissor = obtido.Emissor;
    TReturnBoolean status;
    try {
      status = emissor->ConsultaServico();
    } catch (const std::exception&) {
      status = TReturnBoolean();  // the download itself says what is wrong
    }
    // A reported error stops here without a reset, so the key stays in the field and Enter tries
    // again. An exception from the status query does not stop the download.
    if (status.HasError) {
      Mensagem("Erro ao verificar comunicação com o servidor da Sefaz.\r\n" + status.Mensage,
               windowTitle().toStdString(), MB_ICONERROR);
      return;
    }
    emissor->ManifestacaoDestinario(teManifDestCiencia, fChaveNFe);
    Sleep(kEsperaCienciaMs);
    // The wait blocks the window for ten seconds, so the events queued meanwhile are handled here,
    // before the next blocking call.
    QApplication::processEvents();
    const TReturnString baixada = emissor->DownloadNFe(fChaveNFe);
    // A refusal by the service is shown in the message area without a box, and the key is kept for
    // another try.
    if (baixada.HasError) {
      Msg(baixada.Mensage);
      return;
    }
    Concluir(baixada.Value, false);
  } catch (const std::exception& e) {
    Falhou(e);
  }
}

// Returns the form to its first state. Clearing Arquivo matters as much as clearing the fields:
// "Sair" after a reset closes with Rejected.
void TfrmDownloadXML::ReiniciarDownload() {
  // A reset drops the captcha, so its time limit goes with it.
  TimerLimite->stop();
  fChaveNFe.clear();
  Arquivo.clear();
  meChaveAcesso->clear();
  edtCaptcha->clear();
  panelCaptcha->setVisible(false);
  Msg("Digite a Chave de acesso");
  meChaveAcesso->setFocus();
}

void TfrmDownloadXML::TimerLimiteTimer() {
  TimerLimite->stop();
  ReiniciarDownload();
}

// Also called by Concluir, so the result depends on Arquivo and not on who closes the window.
void TfrmDownloadXML::BtnCancelClick() { done(Arquivo.empty() ? QDialog::Rejected : QDialog::Accepted); }
