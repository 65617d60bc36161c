#pragma once
// TlstPessoas: the list of persons over the data module's zqPessoas, narrowed by role and person type, opened
// from the menu's "Pessoas"; inactive persons stay listed. "Produtos" opens the codes of the current supplier.
// Its record form is the one registered as TfchPessoas.
#include "database/forms/lst_base.h"
#include "registry/filtro_pessoas.h"

class TComboBoxEx2;

class TlstPessoas : public TlstBase {
  Q_OBJECT

 public:
  TlstPessoas();

  TComboBoxEx2* cbGrupos;
  TComboBoxEx2* cbTipo;
  // "Produtos".
  QPushButton* BitBtn1;

  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void BtnAddClick() override;
  void BtnEditClick() override;
  // The change of either combo.
  void cbGruposChange();
  void BitBtn1Click();
  void BtnLocalizarClick();
  TFiltroPessoas Filtro() const;

 private:
  bool fFiltroAtivo = false;
};
