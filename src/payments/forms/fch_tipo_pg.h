#pragma once
// TfchTipoPg: the record form of a payment type, on the data module's zqTipoPg. Its combos carry the bracketed
// codes of parcelado, tPag, tpPix and tpChave; the PIX group shows only for tPag 17, and the key is normalised by
// its kind before the row is saved.
#include "database/forms/fch_base.h"

class QComboBox;
class QGroupBox;

class TfchTipoPg : public TfchBase {
  Q_OBJECT

 public:
  TfchTipoPg();

  TDBEditEx* edtCodigo;
  TDBEditEx* edtDescricao;
  QComboBox* cbParcelado;
  QComboBox* cbPagNFCe;
  QGroupBox* lgPix;
  QComboBox* cbTpPix;
  QComboBox* cbTipoChave;
  TDBEditEx* dbeChavePix;

  void FormCreate() override;
  void FormShow() override;
  void BtnOkClick() override;

 private:
  void cbPagNFCeChange();
  void cbTpPixChange();
  void cbTipoChaveChange();
  // Refuses with the form's caption as the box's, and puts the focus on the control.
  void Recusar(const char* texto, int flags, QWidget* foco);
};
