#pragma once
// TrptFichaCliente "Ficha do Cliente": the registration card of the customer chosen in the lookup, with the date
// of the last purchase and, with "Detalhamento", the purchases of a period item by item with their totals.
#include <memory>

#include "reports/forms/rpt_filtrado.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class TrptFichaCliente : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptFichaCliente(QWidget* parent = nullptr);
  ~TrptFichaCliente() override;

  // Read-only: only the lookup chooses the customer.
  QLineEdit* edtPessoas;
  QToolButton* BitBtn1;
  QCheckBox* cbDetalhamento;
  QLabel* lblDe;
  QLabel* lblA;
  TDateEditEx* dtpInicio;
  TDateEditEx* dtpFim;
  db::TQueryDataSet& zqMov() { return *fMov; }
  // The customer last chosen in the lookup; 0 before any choice.
  int IdPessoa() const { return fIdPessoa; }

  // The customer lookup: the legal name shown and the identifier kept.
  void BitBtn1Click();
  // The period is shown exactly while "Detalhamento" is checked.
  void cbDetalhamentoClick();
  // "Selecione um Cliente" without a customer; otherwise the card (and the purchases) in the preview.
  void BtnPrintClick() override;

 private:
  std::unique_ptr<db::TQueryDataSet> fMov;
  int fIdPessoa = 0;
};
