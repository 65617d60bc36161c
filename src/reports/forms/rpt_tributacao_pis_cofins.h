#pragma once
// TrptTributacaoPisCofins "Relatório de tributação PIS/COFINS": the products moved in one direction under one PIS
// code in a period, with quantity and value summed.
#include "reports/forms/rpt_filtrado.h"

class TrptTributacaoPisCofins : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptTributacaoPisCofins(QWidget* parent = nullptr);

  TComboBoxEx2* cbMovimentacao;
  TComboBoxEx2* cbCST;
  TDateEditEx* dtpInicio;
  TDateEditEx* dtpFim;

  // Refills the codes for the chosen direction, none chosen.
  void Filtrar();
  // "Selecione um CST." without a code; otherwise the report or the empty-result message.
  void BtnPrintClick() override;

 protected:
  void FormShow() override;
};
