#pragma once
// TfchCFOP: the record form of one CFOP (table cfops) on the data module's zqCFOPs, with the CFOP's one default
// tax rule of table impostos. The tax lists follow the CFOP's direction: a code beginning with 1, 2 or 3 is an
// entry, any other an exit.
#include <memory>

#include "database/forms/fch_base.h"
#include "registry/forms/painel_impostos.h"

class QGroupBox;
class TComboBoxEx2;
class TDBRadioGroupEx;
class TImpostosBlo;
class TImpostosDto;

class TfchCFOP : public TfchBase {
  Q_OBJECT

 public:
  TfchCFOP();
  ~TfchCFOP() override;

  TDBEditEx* edtDescricao;
  TComboBoxEx2* cbNatOp;
  TDBRadioGroupEx* rgEstoque;
  QGroupBox* gbImpostos;
  std::unique_ptr<painel_impostos::TLadoImpostos> Impostos;
  // "Apagar imposto".
  QPushButton* BitBtn1;

  // The rule the form works on: the one loaded, or the one this form posted; none when the CFOP has none.
  TImpostosDto* Regra() const { return fRegra.get(); }

  void FormCreate() override;
  void FormShow() override;
  void FormClose() override;
  void BtnOkClick() override;

  // 'E' for a code beginning with 1, 2 or 3, 'S' for any other.
  char Direcao() const;
  void PreencherListas();
  bool ValidarFicha();
  void cbCstICMSChange();
  void cbCstIPIChange();
  void cbCstPISChange();
  void cbCstCOFINSChange();
  void btnPISClick();
  void btnCofinsClick();
  void BitBtn1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string CodCfop() const;
  void PreencherPorDirecao();
  void CarregarRegra();
  bool PostarRegra();

  std::unique_ptr<TImpostosBlo> impostosBlo;
  std::unique_ptr<TImpostosDto> fRegra;
};
