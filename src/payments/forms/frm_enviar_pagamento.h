#pragma once
// TfrmEnviarPagamento: sends one card payment of an MF-e sale to the payment validator through the SAT service,
// shows the validator's answer, lets the operator complete the card data and writes them into the payment line.
// A POS machine integrated with the validator is polled for the card data instead.
#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TEditEx;
class TFormaPgtoDto;

enum TTipoEnvio {
  // The card data come from the validator.
  tePOSIntegrado,
  // A stand-alone POS machine: the operator keys in the card data.
  tePOSManual,
  // Manual contingency: the validator's payment id is required before confirming.
  teManualContigencia
};

class TfrmEnviarPagamento : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEnviarPagamento(QWidget* parent = nullptr);

  // The sale's payment line (not owned): read on show, written on confirmation.
  TFormaPgtoDto* FormaPgto = nullptr;
  TTipoEnvio TipoEnvio = tePOSManual;
  // The POS machine of the sending.
  int IdMaquineta() const { return fIdMaquineta; }

  // TimerEnviaPagamento: the settings or the machine checked, then the payment sent. Errors of the service or
  // of the reads reach the caller.
  void EnviarPagamento();
  // TimerRetornoPagamento: one poll for the card data; polls again while they have not come.
  void VerificarRetorno();
  // OK or Enter while OK is enabled.
  void Confirmar();
  // Cancelar or Esc while Cancelar is enabled: both timers stopped and the question asked.
  void Cancelar();

  QLineEdit* EditIdPagamento;
  QLineEdit* edtRetorno;
  TEditEx* edtCodigoAutorizacao;
  TEditEx* edtCodigoPagamento;
  QSpinBox* seParcelas;
  QComboBox* cbTipo;
  TEditEx* edtInstituicaoFinanceira;
  TEditEx* edtBin;
  TEditEx* edtDonoCartao;
  // Mask "99/99" with blanks: "  /  " when empty.
  QLineEdit* medtDataExpiracao;
  TEditEx* edtUltimosQuatroDigitos;
  QLineEdit* edtValorPagamento;
  QPushButton* btnOk;
  QPushButton* btnCancelar;
  QTimer* TimerEnviaPagamento;
  QTimer* TimerRetornoPagamento;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* evento) override;
  // Key preview: Enter and Esc reach the dialog before its controls.
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Erro(const std::string& texto);
  // The brand item whose code is that one (two digits); none when no item has it.
  void SelecionarBandeira(const std::string& codigo);

  int fIdMaquineta = 0;
};
