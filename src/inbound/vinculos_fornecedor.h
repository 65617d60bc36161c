#pragma once
// The supplier-product links of table fornecedor_produtos: which items of the notes to import have no usable link,
// the rows of the links form with their checks and prices, and the writing of products and links.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"

namespace nfe {
class TNFe;
}

class TProdutosDto;

namespace inbound {

// One supplier item waiting for a link.
class TFornecedorProduto {
 public:
  // Every field empty.
  void Clear() { *this = TFornecedorProduto(); }

  int32_t NumNF = 0;
  int32_t idFornecedor = 0;
  std::string NomeFornecedor;
  int64_t idProduto = 0;
  std::string Codigo;
  std::string Descricao;
  std::string CodBarras;  // empty for "SEM GTIN"
  std::string Ncm;
  std::string Un;
  Currency ValCompra;  // vProd ÷ qCom, in the supplier's unit
  // The item's taxes as the note gives them (empty where it gives none): the origin, the ICMS CST or CSOSN,
  // CEST and the PIS, COFINS and IPI CSTs.
  std::string Origem, CstIcms, Csosn, Cest, CstPis, CstCofins, CstIpi;
  // The same field as NomeFornecedor.
  const std::string& NomeProduto() const { return NomeFornecedor; }
  void SetNomeProduto(const std::string& valor) { NomeFornecedor = valor; }
};

// The items of the notes, in note and item order, that lack a usable link: none of the supplier's links carries
// the item's code (exact), or the item has a bar code that none of the supplier's linked products carries
// (letter case aside). An item already collected for the same supplier, code and bar code is not added again;
// with porCodigo, for the same supplier and code whatever the bar code.
std::vector<TFornecedorProduto> ColetarItensSemVinculo(db::TConnection& conector,
                                                       const std::vector<const nfe::TNFe*>& notas,
                                                       bool porCodigo = false);

// One row of the links form.
struct TLinhaVinculo {
  int32_t NumNF = 0;
  int32_t idPessoa = 0;
  std::string razaoSocial;
  std::string Codigo;
  std::string Descricao;
  Currency fatorConversao = Currency(1);
  int64_t idProduto = 0;  // 0: none
  std::string nome;
  std::optional<int32_t> idGrupo;  // none chosen; the blank entry of the list is 0
  std::string un;
  Currency valCompra;
  Currency pLucro;
  Currency valVenda;
  bool Cadastrar = false;
  int Index = 0;  // position in the handed list
};

// The form's rows: one per entry, except an entry whose supplier, code and bar code all equal the entry shown just
// before it.
std::vector<TLinhaVinculo> LinhasDosItens(const std::vector<TFornecedorProduto>& itens);

// The prices of a row work on the price per own unit: "Val. Compra" ÷ factor. Nothing is computed (nullopt) while
// that price is 0.
std::optional<Currency> VendaPelaMargem(const TLinhaVinculo& linha, Currency margem);
std::optional<Currency> MargemPelaVenda(const TLinhaVinculo& linha, Currency venda);

// The first failing check of the rows, as shown; "" when every row may be saved.
std::string ConferirLinhas(const std::vector<TLinhaVinculo>& linhas);

// Creates products and writes links on the connection; each link is committed at once.
class TVinculosFornecedor {
 public:
  explicit TVinculosFornecedor(db::TConnection& conector) : fConector(conector) {}

  // Completes a new product whose group gives no exit taxes: gets the proposal (the note's item and the group's
  // entry taxes) and answers the key of the product it saved, or a failure (cancelled) with its message.
  using TCompletarProduto = std::function<TReturnInt64(const TProdutosDto& proposta)>;
  // Set, a new product of a group without an exit rule is no longer posted without exit taxes: it goes there.
  void SetCompletarProduto(TCompletarProduto completar) { fCompletar = std::move(completar); }

  // The product of a marked row: the first product with the entry's bar code, else the first named as the row's
  // upper-cased description, else a new one posted (not committed), or, in a group without an exit rule and with
  // SetCompletarProduto, the one the completion saved from the note's taxes. The key, or the failure's message.
  TReturnInt64 CadastrarProduto(const TFornecedorProduto& item, const TLinhaVinculo& linha);
  // The group a marked row's new product joins and takes its tax rules from: the row's, or for the list's
  // blank entry the default group (the lowest key of grupo_produtos, "GERAL" of a new installation; 0 when
  // there is none).
  int32_t GrupoDoProduto(const TLinhaVinculo& linha);
  // What a new product of the group takes from the group's tax rules, as the links form shows it: the group's
  // name, then "saída: " and "entrada: " with the codes each rule gives (CST ICMS, PIS, COFINS, IPI, and the
  // coupon CFOP for the exit), or "sem regra de saída …" when the group has none, which leaves the product
  // unsellable until its exit taxes are given. A read that fails gives its message.
  std::string ImpostosDoGrupo(int32_t idGrupo);
  // The group's description and type ("P" when it has none); empty texts for a key no group has.
  std::pair<std::string, std::string> DescricaoETipoDoGrupo(int32_t idGrupo);
  // The one CEST of the NCM in table cest; none or several: failed.
  TReturnString BuscarCest(const std::string& ncm);
  void GravarVinculo(int32_t idPessoa, int64_t idProduto, Currency fator, const std::string& codigo);
  void ApagarVinculo(int32_t idPessoa, int64_t idProduto, const std::string& codigo);
  // The save of the form, after ConferirLinhas passed: products of the marked rows, then each row's link rewritten.
  // A failed creation stops with its message (the rows before stay written); "" when all were written. The rows
  // get their product keys.
  std::string Gravar(std::vector<TLinhaVinculo>& linhas, const std::vector<TFornecedorProduto>& itens);

 private:
  db::TConnection& fConector;
  TCompletarProduto fCompletar;
};

}  // namespace inbound
