#pragma once
// TlstFornecedorProduto: the suppliers' codes of one product (opened by the product list) or of one supplier
// (opened by the person list), over the data module's zqFornecedorProdutos. Its record form,
// TfchFornecedorProduto, is set up for the same side.
#include "database/forms/lst_base.h"
#include "registry/forms/fch_fornecedor_produto.h"

class TlstFornecedorProduto : public TlstBase {
  Q_OBJECT

 public:
  TlstFornecedorProduto();

  TTipoFiltro Filtro = TTipoFiltro::tfProduto;

  void FormCreate() override;
  // Shows the links of the current product or person of the shared queries, as Filtro says.
  void Execute();
  void BtnAddClick() override;
  void BtnEditClick() override;
  void BtnLocalizarClick();

 private:
  void ConfigurarFicha();
};
