#include "payments/forms/frm_pix.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "database/data_module.h"
#include "payments/forms/pix_imagem.h"
#include "payments/pix.h"
#include "platform/rtl/exception.h"

TfrmPix::TfrmPix(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("frmPix");
  setWindowTitle(QString::fromUtf8("Pagamento PIX"));
  setModal(true);
  setFixedSize(584, 533);
  auto* layout = new QVBoxLayout(this);
  lblAviso = new QLabel("AVISO", this);
  lblAviso->setObjectName("lblAviso");
  lblAviso->setAlignment(Qt::AlignCenter);
  QFont fonte = lblAviso->font();
  fonte.setPointSize(16);
  fonte.setBold(true);
  lblAviso->setFont(fonte);
  layout->addWidget(lblAviso);
  qrCode = new QLabel(this);
  qrCode->setObjectName("qrCode");
  qrCode->setFixedSize(400, 400);
  qrCode->setFocusPolicy(Qt::StrongFocus);
  qrCode->installEventFilter(this);
  layout->addWidget(qrCode, 0, Qt::AlignHCenter);
  lgAtalhos = new QWidget(this);
  lgAtalhos->setObjectName("lgAtalhos");
  auto* atalhos = new QHBoxLayout(lgAtalhos);
  atalhos->addWidget(new QLabel("ENTER - CONFIRMA PAGAMENTO", lgAtalhos));
  atalhos->addStretch();
  atalhos->addWidget(new QLabel("ESC - CANCELA PAGAMENTO", lgAtalhos));
  lgAtalhos->setVisible(false);
  layout->addWidget(lgAtalhos);
}

bool TfrmPix::Preparar(const TFormaPgtoDto& FormaPgto) {
  fFormaPgto = FormaPgto;
  fPago = false;
  // The operator confirms a dynamic code as a static one, so both show the same texts.
  lblAviso->setText(QString::fromUtf8("Aguardando confirmação do operador..."));
  lgAtalhos->setVisible(true);
  fCobranca = 0;
  try {
    db::TConnection& conexao = TConnectionFactory::GetInstance();
    TPix pix(fFormaPgto, conexao);
    if (pix.Tipo == tpDinamico) {
      pix.AplicarConfig(LerConfigPix(conexao));
      pix.Http.caFile = CaProvedor.toStdString();
      // Written before the provider is asked: its answer may be lost after it made the charge.
      fCobranca = RegistrarCobrancaPix(conexao, IdVenda, fFormaPgto.CodTipoPg, fFormaPgto.Valor);
      pix.QrCode = pix.GerarDinamico();
      // One request per showing: no second charge is asked for the picture.
      if (pix.QrCode.empty()) {
        AtualizarCobrancaPix(conexao, fCobranca, TSituacaoCobrancaPix::SemQrCode);
        throw Exception("O provedor PIX não gerou o QR Code.");
      }
      AtualizarCobrancaPix(conexao, fCobranca, TSituacaoCobrancaPix::Mostrada, pix.QrCode);
    }
    QPixmap imagem;
    imagem.loadFromData(GerarQrCode(pix), "BMP");
    qrCode->setPixmap(imagem);
  } catch (const std::exception& e) {
    Mensagem(std::string("Não foi possível gerar o QR Code PIX.\r") + e.what(), "Pagamento PIX", MB_ICONERROR);
    return false;
  }
  qrCode->setFocus();
  return true;
}

bool TfrmPix::Execute(const TFormaPgtoDto& FormaPgto) {
  if (!Preparar(FormaPgto)) return false;
  exec();
  return fPago;
}

bool TfrmPix::Tecla(int tecla) {
  const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
  if (!enter && tecla != Qt::Key_Escape) return false;
  // The answer goes into the charge's record; the window closes even when that fails, and says so.
  if (fCobranca != 0) {
    try {
      AtualizarCobrancaPix(TConnectionFactory::GetInstance(), fCobranca,
                           enter ? TSituacaoCobrancaPix::Confirmada : TSituacaoCobrancaPix::Deixada);
    } catch (const std::exception& e) {
      Mensagem(std::string("Não foi possível gravar a resposta da cobrança PIX nº ") + std::to_string(fCobranca) +
                   ".\r" + e.what(),
               "Pagamento PIX", MB_ICONERROR);
    }
  }
  fPago = enter;
  if (enter)
    accept();
  else
    reject();
  return true;
}

bool TfrmPix::eventFilter(QObject* alvo, QEvent* evento) {
  if (alvo == qrCode && evento->type() == QEvent::KeyPress) {
    Tecla(static_cast<QKeyEvent*>(evento)->key());
    return true;
  }
  return QDialog::eventFilter(alvo, evento);
}

void TfrmPix::keyPressEvent(QKeyEvent* evento) {
  // No default button and no other closing key: only the two answers end the window.
  Tecla(evento->key());
}
