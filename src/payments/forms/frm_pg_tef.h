#pragma once
// TfrmPGTef: the operator picks the kind of card operation and the instalments, then the TEF service runs the
// transaction. With the SiTef client the message panel and the Cancel button serve the service's prompts.
#include <QDialog>
#include <string>

#include "database/tef_service.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;

class TfrmPGTef : public QDialog, public ITefMensagens {
  Q_OBJECT

 public:
  explicit TfrmPGTef(QWidget* parent = nullptr);
  ~TfrmPGTef() override;

  int QtdeParcelas = 0;  // 0: not known yet; the dialog sets the count chosen
  TTipoTransacao TipoCD = ttCredito;
  Currency ValorOperacao;
  Currency ValorParcelas;   // set by the dialog
  std::string NomeFormaPG;  // "[code] description"
  Currency ValorDesconto;   // the service's discount after an approval
  TDateTime Data = 0;       // due date of the payment line

  // OK: refusals leave the dialog open; an approval closes with OK, a denial with Cancel.
  void Confirmar();
  // Cancel: asks first; while the service waits on the pinpad it cancels the operation and stays open.
  void Cancelar();

  void MensagemOperador(const std::string& texto) override;
  void MensagemCliente(const std::string& texto) override;
  void MostrarPanelOperador(bool visivel) override;
  void MostrarPanelCliente(bool visivel) override;
  void HabilitarCancelar(bool habilitado) override;
  std::string TextoOperador() const override;
  std::string TextoCliente() const override { return {}; }
  bool TemCancelar() const override { return true; }
  bool CancelarHabilitado() const override;

  QTabWidget* pcTipo;
  QListWidget* lbTipoTef;
  QLineEdit* edtQtdeParcelas;
  QFrame* pMensagem;
  QLabel* lMensagemOperador;
  QPushButton* btnOk;
  QPushButton* btnCancelar;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* evento) override;
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  void Preparar();
  void HabilitarBotoes(bool habilitado);

  QTimer* tmrInicio;
  bool fPrimeiraVez = true;
  bool fServicoRecebeuPainel = false;
};
