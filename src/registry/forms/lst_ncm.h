#pragma once
// TlstNCM: the list of NCM codes (table ncm) over the data module's zqNcm, opened from the menu's "NCM's"; its
// record form is TfchNCM.
#include "database/forms/lst_base.h"

class TlstNCM : public TlstBase {
  Q_OBJECT

 public:
  TlstNCM();

  // "Ajuste por posição": the tax adjustment of the products by NCM position.
  QPushButton* btnAjuste;

  void FormCreate() override;
  void FormShow() override;
  void BtnLocalizarClick();
  // TfrmAjustePorNCM, modal.
  void btnAjusteClick();
};
