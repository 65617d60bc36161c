// The accounting export of one month with 20,000 and 100,000 goods and consumer notes of five items each (half
// NF-e, a fifth of these received, half NFC-e), both goods families written into a temporary folder, the bars and
// the log silent, beside the floor of the month's files (one SELECT of the month's items with 25 columns written
// to a file). Each run reports its peak resident memory (pico_MB) and the files' size.
// Held to: the items and summaries of each run read once, never one query per note; the files go to disk as they
// are made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "accounting/fortes.h"
#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "platform/rtl/datetime.h"
#include "schema_database.h"

namespace {

const char* const kDatabase = "velmora_bench_fortes";

// A month of `notas` notes; one database per size, built on first use.
db::TConnection& Banco(int notas) {
  static std::map<int, std::unique_ptr<db::TConnection>> bancos;
  std::unique_ptr<db::TConnection>& conn = bancos[notas];
  if (!conn) conn = benchsupport::MesDeNotas(std::string(kDatabase) + "_" + std::to_string(notas), notas);
  return *conn;
}

class TBarraMuda : public fortes::IBarraProgresso {
 public:
  void SetMaximo(int maximo) override { maximo_ = maximo; }
  int Maximo() const override { return maximo_; }
  void SetPosicao(int) override {}
  void Avancar() override {}

 private:
  int maximo_ = 0;
};

class TLogMudo : public fortes::ILogExportacao {
 public:
  void Limpar() override {}
  void SetFonte(const fortes::TFonteLog&) override {}
  void Adicionar(const std::string&) override {}
};

void BM_SalvarMesFortes(benchmark::State& state) {
  db::TConnection& conn = Banco(static_cast<int>(state.range(0)));
  DadosEmpresa.RazaoSocial = "EMPRESA";
  DadosEmpresa.CNPJ = "11222333000181";
  DadosEmpresa.UF = "CE";
  DadosEmpresa.CRT = 3;
  DadosEmpresa.Lucro = 'R';
  SetNowSource([] { return EncodeDateTime(2024, 2, 10, 9, 0, 0); });
  TScriptedDialogs dialogos;
  SetDialogProvider(&dialogos);
  const std::filesystem::path pasta = benchsupport::PastaTemporaria("velmora_bench_fortes");
  std::filesystem::create_directories(pasta);
  TBarraMuda registros, itens;
  TLogMudo log;
  size_t arquivos = 0;
  double pico = 0, tamanho = 0;
  for (auto _ : state) {
    benchsupport::ZerarPico();
    fortes::TFortes f(conn);
    f.NomeSistemaOrigem = "velmora";
    f.CodigoFortes = "ABC";
    f.DataInicio = EncodeDate(2024, 1, 1);
    f.DataFim = EncodeDate(2024, 1, 31);
    f.ProgressRegistros = &registros;
    f.ProgressItens = &itens;
    f.Text = &log;
    // "Go to the folder?": no.
    dialogos.QueueMensagem(7);
    std::string saida;
    f.Salvar(pasta.string() + "/", saida);
    if (saida.empty()) state.SkipWithError("the month gave its error file");
    arquivos = f.ArqGerados.size();
    pico = std::max(pico, benchsupport::PicoMB());
    tamanho = 0;
    for (const std::string& a : f.ArqGerados) tamanho += static_cast<double>(std::filesystem::file_size(a));
  }
  state.counters["arquivos"] = static_cast<double>(arquivos);
  state.counters["pico_MB"] = pico;
  state.counters["arquivo_MB"] = tamanho / (1 << 20);
  std::filesystem::remove_all(pasta);
  SetDialogProvider(nullptr);
  SetNowSource(nullptr);
}
BENCHMARK(BM_SalvarMesFortes)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// The floor of the same month.
void BM_ItensDoMesParaArquivo(benchmark::State& state) {
  benchsupport::PisoDoMes(state, Banco(static_cast<int>(state.range(0))), "velmora_bench_fortes_piso");
}
BENCHMARK(BM_ItensDoMesParaArquivo)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
