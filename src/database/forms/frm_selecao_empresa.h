#pragma once
// The company choice of start-up: lists this product's settings files beside the executable, preselects the
// one chosen last (remembered in "empresa.ini") and closes by itself when the choice is obvious.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QTimer;
class TComboBoxEx2;
class TIniFile;

class TfrmSelecaoEmpresa : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSelecaoEmpresa(QWidget* parent = nullptr);
  ~TfrmSelecaoEmpresa() override;

  // Any product's files, remembered under "KVAP"; set before showing.
  bool SemModulo = false;

  // On OK, the chosen path is its text (empty when there was no file).
  TComboBoxEx2* cbEmpresas() const { return fCbEmpresas; }
  QPushButton* btnGerar() const { return fBtnGerar; }
  QPushButton* btnSair() const { return fBtnSair; }
  QTimer* TimerFechaForm() const { return fTimerFechaForm; }

  // The settings files in pasta (which ends with its separator): the ".cfg" ones, then the ".cfgx" ones not
  // yet listed; letter case is ignored in the match.
  std::vector<std::string> ListarArquivosConfiguracao(const std::string& pasta) const;
  // The item equal to the remembered path (exact comparison); else -1 with two or more items, else 0.
  static int IndiceArquivo(const std::string& arquivo, const std::vector<std::string>& itens);

  void FormShow();
  void btnGerarClick();
  void TimerFechaFormTimer();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::string Prefixo() const;

  TComboBoxEx2* fCbEmpresas;
  QPushButton* fBtnGerar;
  QPushButton* fBtnSair;
  QTimer* fTimerFechaForm;
  std::unique_ptr<TIniFile> iniArq;
  std::string sModulo;
};
