// Inserting and reading back movement items with bound parameters in one transaction.
// Held to: the same work done by the mariadb command-line client, which scripts/bench times beside it; the ratio is
// the figure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/db/query.h"
#include "support/db_test.h"

namespace {

// Both benchmarks start from a freshly created table and share one row generator. The insert run
// empties the table off the clock before each round, while the read run fills it once and then
// times only the query and the walk over its rows. The row count links the two: it sets how many
// rows are written, how many a read must find and the items reported per second.
constexpr int kRows = 10000;

std::unique_ptr<db::TConnection> OpenBenchDatabase() {
  db::TConnectionParams p = testsupport::ServerParams();
  auto admin = std::make_unique<db::TConnection>(p);
  admin->ExecDirect("CREATE DATABASE IF NOT EXISTS velmora_bench");
  // The first connection names no benchmark database, since it may not exist until the statement
  // above has run.
  p.database = "velmora_bench";
  auto c = std::make_unique<db::TConnection>(p);
  c->ExecDirect("DROP TABLE IF EXISTS itens_bench");
  c->ExecDirect(
      "CREATE TABLE itens_bench (idItem INT AUTO_INCREMENT PRIMARY KEY, idMovimentacao INT NOT NULL, idProduto INT NOT "
      "NULL, descricao VARCHAR(120), qtde DECIMAL(18,4), valorUnitario DECIMAL(18,4), valorTotal DECIMAL(18,4), "
      "cfop VARCHAR(4), dtCadastro DATETIME, cancelado CHAR(1)) ENGINE=InnoDB");
  return c;
}

void InsertRows(db::TConnection& c) {
  c.StartTransaction();
  db::TQuery q(c,
               "INSERT INTO itens_bench (idMovimentacao, idProduto, descricao, qtde, valorUnitario, valorTotal, cfop, "
               "dtCadastro, cancelado) VALUES (:mov, :prod, :descr, :qtde, :unit, :total, :cfop, :dt, :canc)");
  TDateTime now = EncodeDateTime(2026, 12, 15, 10, 0, 0);
  for (int i = 0; i < kRows; ++i) {
    // Fifty rows share a movement: rows 0 to 49 get 1, and row 9999 gets 200.
    q.ParamByName("mov") = int32_t{1 + i / 50};
    q.ParamByName("prod") = int32_t{1000 + i % 700};
    q.ParamByName("descr") = "PRODUTO DE TESTE Nº " + std::to_string(i);
    q.ParamByName("qtde") = Currency::FromRaw(10000 + i);
    q.ParamByName("unit") = Currency::FromRaw(123456);
    q.ParamByName("total") = Currency::FromRaw(123456) * Currency::FromRaw(10000 + i);
    q.ParamByName("cfop") = "5102";
    q.ParamByName("dt") = Variant::DateTime(now);
    q.ParamByName("canc") = "N";
    q.ExecSQL();
  }
  c.Commit();
}

void BM_InsertItems(benchmark::State& state) {
  auto c = OpenBenchDatabase();
  for (auto _ : state) {
    state.PauseTiming();
    // TRUNCATE commits implicitly in MariaDB, so it must stay outside the transaction InsertRows
    // opens.
    c->ExecDirect("TRUNCATE TABLE itens_bench");
    state.ResumeTiming();
    InsertRows(*c);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
// Wall time includes waiting for the server, which this process's CPU time would miss.
BENCHMARK(BM_InsertItems)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ReadItems(benchmark::State& state) {
  auto c = OpenBenchDatabase();
  InsertRows(*c);
  for (auto _ : state) {
    db::TQuery q(*c, "SELECT * FROM itens_bench WHERE idMovimentacao >= :first ORDER BY idItem");
    // Movement numbers start at 1, so 0 selects the whole table.
    q.ParamByName("first") = int32_t{0};
    q.Open();
    Currency sum;
    int64_t n = 0;
    for (; !q.Eof(); q.Next(), ++n) sum += q.FieldByName("valorTotal").AsCurrency();
    // Keeps the compiler from discarding the sum, and with it the conversions being timed.
    benchmark::DoNotOptimize(sum);
    if (n != kRows) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadItems)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
