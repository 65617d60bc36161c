// A supplier's note confirmed by SEFAZ's protocol consultation of its key, through the program's emitter on the
// loopback SEFAZ simulator, before it is listed for import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emission/emissor_fixture.h"
#include "inbound/importacao_xml.h"
#include "inbound/verificacao_nfe_recebida.h"
#include "inbound/vinculos_fornecedor.h"
#include "notas_recebidas.h"

namespace {

using namespace emissortest;
using inbound::TImportacaoXML;
using inbound::TRecusa;

// Each test builds a fresh note, loads it with the emitter's consultation attached, and checks
// both what the simulator was asked and what the import lists.
class ConfirmacaoSefaz : public TEmissorTeste {
 protected:
  // A fatal failure in the base set-up only returns from that function, so it is tested before the
  // connection is used. The authority goes into the trust folder because a chain left unverified
  // would fill the Ressalva that the tests expect to be empty.
  void SetUp() override {
    TEmissorTeste::SetUp();
    if (HasFatalFailure()) return;
    inboundtest::BaseDeImportacao(Conn());
    inboundtest::ConfiarNaAutoridade(Conn(), pasta_ / "confiaveis");
    // A null emitter here is a fatal failure of the set-up, and the test body then does not run.
    ASSERT_NE(Emissor(nfe::toNFe, nfe::toDownload), nullptr);
  }
  // The note's file loaded with the emitter's confirmation, as the import window loads it.
  bool Carregar(TImportacaoXML& importacao, const inboundtest::TNotaAssinada& nota, std::vector<TRecusa>& recusas) {
    const fs::path arquivo = pasta_ / "notas" / (nota.chave + "-procNFe.xml");
    GravarArquivoTexto(arquivo, inboundtest::Autorizada(nota));
    // The consultation has to be set before CarregarXML, since loading the file is what sends the
    // request.
    importacao.SetConsulta(inbound::ConsultaPeloEmissor(Conn()));
    return importacao.CarregarXML(arquivo.string(), recusas);
  }
  // Counts through a connection of its own, so it sees what another station would and not just the
  // import's own session.
  std::string Contar(const std::string& sql) { return inboundtest::Linhas(*Connect(), sql); }
};

// Both 100 and 150 list the note, while 101, 110 and an unknown key refuse it with SEFAZ's own
// code and text as the reason.
TEST_F(ConfirmacaoSefaz, ANoteIsListedOnlyWhenSefazHoldsItAuthorisedUnderItsOwnDigest) {
  struct Caso {
    const char* nome;
    int cStat;           // what SEFAZ holds; 0: nothing
    bool outroDigest;    // SEFAZ's protocol carries another digest
    std::string recusa;  // "": listed
  };
  const Caso casos[] = {
      {"authorised", 100, false, ""},
      {"authorised out of time", 150, false, ""},
      {"another digest", 100, true, inbound::kRecusaOutroDigest},
      {"cancelled", 101, false, "a SEFAZ respondeu 101 - Cancelamento de NF-e homologado."},
      {"denied", 110, false, "a SEFAZ respondeu 110 - Uso Denegado."},
      {"unknown to SEFAZ", 0, false, "a SEFAZ respondeu 217 - Rejeição: NF-e não consta na base de dados da SEFAZ."},
  };
  int numero = 500;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const inboundtest::TNotaAssinada nota =
        inboundtest::NotaDe(inboundtest::kFornecedor, inboundtest::kEmpresa, ++numero);
    // With cStat 0 nothing is remembered and the simulator answers 217. The other digest keeps its
    // length: four characters become AAAA and the rest stays.
    if (c.cStat) sim_.Remember(nota.chave, c.cStat, c.outroDigest ? "AAAA" + nota.digest.substr(4) : nota.digest);
    // Requests pile up over the cases, so the count is taken before loading and exactly one more
    // is expected: the third case goes from 2 to 3.
    const size_t consultas = PedidosDe("NfeConsultaProtocolo").size();
    TImportacaoXML importacao(Conn(), kCnpjEmpresa);
    std::vector<TRecusa> recusas;
    const bool listada = Carregar(importacao, nota, recusas);
    const std::vector<fakes::TSefazRequest> pedidos = PedidosDe("NfeConsultaProtocolo");
    // Fatal on purpose, because back() on an empty list would be undefined.
    ASSERT_EQ(pedidos.size(), consultas + 1);
    EXPECT_NE(pedidos.back().dataMessage.find("<chNFe>" + nota.chave + "</chNFe>"), std::string::npos);
    EXPECT_EQ(listada, c.recusa.empty());
    if (c.recusa.empty()) {
      ASSERT_EQ(importacao.Count(), 1);
      EXPECT_EQ(importacao.Ressalva(0), "");
      EXPECT_EQ(importacao.SemConfirmacao({0}), "");
    } else {
      EXPECT_EQ(importacao.Count(), 0);
      ASSERT_EQ(recusas.size(), 1u);
      EXPECT_EQ(recusas[0].Motivo, c.recusa);
    }
  }
}

// A failed consultation is no refusal: the note stays listed, and its Ressalva carries the reason.
TEST_F(ConfirmacaoSefaz, AConsultationWithoutAnswerLeavesTheNoteUnconfirmedAndItImportsOnPurpose) {
  const fakes::TSefazFault falhas[] = {fakes::TSefazFault::Cut, fakes::TSefazFault::EmptyBody,
                                       fakes::TSefazFault::SoapFault500};
  int numero = 600;
  for (fakes::TSefazFault falha : falhas) {
    SCOPED_TRACE(static_cast<int>(falha));
    const inboundtest::TNotaAssinada nota =
        inboundtest::NotaDe(inboundtest::kFornecedor, inboundtest::kEmpresa, ++numero);
    sim_.Fault(falha);
    TImportacaoXML importacao(Conn(), kCnpjEmpresa);
    std::vector<TRecusa> recusas;
    ASSERT_TRUE(Carregar(importacao, nota, recusas)) << (recusas.empty() ? "" : recusas[0].Motivo);
    ASSERT_EQ(importacao.Count(), 1);
    const std::string ressalva = importacao.Ressalva(0);
    // rfind from position 0 tests the prefix only. The size check then demands some text after the
    // colon and space, so the failure is really described.
    EXPECT_EQ(ressalva.rfind(inbound::kRessalvaSefaz + ": ", 0), 0u) << ressalva;
    EXPECT_GT(ressalva.size(), inbound::kRessalvaSefaz.size() + 2);
    EXPECT_EQ(importacao.SemConfirmacao({0}), nota.chave + ": " + ressalva);

    // Taken on purpose, it imports as a confirmed one does.
    inbound::TOpcoesImportacao opcoes;
    opcoes.idNatOp = 1;
    opcoes.codCfop = "1102";
    // The callback writes a link to 500 for each item it is handed and then returns true.
    const inbound::TResultadoImportacao r =
        importacao.Importar({0}, opcoes, [this](const std::vector<inbound::TFornecedorProduto>& itens) {
          inbound::TVinculosFornecedor v(Conn());
          for (const auto& item : itens) v.GravarVinculo(item.idFornecedor, 500, Currency(1), item.Codigo);
          return true;
        });
    EXPECT_EQ(r.Mensagem, "1 NFe(s) importada(s) com sucesso.");
    // Notes of the earlier faults stay in the table, three by the last pass, so the count is
    // filtered by key.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM movimentacao WHERE chaveNFe = '" + nota.chave + "'"), "1");
  }
}

// A consultation that cannot be made differs from one that failed: the note is listed with an
// empty Ressalva and no request reaches the simulator.
TEST_F(ConfirmacaoSefaz, WithoutACertificateNothingIsAskedOfSefaz) {
  Apagar("NFe", "CaminhoCertificado");
  // SetUp has already created an emitter, so it is discarded once the setting is gone and before
  // the load asks for one.
  nfe::TEmissorNFe::DescartarTudo();
  const inboundtest::TNotaAssinada nota = inboundtest::NotaDe(inboundtest::kFornecedor, inboundtest::kEmpresa, 700);
  TImportacaoXML importacao(Conn(), kCnpjEmpresa);
  std::vector<TRecusa> recusas;
  EXPECT_TRUE(Carregar(importacao, nota, recusas));
  EXPECT_EQ(importacao.Ressalva(0), "");
  EXPECT_TRUE(PedidosDe("NfeConsultaProtocolo").empty());
}

}  // namespace
