#pragma once
// The bulk changes of many products at once: one column assignment over the products of a group (optionally
// only those one supplier delivers) or of an NCM position, as one bound UPDATE committed at once; the group's
// average price percentages; and the recalculation of the group's sale prices over the shared product query,
// committed when it completes and undone as a whole when it fails part-way.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace ajuste_produtos {

// The products a change by group touches: the group's key and a supplier's idPessoa ("0": every supplier).
struct TSelecaoGrupo {
  std::string IdGrupo;
  std::string IdFornecedor = "0";
};

enum class TForma {
  Valor,        // the column takes the value
  Aumento,      // the value is a percentage: the column grows by itself times the percentage / 100 (4 decimals)
  ManterOrigem  // a two-digit ICMS code after the column's own origin digit ("0" when it has none)
};

struct TColuna {
  std::string Nome;
  Variant Valor;
};

// One column assignment of a bulk change: the natures of revenue write two columns in the one statement.
struct TAtribuicao {
  std::vector<TColuna> Colunas;
  TForma Forma = TForma::Valor;
};

// False when a column would take an empty text: an unchosen list or an empty NCM. An empty CEST is a value.
bool ValorInformado(const TAtribuicao& atribuicao);
// Four to eight digits.
bool PosicaoNcmValida(const std::string& posicao);

// One UPDATE of produtos with the value, the date, the group and the supplier bound, then a commit: the rows
// changed (every row of the selection, also one that held the value). A column outside the products' adjustable
// columns raises EArgumentException; a failing statement raises before the commit.
uint64_t AplicarPorGrupo(db::TConnection& conexao, const TSelecaoGrupo& selecao, const TAtribuicao& atribuicao,
                         TDateTime hoje);
// The same over the products whose NCM begins with the position (bound as a LIKE prefix); a position that
// PosicaoNcmValida refuses raises EArgumentException.
uint64_t AplicarPorNcm(db::TConnection& conexao, const std::string& posicao, const TAtribuicao& atribuicao,
                       TDateTime hoje);

// The price percentages in the order the recalculation applies them.
inline constexpr std::array<const char*, 11> kColunasPreco = {"pDescontoComp", "pFrete",  "pSeguro",   "pOutrDesp",
                                                               "pIPIEnt",       "pAgregacao", "pImpCompra", "pCusto",
                                                               "pLucro",        "pComissao",  "pImpVenda"};
enum TIndicePreco { ipDesconto, ipFrete, ipSeguro, ipOutrasDesp, ipIPI, ipAgregacao, ipImpCompra, ipCusto, ipLucro,
                    ipComissao, ipImpVenda };
using TPercentuaisPreco = std::array<Currency, 11>;

// The averages over the group's products (every product when the key is empty); 0 for an empty group.
TPercentuaisPreco MediasGrupo(db::TConnection& conexao, const std::string& idGrupo);

struct TOpcoesRecalculo {
  // 1 replaces the ticked percentages; any other code adds to them (a negative sum becomes 0).
  int Acao = 0;
  // The ticked percentages hold a value.
  std::array<std::optional<Currency>, 11> Valores;
  bool ObterImpCompra = false;
  bool ObterImpVenda = false;
};

struct TResultadoRecalculo {
  int Linhas = 0;
  // "idProduto - nome" of the products whose sale tax and commission reach 100 %: left unchanged.
  std::vector<std::string> NaoCalculados;
};

// The selection's products through the shared product query: the settings GerencialProdutos/Acao,
// InfoGeral/ObterImpCompra and InfoGeral/ObterImpVenda stored, each row's percentages, acquisition value, cost,
// sale price and dates written, then one commit. progresso is told the position after each row (0 of the count
// first). The query ends with the filter it had, or closed without filter and with its default order; its views
// are told nothing meanwhile. A failure part-way goes back to a savepoint taken before anything was written,
// then raises.
TResultadoRecalculo RecalcularPrecos(db::TQueryDataSet& produtos, const TSelecaoGrupo& selecao,
                                     const TOpcoesRecalculo& opcoes, TDateTime hoje,
                                     const std::function<void(int posicao, int total)>& progresso);

}  // namespace ajuste_produtos
