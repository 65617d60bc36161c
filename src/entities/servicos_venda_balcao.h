#pragma once
// What the counter sale offers the layers below it: the product look-up of an outgoing sale, the manual item
// entry dialog and the stock check of a composed product. The counter sale is built above this folder, so it
// registers its implementation at start; until then every call raises.
#include <memory>
#include <string>

#include "entities/produto_dto.h"
#include "platform/rtl/currency.h"

namespace db {
class TConnection;
}

// The manual item entry ("Adição manual").
class IEntradaManual {
 public:
  virtual ~IEntradaManual() = default;
  virtual void SetConector(db::TConnection& conector) = 0;
  // The operator may change the price.
  virtual void SetAlterarValor(bool valor) = 0;
  // Shows the dialog modally; true when the operator confirmed it.
  virtual bool Executar() = 0;
  // After a confirmation: the chosen product (Quantidade set) and price tier, both owned by the dialog.
  virtual TProdutoDto* Produto() const = 0;
  virtual TPrecoDto* Preco() const = 0;
  virtual Currency ValorAcrecimo() const = 0;
  virtual Currency ValorDesconto() const = 0;
};

class IServicosVendaBalcao {
 public:
  virtual ~IServicosVendaBalcao() = default;
  // The product of a code for an outgoing sale, by the configured sale mode, with its price tiers and inventory
  // location; none, or a record with id 0, when nothing was found. Failures raise.
  virtual std::unique_ptr<TProdutoDto> GetSaida(db::TConnection& conector, const std::string& codigo) = 0;
  virtual std::unique_ptr<IEntradaManual> CriarEntradaManual() = 0;
  // True when every stock-controlled component keeps an inventory of at least 0 after the quantity.
  virtual bool VerificarEstoqueComposicao(const std::string& idProduto, Currency quantidade) = 0;
};

// Null removes the registration.
void SetServicosVendaBalcao(std::shared_ptr<IServicosVendaBalcao> servicos);
// Raises Exception "Serviços da venda balcão não registrados." when none is registered.
IServicosVendaBalcao& ServicosVendaBalcao();

// Registers services for the lifetime of the scope and puts the previous ones back.
class TServicosVendaBalcaoScope {
 public:
  explicit TServicosVendaBalcaoScope(std::shared_ptr<IServicosVendaBalcao> servicos);
  ~TServicosVendaBalcaoScope();
  TServicosVendaBalcaoScope(const TServicosVendaBalcaoScope&) = delete;
  TServicosVendaBalcaoScope& operator=(const TServicosVendaBalcaoScope&) = delete;

 private:
  std::shared_ptr<IServicosVendaBalcao> fAnteriores;
};
