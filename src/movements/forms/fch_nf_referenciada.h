#pragma once
// TfchNFReferenciada: the record form of one document a movement refers to, over the current row of
// zqNotasReferenciadas. The type combo shows the group of that type's fields; saving keeps only them.
#include "database/forms/fch_base.h"

class QGroupBox;
class TComboBoxEx2;

class TfchNFReferenciada : public TfchBase {
  Q_OBJECT

 public:
  TfchNFReferenciada();

  TComboBoxEx2* cbTipo;
  QGroupBox* grpChave;
  QLabel* lblChave;
  TDBEditEx* dbeRefNFe;
  QGroupBox* grpNF;
  TComboBoxEx2* cbUF;
  QGroupBox* grpCupom;

  void FormCreate() override;
  void cbTipoChange();
  void BtnOkClick() override;
};
