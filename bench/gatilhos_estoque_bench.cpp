// The stock triggers' share of a sale's items: 500 items inserted one statement each into an effective exit, as
// the movement writer inserts them, with the triggers moving the product's total and its location's stock, against
// the same inserts with the triggers off (@exec_trigger set). Each round is one transaction, rolled back.
// BM_ItensComGatilhos / BM_ItensSemGatilhos is what the triggers add to an item's insert; server_us_per_item is the
// server's CPU time an item's insert costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/db/query.h"
#include "schema_database.h"

namespace {

constexpr int kItens = 500;
const char* const kDatabase = "velmora_bench_gatilhos";

db::TConnection& Database() {
  static std::unique_ptr<db::TConnection> c = [] {
    auto conn = benchsupport::BancoComEsquema(kDatabase);
    benchsupport::ProdutosDeVenda(*conn, 1000000);
    conn->ExecDirect(
        "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, dtMovimentacao, dtEmissao) "
        "VALUES (1, 'E', 'S', '2024-01-02', '2024-01-02')");
    conn->Commit();
    return conn;
  }();
  return *c;
}

void Inserir(benchmark::State& state, bool gatilhos) {
  db::TConnection& c = Database();
  c.ExecDirect(gatilhos ? "SET @exec_trigger = NULL" : "SET @exec_trigger = 0");
  const bool medindo = benchsupport::TempoDoServidorNs() >= 0;
  int64_t servidor = 0;
  for (auto _ : state) {
    const int64_t servidorAntes = benchsupport::TempoDoServidorNs();
    db::TQuery q(c,
                 "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idEstoque, idProduto, qtde, cancelado) "
                 "VALUES (:id, 1, :id, 1, :produto, 1, 'N')");
    for (int i = 1; i <= kItens; ++i) {
      q.ParamByName("id") = Variant(static_cast<int64_t>(i));
      q.ParamByName("produto") = Variant(static_cast<int64_t>(1 + (i * 7919) % 100000));
      q.ExecSQL();
    }
    servidor += benchsupport::TempoDoServidorNs() - servidorAntes;
    state.PauseTiming();
    c.Rollback();
    state.ResumeTiming();
  }
  c.ExecDirect("SET @exec_trigger = NULL");
  state.SetItemsProcessed(state.iterations() * kItens);
  // The server's CPU time per item, the rollbacks left out: what the machine's load blurs less than the wall time.
  if (medindo && state.iterations() > 0)
    state.counters["server_us_per_item"] =
        static_cast<double>(servidor) / 1e3 / static_cast<double>(state.iterations() * kItens);
}

void BM_ItensComGatilhos(benchmark::State& state) { Inserir(state, true); }
void BM_ItensSemGatilhos(benchmark::State& state) { Inserir(state, false); }

}  // namespace

BENCHMARK(BM_ItensComGatilhos)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_ItensSemGatilhos)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

BENCHMARK_MAIN();
