// Scanning a folder of 500 signed, authorised 10-item notes addressed to the company: each file read, checked
// (signature, emitter's certificate, protocol), looked up among the movements and listed.
// Held to: the whole folder in under 5 s on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "inbound/importacao_xml.h"
#include "inbound/notas_recebidas.h"
#include "schema_database.h"
#include "support/temp_dir.h"

namespace {

constexpr int kNotas = 500;
constexpr int kItens = 10;

struct TPasta {
  std::unique_ptr<db::TConnection> conexao = benchsupport::BancoComEsquema("velmora_bench_inbound");
  testsupport::TempDir pasta;
  TPasta() {
    for (int n = 1; n <= kNotas; ++n) {
      const inboundtest::TNotaAssinada nota =
          inboundtest::NotaDe(inboundtest::kFornecedor, inboundtest::kEmpresa, 1000 + n, kItens);
      inboundtest::Gravar(pasta / (nota.chave + "-procNFe.xml"), inboundtest::Autorizada(nota));
    }
  }
};

TPasta& Pasta() {
  static TPasta p;
  return p;
}

void BM_VarrerPasta(benchmark::State& state) {
  TPasta& p = Pasta();
  inbound::TImportacaoXML importacao(*p.conexao, inboundtest::kEmpresa);
  for (auto _ : state) {
    std::vector<inbound::TRecusa> recusas;
    importacao.CarregarPasta(p.pasta.Path().string() + "/", recusas);
    if (importacao.Count() != kNotas || !recusas.empty()) state.SkipWithError("not every note was listed");
  }
  // Seconds per note.
  state.counters["por_nota"] = benchmark::Counter(
      kNotas, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VarrerPasta)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
