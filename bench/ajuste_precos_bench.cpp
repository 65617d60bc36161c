// The sale-price recalculation of one product group of 100,000 products through the shared product query,
// committed: every row's percentages, acquisition value, cost, sale price and dates written.
// Held to: no figure was set; the median is reported.
#include <benchmark/benchmark.h>

#include <memory>

#include "database/data_module.h"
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

}  // namespace

BENCHMARK_MAIN();
