#pragma once
// TlstGrupoProdutos: the list of product groups (table grupo_produtos) over the data module's zqGrupoProdutos,
// opened from the menu's "Grupo de Produtos"; its record form is TfchGrupoProdutos.
#include "database/forms/lst_base.h"

class TlstGrupoProdutos : public TlstBase {
  Q_OBJECT

 public:
  TlstGrupoProdutos();

  // "Ajuste por grupo": the bulk maintenance of the current group's products, for operators holding its right.
  QPushButton* Button1;

  void FormCreate() override;
  void FormShow() override;
  // Maximised, and the rows read again (what the record form saved shows).
  void FormActivate() override;
  void BtnLocalizarClick();
  // TfrmGerencialProdutos over the current group, modal.
  void Button1Click();
};
