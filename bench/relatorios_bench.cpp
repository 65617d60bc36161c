// The stock position over 100,000 products in 50 groups: its statement read, the report laid out by group and
// written as PDF.
// Held to: no figure was set; the median is reported.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "base/empresa.h"
#include "platform/db/query_dataset.h"
#include "reports/estoque.h"
#include "schema_database.h"

namespace {

db::TConnection& Banco() {
  static std::unique_ptr<db::TConnection> conn = [] {
    auto c = benchsupport::BancoComEsquema("velmora_bench_relatorios");
    c->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000;"
        "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)"
        " SELECT i, CONCAT('GRUPO ', LPAD(i, 2, '0')), 'P', '00' FROM n"
        " ON DUPLICATE KEY UPDATE descricao = VALUES(descricao), tipo = 'P';"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
        " SELECT i, i % 50 + 1, CONCAT('PRODUTO ', i), 'UN', 10, 'A', 'T' FROM n;");
    c->Commit();
    return c;
  }();
  return *conn;
}

void BM_PosicaoEstoque100MilProdutosEmPdf(benchmark::State& state) {
  db::TConnection& conn = Banco();
  DadosEmpresa.RazaoSocial = "LOJA EXEMPLO LTDA";
  size_t bytes = 0, paginas = 0;
  for (auto _ : state) {
    db::TQueryDataSet ds(conn);
    relatorios::ComandoEstoque({}).Abrir(ds);
    auto relatorio = relatorios::RelatorioEstoque(ds, DadosEmpresa, "Ativo", true);
    const report::TPreparedReport pages = relatorio->Prepare();
    paginas = pages.Pages.size();
    bytes = report::RenderPdf(pages, relatorio->PdfInfo).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["paginas"] = static_cast<double>(paginas);
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PosicaoEstoque100MilProdutosEmPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
