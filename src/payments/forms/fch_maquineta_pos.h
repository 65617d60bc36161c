#pragma once
// TfchMaquinetaPOS: the record form of a stand-alone POS machine on the data module's zqMaquinetaPOS, with its
// financial institution and the acquirer's fees per card brand in an editable grid of one row per brand. The
// request key and the kind only show, and the key is only required, where the company's state is "CE".
#include <memory>

#include "database/forms/fch_base.h"
#include "persistence/result_records.h"
#include "platform/db/mem_table.h"

class QPushButton;
class TBandeirasTaxasDto;
class TDBRadioGroupEx;
class TEditEx;
template <class T>
class TObjLstDto;
namespace ui {
class TDataGrid;
}

// The captions of the machines query's columns, as the list and the required-field check show them.
void RotularCamposMaquineta(db::TQueryDataSet& ds);

class TfchMaquinetaPOS : public TfchBase {
  Q_OBJECT

 public:
  TfchMaquinetaPOS();
  ~TfchMaquinetaPOS() override;

  TDBEditEx* edtDescricao;
  TDBEditEx* edtAdquirente;
  TDBEditEx* edtSerial;
  TDBEditEx* edtCodEstabelecimento;
  TDBEditEx* edtChaveRequisicao;
  TDBRadioGroupEx* rgTipo;
  TEditEx* edtFinanceira;
  QPushButton* btnFinanceira;
  ui::TDataGrid* grdTaxas;
  // One row per fee object: index (its position in the loaded list), Img (picture number), Bandeira (the brand's
  // name), the fees.
  db::TMemTable fdmTaxas;

  void FormCreate() override;
  void FormShow() override;
  // Fills the institution box and the fee grid for the current machine; the list calls it after opening.
  void Execute();
  // The machine's required texts, in the order the operator meets them.
  void Validar(TReturnBoolean& retorno);
  // Stores every fee row under the machine's id; the first failure comes back unchanged.
  void Salvar(TReturnBoolean& retorno);
  void BtnOkClick() override;
  void btnFinanceiraClick();

 private:
  bool EstadoCE() const;
  void CarregarTaxas();

  std::unique_ptr<TObjLstDto<TBandeirasTaxasDto>> fTaxas;
};
