#pragma once
// TfchAIDF: the record form of one numbering series of the company's own documents (table aidfs) on the data
// module's zqAIDFs. The species comes from a fixed list; only the paper species take a typed AIDF number, the
// others store their own name in it.
#include "database/forms/fch_base.h"

class QComboBox;
class TDBDateEditEx;

// The labels of the AIDF columns, and the fields the save requires (especie, serie and aidf).
void RotularCamposAIDF(db::TQueryDataSet& ds);

class TfchAIDF : public TfchBase {
  Q_OBJECT

 public:
  TfchAIDF();

  // The eight species, in the order of the list.
  static const std::vector<std::string>& Especies();

  QComboBox* cbEspecie;
  TDBEditEx* edtSerie;
  TDBEditEx* edtAIDF;
  TDBDateEditEx* dtInicio;
  TDBDateEditEx* dtFim;
  TDBEditEx* edtNumInicial;
  TDBEditEx* edtNumFinal;
  TDBEditEx* edtUltimoNumero;

  void FormCreate() override;
  void cbEspecieChange();
  // The keyboard starts in the first field.
  void FormShow() override;
  void BtnOkClick() override;
};
