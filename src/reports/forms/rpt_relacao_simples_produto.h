#pragma once
// TrptRelacaoSimplesProduto "Relação Simples de Produtos": every product, active or not, with its group, unit and
// sale price in a chosen price table, optionally of one group, and the count; printed by the base action.
#include <memory>

#include "reports/forms/rpt_filtrado.h"

class TrptRelacaoSimplesProduto : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptRelacaoSimplesProduto(QWidget* parent = nullptr);

  TComboBoxEx2* cbGrupoProdutos;
  TComboBoxEx2* cbTabelaPrecos;

  // The filter line from the chosen group, then the base print action.
  void BtnPrintClick() override;

 protected:
  relatorios::TComandoRelatorio ComandoRelatorio() override;
  std::unique_ptr<report::TReport> MontarRelatorio() override;

 private:
  std::string fFiltro;
};
