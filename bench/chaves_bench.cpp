// Eight stations inserting rows into one table at once, each on its own connection and committing every N rows:
// with keys drawn through the program's key routine (blo_sql::ProximaChave, as every business object draws
// them), with every key drawn alone by getId, and with the table's own AUTO_INCREMENT. They are alike but for the
// key; compare their rows per second at the same N. A key handed out twice fails the run on the primary key.
// Held to: the program's keys at least 0.8 times the rows per second of AUTO_INCREMENT at the same N (a time ratio
// to BM_ChavesAutoIncremento of at most 1.25).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "schema_database.h"

namespace {

constexpr int kEstacoes = 8;
constexpr int kLinhasPorEstacao = 400;
const char* const kDatabase = "velmora_bench_chaves";

db::TConnectionParams Parametros() {
  static const bool criado = [] {
    benchsupport::BancoComEsquema(kDatabase)->Commit();
    return true;
  }();
  (void)criado;
  db::TConnectionParams p = testsupport::ServerParams();
  p.database = kDatabase;
  return p;
}

enum class TChave { Programa, GetIdAvulso, AutoIncremento };

void Inserir(benchmark::State& state, TChave chave) {
  const bool getId = chave != TChave::AutoIncremento;
  const int porTransacao = static_cast<int>(state.range(0));
  db::TConnection limpeza(Parametros());
  for (auto _ : state) {
    state.PauseTiming();
    limpeza.ExecDirect("DELETE FROM marcas");  // products name it: no TRUNCATE
    limpeza.Commit();
    // Every run opens its stations afresh off the clock, as a shop's stations start the day, so what a session
    // pays once (the key path's first draws) is on the clock of every run; the key path's session opens with the
    // station, as the station's own does.
    std::vector<std::unique_ptr<db::TConnection>> estacoes;
    for (int e = 0; e < kEstacoes; ++e) {
      estacoes.push_back(std::make_unique<db::TConnection>(Parametros()));
      if (chave == TChave::Programa) estacoes.back()->Companion();
    }
    std::vector<std::string> falhas(kEstacoes);
    state.ResumeTiming();
    std::vector<std::thread> threads;
    for (int e = 0; e < kEstacoes; ++e) {
      threads.emplace_back([&, e] {
        db::TConnection& c = *estacoes[static_cast<size_t>(e)];
        try {
          db::TQuery inserir(c, getId ? "INSERT INTO marcas (idMarca, descricao) VALUES (:id, :d)"
                                      : "INSERT INTO marcas (descricao) VALUES (:d)");
          db::TQuery avulsa(c, "SELECT getId(\"marcas\") AS id");
          for (int i = 1; i <= kLinhasPorEstacao; ++i) {
            if (chave == TChave::Programa) inserir.ParamByName("id") = blo_sql::ProximaChave(c, "marcas");
            if (chave == TChave::GetIdAvulso) {
              avulsa.Open();
              inserir.ParamByName("id") = avulsa.FieldByName("id").AsInt64();
              avulsa.Close();
            }
            inserir.ParamByName("d") = Concat("E", std::to_string(e));
            inserir.ExecSQL();
            if (i % porTransacao == 0) c.Commit();
          }
          c.Commit();
        } catch (const std::exception& erro) {
          falhas[static_cast<size_t>(e)] = erro.what();
        }
      });
    }
    for (std::thread& t : threads) t.join();
    state.PauseTiming();
    std::string falha;
    for (const std::string& f : falhas)
      if (falha.empty()) falha = f;
    db::TQuery conta(limpeza, "SELECT COUNT(*) FROM marcas");
    conta.Open();
    if (falha.empty() && conta.Field(0).AsInt64() != kEstacoes * kLinhasPorEstacao) falha = "rows are missing";
    conta.Close();
    estacoes.clear();
    // A failed run ends the benchmark with the timer stopped: resuming it after the error aborts the program.
    if (!falha.empty()) {
      state.SkipWithError(falha.c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEstacoes * kLinhasPorEstacao);
}

// The program's key path: blocks within a transaction.
void BM_ChavesPrograma(benchmark::State& state) { Inserir(state, TChave::Programa); }
// Every key drawn alone by getId in a one-row SELECT inside the station's transaction, which holds the table's
// counter row until it commits: what the key path avoids by drawing on its companion session.
void BM_ChavesGetIdAvulso(benchmark::State& state) { Inserir(state, TChave::GetIdAvulso); }
void BM_ChavesAutoIncremento(benchmark::State& state) { Inserir(state, TChave::AutoIncremento); }

}  // namespace

// A run lasts 20 to 60 ms and swings by a fifth with the scheduling of sixteen threads on a few cores, and the
// machine's load drifts over seconds: each repetition is the mean of ten runs, and nine repetitions of each
// take turns with the others', so that the medians decide a ratio of 1.25.
BENCHMARK(BM_ChavesPrograma)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(10)->Repetitions(9);
// A second per run at 50: a few runs tell it.
BENCHMARK(BM_ChavesGetIdAvulso)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2)->Repetitions(5);
BENCHMARK(BM_ChavesAutoIncremento)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(10)->Repetitions(9);

BENCHMARK_MAIN();
