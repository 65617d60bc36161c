// The sale-price recalculation of one product group of 100,000 products through the shared product query,
// committed: every row's percentages, acquisition value, cost, sale price and dates written. Its floor sends the
// same 100,000 row updates of the columns that change through one prepared statement of the client library.
// Held to: 1.2× the floor.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "database/data_module.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "registry/ajuste_produtos.h"
#include "schema_database.h"

namespace {

const char* const kDatabase = "velmora_bench_ajuste_precos";

void BM_RecalcularPrecosGrupo(benchmark::State& state) {
  auto conn = benchsupport::BancoComEsquema(kDatabase);
  benchsupport::ProdutosDeVenda(*conn, 0);
  conn->ExecDirect("UPDATE produtos SET valCompra = 100, pFrete = 5, pIPIEnt = 10, pImpCompra = 12, pCusto = 10, "
                   "pLucro = 30, pImpVenda = 18, pComissao = 2");
  conn->Commit();
  std::unique_ptr<TDM1> modulo = benchsupport::ModuloNoBanco(kDatabase);
  ajuste_produtos::TOpcoesRecalculo opcoes;
  opcoes.Acao = 1;
  int volta = 0;
  for (auto _ : state) {
    // Another freight each round, so every row really changes.
    opcoes.Valores[ajuste_produtos::ipFrete] = Currency(5 + (++volta % 2));
    ajuste_produtos::TResultadoRecalculo r =
        ajuste_produtos::RecalcularPrecos(modulo->zqProdutos, {"1", "0"}, opcoes, EncodeDate(2026, 12, 17), {});
    benchmark::DoNotOptimize(r.Linhas);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RecalcularPrecosGrupo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_AtualizacoesPorLinha(benchmark::State& state) {
  auto conn = benchsupport::BancoComEsquema(kDatabase);
  benchsupport::ProdutosDeVenda(*conn, 0);
  conn->ExecDirect("UPDATE produtos SET valCompra = 100, pFrete = 5, pIPIEnt = 10, pImpCompra = 12, pCusto = 10, "
                   "pLucro = 30, pImpVenda = 18, pComissao = 2");
  conn->Commit();
  std::vector<int> ids;
  {
    db::TQuery q(*conn, "SELECT idProduto FROM produtos WHERE idGrupoProduto = 1 ORDER BY idProduto");
    for (q.Open(); !q.Eof(); q.Next()) ids.push_back(q.Field(0).AsInteger());
  }
  db::TQuery u(*conn,
               "UPDATE produtos SET pFrete = :frete, valAquisicao = :aquisicao, custo = :custo, valVenda = :venda,"
               " dtAtualizacao = :hoje WHERE idProduto = :id");
  int volta = 0;
  for (auto _ : state) {
    const int frete = 5 + (++volta % 2);
    for (int id : ids) {
      u.ParamByName("frete") = Variant(Currency(frete));
      u.ParamByName("aquisicao") = Variant(Currency::FromDouble(100 + frete + 10 + 12));
      u.ParamByName("custo") = Variant(Currency::FromDouble(10.0 + frete));
      u.ParamByName("venda") = Variant(Currency::FromDouble(180.0 + frete));
      u.ParamByName("hoje") = Variant::Date(EncodeDate(2026, 12, 17));
      u.ParamByName("id") = Variant(id);
      u.ExecSQL();
    }
    conn->Commit();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_AtualizacoesPorLinha)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
