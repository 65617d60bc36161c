// The SINTEGRA file of one month with 20,000 and 100,000 goods and consumer notes of five items each (half NF-e,
// which the file holds with their items, a fifth of these received), written into a temporary folder, beside the
// floor of the month's files (one SELECT of the month's items with 25 columns written to a file). Each run reports
// its peak resident memory (pico_MB) and the file's size.
// Held to: each record family read once per period, the records written as they are made, so the peak memory does
// not grow with the month.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "platform/rtl/datetime.h"
#include "schema_database.h"
#include "sped/sintegra.h"

namespace {

const char* const kDatabase = "velmora_bench_sintegra";

db::TConnection& Banco(int notas) {
  static std::map<int, std::unique_ptr<db::TConnection>> bancos;
  std::unique_ptr<db::TConnection>& conn = bancos[notas];
  if (!conn) conn = benchsupport::MesDeNotas(std::string(kDatabase) + "_" + std::to_string(notas), notas);
  return *conn;
}

void BM_SintegraMesGrande(benchmark::State& state) {
  db::TConnection& conn = Banco(static_cast<int>(state.range(0)));
  DadosEmpresa.RazaoSocial = "EMPRESA";
  DadosEmpresa.CNPJ = "11222333000181";
  DadosEmpresa.UF = "CE";
  TScriptedDialogs dialogos;
  SetDialogProvider(&dialogos);
  const std::filesystem::path pasta = benchsupport::PastaTemporaria("velmora_bench_sintegra");
  std::filesystem::create_directories(pasta);
  const std::string arquivo = (pasta / "SINTEGRA_20240101_20240131.txt").string();
  double pico = 0, tamanho = 0;
  for (auto _ : state) {
    benchsupport::ZerarPico();
    sintegra::TSINTEGRA s(&conn);
    s.SetDataInicio(EncodeDate(2024, 1, 1));
    s.SetDataFim(EncodeDate(2024, 1, 31));
    std::string saida;
    s.Salvar(arquivo, saida);
    if (saida.empty()) state.SkipWithError("no file");
    pico = std::max(pico, benchsupport::PicoMB());
    tamanho = static_cast<double>(std::filesystem::file_size(arquivo));
  }
  state.counters["pico_MB"] = pico;
  state.counters["arquivo_MB"] = tamanho / (1 << 20);
  std::filesystem::remove_all(pasta);
  SetDialogProvider(nullptr);
}
BENCHMARK(BM_SintegraMesGrande)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->DisplayAggregatesOnly(true);

// The floor of the same month.
void BM_ItensDoMesParaArquivo(benchmark::State& state) {
  benchsupport::PisoDoMes(state, Banco(static_cast<int>(state.range(0))), "velmora_bench_sintegra_piso");
}
BENCHMARK(BM_ItensDoMesParaArquivo)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
