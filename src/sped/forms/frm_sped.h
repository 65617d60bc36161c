#pragma once
// TfrmSped ("SPED"): the MDI window that writes the period's EFD ICMS/IPI and SINTEGRA files into a folder of
// the operator's choice and hands them to the delivery (upload to the vendor's file service, the period's XML,
// the accountant mail). The settings it writes are committed at the end of the run.
#include <QWidget>
#include <functional>
#include <string>

#include "platform/db/connection.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class TDateEditEx;
class TEntregaArquivos;

class TfrmSped : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool GravarDadosECF READ GravarDadosECF WRITE SetGravarDadosECF)
  Q_PROPERTY(bool GravarDadosLMC READ GravarDadosLMC WRITE SetGravarDadosLMC)

 public:
  // On the program's connection.
  explicit TfrmSped(QWidget* parent = nullptr);
  TfrmSped(db::TConnection& conexao, QWidget* parent = nullptr);
  ~TfrmSped() override;

  QCalendarWidget* mcInicio = nullptr;
  QCalendarWidget* mcFim = nullptr;
  QComboBox* cbCSTs = nullptr;
  QCheckBox* cbEfd = nullptr;
  QCheckBox* cbSintegra = nullptr;
  QCheckBox* cbGerarInventario = nullptr;
  TDateEditEx* dtpInventario = nullptr;
  QPushButton* btnGerar = nullptr;
  QPushButton* btnSair = nullptr;
  // The problems of an EFD that was not written, shown after the run; a click on a correction notice opens its
  // screen at the field to fix.
  QListWidget* lstErros = nullptr;

  bool GravarDadosECF() const { return fGravarDadosECF; }
  void SetGravarDadosECF(bool v) { fGravarDadosECF = v; }
  bool GravarDadosLMC() const { return fGravarDadosLMC; }
  void SetGravarDadosLMC(bool v) { fGravarDadosLMC = v; }
  // Called on the delivery before it runs (the tests point its listings and trusted roots there).
  std::function<void(TEntregaArquivos&)> PrepararEntrega;

  // The run; any failure raises "TfrmSped.btnSalvarClick:\r" + its cause. The button shows it.
  void btnGerarClick();
  void mcFimClick();
  void cbGerarInventarioClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Montar();
  // False when the operator gave no usable address.
  bool EmailContador();
  void Gerar();

  db::TConnection& fConexao;
  bool fGravarDadosECF = true;
  bool fGravarDadosLMC = true;
};
