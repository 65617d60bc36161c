#pragma once
// TfrmSITEFMsg: the wait window of a SiTef administrative operation. Shown, it becomes the service's
// operator-message area and, once painted, runs the operation on its component; it closes with IDOK when the
// operation succeeded and IDCANCEL when it failed or raised. Without a component it stays open.
#include <QDialog>

#include "database/tef_service.h"

class QFrame;
class QLabel;
class QTimer;
class TDAZoTEFD;

class TfrmSITEFMsg : public QDialog, public ITefMensagens {
  Q_OBJECT

 public:
  explicit TfrmSITEFMsg(QWidget* parent = nullptr);
  // Gives the message area back when the service still holds it.
  ~TfrmSITEFMsg() override;

  TDAZoTEFD* fDAZoTEFD = nullptr;  // not owned
  ATEF* fServico = nullptr;        // not owned; the service whose operator messages show here

  // The timer's tick: stops it and runs the operation.
  void Timer1Timer();

  void MensagemOperador(const std::string& texto) override;
  void MensagemCliente(const std::string&) override {}
  void MostrarPanelOperador(bool visivel) override;
  void MostrarPanelCliente(bool) override {}
  void HabilitarCancelar(bool) override {}
  std::string TextoOperador() const override;
  std::string TextoCliente() const override { return {}; }
  bool TemCancelar() const override { return false; }
  bool CancelarHabilitado() const override { return false; }

  QFrame* pMensagem;
  QLabel* lMensagemOperador;
  QTimer* Timer1;

 public slots:
  // The operation ends the window, not the operator.
  void reject() override {}

 protected:
  void showEvent(QShowEvent* evento) override;
};
