#pragma once
// TfchFornecedorProduto: the record form of one link between a supplier, a product and the supplier's code for
// it, on the data module's zqFornecedorProdutos. Opened for a product (from the product list) it takes that
// product and asks for the supplier at once; opened for a supplier, the other way round.
#include <utility>
#include <vector>

#include "database/forms/fch_base.h"

class QPushButton;
class TlstAuxiliar;

// Whose links a supplier-code list shows.
enum class TTipoFiltro { tfProduto, tfFornecedor };

class TfchFornecedorProduto : public TfchBase {
  Q_OBJECT

 public:
  TfchFornecedorProduto();

  TTipoFiltro Filtro = TTipoFiltro::tfProduto;

  TDBEditEx* edtProduto;
  QPushButton* btnProduto;
  TDBEditEx* edtIdFornecedor;
  TDBEditEx* edtFornecedor;
  QPushButton* btnFornecedor;
  TDBEditEx* edtCodFornecedor;
  TDBEditEx* edtFatorConversao;

  // Fills the side the form was opened for and opens the look-up of the other side while it is empty.
  void ConfigFicha();
  void btnFornecedorClick();
  void btnProdutoClick();
  void BtnOkClick() override;

 private:
  db::TQueryDataSet& Link();
  // After OK each link field takes its column of the chosen row, and the code is next.
  void Escolher(TlstAuxiliar& dialogo, const std::vector<std::pair<const char*, const char*>>& campos);
  void TomarProduto();
  void TomarFornecedor();
};
