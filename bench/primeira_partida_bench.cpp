// The first start of a shop: the start-up check creating the whole database from nothing on the private server,
// its status texts going to the splash window's label (offscreen) as at the start of the program, beside its
// floor, the same schema created alone without a check or a status text. A fresh database for every run is made
// outside the timing.
// Held to: the first start to the login window within 12 s (Release build), the check at most 1.3 times its floor:
// the splash keeps each status readable without pausing the work.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/schema/def_vlmr.h"
#include "platform/rtl/app_paths.h"
#include "schema_database.h"
#include "shell/atualizador.h"
#include "shell/forms/frm_abertura.h"
#include "support/schema_db_test.h"

namespace {

const char* const kBanco = "velmora_bench_primeira_partida";

void ApagarBanco() {
  db::TConnection admin(testsupport::ServerParams());
  admin.ExecDirect(std::string("DROP DATABASE IF EXISTS ") + kBanco);
}

void BM_PrimeiraPartidaCriandoBanco(benchmark::State& state) {
  const std::filesystem::path pasta = benchsupport::PastaTemporaria("velmora_bench_primeira_partida");
  std::filesystem::create_directories(pasta);
  SetApplicationFolder(pasta.string() + "/");
  SetExecutableVersionInfo([](const std::string& k) {
    return k == "FileVersion" ? std::string("4.0.0.12") : k == "COD" ? std::string("VLMR") : std::string();
  });
  const std::string arquivo = (pasta / "VLMR_LOJA.cfgx").string();
  testsupport::EscreverConfiguracaoEmpresa(arquivo, kBanco);
  TScriptedDialogs dialogos;
  TDialogProviderScope escopo(dialogos);
  TAtualizador atualizador;
  TfrmAbertura splash("/nao/existe.gif");
  splash.show();
  int textos = 0;
  splash.Observador = [&textos](const std::string&) { ++textos; };
  for (auto _ : state) {
    state.PauseTiming();
    ApagarBanco();
    textos = 0;
    auto dm = std::make_unique<TDM1>();
    DM1 = dm.get();
    dm->Startup.EscolherEmpresa = [&arquivo](std::string& a) {
      a = arquivo;
      return true;
    };
    dm->Startup.CriarDefinicao = [](db::TConnection& c, bool s) { return CriarDefinicaoVLMR(c, s); };
    dm->Startup.CriarMDI = [] {};
    dm->Startup.Atualizador = &atualizador;
    SetLabelStatus([&splash](const std::string& texto) { splash.SetStatus(texto); });
    state.ResumeTiming();
    dm->ChkBanco();
    state.PauseTiming();
    SetLabelStatus(nullptr);
    const bool pronto = BancoPronto && dialogos.Calls().empty();
    dm.reset();
    DM1 = nullptr;
    state.ResumeTiming();
    if (!pronto) {
      state.SkipWithError(dialogos.Calls().empty() ? "the database was not made" : dialogos.Last().Texto.c_str());
      break;
    }
  }
  state.counters["status_texts"] = textos;
  ApagarBanco();
  std::filesystem::remove_all(pasta);
}
BENCHMARK(BM_PrimeiraPartidaCriandoBanco)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The floor: the same schema created on an empty database, no check and no status text.
void BM_EsquemaSozinho(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ApagarBanco();
    state.ResumeTiming();
    benchmark::DoNotOptimize(benchsupport::BancoComEsquema(kBanco));
  }
  ApagarBanco();
}
BENCHMARK(BM_EsquemaSozinho)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
