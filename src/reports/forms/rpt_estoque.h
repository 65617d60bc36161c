#pragma once
// TrptEstoque "Posição do Estoque": the products by group with their computed stock, price and value, for a
// group, stock location, price table, brand and status.
#include "reports/forms/rpt_filtrado.h"

class QCheckBox;
class QLineEdit;
class QToolButton;
class TRadioGroupEx;

class TrptEstoque : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptEstoque(QWidget* parent = nullptr);

  TComboBoxEx2* ComboGrupo;
  TComboBoxEx2* cbEstoque;
  TComboBoxEx2* cbTabelaPrecos;
  QLineEdit* edtMarca;
  QToolButton* btnVendedor;
  TRadioGroupEx* rgStatus;
  QCheckBox* cbExibirValores;

  // Rebuilds the group list ("Todos" and the groups by description).
  void MontaBomboGrupo();
  // The brand lookup; a confirmed row shows "[id] description".
  void btnVendedorClick();
  void BtnPrintClick() override;

 protected:
  void FormShow() override;
};
