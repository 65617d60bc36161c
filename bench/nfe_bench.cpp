// Building, signing and validating 50-item NF-e notes, and reading an authorised one back. Needs no server:
// the schema package is found as the tests find it and the certificate is made by the test authority.
#include <benchmark/benchmark.h>

#include <string>

#include "fakes/test_ca.h"
#include "fiscal/nfe/model/nfe_fixture.h"
#include "fiscal/nfe/sefaz/dazo_nfe.h"
#include "fiscal/nfe/sefaz/notas_fiscais.h"
#include "fiscal/toolkit/xml_routines.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"

namespace {

struct TAmbiente {
  fakes::TTestCa ca;
  fakes::TTaxpayerCertificate empresa = ca.IssueTaxpayer([] {
    fakes::TTaxpayerOptions o;
    o.commonName = "EMPRESA TESTE LTDA:11222333000181";
    o.cnpjOtherName = "11222333000181";
    return o;
  }());
  testsupport::TempDir pasta;
};

TAmbiente& Ambiente() {
  static TAmbiente ambiente;
  return ambiente;
}

void Configurar(nfe::TDAZoNFe& componente) {
  nfe::TConfiguracoesNFe& conf = componente.Configuracoes();
  conf.Arquivos().SetPathSchemas(testsupport::PastaSchemasNFe());
  conf.Arquivos().PathNFe = Ambiente().pasta.Path().string();
  conf.Arquivos().Salvar = false;
  conf.Geral().SetSSLLib(libOpenSSL);
  conf.Certificados().SetDadosPFX(Ambiente().empresa.pkcs12);
  conf.Certificados().SetSenha(Ambiente().empresa.password);
}

void Preencher(nfe::NotaFiscal& nota, int numero) {
  NotaCompletaNFe(nota.NFe());
  nota.NFe().Ide.nNF = numero;
  for (int i = nota.NFe().Det.Count() + 1; i <= 50; ++i) NovoItem(nota.NFe(), i);
}

// Notes in a row on one component: the compiled schema and the loaded certificate are reused.
void BM_GerarAssinarValidar(benchmark::State& state) {
  nfe::TDAZoNFe componente;
  Configurar(componente);
  const int notas = static_cast<int>(state.range(0));
  int numero = 1;
  for (auto _ : state) {
    componente.NotasFiscais().Clear();
    for (int i = 0; i < notas; ++i) Preencher(componente.NotasFiscais().Add(), numero++);
    componente.NotasFiscais().Assinar();
    componente.NotasFiscais().Validar();
  }
  state.SetItemsProcessed(state.iterations() * notas);
}
BENCHMARK(BM_GerarAssinarValidar)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_LerNFeProc(benchmark::State& state) {
  nfe::TDAZoNFe componente;
  Configurar(componente);
  nfe::NotaFiscal& origem = componente.NotasFiscais().Add();
  Preencher(origem, 1);
  origem.Assinar();
  const std::string proc = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
                           RemoverDeclaracaoXML(origem.XMLOriginal()) +
                           "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><chNFe>" + origem.NumID() +
                           "</chNFe><nProt>135240000000001</nProt><cStat>100</cStat>"
                           "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
  for (auto _ : state) {
    state.PauseTiming();
    componente.NotasFiscais().Clear();
    nfe::NotaFiscal& nota = componente.NotasFiscais().Add();
    state.ResumeTiming();
    benchmark::DoNotOptimize(nota.LerXML(proc));
  }
}
BENCHMARK(BM_LerNFeProc)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
