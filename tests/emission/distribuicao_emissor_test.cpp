// Distribution by NSU and download by key through the emitter, on the SEFAZ simulator's national
// distribution service.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text_routines.h"
#include "emissor_fixture.h"
#include "nfe/model/fsc_conversao_nfe.h"

namespace {

using namespace emissortest;
using nfe::TEmissorNFe;
using nfe::TresDFe;

// Exercises the emitter's distribution query and key download against sim_. Distribute adds
// documents that take the NSUs 1, 2, 3 and so on in the order added, while Script queues an answer
// for one coming request, and queued answers are used up in order. The tests then compare the
// returned summaries, the NSU passed by reference, the number of requests and the waits recorded
// in esperas_. The helpers below build the keys and the XML for those documents.
const std::string kNsDistribuicao = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// A valid key of a supplier's note with that number.
std::string ChaveFornecedor(int numero) {
  char nNF[16];
  std::snprintf(nNF, sizeof nNF, "%09d", numero);
  // Six, fourteen, six, eight and nine characters make 43. The 0 that ends 550010 is the first
  // digit of the nine-digit number, so nNF + 1 skips the formatted one: 42 becomes 000000042, of
  // which 00000042 is appended. Numbers must therefore stay below 100000000.
  const std::string corpo = std::string("352612") + "11444777000161" + "550010" + (nNF + 1) + "112345678";
  // The check digit is computed over the 43 characters and completes the key to 44.
  return corpo + Modulo11(corpo, 9, "0");
}

// Key and value are the variable parts; a different vNF lets a test tell two summaries of one key
// apart.
std::string ResumoNota(const std::string& chave, const std::string& vNF = "150.00") {
  return "<resNFe " + kNsDistribuicao + " versao=\"1.01\"><chNFe>" + chave +
         "</chNFe><CNPJ>11444777000161</CNPJ><xNome>FORNECEDOR LTDA</xNome><IE>123456789110</IE>"
         "<dhEmi>2026-12-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>" + vNF + "</vNF>"
         "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><dhRecbto>2026-12-10T10:00:05-03:00</dhRecbto>"
         "<nProt>135260000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

// A cancellation event that names a note's key but is no note summary, so it uses up an NSU
// without adding to the list.
std::string ResumoEvento(const std::string& chave) {
  return "<resEvento " + kNsDistribuicao + " versao=\"1.01\"><cOrgao>35</cOrgao><CNPJ>11444777000161</CNPJ><chNFe>" +
         chave + "</chNFe><dhEvento>2026-12-11T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
         "<nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento><dhRecbto>2026-12-11T09:00:02-03:00</dhRecbto>"
         "<nProt>135260000000002</nProt></resEvento>";
}

// Keeps the order of the list, so order and repetition can be checked on the keys alone.
std::vector<std::string> Chaves(const std::vector<TresDFe>& lista) {
  std::vector<std::string> chaves;
  for (const TresDFe& r : lista) chaves.push_back(r.chDFe);
  return chaves;
}

class DistribuicaoEmissorTest : public TEmissorTeste {
 protected:
  // The event-type conversion is registered before the emitter is requested. A null emitter stops
  // the test here instead of crashing in its body.
  void SetUp() override {
    TEmissorTeste::SetUp();
    nfe::RegistrarStrParaTpEventoNFe();
    emissor_ = Emissor(nfe::toNFe, nfe::toDownload);
    ASSERT_NE(emissor_, nullptr);
  }
  // Take() hands the list to the caller. What is copied to resultado afterwards serves for
  // HasError and Mensage, so read the summaries from the return value. nsu is updated by the
  // emitter.
  std::unique_ptr<std::vector<TresDFe>> Distribuicao(int64_t& nsu, TReturnList<TresDFe>* resultado = nullptr) {
    TReturnList<TresDFe> r = emissor_->GetNFeDistribuicao(nsu);
    std::unique_ptr<std::vector<TresDFe>> lista = r.Take();
    if (resultado) *resultado = r;
    return lista;
  }
  TEmissorNFe* emissor_ = nullptr;
};

TEST_F(DistribuicaoEmissorTest, NothingNewAfterTheLastNsuMeansTheProbeAndOneQuery) {
  for (int i = 1; i <= 3; ++i) sim_.Distribute("resNFe_v1.01.xsd", ResumoNota(ChaveFornecedor(i)));
  // The three documents have NSUs 1 to 3, so a start at 3 leaves nothing newer: the list is empty
  // but not null, and no wait takes place.
  int64_t nsu = 3;
  TReturnList<TresDFe> r;
  const auto lista = Distribuicao(nsu, &r);
  ASSERT_NE(lista, nullptr);
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(lista->empty());
  EXPECT_EQ(nsu, 3);
  EXPECT_EQ(sim_.RequestsOf("NFeDistribuicaoDFe").size(), 2u);
  EXPECT_TRUE(esperas_.empty());
}

TEST_F(DistribuicaoEmissorTest, SummariesComeBackOnceNewestFirstWithTheLaterSummaryOfAKey) {
  const std::string repetida = ChaveFornecedor(10);
  // i equals the NSU of the document added in that pass.
  for (int i = 1; i <= 60; ++i) {
    if (i == 10)
      sim_.Distribute("resNFe_v1.01.xsd", ResumoNota(repetida, "100.00"));
    else if (i == 55)
      sim_.Distribute("resNFe_v1.01.xsd", ResumoNota(repetida, "222.00"));
    else if (i == 20)
      sim_.Distribute("resEvento_v1.01.xsd", ResumoEvento(ChaveFornecedor(3)));
    else
      sim_.Distribute("resNFe_v1.01.xsd", ResumoNota(ChaveFornecedor(i)));
  }
  int64_t nsu = 0;
  TReturnList<TresDFe> r;
  const auto lista = Distribuicao(nsu, &r);
  ASSERT_NE(lista, nullptr);
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(nsu, 60);
  // The event (NSU 20) has no note summary; the key of NSU 10 and 55 comes once.
  ASSERT_EQ(lista->size(), 58u);
  // Newest first: NSU 60 leads and NSU 1 closes the list.
  EXPECT_EQ(lista->front().chDFe, ChaveFornecedor(60));
  EXPECT_EQ(lista->back().chDFe, ChaveFornecedor(1));
  const std::vector<std::string> chaves = Chaves(*lista);
  EXPECT_EQ(std::count(chaves.begin(), chaves.end(), repetida), 1);
  for (const TresDFe& resumo : *lista)
    if (resumo.chDFe == repetida) {
      // 222.00 came with NSU 55 and replaces the 100.00 of NSU 10.
      EXPECT_EQ(resumo.vNF, Currency(222));
    }
  // Probe, two answers with documents, one without.
  EXPECT_EQ(sim_.RequestsOf("NFeDistribuicaoDFe").size(), 4u);
  // Three loop queries give two waits of 2000 ms; a run that ends with its first loop query has
  // none.
  EXPECT_EQ(esperas_, (std::vector<int>{2000, 2000}));
}

TEST_F(DistribuicaoEmissorTest, TheLoopStopsAfterFiftyQueries) {
  fakes::TSefazScript semFim;
  // ultNSU 1 stays below maxNSU 9 in all 60 answers, so they never report the end and only the
  // limit can stop the loop.
  semFim.ultNSU = "000000000000001";
  semFim.maxNSU = "000000000000009";
  for (int i = 0; i < 60; ++i) sim_.Script("NFeDistribuicaoDFe", semFim);
  int64_t nsu = 0;
  TReturnList<TresDFe> r;
  const auto lista = Distribuicao(nsu, &r);
  // Reaching the limit is no error: 50 of the 60 answers are used and nsu keeps the last value
  // reported, 1.
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(sim_.RequestsOf("NFeDistribuicaoDFe").size(), 50u);
  EXPECT_EQ(esperas_.size(), 49u);
  EXPECT_EQ(nsu, 1);
}

TEST_F(DistribuicaoEmissorTest, ANonNumericLastNsuKeepsTheLoopGoing) {
  sim_.Distribute("resNFe_v1.01.xsd", ResumoNota(ChaveFornecedor(1)));
  // The plain answer is used up by the probe, so that the odd one meets the first loop query.
  sim_.Script("NFeDistribuicaoDFe", {});
  fakes::TSefazScript estranho;
  estranho.ultNSU = "ABC";
  sim_.Script("NFeDistribuicaoDFe", estranho);
  int64_t nsu = 0;
  TReturnList<TresDFe> r;
  const auto lista = Distribuicao(nsu, &r);
  EXPECT_FALSE(r.HasError) << r.Mensage;
  // Probe, the odd answer, then from the start again: the document and the empty answer.
  EXPECT_EQ(sim_.RequestsOf("NFeDistribuicaoDFe").size(), 4u);
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(Chaves(*lista), std::vector<std::string>{ChaveFornecedor(1)});
  EXPECT_EQ(nsu, 1);
}

TEST_F(DistribuicaoEmissorTest, AFailureInTheLoopDropsWhatWasFetchedAndKeepsTheNsu) {
  for (int i = 1; i <= 60; ++i) sim_.Distribute("resNFe_v1.01.xsd", ResumoNota(ChaveFornecedor(i)));
  // Two default answers cover the probe and the first loop query; the rejection then hits the
  // third request, when the loop is already under way.
  sim_.Script("NFeDistribuicaoDFe", {});
  sim_.Script("NFeDistribuicaoDFe", {});
  sim_.Script("NFeDistribuicaoDFe", fakes::TSefazScript::Code(656));
  int64_t nsu = 0;
  TReturnList<TresDFe> r;
  const auto lista = Distribuicao(nsu, &r);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "Rejeição: Consumo Indevido");
  // A failure still returns a list, but an empty one, and nsu stays at its start value. A caller
  // can therefore repeat the query without skipping documents.
  ASSERT_NE(lista, nullptr);
  EXPECT_TRUE(lista->empty());
  EXPECT_EQ(nsu, 0);

  // Now the very first request is rejected, and the start value 7 must survive as well.
  sim_.Script("NFeDistribuicaoDFe", fakes::TSefazScript::Code(656));
  int64_t outro = 7;
  Distribuicao(outro, &r);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "Rejeição: Consumo Indevido");
  EXPECT_EQ(outro, 7);
}

TEST_F(DistribuicaoEmissorTest, DownloadChecksTheKeyAndReportsTheServiceAnswer) {
  const std::string chave = ChaveFornecedor(42);
  // 43 characters are refused before any request is sent.
  const TReturnString curta = emissor_->DownloadNFe(chave.substr(0, 43));
  EXPECT_TRUE(curta.HasError);
  EXPECT_EQ(curta.Mensage, "A chave de acesso deve conter 44 caracteres.");
  EXPECT_TRUE(sim_.RequestsOf("NFeDistribuicaoDFe").empty());

  const TReturnString ausente = emissor_->DownloadNFe(chave);
  EXPECT_TRUE(ausente.HasError);
  EXPECT_EQ(ausente.Value, "");
  EXPECT_EQ(ausente.Mensage, "Nenhum documento localizado, aguarde a Sefaz liberar o documento para download.")
      << ausente.Mensage;

  sim_.Distribute("resNFe_v1.01.xsd", ResumoNota(chave));
  const TReturnString baixada = emissor_->DownloadNFe(chave);
  EXPECT_FALSE(baixada.HasError) << baixada.Mensage;
  EXPECT_NE(baixada.Value.find("<chNFe>" + chave + "</chNFe>"), std::string::npos);
  const auto pedidos = sim_.RequestsOf("NFeDistribuicaoDFe");
  // The missing document and the successful download make two requests; the short key added none.
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_NE(pedidos.back().dataMessage.find("<cUFAutor>35</cUFAutor>"), std::string::npos);
  EXPECT_NE(pedidos.back().dataMessage.find("<chNFe>" + chave + "</chNFe>"), std::string::npos);

  // The document is still available, but the queued answer comes first and its text must be passed
  // on.
  sim_.Script("NFeDistribuicaoDFe", fakes::TSefazScript::Code(656));
  EXPECT_EQ(emissor_->DownloadNFe(chave).Mensage, "Rejeição: Consumo Indevido");
}

}  // namespace
