// Layout and PDF of a 500-row banded report with a header, a detail and a footer per page: the till prints a
// receipt per sale through the same engine.
// Held to: no figure was set; the medians are reported.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "platform/report/report.h"

namespace {

using namespace report;

// Builds the fixed report that both benchmarks lay out, once and outside their timed loops. The
// detail callback keeps this object's address and references to its labels, so an instance must
// stay where it was constructed for as long as it is prepared.
struct TBenchReport {
  TReport r;
  TBenchReport() {
    r.Title = "Relatório de vendas";
    // Record 501 is the first to signal the end, so records 1 to 500 print.
    r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 500; };
    TBand& header = r.AddBand("phCabecalho", TBandType::Header, 40);
    header.Add<TLabel>("lTitulo", 0, 8, 400, 20).Caption = "RELAÇÃO DE VENDAS DO DIA";
    header.Add<TSystemInfo>("lPagina", 600, 8, 110, 16).Alignment = TAlignment::Right;
    header.Borders.Bottom = true;
    TBand& detail = r.AddBand("deItem", TBandType::Detail, 18);
    TLabel& code = detail.Add<TLabel>("lCodigo", 0, 1, 80, 16);
    TLabel& name = detail.Add<TLabel>("lDescricao", 90, 1, 380, 16);
    TLabel& qty = detail.Add<TLabel>("lQtde", 480, 1, 80, 16);
    TLabel& total = detail.Add<TLabel>("lTotal", 570, 1, 140, 16);
    qty.Alignment = total.Alignment = TAlignment::Right;
    // The same four labels are refilled for each row. Record 8 gives code 100008, quantity "2,000"
    // (8 % 7 + 1), total "R$ 24,45" and, being even, a grey band.
    detail.BeforePrint = [this, &code, &name, &qty, &total](TBand& band, bool&) {
      const int rec = r.RecordNumber();
      code.Caption = std::to_string(100000 + rec);
      name.Caption = "PRODUTO DE TESTE Nº " + std::to_string(rec) + " - DESCRIÇÃO LONGA";
      qty.Caption = std::to_string(rec % 7 + 1) + ",000";
      total.Caption = "R$ " + std::to_string(rec * 3) + ",45";
      band.Transparent = rec % 2 == 1;
      band.Color = ColorRGB(229, 229, 229);
    };
    TBand& footer = r.AddBand("rpRodape", TBandType::Footer, 24);
    footer.AlignToBottom = true;
    footer.Add<TLabel>("lRodape", 0, 4, 400, 16).Caption = "Impresso pelo sistema";
  }
};

void BM_Layout500Rows(benchmark::State& state) {
  TBenchReport bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.r.Prepare());
}
BENCHMARK(BM_Layout500Rows)->Unit(benchmark::kMillisecond);

void BM_LayoutAndPdf500Rows(benchmark::State& state) {
  TBenchReport bench;
  size_t bytes = 0;
  for (auto _ : state) {
    const TPreparedReport pages = bench.r.Prepare();
    // Layout is timed here too, so the rendering cost is this figure less that of
    // BM_Layout500Rows.
    bytes = RenderPdf(pages, bench.r.PdfInfo).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LayoutAndPdf500Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is constructed, so the default must
  // be set before it; a value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
