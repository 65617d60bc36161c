#pragma once
// TfrmObtemCampoTEF: a field the SiTef dialogue asks for. The caller puts the title in Panel1, sets the four
// fields and the edit's first text; the modal result is IDOK (the value is Edit1's text), IDCANCEL or IDRETRY.
#include <QDialog>

#include "payments/tef/tefd_clisitef.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmObtemCampoTEF : public QDialog {
  Q_OBJECT

 public:
  // The caption is the application title.
  explicit TfrmObtemCampoTEF(QWidget* parent = nullptr);

  int TamanhoMinimo = 0;  // 0: no minimum
  int TamanhoMaximo = 0;  // 0: no maximum
  TDAZoTEFDCliSiTefOperacaoCampo Operacao = tcString;
  int TipoCampo = 0;  // 500 masks what is typed

  // Refuses (with a message, the window staying open) a text shorter than TamanhoMinimo.
  void Confirmar();

  QLabel* Panel1;
  QLineEdit* Edit1;
  QPushButton* btnConfirmar;
  QPushButton* btnCancelar;
  QPushButton* btnVoltar;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* evento) override;
  // Enter and Esc, and the characters the field takes, before the edit sees them.
  bool eventFilter(QObject* objeto, QEvent* evento) override;
};
