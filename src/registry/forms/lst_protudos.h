#pragma once
// TlstProtudos: the list of products over the data module's zqProdutos, narrowed by group and status, opened
// from the menu's "Produtos". It leaves out the products the system created itself, paints in red the rows
// below their minimum stock, deletes with its own message and commits only a delete that happened, and opens
// the supplier codes of the current product. Its record form is the one registered as TfchProdutos.
#include "database/forms/lst_base.h"
#include "registry/filtro_protudos.h"

class TComboBoxEx2;

class TlstProtudos : public TlstBase {
  Q_OBJECT

 public:
  TlstProtudos();

  TComboBoxEx2* cbGrupo;
  TComboBoxEx2* cbStatus;
  // "Fornecedores".
  QPushButton* BitBtn1;

  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void BtnAddClick() override;
  void BtnEditClick() override;
  void BtnDeleteClick() override;
  // The change of either combo.
  void cbGrupoChange();
  void Filtrar();
  void BitBtn1Click();
  void BtnLocalizarClick();
  // What the two combos hold.
  TFiltroProtudos Filtro() const;
  // Red text for a row whose stock is below its minimum.
  void EstiloLinha(int recNo, QColor& texto, QColor& fundo) const;

 private:
  void RotularColunas();
  bool fOtimizar = false;
  bool fFiltroAtivo = false;
  // Another window was active since the list last read its rows.
  bool fDeixada = false;
};
