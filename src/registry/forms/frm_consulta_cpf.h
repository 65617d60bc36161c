#pragma once
// TfrmConsultaCPF: the modal dialog of the federal CPF situation page: the operator types the birth date and
// the captcha; "Consultar" queries and closes with the data (modal result 1), "Cancelar" gives up (2). After
// every query, good or failed, a new captcha is loaded; a failure is shown and the dialog stays open.
#include <QDialog>
#include <string>

#include "registry/consulta_cpf.h"
#include "registry/dazo_consulta_cpf.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TEditEx;

class TfrmConsultaCPF : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmConsultaCPF(const TConsultaWebConfig& config, QWidget* parent = nullptr);

  std::string Cpf;
  TDadosCPF DadosCPF;

  QLineEdit* dtNascimento;
  QLabel* captcha;
  QPushButton* Label1;
  TEditEx* edtCaptcha;
  QPushButton* btnConsultar;
  QPushButton* BtnCancel;
  TDAZoConsultaCPF DAZoConsultaCPF1;

  void Label1Click();
  void btnConsultarClick();
  void BtnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool fMostrado = false;
};

// The dialog as TConsultaCPF's step, shown over the parent.
TDialogoConsultaCPF DialogoConsultaCPF(QWidget* parent = nullptr);
