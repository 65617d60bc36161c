// Building, signing and validating 50-item NF-e notes, and reading an authorised one back. Needs no server:
// the schema package is found as the tests find it and the certificate is made by the test authority.
// Held to: a 50-item note built, signed and validated in under 5 ms, and an authorised one read back in under 2 ms.
// The floor beside it is libxml2's canonical form of the same notes' infNFe and OpenSSL's RSA-SHA1 signature,
// which any signer must do (BM_C14NAssinar).
#include <benchmark/benchmark.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <vector>

#include "dfe/xml_routines.h"
#include "fakes/test_ca.h"
#include "nfe/model/nfe_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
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

// What lies below the element given as user data is visible to the canonicaliser.
int DentroDoNo(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const xmlNode* atual = no && (no->type == XML_NAMESPACE_DECL || no->type == XML_ATTRIBUTE_NODE) ? pai : no;
  for (; atual; atual = atual->parent)
    if (atual == dados) return 1;
  return 0;
}

xmlNode* Procurar(xmlNode* no, const char* nome) {
  for (; no; no = no->next) {
    if (no->type == XML_ELEMENT_NODE && xmlStrcmp(no->name, BAD_CAST nome) == 0) return no;
    if (xmlNode* achado = Procurar(no->children, nome)) return achado;
  }
  return nullptr;
}

// The floor of the note: parse the unsigned bytes, canonicalise infNFe in place, digest it and sign a SignedInfo
// that carries the digest, with the libraries called directly.
void BM_C14NAssinar(benchmark::State& state) {
  nfe::TDAZoNFe componente;
  Configurar(componente);
  const int notas = static_cast<int>(state.range(0));
  std::vector<std::string> xmls;
  for (int i = 0; i < notas; ++i) {
    nfe::NotaFiscal& nota = componente.NotasFiscais().Add();
    Preencher(nota, i + 1);
    xmls.push_back(nota.GerarXML());
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(Ambiente().empresa.keyPem.data(), static_cast<int>(Ambiente().empresa.keyPem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  for (auto _ : state) {
    for (const std::string& xml : xmls) {
      xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
      xmlNode* inf = Procurar(xmlDocGetRootElement(doc), "infNFe");
      xmlOutputBufferPtr saida = xmlAllocOutputBuffer(nullptr);
      xmlC14NExecute(doc, DentroDoNo, inf, XML_C14N_1_0, nullptr, 0, saida);
      unsigned char resumo[EVP_MAX_MD_SIZE];
      unsigned int tamanhoResumo = 0;
      EVP_Digest(xmlOutputBufferGetContent(saida), xmlOutputBufferGetSize(saida), resumo, &tamanhoResumo, EVP_sha1(),
                 nullptr);
      xmlOutputBufferClose(saida);
      xmlFreeDoc(doc);
      std::string base64(4 * ((tamanhoResumo + 2) / 3) + 1, '\0');
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), resumo, static_cast<int>(tamanhoResumo));
      const std::string assinado =
          "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><CanonicalizationMethod "
          "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></CanonicalizationMethod><SignatureMethod "
          "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod><Reference URI=\"\">"
          "<DigestValue>" +
          base64 + "</DigestValue></Reference></SignedInfo>";
      std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
      EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, chave.get());
      EVP_DigestSignUpdate(ctx.get(), assinado.data(), assinado.size());
      size_t tamanho = 0;
      EVP_DigestSignFinal(ctx.get(), nullptr, &tamanho);
      std::string assinatura(tamanho, '\0');
      EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho);
      benchmark::DoNotOptimize(assinatura);
    }
  }
  state.SetItemsProcessed(state.iterations() * notas);
}
BENCHMARK(BM_C14NAssinar)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
