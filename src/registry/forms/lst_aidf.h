#pragma once
// TlstAIDF: the list of numbering series (table aidfs) over the data module's zqAIDFs, opened from the menu's
// "AIDF's"; its record form is TfchAIDF. "Inutilizar Sequência" opens the number-range voiding of the current
// NF-e or NFC-e series.
#include "database/forms/lst_base.h"

class TlstAIDF : public TlstBase {
  Q_OBJECT

 public:
  TlstAIDF();

  // "Inutilizar Sequência".
  QPushButton* BitBtn2;

  void FormCreate() override;
  void FormShow() override;
  void BitBtn2Click();
  void BtnLocalizarClick();
};
