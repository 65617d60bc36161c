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

// The settings the look-up and the counter's item entry read, taken together in one round trip.
struct TConfigEstoque {
  // InfoGeral/ModoVenda, read as an integer (text that is no number gives 0).
  TModoPreco ModoVenda = mvVarejo;
  // InfoGeral/idEstoquePadraoVenda; 0 or less: none.
  int32_t IdEstoquePadraoVenda = 0;
  bool OtimizarListaProdutos = false;
  bool BloquearEstoqueNegativo = true;
};

class TEstoque {
 public:
  // Refuses: "Para obter uma Venda invoque o método GetIntance".
  TEstoque();
  ~TEstoque();
  TEstoque(const TEstoque&) = delete;
  TEstoque& operator=(const TEstoque&) = delete;

  // Creates the look-up on first use; every call takes the connection and owner, reads the settings (ModoVenda
  // and the others of TConfigEstoque, in one round trip), resets the properties below and reloads the
  // promotions. Errors carry "TEstoque.GetInstance: ".
  static TEstoque& GetInstance(TDonoJanela* AOwner, db::TConnection& Conector);
  // On the program's one connection.
  static TEstoque& GetInstance(TDonoJanela* AOwner);
  // The counter's look-up for one more item of a sale: novaVenda does all GetInstance does; otherwise the
  // properties are reset as GetInstance resets them, and the settings, promotions and only active location of
  // the sale's start are kept, read again only when a SetConfig of this process ran or the connection changed.
  static TEstoque& GetInstanceDaVenda(TDonoJanela* AOwner, db::TConnection& Conector, bool novaVenda);
  // The settings as the look-up holds them, leaving its properties alone; read first for a new sale, when
  // there is no look-up yet or they are stale as above.
  static const TConfigEstoque& ConfigDaVenda(db::TConnection& Conector, bool novaVenda);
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
  // A sale's item is all the product is for (the counter's entry): a number's one product is read with only
  // what the item and the counter's checks take, the tax and registry columns other forms copy left empty.
  // A product chosen from the list is read whole.
  bool ItemDeVenda = false;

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
  const TConfigEstoque& Config() const { return fConfig; }

 private:
  struct TPrivado {};
  explicit TEstoque(TPrivado);

  // The location to use, nothing when the operator chose none.
  std::optional<int32_t> EscolherEstoque();
  // What a look-up reads: the products of a name (no keys), those of the keys a number names, or (Provavel) each
  // product a number names in a row with the count of the others that row names; PorBarras reads only the
  // products with the number as main barcode, the key and extra barcodes counted beside.
  struct TBusca {
    std::string texto;
    std::vector<int64_t> chaves;
    bool provavel = false;
    bool porBarras = false;
  };
  // The product for the typed text, of a sale or of an entry: ID 0 when nothing was chosen.
  std::unique_ptr<TProdutoDto> Procurar(const std::string& texto, int32_t estoque, bool saida);
  // The keys a whole number stands for: itself, the products with it as main or extra barcode; in order, each
  // once. Nothing for any other text.
  std::vector<int64_t> ChavesDaBusca(const std::string& texto) const;
  std::string SqlSaida(const TBusca& busca) const;
  std::string SqlEntrada(const TBusca& busca) const;
  // A number's one-product statements carry none: Aceita checks them on their rows.
  std::string Condicoes(const TBusca& busca, bool subTipo) const;
  // The conditions of Condicoes on a row of a one-product statement, as the server compares them.
  bool Aceita(const TLinhaEscolha& linha, bool subTipo) const;
  std::vector<std::pair<std::string, Variant>> Parametros(const TBusca& busca, int32_t estoque) const;
  TPedidoEscolha Pedido(const std::string& sql, const TBusca& busca, int32_t estoque) const;
  // The rows of a Provavel look-up: the answer when they are all one product counting no other.
  std::vector<TLinhaEscolha> Provaveis(const std::string& sql, const TBusca& busca, int32_t estoque);
  std::unique_ptr<TProdutoDto> ListaProdutos(const std::string& sql, const TBusca& busca, int32_t estoque);
  db::TConnection& Conector() const;
  // Settings and promotions from the database now; the only location is looked for again.
  void Ler(db::TConnection& Conector);
  bool Desatualizada(const db::TConnection& Conector) const;
  void Reiniciar(TDonoJanela* AOwner, db::TConnection& Conector);

  db::TConnection* fConector = nullptr;
  std::unique_ptr<TPromocao> fPromocao;
  TConfigEstoque fConfig;
  // What the reading above belongs to: nothing read yet while fLidaEm is null.
  const db::TConnection* fLidaEm = nullptr;
  uint64_t fGeracaoLida = 0;
  // The one active stock location, once the picker's list found only it.
  std::optional<int32_t> fLocalUnico;
};

// True when launching the quantity of the composed product leaves no component of a stock-keeping group below
// zero.
bool VerificarEstoqueComposicao(db::TConnection& conector, const std::string& idComposto, Currency quantidade);
// On the program's one connection.
bool VerificarEstoqueComposicao(const std::string& idComposto, Currency quantidade);
