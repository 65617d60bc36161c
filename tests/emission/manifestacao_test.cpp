// The recipient's manifest through the national event service of the SEFAZ simulator, for one key and for a
// list of keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_routines.h"
#include "emissor_fixture.h"
#include "nfe/sefaz/nfe_envio_evento.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "support/schema_validation.h"

namespace {

using namespace emissortest;
using nfe::TEmissorNFe;

// A valid key of the company's series 1 with that number.
std::string ChaveManifesto(int numero) {
  // The literal already ends in the leading zero of the nine-digit number, so nNF + 1 skips the
  // first printed digit: 5 prints as 000000005 and adds 00000005. That gives 26 + 8 + 9 = 43
  // digits. A number of 100000000 or more would lose its first digit here.
  char nNF[10];
  std::snprintf(nNF, sizeof nNF, "%09d", numero);
  const std::string corpo = std::string("35260311222333000181550010") + (nNF + 1) + "112345678";
  // Modulo11 works out the last digit from the 43 before it, which brings the key to 44.
  return corpo + Modulo11(corpo, 9, "0");
}

// Each test starts with a fixed clock and an issuer set to the download operation. Tests queue the
// simulator's answers with sim_.Script, call ManifestacaoDestinario, and then compare its result
// with Retorno() and with the requests the simulator recorded.
class ManifestacaoTest : public TEmissorTeste {
 protected:
  void SetUp() override {
    TEmissorTeste::SetUp();
    // The clock stands in March 2026, the same month as the 2603 inside the keys.
    SetNowSource([] { return EncodeDateTime(2026, 3, 10, 9, 30, 0); });
    emissor_ = Emissor(nfe::toNFe, nfe::toDownload);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use emissor_
    // without checking it again.
    ASSERT_NE(emissor_, nullptr);
  }
  // Reads the component's return at the moment of the call, so it has to be called after the
  // manifestation whose events are wanted.
  const nfe::TRetInfEventoCollection& Retorno() {
    return Componente().WebServices().EnvEvento().EventoRetorno().retEvento;
  }
  TEmissorNFe* emissor_ = nullptr;
};

TEST_F(ManifestacaoTest, OneKeySucceedsOnlyWith135) {
  ASSERT_EQ(ChaveManifesto(5).size(), 44u);
  // A note of ours left loaded does not stand in the way.
  ASSERT_FALSE(emissor_->LerArquivoXML(ArquivoDeNota()).HasError);
  // Nothing is scripted yet, so this shows the simulator's own answer to the key: 136, the event
  // registered but not linked to a note. The method counts that as a failure.
  const TReturnBoolean desconhecida = emissor_->ManifestacaoDestinario(teManifDestCiencia, ChaveManifesto(5));
  EXPECT_TRUE(desconhecida.HasError);
  EXPECT_FALSE(desconhecida.Value);
  ASSERT_EQ(Retorno().Count(), 1);
  EXPECT_EQ(Retorno().Items(0)->RetInfEvento.cStat, 136);
  EXPECT_EQ(desconhecida.Mensage, Retorno().Items(0)->RetInfEvento.xMotivo);
  const auto pedidos = PedidosDe("RecepcaoEvento");
  ASSERT_EQ(pedidos.size(), 1u);
  // rfind with position 0 can match at the very start only, so this is a test for the prefix.
  EXPECT_EQ(pedidos[0].section.rfind("NFe_AN_", 0), 0u) << pedidos[0].section;
  // 91 is the code of the national environment, which receives these events in place of the
  // state's own service.
  EXPECT_NE(pedidos[0].dataMessage.find("<cOrgao>91</cOrgao>"), std::string::npos);
  EXPECT_NE(pedidos[0].dataMessage.find("<CNPJ>" + std::string(kCnpjEmpresa) + "</CNPJ>"), std::string::npos);
  EXPECT_NE(pedidos[0].dataMessage.find("<tpEvento>210210</tpEvento>"), std::string::npos);

  // One scripted code answers one key. A new key is used, so the earlier event plays no part.
  sim_.Script("RecepcaoEvento", Codigos({135}));
  const TReturnBoolean aceita = emissor_->ManifestacaoDestinario(teManifDestConfirmacao, ChaveManifesto(6));
  EXPECT_FALSE(aceita.HasError) << aceita.Mensage;
  EXPECT_TRUE(aceita.Value);
}

TEST_F(ManifestacaoTest, AListSucceedsWhenOneKeyIsAcceptedAndOtherwiseGivesTheLastRefusal) {
  // The codes are handed out in the order of the keys: 573 to number 7 and 136 to number 8.
  sim_.Script("RecepcaoEvento", Codigos({573, 136}));
  const TReturnBoolean recusada =
      emissor_->ManifestacaoDestinario(teManifDestDesconhecimento, std::vector<std::string>{ChaveManifesto(7), ChaveManifesto(8)});
  EXPECT_TRUE(recusada.HasError);
  EXPECT_FALSE(recusada.Value);
  ASSERT_EQ(Retorno().Count(), 2);
  EXPECT_EQ(recusada.Mensage, Retorno().Items(1)->RetInfEvento.xMotivo);
  // Shows that the two refusals have different texts; otherwise the check above could not tell the
  // last from the first.
  EXPECT_NE(recusada.Mensage, Retorno().Items(0)->RetInfEvento.xMotivo);

  // The accepted key sits in the middle, so neither a rule of "first answer" nor one of "last
  // answer" would pass.
  sim_.Script("RecepcaoEvento", Codigos({573, 135, 136}));
  const TReturnBoolean mista = emissor_->ManifestacaoDestinario(
      teManifDestCiencia, std::vector<std::string>{ChaveManifesto(9), ChaveManifesto(10), ChaveManifesto(11)});
  EXPECT_FALSE(mista.HasError);
  EXPECT_TRUE(mista.Value);
  // On success the message belongs to the accepted event, index 1, and not to the 136 that follows
  // it.
  EXPECT_EQ(mista.Mensage, Retorno().Items(1)->RetInfEvento.xMotivo);
}

TEST_F(ManifestacaoTest, EachEventIsValidAgainstItsSchemaAndOperationNotDoneCarriesItsJustification) {
  const struct {
    TfscTpEvento tipo;
    const char* tpEvento;
    std::string xJust, enviado;  // the component sends the text without accents
  } casos[] = {
      {teManifDestConfirmacao, "210200", "", ""},
      {teManifDestCiencia, "210210", "", ""},
      {teManifDestDesconhecimento, "210220", "", ""},
      {teManifDestOperNaoRealizada, "210240", "Mercadoria recusada na entrega", "Mercadoria recusada na entrega"},
      {teManifDestOperNaoRealizada, "210240", "Devolução recusada pelo transportador",
       "Devolucao recusada pelo transportador"},
  };
  // Raised before use, so the five cases take numbers 31 to 35 and no key repeats.
  int numero = 30;
  for (const auto& c : casos) {
    // The parentheses make the first sum a std::string; a plain pointer plus a literal would not
    // compile.
    SCOPED_TRACE(c.tpEvento + (" " + c.xJust));
    sim_.Script("RecepcaoEvento", Codigos({135}));
    const TReturnBoolean r = emissor_->ManifestacaoDestinario(c.tipo, ChaveManifesto(++numero), c.xJust);
    EXPECT_TRUE(r.Value) << r.Mensage;
    // The last request recorded is the one this pass has just sent.
    const std::string pedido = PedidosDe("RecepcaoEvento").back().dataMessage;
    // The errors are joined into one text, so an empty text means the request is valid and a
    // failure prints every error.
    EXPECT_EQ(testsupport::JuntarErros(testsupport::ValidarSchema(pedido, "envConfRecebto_v1.00.xsd")), "");
    EXPECT_NE(pedido.find(std::string("<tpEvento>") + c.tpEvento + "</tpEvento>"), std::string::npos);
    // Without a justification the element has to be absent altogether, not present and empty.
    if (c.xJust.empty())
      EXPECT_EQ(pedido.find("<xJust>"), std::string::npos) << pedido;
    else
      EXPECT_NE(pedido.find("<xJust>" + c.enviado + "</xJust>"), std::string::npos) << pedido;
  }
  // Without its justification the event is never sent.
  const size_t antes = PedidosDe("RecepcaoEvento").size();
  // The missing justification comes out as an exception, not as a TReturnBoolean with HasError;
  // the unchanged count below shows it is raised before sending.
  EXPECT_THROW(emissor_->ManifestacaoDestinario(teManifDestOperNaoRealizada, ChaveManifesto(40)), std::exception);
  EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), antes);
}

TEST_F(ManifestacaoTest, MoreThanTwentyKeysLetTheComponentsRefusalThrough) {
  std::vector<std::string> chaves;
  // Numbers 100 to 120 make 21 keys, one more than the component takes.
  for (int i = 0; i < 21; ++i) chaves.push_back(ChaveManifesto(100 + i));
  // The issuer does not turn this exception into a return value, so callers with long lists must
  // catch it or split the list.
  EXPECT_THROW(emissor_->ManifestacaoDestinario(teManifDestCiencia, chaves), EDAZoDFeException);
  EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());
}

}  // namespace
