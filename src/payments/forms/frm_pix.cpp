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
  try {
    TPix pix(fFormaPgto, TConnectionFactory::GetInstance());
    if (pix.Tipo == tpDinamico) {
      pix.AplicarConfig(LerConfigPix(TConnectionFactory::GetInstance()));
      pix.Http.caFile = CaProvedor.toStdString();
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
  if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
    fPago = true;
    accept();
    return true;
  }
  if (tecla == Qt::Key_Escape) {
    fPago = false;
    reject();
    return true;
  }
  return false;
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
