// Closing a non-fiscal counter sale of 50 items on the whole schema with 100,000 products: PreFinalizar (the
// movement with its items and stock triggers, the accounts of a cash line and a 3-instalment card line, the
// commission and the loyalty credit) followed by the window's commit.
// Held to: under 50 ms median.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "database/data_module.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "sale/venda.h"
#include "schema_database.h"
#include "venda_itens.h"
#include "support/temp_dir.h"

namespace {

constexpr int kItens = 50;
constexpr int kProdutos = 100000;
const char* const kBanco = "velmora_bench_venda";

// The program's data module on a database with the products, a customer and loyalty on.
TDM1& Programa() {
  static testsupport::TempDir pasta;
  static std::unique_ptr<TDM1> dm = [] {
    std::unique_ptr<db::TConnection> conn = benchsupport::BancoComEsquema(kBanco);
    db::TQuery produtos(*conn,
                        "INSERT INTO produtos (idProduto, nome, un, cstICMS, cstPIS, cstCOFINS, cstIPI, origem, "
                        "codCfop, tpManufatura, pICMS, pPIS, pCOFINS) "
                        "SELECT seq, CONCAT('PRODUTO ', seq), 'UN', '00', '01', '01', '99', '0', '5102', 'T', 18, "
                        "0.65, 3 FROM seq_1_to_100000 WHERE seq <= :quantos");
    produtos.ParamByName("quantos") = int32_t{kProdutos};
    produtos.ExecSQL();
    conn->ExecDirect("INSERT INTO pessoas (idPessoa, razaoSocial, cpfcnpj) VALUES (20, 'CLIENTE', '11144477735'), "
                     "(30, 'VENDEDORA', '')");
    conn->ExecDirect("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('CARTAOFIDELIDADE', 'ATIVADO', 'True')");
    conn->Commit();
    SetApplicationFolder(pasta.Path().string());
    return benchsupport::ModuloDeVenda(kBanco);
  }();
  return *dm;
}

void BM_FecharVendaBalcao(benchmark::State& state) {
  db::TConnection& c = Programa().FDConnection;
  int64_t semente = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TVenda venda(c, TModoVenda::VendaBalcao);
    venda.NewVenda();
    benchsupport::AdicionarItens(venda, kItens, [&] { return (semente++ * 7919) % kProdutos + 1; });
    venda.SetCliente(20);
    venda.SetVendedor(30);
    venda.GetDados().Vendedor->Comissaovenda = Currency(2);
    TListaFormaPgto linhas(true);
    linhas.Add(benchsupport::LinhaPagamento("200.00", TTipoNFCe::Dinheiro, TTipoFormaPgto::Entrada, 0));
    linhas.Add(benchsupport::LinhaPagamento("300.00", TTipoNFCe::CartaoCredito, TTipoFormaPgto::Parcela, 3));
    venda.SetPagamento(&linhas);
    state.ResumeTiming();
    const TReturnBoolean r = venda.PreFinalizar(dNaoFiscal);
    c.Commit();
    state.PauseTiming();
    if (r.HasError) state.SkipWithError(r.Mensage.c_str());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItens);
}
BENCHMARK(BM_FecharVendaBalcao)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
