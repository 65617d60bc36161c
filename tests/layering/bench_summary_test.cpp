// scripts/bench's table, from result files as the benchmark programs leave them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "support/temp_dir.h"

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends, and the script
// started afterwards finds a complete file.
void Escrever(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream(arquivo, std::ios::binary) << texto;
}

// Google Benchmark's JSON of one repetition run of a benchmark.
std::string Execucao(const std::string& nome, double real, double cpu) {
  return "{\"name\": \"" + nome + "\", \"run_name\": \"" + nome + "\", \"run_type\": \"iteration\", \"real_time\": " +
         std::to_string(real) + ", \"cpu_time\": " + std::to_string(cpu) + ", \"time_unit\": \"ms\"}";
}

struct TSaida {
  int status;
  std::string texto;  // standard output and error
};

TSaida Resumir(const testsupport::TempDir& pasta) {
  // The single quotes keep a path with spaces as one argument, and 2>&1 sends Python's error
  // output into the same pipe, where the test can look for a traceback.
  const std::string comando = "python3 " VELMORA_TOP_SOURCE_DIR "/scripts/bench_summary.py '" +
                              (pasta / "benchmarks.tsv").string() + "' '" + (pasta / "results").string() + "' '" +
                              (pasta / "summary.md").string() + "' 2>&1";
  FILE* saida = popen(comando.c_str(), "r");
  TSaida r{-1, ""};
  char bloco[4096];
  // The pipe is read to its end before pclose, so a script with much output cannot block on a full
  // pipe while the test waits for it.
  for (size_t n; (n = fread(bloco, 1, sizeof bloco, saida)) > 0;) r.texto.append(bloco, n);
  const int status = pclose(saida);
  // pclose gives a wait status, not an exit code; a script ended by a signal leaves -1, which
  // matches neither expected status.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(BenchSummary, RowsShowWallAndCpuSpreadAndProgramsWithoutAWholeResultFail) {
  testsupport::TempDir pasta;
  std::filesystem::create_directories(pasta / "results");
  Escrever(pasta / "benchmarks.tsv",
           "bom\t/bin/true\tBM_Lento=BM_Piso\nvazio\t/bin/true\t\ncortado\t/bin/true\t\nsaiu\t/bin/true\t\n");
  // The two benchmarks alternate and their times are unsorted, so the values must be grouped by
  // name and ordered: 30, 20, 25 give the median 25, 10, 12, 11 give 11, and 25 / 11 shows as
  // 2.27.
  const std::string bom = "{\"context\": {}, \"benchmarks\": [" + Execucao("BM_Lento/10", 30, 3) + ", " +
                          Execucao("BM_Piso/10", 10, 1) + ", " + Execucao("BM_Lento/10", 20, 2) + ", " +
                          Execucao("BM_Piso/10", 12, 1.5) + ", " + Execucao("BM_Lento/10", 25, 4) + ", " +
                          Execucao("BM_Piso/10", 11, 1) + "]}";
  Escrever(pasta / "results" / "bom.json", bom);
  Escrever(pasta / "results" / "vazio.json", "");
  // Half of the valid JSON opens its lists but never closes them. The status written for it is
  // still 0, so the failure has to be found in the result file itself.
  Escrever(pasta / "results" / "cortado.json", bom.substr(0, bom.size() / 2));
  for (const char* p : {"bom", "vazio", "cortado"}) Escrever(pasta / "results" / (std::string(p) + ".status"), "0\n");
  Escrever(pasta / "results" / "saiu.status", "134\n");  // killed before writing anything

  const TSaida r = Resumir(pasta);
  // Python also exits with 1 on an uncaught exception, so this status alone does not show that the
  // script reported the failures itself; the traceback check tells the two apart.
  EXPECT_EQ(r.status, 1) << r.texto;
  EXPECT_EQ(r.texto.find("Traceback"), std::string::npos) << r.texto;
  std::ifstream in(pasta / "summary.md");
  const std::string tabela((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The benchmark's wall median with its minimum and maximum, the CPU spread, the floor's wall spread, the ratio.
  EXPECT_NE(tabela.find("| bom | BM_Lento/10 | 25.00 ms (20.00 ms–30.00 ms) | 3.00 ms (2.00 ms–4.00 ms) | "
                        "BM_Piso/10 | 11.00 ms (10.00 ms–12.00 ms) | 2.27 | ok |"),
            std::string::npos)
      << tabela;
  for (const char* linha : {"| vazio |  |  |  |  |  |  | failed (no result) |",
                            "| cortado |  |  |  |  |  |  | failed (no result) |",
                            "| saiu |  |  |  |  |  |  | failed (exit 134) |"})
    EXPECT_NE(tabela.find(linha), std::string::npos) << linha << "\n" << tabela;
}

// A benchmark that tells its own peak memory (pico_MB) shows it, the largest of its repetitions; the others leave
// the column empty.
TEST(BenchSummary, APeakMemoryCounterShowsTheLargestOfTheRepetitions) {
  testsupport::TempDir pasta;
  std::filesystem::create_directories(pasta / "results");
  Escrever(pasta / "benchmarks.tsv", "rel\t/bin/true\tBM_Pdf=BM_Consulta\n");
  auto comPico = [](const std::string& nome, double real, double pico) {
    std::string e = Execucao(nome, real, real);
    return e.substr(0, e.size() - 1) + ", \"pico_MB\": " + std::to_string(pico) + "}";
  };
  // The largest peak, 171.6, stands in the middle, so taking the first or the last repetition
  // would fail the test; the table rounds it to 172 MB.
  Escrever(pasta / "results" / "rel.json",
           "{\"context\": {}, \"benchmarks\": [" + comPico("BM_Pdf/20000", 30, 150) + ", " +
               comPico("BM_Pdf/20000", 20, 171.6) + ", " + comPico("BM_Pdf/20000", 25, 120) + ", " +
               Execucao("BM_Consulta/20000", 10, 1) + "]}");
  Escrever(pasta / "results" / "rel.status", "0\n");
  const TSaida r = Resumir(pasta);
  EXPECT_EQ(r.status, 0) << r.texto;
  std::ifstream in(pasta / "summary.md");
  const std::string tabela((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(tabela.find("| ratio | peak memory | status |"), std::string::npos) << tabela;
  // The wall median 25 over the floor's 10 gives 2.50, and a benchmark with a single repetition is
  // shown without a spread.
  EXPECT_NE(tabela.find("| BM_Consulta/20000 | 10.00 ms | 2.50 | 172 MB | ok |"), std::string::npos) << tabela;
  // The floor has a row of its own too, with its floor, ratio and peak cells empty.
  EXPECT_NE(tabela.find("| rel | BM_Consulta/20000 | 10.00 ms | 1.00 ms |  |  |  |  | ok |"), std::string::npos)
      << tabela;
}

}  // namespace
