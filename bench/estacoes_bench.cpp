// Many stations selling at once: each station is a process of its own with the program's data module on its own
// connection (as a shop's stations are), closing non-fiscal counter sales of 5 items paid part in cash and part by
// credit card in 3 instalments through TVenda::PreFinalizar and the window's commit, every station selling from the
// one shelf all stations share (two stations sell the same product at once now and then, as in a shop). One round is
// kVendasPorEstacao sales per station; BM_DezesseisEstacoes against BM_UmaEstacao is the time of 16 stations' rounds
// against one station's, so 16 / ratio is how many times one station's sales per second 16 stations reach.
// A failed sale or a key given twice (a primary key collision fails the sale) fails the run. Each row also tells
// the CPU time a sale costs the stations' processes and the server, and the statements the stations send per sale
// (every session's, the key draws' included), which the machine's load does not blur as it does the wall time.
// Held to: 16 stations at least 14 times one station's sales per second (a time ratio of at most 1.14).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "sale/venda.h"
#include "schema_database.h"
#include "venda_itens.h"
#include "support/temp_dir.h"

namespace {

constexpr int kItens = 5;
constexpr int kVendasPorEstacao = 150;
constexpr int kPrateleira = 6000;  // the products every station sells from
const char* const kBanco = "velmora_bench_estacoes";

void Preparar() {
  static const bool pronto = [] {
    std::unique_ptr<db::TConnection> conn = benchsupport::BancoComEsquema(kBanco);
    benchsupport::ProdutosDeVenda(*conn, 1000000);
    conn->Commit();
    return true;
  }();
  (void)pronto;
}

// One station's round: the sales, or the first failure's message.
std::string Rodada(db::TConnection& c, int estacao, int64_t& semente) {
  for (int v = 0; v < kVendasPorEstacao; ++v) {
    TVenda venda(c, TModoVenda::VendaBalcao);
    venda.NewVenda();
    // Each station walks the shared shelf from a place of its own.
    benchsupport::AdicionarItens(venda, kItens, [&] {
      return (estacao * 379 + semente++ * 7919) % kPrateleira + 1;
    });
    TListaFormaPgto linhas(true);
    linhas.Add(benchsupport::LinhaPagamento("20.00", TTipoNFCe::Dinheiro, TTipoFormaPgto::Entrada));
    linhas.Add(benchsupport::LinhaPagamento("30.00", TTipoNFCe::CartaoCredito, TTipoFormaPgto::Parcela, 3));
    venda.SetPagamento(&linhas);
    const TReturnBoolean r = venda.PreFinalizar(dNaoFiscal);
    if (r.HasError) {
      c.Rollback();
      return r.Mensage.empty() ? "sale failed" : r.Mensage;
    }
    c.Commit();
  }
  return "";
}

// A station process: waits for a byte on `ordens`, sells a round and answers on `respostas` with the failure's
// message (empty when every sale closed); a closed `ordens` ends it.
[[noreturn]] void Estacao(int estacao, int ordens, int respostas) {
  testsupport::TempDir pasta;
  SetApplicationFolder(pasta.Path().string());
  std::unique_ptr<TDM1> m = benchsupport::ModuloDeVenda(kBanco);
  int64_t semente = 0;
  char ordem = 0;
  while (read(ordens, &ordem, 1) == 1) {
    std::string falha;
    try {
      falha = Rodada(m->FDConnection, estacao, semente);
    } catch (const std::exception& e) {
      falha = e.what();
    }
    falha.resize(std::min<size_t>(falha.size(), 250));
    const auto n = static_cast<unsigned char>(falha.size());
    if (write(respostas, &n, 1) != 1 || write(respostas, falha.data(), n) != static_cast<ssize_t>(n)) break;
  }
  m.reset();
  _exit(0);
}

// The statements every session of the server has been sent so far, less the one that asks.
int64_t Comandos(db::TConnection& c) {
  db::TQuery q(c, "SHOW GLOBAL STATUS LIKE 'Questions'");
  q.Open();
  return q.Field(1).AsInt64() - 1;
}

void Estacoes(benchmark::State& state, int quantas) {
  Preparar();
  db::TConnectionParams p = testsupport::ServerParams();
  p.database = kBanco;
  db::TConnection contador(p);
  struct TProcesso {
    pid_t pid;
    int ordens;
    int respostas;
  };
  std::vector<TProcesso> estacoes;
  for (int e = 0; e < quantas; ++e) {
    int ida[2], volta[2];
    if (pipe(ida) != 0 || pipe(volta) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(ida[1]);
      close(volta[0]);
      for (const TProcesso& o : estacoes) {
        close(o.ordens);
        close(o.respostas);
      }
      Estacao(e, ida[0], volta[1]);
    }
    close(ida[0]);
    close(volta[1]);
    estacoes.push_back({pid, ida[1], volta[0]});
  }
  auto cpuDasEstacoes = [&] {
    int64_t ns = 0;
    for (const TProcesso& e : estacoes) ns += std::max<int64_t>(benchsupport::TempoDeCpuNs(e.pid), 0);
    return ns;
  };
  int64_t cpuEstacoes = 0, cpuServidor = 0, comandos = 0;
  std::string falha;
  for (auto _ : state) {
    const int64_t estacoesAntes = cpuDasEstacoes(), servidorAntes = benchsupport::TempoDoServidorNs(),
                  comandosAntes = Comandos(contador);
    const auto inicio = std::chrono::steady_clock::now();
    for (const TProcesso& e : estacoes)
      if (write(e.ordens, "v", 1) != 1) falha = "a station ended";
    for (const TProcesso& e : estacoes) {
      unsigned char n = 0;
      char texto[256] = {};
      if (read(e.respostas, &n, 1) != 1 || (n > 0 && read(e.respostas, texto, n) != n)) {
        falha = "a station ended";
      } else if (n > 0 && falha.empty()) {
        falha = std::string(texto, n);
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
    cpuEstacoes += cpuDasEstacoes() - estacoesAntes;
    cpuServidor += benchsupport::TempoDoServidorNs() - servidorAntes;
    comandos += Comandos(contador) - comandosAntes;
    if (!falha.empty()) break;
  }
  for (const TProcesso& e : estacoes) {
    close(e.ordens);
    close(e.respostas);
    waitpid(e.pid, nullptr, 0);
  }
  if (!falha.empty()) state.SkipWithError(falha.c_str());
  const int64_t vendas = static_cast<int64_t>(state.iterations()) * quantas * kVendasPorEstacao;
  state.SetItemsProcessed(vendas);
  if (vendas > 0) {
    state.counters["client_us_per_sale"] = static_cast<double>(cpuEstacoes) / 1e3 / static_cast<double>(vendas);
    state.counters["server_us_per_sale"] = static_cast<double>(cpuServidor) / 1e3 / static_cast<double>(vendas);
    state.counters["statements_per_sale"] = static_cast<double>(comandos) / static_cast<double>(vendas);
  }
}

void BM_DezesseisEstacoes(benchmark::State& state) { Estacoes(state, 16); }
void BM_UmaEstacao(benchmark::State& state) { Estacoes(state, 1); }

}  // namespace

BENCHMARK(BM_UmaEstacao)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3);
BENCHMARK(BM_DezesseisEstacoes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3);

BENCHMARK_MAIN();
