#pragma once
// TlstCFOP: the list of fiscal operation codes (table cfops) over the data module's zqCFOPs, opened from the
// menu's "CFOP's"; its record form is TfchCFOP.
#include "database/forms/lst_base.h"

class TlstCFOP : public TlstBase {
  Q_OBJECT

 public:
  TlstCFOP();

  void FormCreate() override;
  void FormShow() override;
  void BtnLocalizarClick();
};
