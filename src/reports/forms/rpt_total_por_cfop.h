#pragma once
// TrptTotalPorCFOP "Relatório de total por CFOP": the items of effective movements of a period totalled by CFOP,
// with the documents under each one when "Detalhamento" is checked.
#include <memory>

#include "reports/forms/rpt_filtrado.h"

class QCheckBox;

class TrptTotalPorCFOP : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptTotalPorCFOP(QWidget* parent = nullptr);
  ~TrptTotalPorCFOP() override;

  TComboBoxEx2* cbCFOP;
  TDateEditEx* dtpInicio;
  TDateEditEx* dtpFim;
  QCheckBox* cbDetalhamento;

  void BtnPrintClick() override;

 protected:
  void FormShow() override;

 private:
  std::unique_ptr<db::TQueryDataSet> fDetalhe;
};
