// The counter sale's product look-up among 100,000 active products with their stock rows, one active stock
// location and 20,000 extra barcodes: by key, by a 13-digit main barcode and by an extra barcode. Each look-up
// finds one row, so no list is shown; the chooser runs the query as the lookup dialog would.
// Held to: under 1 ms median for each kind of look-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "sale/escolhedor_roteirizado.h"
#include "sale/estoque.h"
#include "schema_database.h"

namespace {

constexpr int kProdutos = 100000;
constexpr int kBarrasExtras = 20000;
const char* const kDatabase = "velmora_bench_estoque";

db::TConnection& Database() {
  static std::unique_ptr<db::TConnection> c = [] {
    auto conn = benchsupport::BancoComEsquema(kDatabase);
    benchsupport::ProdutosDeVenda(*conn, 100);
    conn->ExecScript(
        "INSERT INTO produtos_barras (idProduto, codBarras)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
        " SELECT i * 5, CONCAT('200', LPAD(i, 10, '0')) FROM n;");
    conn->Commit();
    SetConfig("InfoGeral", "idEstoquePadraoVenda", "", *conn, true);
    return conn;
  }();
  return *c;
}

void Buscar(benchmark::State& state, const std::string& texto, int64_t esperado) {
  db::TConnection& c = Database();
  auto escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope scope(escolhedor);
  TEstoque& estoque = TEstoque::GetInstance(nullptr, c);
  for (auto _ : state) {
    std::unique_ptr<TProdutoDto> p = estoque.GetSaida(texto);
    if (p->ID != esperado) {
      state.SkipWithError("wrong product");
      break;
    }
    escolhedor->Pedidos.clear();
    escolhedor->Aberturas.clear();
  }
  TEstoque::DeleteInstance();
}

void BM_GetSaidaPorChave(benchmark::State& state) { Buscar(state, "54321", 54321); }
void BM_GetSaidaPorCodigoDeBarras(benchmark::State& state) { Buscar(state, "7890000054321", 54321); }
void BM_GetSaidaPorCodigoExtra(benchmark::State& state) { Buscar(state, "2000000012345", 61725); }

}  // namespace

BENCHMARK(BM_GetSaidaPorChave)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_GetSaidaPorCodigoDeBarras)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_GetSaidaPorCodigoExtra)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK_MAIN();
