// The TXT reader over a file of 1000 notes of layout 4.00 with four items each: the file's lines cut into notes
// at their "A|" lines and each note read into a fresh document, as the TXT import does before it stores a note.
// Reported: the time per note (the counter "por_nota", in seconds).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "inbound/notas_txt.h"
#include "inbound/txt_reader.h"
#include "nfe/model/nfe_document.h"
#include "platform/rtl/text.h"

namespace {

constexpr int kNotas = 1000;

std::vector<std::string> LinhasDoArquivo() {
  std::string arquivo = "NOTA FISCAL|" + std::to_string(kNotas) + "\n";
  for (int i = 1; i <= kNotas; ++i) {
    const std::string nota = txttest::Nota400(std::to_string(i));
    const size_t itens = nota.find("H|"), totais = nota.find("W|");
    std::string quatro;
    for (int k = 0; k < 4; ++k) quatro += nota.substr(itens, totais - itens);
    arquivo += nota.substr(0, itens) + quatro + nota.substr(totais);
  }
  std::vector<std::string> linhas = SplitLines(arquivo);
  while (!linhas.empty() && linhas.back().empty()) linhas.pop_back();
  return linhas;
}

void BM_LerNotasTxt(benchmark::State& state) {
  const std::vector<std::string> linhas = LinhasDoArquivo();
  for (auto _ : state) {
    int lidas = 0;
    for (size_t i = 1; i < linhas.size();) {
      std::vector<std::string> nota{"NOTA FISCAL|1|"};
      do nota.push_back(linhas[i++]);
      while (i < linhas.size() && !linhas[i].starts_with("A|"));
      nfe::TNFe documento;
      inbound::TNFeRTXT leitor(documento);
      leitor.ConteudoArquivo = std::move(nota);
      lidas += leitor.LerTxt() && documento.Det.Count() == 4;
    }
    if (lidas != kNotas) state.SkipWithError("a note was not read whole");
    benchmark::DoNotOptimize(lidas);
  }
  state.counters["por_nota"] =
      benchmark::Counter(kNotas, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LerNotasTxt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
