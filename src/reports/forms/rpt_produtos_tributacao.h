#pragma once
// TrptProdutosTributacao "Produtos por Tributação": the products with their tax set-up and prices, for one
// product chosen in a lookup (every other filter ignored) or by group, NCM, status and tax codes.
#include "reports/forms/rpt_filtrado.h"

class QLineEdit;
class QPushButton;
class QToolButton;

class TrptProdutosTributacao : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptProdutosTributacao(QWidget* parent = nullptr);

  QLineEdit* edtProduto;
  QToolButton* BitBtn1;
  TComboBoxEx2* cbGrupoProduto;
  QLineEdit* edNCM;
  QToolButton* bitNCM;
  TComboBoxEx2* cbStatus;
  TComboBoxEx2* cbICMS;
  TComboBoxEx2* cbPIS;
  TComboBoxEx2* cbCOFINS;
  TComboBoxEx2* cbTabelaPrecos;
  QPushButton* Button1;

  // The product lookup: "Limpar", then the other filters disabled and "[id] name" shown.
  void BitBtn1Click();
  // The NCM lookup: "[code] description".
  void bitNCMClick();
  // "Limpar": both edits back to "TODOS", every filter enabled, the lists on their first items, status "Ativo".
  void Button1Click();
  void BtnPrintClick() override;
};
