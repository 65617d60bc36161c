// The stock position over 100,000 products in 50 groups: its statement read, the report laid out by group and
// written as PDF. The analytic movement report of a month of 20,000 movements of five items each, with the items
// and the per-product summary: its statements read, laid out and written as PDF.
// Held to: 10 s for the stock position and 20 s for the analytic month (Release build).
// With VELMORA_BENCH_PDF naming a folder, each benchmark's last PDF is kept there ("PosicaoEstoque.pdf",
// "MovimentacaoAnalitica.pdf") to compare the output of two builds.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <fstream>

#include "base/empresa.h"
#include "platform/db/query_dataset.h"
#include "reports/estoque.h"
#include "reports/movimentacao_analitico.h"
#include "schema_database.h"

namespace {

void Guardar(const char* nome, const std::string& pdf) {
  const QString pasta = qEnvironmentVariable("VELMORA_BENCH_PDF");
  if (!pasta.isEmpty()) std::ofstream(pasta.toStdString() + "/" + nome + ".pdf", std::ios::binary) << pdf;
}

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
  std::string pdf;
  for (auto _ : state) {
    db::TQueryDataSet ds(conn);
    relatorios::ComandoEstoque({}).Abrir(ds);
    auto relatorio = relatorios::RelatorioEstoque(ds, DadosEmpresa, "Ativo", true);
    const report::TPreparedReport pages = relatorio->Prepare();
    paginas = pages.Pages.size();
    pdf = report::RenderPdf(pages, relatorio->PdfInfo);
    bytes = pdf.size();
    benchmark::DoNotOptimize(bytes);
  }
  Guardar("PosicaoEstoque", pdf);
  state.counters["paginas"] = static_cast<double>(paginas);
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PosicaoEstoque100MilProdutosEmPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// 20,000 effective NF-e of March 2024, half entries and half exits, each with five of 500 products.
db::TConnection& BancoMovimentos() {
  static std::unique_ptr<db::TConnection> conn = [] {
    auto c = benchsupport::BancoComEsquema("velmora_bench_relatorios_mov");
    c->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000;"
        // The stock triggers stay out of the fixture's loading: the report reads no stock.
        "SET @exec_trigger = 1;"
        "INSERT INTO produtos (idProduto, nome, un, valVenda, status)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
        " SELECT i, CONCAT('PRODUTO ', i), 'UN', 10, 'A' FROM n;"
        "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, hrMovimentacao,"
        "  numNF, nomePessoa, totalBruto, bcICMS, valICMS, totalLiquido)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
        " SELECT i, 'NFe', 'E', IF(i % 2 = 0, 'S', 'E'), DATE_ADD('2024-03-01', INTERVAL i % 31 DAY),"
        "  DATE_ADD('2024-03-01', INTERVAL i % 31 DAY), '10:00:00', i,"
        "  CONCAT('PESSOA ', i % 300), 50, 50, 9, 50 FROM n;"
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal)"
        " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)"
        " SELECT i DIV 5 + 1, i % 5 + 1, (i * 7) % 500 + 1, 1, 10, 10 FROM n;"
        "SET @exec_trigger = NULL;");
    c->Commit();
    return c;
  }();
  return *conn;
}

void BM_MovimentacaoAnaliticaMes20MilComResumoEmPdf(benchmark::State& state) {
  db::TConnection& conn = BancoMovimentos();
  DadosEmpresa.RazaoSocial = "LOJA EXEMPLO LTDA";
  relatorios::TFiltrosMovimentacao f;
  f.Inicio = EncodeDateTime(2024, 3, 1, 0, 0, 0);
  f.Fim = EncodeDateTime(2024, 3, 31, 23, 59, 59);
  f.Analitico = true;
  f.Resumo = true;
  size_t bytes = 0, paginas = 0, movimentos = 0;
  std::string pdf;
  for (auto _ : state) {
    db::TQueryDataSet mestre(conn), itens(conn), resumo(conn);
    relatorios::ComandoMovimentacaoAnalitico(relatorios::kSQLMovimentacaoAnalitico, f).Abrir(mestre);
    relatorios::ComandoItensAnalitico(relatorios::kSQLItensAnalitico, f).Abrir(itens);
    relatorios::ComandoResumoAnalitico(relatorios::kSQLResumoAnalitico, f).Abrir(resumo);
    relatorios::TOpcoesAnalitico opcoes;
    opcoes.Itens = &itens;
    opcoes.Resumo = true;
    opcoes.mResumo = relatorios::TextoResumo(relatorios::LinhasResumo(resumo));
    relatorios::TTotaisMovimentacao totais;
    auto relatorio = relatorios::RelatorioMovimentacaoAnalitico(mestre, opcoes, DadosEmpresa, totais);
    const report::TPreparedReport pages = relatorio->Prepare();
    paginas = pages.Pages.size();
    movimentos = static_cast<size_t>(mestre.RecordCount());
    pdf = report::RenderPdf(pages, relatorio->PdfInfo);
    bytes = pdf.size();
    benchmark::DoNotOptimize(bytes);
  }
  Guardar("MovimentacaoAnalitica", pdf);
  state.counters["movimentos"] = static_cast<double>(movimentos);
  state.counters["paginas"] = static_cast<double>(paginas);
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MovimentacaoAnaliticaMes20MilComResumoEmPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
