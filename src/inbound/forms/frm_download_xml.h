#pragma once
// TfrmDownloadXML ("Download XML"): fetches the XML of one NF-e by its 44-digit access key, through the NF-e
// emitter with the company's certificate ("Com Certificado": acknowledgement, then the distribution service) or
// through the vendor's download service with a captcha ("Sem Certificado"), and saves it as the key + ".xml" in
// `Pasta` for the XML import. Closes with OK once a download is saved; "Sair" without one closes with Cancel.
#include <QDialog>
#include <exception>
#include <string>

#include "inbound/download_xml.h"
#include "platform/db/connection.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class TfrmDownloadXML : public QDialog {
  Q_OBJECT

 public:
  // On the program's connection.
  explicit TfrmDownloadXML(QWidget* parent = nullptr);
  TfrmDownloadXML(db::TConnection& conector, QWidget* parent = nullptr);
  ~TfrmDownloadXML() override;

  QLineEdit* meChaveAcesso = nullptr;
  QGroupBox* rgTipoDownload = nullptr;
  QRadioButton* rbComCertificado = nullptr;  // index 0, the default
  QRadioButton* rbSemCertificado = nullptr;  // index 1
  QWidget* panelCaptcha = nullptr;
  QLabel* Image1 = nullptr;
  QLineEdit* edtCaptcha = nullptr;
  QPushButton* btnBaixar = nullptr;
  QPlainTextEdit* mmMsg = nullptr;
  QTimer* TimerLimite = nullptr;
  QPushButton* BtnCancel = nullptr;  // "Sair"

  // The folder the note is saved in (ends with "/"), and the saved file's name ("" until a download succeeded).
  std::string Pasta;
  std::string Arquivo;
  // The last download came through the captcha service.
  bool SemCertificado = false;

  // 0 "Com Certificado", 1 "Sem Certificado".
  int TipoDownload() const;
  void btnBaixarClick();
  void TimerLimiteTimer();
  void BtnCancelClick();

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Montar();
  void Msg(const std::string& texto);
  void meChaveAcessoKeyDown();
  void ObterCaptcha();
  void BaixarComCaptcha();
  void BaixarPeloEmissor();
  void ReiniciarDownload();
  // The downloaded text checked and saved, then the window closed with OK; nothing for an empty text. Raises with
  // the reason of a refusal.
  void Concluir(const std::string& texto, bool semCertificado);
  // "Erro ao baixar XML" with the reason, then back to the key.
  void Falhou(const std::exception& erro);

  db::TConnection& fConector;
  inbound::TServicoDownloadXML fServico;
  std::string fChaveNFe;
  bool bCapturarTeclas = true;
};
