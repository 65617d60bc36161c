#pragma once
// TlstTipoPg: the list of payment types over the data module's zqTipoPg, opened from the menu's "Tipos de PG";
// its record form is TfchTipoPg and its find button a lookup by code or description.
#include "database/forms/lst_base.h"

class TlstTipoPg : public TlstBase {
  Q_OBJECT

 public:
  TlstTipoPg();

  // Has no action; kept hidden.
  QPushButton* BtnBuscarFormasPgto;

  void FormCreate() override;
  void BtnLocalizarClick();
};
