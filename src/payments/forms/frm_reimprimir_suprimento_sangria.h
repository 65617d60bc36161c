#pragma once
// TfrmReimprimirSuprimentoSangria: the modal picker of a cash supply or withdrawal of a period, read from the
// cash book; OK hands the chosen row's data back. Every change of a filter control reruns the query.
#include <QDialog>
#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

class QComboBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;
class TDBGridEx;

class TfrmReimprimirSuprimentoSangria : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmReimprimirSuprimentoSangria(QWidget* parent = nullptr);
  ~TfrmReimprimirSuprimentoSangria() override;

  // Set before the window is shown; not owned.
  void SetConector(db::TConnection* conector) { fConector = conector; }

  // The chosen row; initial values until OK is accepted.
  TDateTime Data() const { return fData; }
  Currency Valor() const { return fValor; }
  int32_t Operador() const { return fOperador; }
  const std::string& Login() const { return fLogin; }
  const std::string& DescricaoPG() const { return fDescricaoPG; }

  QComboBox* cbTipoOperacao;
  QDateEdit* dpInicio;
  QTimeEdit* tpInicio;
  QDateEdit* dpFim;
  QTimeEdit* tpFim;
  TDBGridEx* DBGridEx1;
  QPushButton* BtnOk;
  QPushButton* BtnCancelar;
  db::TQueryDataSet* zqSuprimentoSangria() const { return fQuery.get(); }

  void Filtrar();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();
  void BtnOkClick();
  void AoMudarFiltro();

  db::TConnection* fConector = nullptr;
  std::unique_ptr<db::TQueryDataSet> fQuery;
  std::string sCodCaixaSuprimento;
  std::string sCodCaixaSangria;
  bool fMostrando = false;
  TDateTime fData = 0;
  Currency fValor;
  int32_t fOperador = 0;
  std::string fLogin;
  std::string fDescricaoPG;
};
