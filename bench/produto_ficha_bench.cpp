// The product record's work on a registry of 100,000 products and 150,000 bar codes: the check before saving
// (bar-code uniqueness, CEST count), the CEST picker's first page, and the save of the edited row.
// Held to: a save under 100 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "registry/codigo_barras_produto.h"
#include "registry/produtos_regras.h"
#include "schema_database.h"

namespace {

const char* const kDatabase = "velmora_bench_produto_ficha";

// The main codes of ProdutosDeVenda, an additional code for every second product, and 1,000 CEST rows.
TDM1& Modulo() {
  static std::unique_ptr<TDM1> dm = [] {
    auto conn = benchsupport::BancoComEsquema(kDatabase);
    benchsupport::ProdutosDeVenda(*conn, 10);
    conn->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000;"
        "UPDATE produtos SET ncm = '22021000', cstICMS = '060';"
        "INSERT INTO produtos_barras (idProduto, codBarras)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)"
        " SELECT i * 2, CONCAT('AD', LPAD(i, 10, '0')) FROM n;"
        "INSERT INTO cest (codNcm, codCest, descricao)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
        " SELECT LEFT(LPAD(i * 7919, 8, '0'), 2 + i % 7), LPAD(i, 7, '0'), CONCAT('CEST ', i) FROM n;"
        "INSERT INTO cest (codNcm, codCest, descricao) VALUES ('2202', '0300700', 'REFRIGERANTES');");
    conn->Commit();
    return benchsupport::ModuloNoBanco(kDatabase);
  }();
  return *dm;
}

void BM_VerificarProduto(benchmark::State& state) {
  db::TConnection& c = Modulo().FDConnection;
  produtos_regras::TProdutoVerificado p;
  p.Nome = "PRODUTO 500";
  p.CodBarras = "7890000000500";
  p.Grupo = "MERCEARIA";
  p.Tipo = 'P';
  p.Ncm = "22021000";
  p.Cest = "0300700";
  p.Un = "UN";
  p.CstICMSEnt = p.CstICMS = "060";
  p.CstPISEnt = p.CstCOFINSEnt = p.CstPIS = p.CstCOFINS = "01";
  p.ValCompra = p.ValAquisicao = Currency(5);
  p.ValVenda = Currency(10);
  produtos_regras::TConsultasProduto consultas;
  consultas.CodigoBarrasExiste = [&c](const std::string& codigo) {
    return codigo_barras_produto::CodigoBarrasExiste(c, codigo, int64_t{500});
  };
  consultas.ContarCest = [&c](const std::string& ncm) { return produtos_regras::ContarCest(c, ncm); };
  for (auto _ : state) benchmark::DoNotOptimize(produtos_regras::VerificarProduto(p, {}, consultas));
}
BENCHMARK(BM_VerificarProduto)->Unit(benchmark::kMillisecond);

void BM_CodigoAdicionalExiste(benchmark::State& state) {
  db::TConnection& c = Modulo().FDConnection;
  for (auto _ : state)
    benchmark::DoNotOptimize(codigo_barras_produto::CodigoBarrasAdicionalExiste(c, "AD0000049999", std::nullopt));
}
BENCHMARK(BM_CodigoAdicionalExiste)->Unit(benchmark::kMillisecond);

// The CEST picker's first page (it shows ten rows) for an NCM and its prefixes.
void BM_PrimeiraPaginaCest(benchmark::State& state) {
  db::TConnection& c = Modulo().FDConnection;
  const std::vector<std::string> prefixos = produtos_regras::PrefixosNcm("22021000");
  for (auto _ : state) {
    db::TQuery q(c,
                 "SELECT codCest, descricao FROM cest WHERE codNcm IN (:n8, :n7, :n6, :n5, :n4, :n3, :n2) AND "
                 "(codCest LIKE :busca OR descricao LIKE :busca) ORDER BY codCest LIMIT 10");
    const char* nomes[] = {"n8", "n7", "n6", "n5", "n4", "n3", "n2"};
    for (size_t i = 0; i < 7; ++i) q.ParamByName(nomes[i]) = Variant(prefixos[i]);
    q.ParamByName("busca") = Variant("%%");
    q.Open();
    benchmark::DoNotOptimize(q.RecordCount());
  }
}
BENCHMARK(BM_PrimeiraPaginaCest)->Unit(benchmark::kMillisecond);

// What the list does before the form opens: the whole product query.
void BM_AbrirProdutos(benchmark::State& state) {
  TDM1& dm = Modulo();
  for (auto _ : state) {
    dm.zqProdutos.Close();
    dm.zqProdutos.Open();
    benchmark::DoNotOptimize(dm.zqProdutos.RecordCount());
  }
}
BENCHMARK(BM_AbrirProdutos)->Unit(benchmark::kMillisecond)->Iterations(3);

// The save of the edited row: post and commit.
void BM_SalvarProduto(benchmark::State& state) {
  TDM1& dm = Modulo();
  db::TQueryDataSet& p = dm.zqProdutos;
  if (!p.Active()) p.Open();
  p.Locate("idProduto", {Variant(int64_t{500})});
  int n = 0;
  for (auto _ : state) {
    p.Edit();
    p.FieldByName("nome") = Variant("PRODUTO 500 " + std::to_string(++n));
    benchmark::DoNotOptimize(sttSalvar(p));
    dm.FDConnection.Commit();
  }
}
BENCHMARK(BM_SalvarProduto)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
