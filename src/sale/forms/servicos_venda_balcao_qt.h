#pragma once
// The counter sale's services for the layers below it: the product look-up of a sale through TEstoque, the
// manual item entry TfrmEntradaManual and the composition stock check.
#include <memory>
#include <string>

#include "entities/servicos_venda_balcao.h"

class TServicosVendaBalcao : public IServicosVendaBalcao {
 public:
  // Runs TEstoque.GetSaida on the given connection, configured afresh.
  std::unique_ptr<TProdutoDto> GetSaida(db::TConnection& conector, const std::string& codigo) override;
  // A new manual entry dialog parented to the active window.
  std::unique_ptr<IEntradaManual> CriarEntradaManual() override;
  // On the program's one connection.
  bool VerificarEstoqueComposicao(const std::string& idProduto, Currency quantidade) override;
};
