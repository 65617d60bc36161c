#pragma once
// TfrmPix: the borderless modal window of a PIX payment line: the QR code for the customer and the operator's
// answer. Enter declares the payment received, Esc not received; other keys do nothing: the operator's Enter is
// the only confirmation. A dynamic code comes from the PIX provider of the settings, its request recorded
// before it goes out and its QR text and the operator's answer after (RegistrarCobrancaPix); when it cannot be
// had the operator is told and the payment is not paid.
#include <QDialog>

#include <cstdint>

#include "payments/forma_pgto.h"

class QLabel;
class QWidget;

class TfrmPix : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmPix(QWidget* parent = nullptr);

  // Shows the line's code and waits for the operator: true when paid.
  bool Execute(const TFormaPgtoDto& FormaPgto);
  // The steps before the window shows: texts and the image; false (after the message) when no code was made.
  bool Preparar(const TFormaPgtoDto& FormaPgto);
  bool Pago() const { return fPago; }
  // The record of the dynamic charge this window asked for, 0 for none.
  int64_t Cobranca() const { return fCobranca; }

  // Trusted roots of the provider's address; empty: the system store.
  QString CaProvedor;
  // The sale whose line is paid, named in the dynamic charge's record; 0 none.
  int64_t IdVenda = 0;

  QLabel* lblAviso;
  QLabel* qrCode;
  QWidget* lgAtalhos;

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  // Enter, Esc, or false for a key that does nothing.
  bool Tecla(int tecla);

  TFormaPgtoDto fFormaPgto;
  bool fPago = false;
  // The dynamic charge's record, 0 for a static code.
  int64_t fCobranca = 0;
};
