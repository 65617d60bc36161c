// The stock list over 100,000 movements: opening with the default filter and with "Todos", refreshing, a search
// text as the find dialog runs it; and the header totals of a 1,000-item movement.
// Held to: under 300 ms to open or refresh the list.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "movements/movimentacao_nfe.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "schema_database.h"

namespace {

using namespace movimentacao_nfe;

const char* const kDatabase = "velmora_bench_movimentacao_lista";
constexpr int kMovimentos = 100000;
constexpr int kItens = 1000;

// Movements of both directions and every kind over two years up to 15 December 2026; movement 1 has the items.
TDM1& Modulo() {
  static std::unique_ptr<TDM1> dm = [] {
    auto conn = benchsupport::BancoComEsquema(kDatabase);
    // Kind, state, direction and date all derive from i, so every run gets the same data: movement
    // 1 is 'S', 'NFCe', 'E', dated 14 December 2026. Of its 1,000 items, every fiftieth is
    // cancelled (20) and every third has cstICMS '101' (333). @exec_trigger keeps the stock
    // triggers out of the bulk load and is put back to NULL at the end.
    conn->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000; SET @exec_trigger = 0;"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un) VALUES (1, 1, 'PRODUTO', 'UN');"
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, idNatOp,"
        " nomePessoa, cpfCnpj, numNF)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kMovimentos) + ")"
        " SELECT i, IF(i % 2 = 0, 'E', 'S'), ELT(1 + i % 8, 'NFe', 'NFCe', 'VB', 'CF', 'AJU', 'CMP', 'TRA', 'NF1'),"
        " ELT(1 + i % 4, 'M', 'E', 'C', 'D'), DATE('2026-12-15') - INTERVAL (i % 730) DAY,"
        " DATE('2026-12-15') - INTERVAL (i % 730) DAY, 1 + i % 6, CONCAT('CLIENTE ', i), LPAD(i, 14, '0'), i FROM n;"
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, bcICMS, vICMS, cstICMS, pesoBruto,"
        " pesoLiquido, cancelado)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kItens) + ")"
        " SELECT 1, i, 1, 1.5, 3.333, 5.00, 5.00, 0.90, IF(i % 3 = 0, '101', '000'), 1.2, 1.1, IF(i % 50 = 0, 'S', 'N')"
        " FROM n;"
        "SET @exec_trigger = NULL;");
    // The benchmarks work through the module returned next, not through this connection, so the
    // rows must be committed before it closes.
    conn->Commit();
    return benchsupport::ModuloNoBanco(kDatabase);
  }();
  return *dm;
}

// The dates are fixed to match the generated movements, so the row count does not depend on the
// day of the run. The window covers day offsets 0 to 30 of the 730 generated. Type 0 also leaves
// the situation empty, while another type asks for 'M'.
TFiltroLista Filtro(int tipo) {
  TFiltroLista f;
  f.Modo = 'S';
  f.Inicio = EncodeDate(2026, 11, 15);
  f.Fim = EncodeDate(2026, 12, 15);
  f.IndiceTipo = tipo;
  f.Situacao = std::string(tipo == 0 ? "" : "M");
  return f;
}

void BM_AbrirListaPadrao(benchmark::State& state) {
  TDM1& dm = Modulo();
  for (auto _ : state) {
    // AplicarFiltro has to leave the query open, since the record count is read straight after it.
    AplicarFiltro(dm.zqMovimentacao, Filtro(4));
    benchmark::DoNotOptimize(dm.zqMovimentacao.RecordCount());
  }
}
BENCHMARK(BM_AbrirListaPadrao)->Unit(benchmark::kMillisecond);

void BM_AbrirListaTodos(benchmark::State& state) {
  TDM1& dm = Modulo();
  for (auto _ : state) {
    AplicarFiltro(dm.zqMovimentacao, Filtro(0));
    benchmark::DoNotOptimize(dm.zqMovimentacao.RecordCount());
  }
  state.counters["linhas"] = dm.zqMovimentacao.RecordCount();
}
BENCHMARK(BM_AbrirListaTodos)->Unit(benchmark::kMillisecond);

void BM_AtualizarLista(benchmark::State& state) {
  TDM1& dm = Modulo();
  // The module is shared by the benchmarks in this program, so the filter is applied here instead
  // of relying on what the previous one left. It stays outside the loop, which times the refresh
  // alone.
  AplicarFiltro(dm.zqMovimentacao, Filtro(0));
  for (auto _ : state) {
    dm.zqMovimentacao.Refresh();
    benchmark::DoNotOptimize(dm.zqMovimentacao.RecordCount());
  }
}
BENCHMARK(BM_AtualizarLista)->Unit(benchmark::kMillisecond);

// The find dialog's query: the list's conditions and the text in any of its columns, ten rows.
void BM_BuscaTexto(benchmark::State& state) {
  TDM1& dm = Modulo();
  // The condition comes as text plus the named parameters it mentions; the loop below must bind
  // them on each new query before Open. :busca appears three times in the text but is bound once,
  // by name.
  const TCondicao c = CondicaoLista(Filtro(0), "");
  const std::string sql = "SELECT idMovimentacao, chaveNFe, nomePessoa, cpfCnpj FROM movimentacao WHERE " + c.Texto +
                          " AND (nomePessoa LIKE :busca OR cpfCnpj LIKE :busca OR chaveNFe LIKE :busca)"
                          " ORDER BY idMovimentacao LIMIT 10";
  for (auto _ : state) {
    db::TQuery q(dm.FDConnection, sql);
    for (const auto& [nome, valor] : c.Parametros) q.ParamByName(nome) = valor;
    // With a wildcard on both sides the text may stand anywhere in a column, so an ordinary index
    // cannot narrow the search.
    q.ParamByName("busca") = Variant(Concat("%", PadraoBuscaLike("CLIENTE 99"), "%"));
    q.Open();
    benchmark::DoNotOptimize(q.Eof());
  }
}
BENCHMARK(BM_BuscaTexto)->Unit(benchmark::kMillisecond);

void BM_RecalcularTotais1000Itens(benchmark::State& state) {
  TDM1& dm = Modulo();
  dm.zqMovimentacao.Close();
  // The WHERE clause is put in by position: index 5 must remain the query's condition line, and
  // the table's alias must remain m. Movement 1 is chosen because it is the only one given items.
  dm.zqMovimentacao.SQL()[5] = "WHERE m.idMovimentacao = 1";
  dm.zqMovimentacao.Open();
  dm.zqItens.Open();
  for (auto _ : state) {
    RecalcularTotais(dm.zqMovimentacao, dm.zqItens, "S");
    benchmark::DoNotOptimize(dm.zqMovimentacao.FieldByName("totalLiquido").AsCurrency());
  }
  // Drops any pending edit of the header, then takes the condition out again, so that the shared
  // query does not stay tied to movement 1.
  dm.zqMovimentacao.Cancel();
  SQLRemoveWhere(dm.zqMovimentacao, false);
}
BENCHMARK(BM_RecalcularTotais1000Itens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
