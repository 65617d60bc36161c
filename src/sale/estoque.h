#pragma once
// The product and stock look-up: turns a typed key, barcode or part of a name into a priced product of a stock
// location, with the promotion of the moment, and expands kits into their components. One per process.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entities/constantes.h"
#include "entities/produto_dto.h"
#include "platform/rtl/currency.h"
#include "sale/escolha.h"
#include "sale/promocao.h"
#include "sale/tipos_venda.h"

namespace db {
class TConnection;
}

class TEstoque {
 public:
  // Refuses: "Para obter uma Venda invoque o método GetIntance".
  TEstoque();
  ~TEstoque();
  TEstoque(const TEstoque&) = delete;
  TEstoque& operator=(const TEstoque&) = delete;

  // Creates the look-up on first use; every call takes the connection and owner, reads ModoVenda, resets the
  // properties below and reloads the promotions. Errors carry "TEstoque.GetInstance: ".
  static TEstoque& GetInstance(TDonoJanela* AOwner, db::TConnection& Conector);
  // On the program's one connection.
  static TEstoque& GetInstance(TDonoJanela* AOwner);
  // Frees the look-up; errors while freeing are swallowed.
  static void DeleteInstance();

  // Stock location of this process; -1 until chosen.
  int32_t IdTabelaEstoque = -1;
  // Kept for the caller.
  int32_t IdTabelaPreco = -1;
  TModoPreco ModoVenda = mvVarejo;
  // Kept for the caller.
  int64_t IdOperacao = -1;
  TTIpoManufatura Manufatura = tmTodos;
  TDonoJanela* AOwner = nullptr;
  bool ExibirRestaurante = true;
  bool ExibirFracionados = true;
  // The sale price rounded to two decimals.
  bool Arredondar = false;
  // "ID ou código de barras inexistente!" when a typed text finds nothing.
  bool MensagemProduto = true;

  // The product for a sale, priced by ModoVenda with the promotion of the moment; ID 0 when nothing was chosen.
  // A ModoVenda outside the three modes raises. Database errors reach the caller.
  std::unique_ptr<TProdutoDto> GetSaida(const std::string& IdProduto);
  // The product for an entry, priced by its purchase price, with the entry taxes; ID 0 when nothing was chosen.
  std::unique_ptr<TProdutoDto> GetEntrada(const std::string& IdProduto);
  // The products to launch for Produto: the components of a kit (asking the number of kits when Quantidade is
  // 0), otherwise a clone of it; empty when cancelled or a component lacks stock. The caller owns the list.
  std::unique_ptr<TListaProdutosDto> GetKit(const TProdutoDto& Produto, TModoMov ModoNFe);
  void SetManufatura(TTIpoManufatura tipo) { Manufatura = tipo; }
  TPromocao& Promocao() { return *fPromocao; }

 private:
  struct TPrivado {};
  explicit TEstoque(TPrivado);

  // The location to use, nothing when the operator chose none.
  std::optional<int32_t> EscolherEstoque();
  std::string SqlSaida(const std::string& texto) const;
  std::string SqlEntrada(const std::string& texto) const;
  std::string Condicoes(const std::string& texto, bool subTipo) const;
  std::vector<std::pair<std::string, Variant>> Parametros(const std::string& texto, int32_t estoque) const;
  std::unique_ptr<TProdutoDto> ListaProdutos(const std::string& sql, const std::string& texto, int32_t estoque);
  db::TConnection& Conector() const;

  db::TConnection* fConector = nullptr;
  std::unique_ptr<TPromocao> fPromocao;
};

// True when launching the quantity of the composed product leaves no component of a stock-keeping group below
// zero.
bool VerificarEstoqueComposicao(db::TConnection& conector, const std::string& idComposto, Currency quantidade);
// On the program's one connection.
bool VerificarEstoqueComposicao(const std::string& idComposto, Currency quantidade);
