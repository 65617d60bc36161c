// Writing one effective exit movement of 10,000 items: through the older layer's writer, and through plain
// prepared INSERTs into the same tables, with the same stock triggers firing for every item.
// Held to: the writer within 1.5 times the plain inserts (BM_PlainInserts).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/movimentacao_blo.h"
#include "platform/db/query.h"
#include "schema_database.h"

namespace {

constexpr int kItems = 10000;
constexpr int kProducts = 100;
const char* const kDatabase = "velmora_bench_movimentacao";

db::TConnection& Database() {
  static std::unique_ptr<db::TConnection> c = [] {
    auto conn = benchsupport::BancoComEsquema(kDatabase);
    db::TQuery produto(*conn, "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un) VALUES (:id, 1, :nome, 'UN')");
    for (int id = 1; id <= kProducts; ++id) {
      produto.ParamByName("id") = int32_t{id};
      produto.ParamByName("nome") = "PRODUTO " + std::to_string(id);
      produto.ExecSQL();
    }
    conn->Commit();
    return conn;
  }();
  return *c;
}

// Movements, items and stock back to the start, without the triggers.
void Reset(db::TConnection& c) {
  c.ExecScript(
      "SET @exec_trigger = 0; SET FOREIGN_KEY_CHECKS = 0; TRUNCATE TABLE itens; TRUNCATE TABLE movimentacao; "
      "SET FOREIGN_KEY_CHECKS = 1; UPDATE produtos_estoque SET estoque = 0; SET @exec_trigger = NULL;");
  c.Commit();
}

// The stock the triggers kept must equal the items written: each item takes one unit out.
bool StockMatchesItems(db::TConnection& c) {
  db::TQuery q(c,
               "SELECT (SELECT COALESCE(SUM(estoque), 0) FROM produtos_estoque) AS estoque, "
               "(SELECT COUNT(*) FROM itens) AS itens");
  q.Open();
  return q.FieldByName("itens").AsInt64() == kItems && q.FieldByName("estoque").AsCurrency() == Currency(-kItems);
}

std::unique_ptr<TMovimentacao> Movement() {
  auto m = std::make_unique<TMovimentacao>();
  m->TpNota = "VB";
  m->ModoMov = 'S';
  m->StMov = 'E';
  m->DtEmissao = m->DtMovimentacao = EncodeDate(2026, 12, 15);
  m->HrEmissao = m->HrMovimentacao = EncodeTime(10, 0, 0);
  for (int i = 0; i < kItems; ++i) {
    auto* item = new TItemMovimentacaoDto();
    item->IdItem = i % 30000 + 1;
    item->IdProduto = i % kProducts + 1;
    item->IdEstoque = 1;
    item->Qtde = Currency(1);
    item->ValUn = Currency::FromRaw(123456);
    item->Subtotal = Currency::FromRaw(123456);
    item->CodCfop = "5102";
    m->Itens()->Add(item);
  }
  return m;
}

void BM_GravarMovimentacao(benchmark::State& state) {
  db::TConnection& c = Database();
  TMovimentacaoBlo blo(&c);
  for (auto _ : state) {
    state.PauseTiming();
    Reset(c);
    blo.SetRegistro(Movement());
    state.ResumeTiming();
    TReturnBoolean result;
    blo.Gravar(result);
    c.Commit();
    state.PauseTiming();
    if (result.HasError) state.SkipWithError(result.Mensage.c_str());
    else if (!StockMatchesItems(c)) state.SkipWithError("stock differs from the items");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// The same movement and items with plain statements: one INSERT of the movement, one prepared INSERT naming
// every column of the items table, run once per item; keys from the tables' own counters.
void BM_PlainInserts(benchmark::State& state) {
  db::TConnection& c = Database();
  std::vector<std::string> colunas;
  {
    db::TQuery q(c,
                 "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                 "TABLE_NAME = 'itens' AND COLUMN_NAME <> 'idMovimentacaoItem' ORDER BY ORDINAL_POSITION");
    for (q.Open(); !q.Eof(); q.Next()) colunas.push_back(q.Field(0).AsString());
  }
  std::string sql = "INSERT INTO itens (", valores;
  for (size_t i = 0; i < colunas.size(); ++i) {
    sql += (i ? ", `" : "`") + colunas[i] + "`";
    valores += (i ? ", :" : ":") + colunas[i];
  }
  sql += ") VALUES (" + valores + ")";
  for (auto _ : state) {
    state.PauseTiming();
    Reset(c);
    state.ResumeTiming();
    db::TQuery mov(c,
                   "INSERT INTO movimentacao (stMov, modoMov, tpNota, dtEmissao, hrEmissao, dtMovimentacao, "
                   "hrMovimentacao) VALUES ('E', 'S', 'VB', '2026-12-15', '10:00:00', '2026-12-15', '10:00:00')");
    mov.ExecSQL();
    const int64_t idMovimentacao = static_cast<int64_t>(mov.LastInsertId());
    db::TQuery item(c, sql);
    for (const std::string& coluna : colunas) item.ParamByName(coluna).SetNull();
    for (int i = 0; i < kItems; ++i) {
      item.ParamByName("idMovimentacao") = idMovimentacao;
      item.ParamByName("idItem") = int32_t{i % 30000 + 1};
      item.ParamByName("idProduto") = int64_t{i % kProducts + 1};
      item.ParamByName("idEstoque") = int32_t{1};
      item.ParamByName("qtde") = Currency(1);
      item.ParamByName("valUn") = Currency::FromRaw(123456);
      item.ParamByName("subTotal") = Currency::FromRaw(123456);
      item.ParamByName("codCfop") = "5102";
      item.ParamByName("cancelado") = "N";
      item.ExecSQL();
    }
    c.Commit();
    state.PauseTiming();
    if (!StockMatchesItems(c)) state.SkipWithError("stock differs from the items");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_GravarMovimentacao)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_PlainInserts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
