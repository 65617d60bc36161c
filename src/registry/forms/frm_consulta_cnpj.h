#pragma once
// TfrmConsultaCnpj: the modal captcha dialog of the federal CNPJ registry page. The first image loads right
// after the dialog shows; "Salvar" queries with the typed captcha and closes with the data (modal result 1),
// "Sair" gives up (2). A failed query is shown and the dialog stays open for another captcha.
#include <QDialog>
#include <string>

#include "entities/dados_cnpj.h"
#include "registry/consulta_cnpj.h"
#include "registry/dazo_consulta_cnpj.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TfrmConsultaCnpj : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmConsultaCnpj(const TConsultaWebConfig& config, QWidget* parent = nullptr);

  std::string Cnpj;
  TDadosCnpj DadosCnpj;

  QLabel* Image1;
  QPushButton* LabAtualizarCaptcha;
  QLineEdit* EditCaptcha;
  QPushButton* BtnOk;
  QPushButton* cxButton1;
  QTimer* Timer1;
  TDAZoConsultaCNPJ DAZoConsultaCNPJ1;

  void LabAtualizarCaptchaClick();
  void BtnOkClick();
  void cxButton1Click();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The dialog as TConsultaCNPJ's captcha step, shown over the parent.
TDialogoCaptchaCnpj DialogoCaptchaCnpj(QWidget* parent = nullptr);

// The whole look-up of one CNPJ on the connection, with this dialog for the captcha step; the network probe is
// the system's when none is given.
TResultadoConsultaCnpj ConsultarCNPJ(const std::string& cnpj, db::TConnection& conexao,
                                     const net::IConnectivity* conectividade = nullptr, QWidget* parent = nullptr);
