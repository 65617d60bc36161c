// The stock position over 100,000 products in 50 groups: its statement read, the report laid out by group and
// written as a PDF file. The analytic movement report of a month of 20,000 and of 100,000 movements of five items
// each, with the items and the per-product summary: its movements and their items read a block at a time as the
// layout reaches them, laid out and written as a PDF file. Each beside its floor, the report's own statements
// opened and every row read, and each run reports its peak resident memory (pico_MB).
// Held to: 10 s for the stock position and 20 s for the analytic month of 20,000 (Release build), and a peak of at
// most 200 MB for each report at any size: the pages go to the file as they are made.
// With VELMORA_BENCH_PDF naming a folder, each benchmark's last PDF is kept there ("PosicaoEstoque.pdf",
// "MovimentacaoAnalitica_20000.pdf") to compare the output of two builds.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <filesystem>
#include <map>

#include "base/empresa.h"
#include "platform/db/query_dataset.h"
#include "reports/estoque.h"
#include "reports/movimentacao_analitico.h"
#include "schema_database.h"

namespace {

// Where a run writes its PDF, in a folder of this process; kept in VELMORA_BENCH_PDF's folder when it names one.
struct TPdfDaRodada {
  std::filesystem::path pasta = benchsupport::PastaTemporaria("velmora_bench_relatorios");
  std::filesystem::path arquivo;
  std::string nome;
  explicit TPdfDaRodada(std::string n) : nome(std::move(n)) {
    std::filesystem::create_directories(pasta);
    arquivo = pasta / (nome + ".pdf");
  }
  ~TPdfDaRodada() {
    const QString guardar = qEnvironmentVariable("VELMORA_BENCH_PDF");
    std::error_code ec;
    if (!guardar.isEmpty() && std::filesystem::exists(arquivo))
      std::filesystem::copy_file(arquivo, std::filesystem::path(guardar.toStdString()) / (nome + ".pdf"),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::remove_all(pasta, ec);
  }
};

// Every row of the dataset read, as a report's bands would read them.
size_t LerTudo(db::TQueryDataSet& ds) {
  size_t n = 0;
  for (ds.First(); !ds.Eof(); ds.Next())
    for (int f = 0; f < ds.FieldCount(); ++f) n += ds.CurrentValue(f).AsString().size();
  return n;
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
  TPdfDaRodada pdf("PosicaoEstoque");
  double bytes = 0, pico = 0;
  for (auto _ : state) {
    benchsupport::ZerarPico();
    db::TQueryDataSet ds(conn);
    relatorios::ComandoEstoque({}).Abrir(ds);
    auto relatorio = relatorios::RelatorioEstoque(ds, DadosEmpresa, "Ativo", true);
    relatorio->SaveToPdfFile(pdf.arquivo.string());
    pico = std::max(pico, benchsupport::PicoMB());
    bytes = static_cast<double>(std::filesystem::file_size(pdf.arquivo));
  }
  state.counters["pico_MB"] = pico;
  state.counters["pdf_bytes"] = bytes;
}
BENCHMARK(BM_PosicaoEstoque100MilProdutosEmPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Its floor: the report's statement opened and every row read.
void BM_ConsultaPosicaoEstoque(benchmark::State& state) {
  db::TConnection& conn = Banco();
  double pico = 0;
  for (auto _ : state) {
    benchsupport::ZerarPico();
    db::TQueryDataSet ds(conn);
    relatorios::ComandoEstoque({}).Abrir(ds);
    benchmark::DoNotOptimize(LerTudo(ds));
    pico = std::max(pico, benchsupport::PicoMB());
  }
  state.counters["pico_MB"] = pico;
}
BENCHMARK(BM_ConsultaPosicaoEstoque)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// `notas` effective NF-e of March 2024, half entries and half exits, each with five of 500 products.
db::TConnection& BancoMovimentos(int notas) {
  static std::map<int, std::unique_ptr<db::TConnection>> bancos;
  std::unique_ptr<db::TConnection>& conn = bancos[notas];
  if (!conn) {
    auto c = benchsupport::BancoComEsquema("velmora_bench_relatorios_mov_" + std::to_string(notas));
    const std::string n = std::to_string(notas), itens = std::to_string(notas * 5 - 1);
    c->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000;"
        // The stock triggers stay out of the fixture's loading: the report reads no stock.
        "SET @exec_trigger = 1;"
        "INSERT INTO produtos (idProduto, nome, un, valVenda, status)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
        " SELECT i, CONCAT('PRODUTO ', i), 'UN', 10, 'A' FROM n;"
        "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, hrMovimentacao,"
        "  numNF, nomePessoa, totalBruto, bcICMS, valICMS, totalLiquido)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ")"
        " SELECT i, 'NFe', 'E', IF(i % 2 = 0, 'S', 'E'), DATE_ADD('2024-03-01', INTERVAL i % 31 DAY),"
        "  DATE_ADD('2024-03-01', INTERVAL i % 31 DAY), '10:00:00', i,"
        "  CONCAT('PESSOA ', i % 300), 50, 50, 9, 50 FROM n;"
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal)"
        " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + itens + ")"
        " SELECT i DIV 5 + 1, i % 5 + 1, (i * 7) % 500 + 1, 1, 10, 10 FROM n;"
        "SET @exec_trigger = NULL;");
    c->Commit();
    conn = std::move(c);
  }
  return *conn;
}

relatorios::TFiltrosMovimentacao MarcoAnalitico() {
  relatorios::TFiltrosMovimentacao f;
  f.Inicio = EncodeDateTime(2024, 3, 1, 0, 0, 0);
  f.Fim = EncodeDateTime(2024, 3, 31, 23, 59, 59);
  f.Analitico = true;
  f.Resumo = true;
  return f;
}

void BM_MovimentacaoAnaliticaMesComResumoEmPdf(benchmark::State& state) {
  const int notas = static_cast<int>(state.range(0));
  db::TConnection& conn = BancoMovimentos(notas);
  DadosEmpresa.RazaoSocial = "LOJA EXEMPLO LTDA";
  const relatorios::TFiltrosMovimentacao f = MarcoAnalitico();
  TPdfDaRodada pdf("MovimentacaoAnalitica_" + std::to_string(notas));
  double bytes = 0, movimentos = 0, pico = 0;
  for (auto _ : state) {
    benchsupport::ZerarPico();
    relatorios::TMovimentosEmBlocos blocos(conn, f);
    db::TQueryDataSet resumo(conn);
    relatorios::ComandoResumoAnalitico(relatorios::kSQLResumoAnalitico, f).Abrir(resumo);
    relatorios::TOpcoesAnalitico opcoes;
    opcoes.Resumo = true;
    opcoes.mResumo = relatorios::TextoResumo(relatorios::LinhasResumo(resumo));
    relatorios::TTotaisMovimentacao totais;
    auto relatorio = relatorios::RelatorioMovimentacaoAnalitico(blocos, opcoes, DadosEmpresa, totais);
    relatorio->OnDataRecord = [&movimentos, registros = relatorio->OnDataRecord](int registro, bool& fim) {
      registros(registro, fim);
      if (!fim) movimentos = registro;
    };
    relatorio->SaveToPdfFile(pdf.arquivo.string());
    pico = std::max(pico, benchsupport::PicoMB());
    bytes = static_cast<double>(std::filesystem::file_size(pdf.arquivo));
  }
  state.counters["movimentos"] = movimentos;
  state.counters["pico_MB"] = pico;
  state.counters["pdf_bytes"] = bytes;
}
BENCHMARK(BM_MovimentacaoAnaliticaMesComResumoEmPdf)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(3);

// Its floor: the report's statements opened, block after block, and every row read.
void BM_ConsultasMovimentacaoAnalitica(benchmark::State& state) {
  db::TConnection& conn = BancoMovimentos(static_cast<int>(state.range(0)));
  const relatorios::TFiltrosMovimentacao f = MarcoAnalitico();
  double pico = 0;
  for (auto _ : state) {
    benchsupport::ZerarPico();
    relatorios::TMovimentosEmBlocos blocos(conn, f);
    size_t lido = 0;
    uint64_t bloco = 0;
    for (int r = 1; blocos.Registro(r); ++r)
      if (blocos.Bloco() != bloco) {
        bloco = blocos.Bloco();
        lido += LerTudo(blocos.Mestre()) + LerTudo(*blocos.Itens());
      }
    db::TQueryDataSet resumo(conn);
    relatorios::ComandoResumoAnalitico(relatorios::kSQLResumoAnalitico, f).Abrir(resumo);
    benchmark::DoNotOptimize(lido + LerTudo(resumo));
    pico = std::max(pico, benchsupport::PicoMB());
  }
  state.counters["pico_MB"] = pico;
}
BENCHMARK(BM_ConsultasMovimentacaoAnalitica)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
