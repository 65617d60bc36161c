#pragma once
// TfrmCapturaCamera: the web camera's live picture and one still taken from it, as JPEG bytes, for the image
// controls of the record forms.
#include <QDialog>
#include <memory>
#include <string>

class QCamera;
class QImage;
class QImageCapture;
class QMediaCaptureSession;
class QPushButton;
class QVideoWidget;

// The machine has at least one video input.
bool CameraDisponivel();
// A frame of the camera as the JPEG bytes stored for it, scaled to fit 480 x 640.
std::string JpegDaCaptura(const QImage& quadro);

class TfrmCapturaCamera : public QDialog {
 public:
  explicit TfrmCapturaCamera(QWidget* parent = nullptr);
  ~TfrmCapturaCamera() override;

  // The still taken, as JPEG bytes; empty until "Capturar" has given one.
  const std::string& Jpeg() const { return fJpeg; }

  QPushButton* btnCapturar;

 private:
  std::unique_ptr<QMediaCaptureSession> fSessao;
  std::unique_ptr<QCamera> fCamera;
  std::unique_ptr<QImageCapture> fCaptura;
  QVideoWidget* fVideo;
  std::string fJpeg;
};

// Shows the dialog over the parent; the still's JPEG bytes, or empty when cancelled or the camera failed.
std::string CapturarImagemCamera(QWidget* parent);
