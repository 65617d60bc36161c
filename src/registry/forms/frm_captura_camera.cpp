/*
 * Takes one still from the default camera through a modal dialog and returns it as JPEG bytes. The
 * session feeds the camera to the preview and the still capture. A captured frame is encoded and
 * accepts the dialog, while cancelling or an error rejects it, which the caller sees as an empty
 * string.
 */
#include "registry/forms/frm_captura_camera.h"

#include <QBuffer>
#include <QCamera>
#include <QHBoxLayout>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

bool CameraDisponivel() { return !QMediaDevices::videoInputs().isEmpty(); }

// The frame is fitted inside 480 x 640 without cropping: 1920 x 1080 becomes 480 x 270, and a
// smaller 320 x 240 is enlarged to 480 x 360.
std::string JpegDaCaptura(const QImage& quadro) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The stored pictures stay small: the frame scaled into the 3 x 4 control's proportion.
  quadro.scaled(480, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 85);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

TfrmCapturaCamera::TfrmCapturaCamera(QWidget* parent)
    : QDialog(parent),
      fSessao(std::make_unique<QMediaCaptureSession>()),
      fCamera(std::make_unique<QCamera>(QMediaDevices::defaultVideoInput())),
      fCaptura(std::make_unique<QImageCapture>()) {
  setObjectName("frmCapturaCamera");
  setWindowTitle("Webcam");
  fVideo = new QVideoWidget(this);
  fVideo->setMinimumSize(320, 240);
  btnCapturar = new QPushButton("Capturar", this);
  auto* cancelar = new QPushButton("Cancelar", this);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  botoes->addWidget(btnCapturar);
  botoes->addWidget(cancelar);
  auto* v = new QVBoxLayout(this);
  v->addWidget(fVideo, 1);
  v->addLayout(botoes);

  fSessao->setCamera(fCamera.get());
  fSessao->setImageCapture(fCaptura.get());
  fSessao->setVideoOutput(fVideo);
  // The button follows the capture's readiness signal, and a press disables it at once so that a
  // second click cannot request another picture.
  btnCapturar->setEnabled(false);
  connect(fCaptura.get(), &QImageCapture::readyForCaptureChanged, btnCapturar, &QPushButton::setEnabled);
  connect(btnCapturar, &QPushButton::clicked, this, [this] {
    btnCapturar->setEnabled(false);
    fCaptura->capture();
  });
  // The bytes are stored before accept, because accept ends the exec that CapturarImagemCamera
  // waits on.
  connect(fCaptura.get(), &QImageCapture::imageCaptured, this, [this](int, const QImage& quadro) {
    fJpeg = JpegDaCaptura(quadro);
    accept();
  });
  connect(fCaptura.get(), &QImageCapture::errorOccurred, this, [this] { reject(); });
  connect(fCamera.get(), &QCamera::errorOccurred, this, [this] { reject(); });
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  fCamera->start();
}

// Stops the camera while the session and capture objects still exist, as members are destroyed
// only after this body.
TfrmCapturaCamera::~TfrmCapturaCamera() {
  if (fCamera) fCamera->stop();
}

std::string CapturarImagemCamera(QWidget* parent) {
  TfrmCapturaCamera dialogo(parent);
  if (dialogo.exec() != QDialog::Accepted) return {};
  return dialogo.Jpeg();
}
