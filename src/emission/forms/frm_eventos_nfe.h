#pragma once
// The event windows of an issued note: cancelling it (from the movement list), sending a correction letter (the
// movement list) and voiding a range of numbers (the AIDF list). Each works on the current row of the data
// module's shared dataset, shows every message with its own caption, the hourglass while SEFAZ is asked, and
// closes with OK after a successful cancellation or letter.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDBEditEx;
class TEditEx;
class TEditNumericEx;

class TfrmCancelaNFe : public QDialog {
  Q_OBJECT

 public:
  // Works on DM1's zqMovimentacao; without the data module it raises.
  explicit TfrmCancelaNFe(QWidget* parent = nullptr);

  TEditEx* edtChave;
  TEditEx* edtMotivo;
  QPushButton* btnGerar;
  QPushButton* btnSair;

  void btnGerarClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

class TfrmCartaCorrecao : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmCartaCorrecao(QWidget* parent = nullptr);

  TEditEx* edtChave;
  QPlainTextEdit* mTexto;
  QLabel* LabelStatus;
  QPushButton* btnGerar;
  QPushButton* BitBtn1;

  void btnGerarClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

class TfrmInutilizacaoNFe : public QDialog {
  Q_OBJECT

 public:
  // Works on DM1's zqAIDFs.
  explicit TfrmInutilizacaoNFe(QWidget* parent = nullptr);

  TDBEditEx* DBEditEx8;
  TDBEditEx* DBEditEx1;
  TDBEditEx* DBEditEx2;
  TDBEditEx* DBEditEx7;
  TEditNumericEx* edtNumInicial;
  TEditNumericEx* edtNumFinal;
  TEditEx* edtJustificativa;
  QLabel* LabelStatus;
  QPushButton* btnInutilizar;
  QPushButton* BitBtn1;

  // The numbers of this AIDF's issued notes inside the range of the two edits, joined by ", ".
  std::string ChkNotasEmitidasNoIntervalo();
  // The form stays open afterwards.
  void btnInutilizarClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
