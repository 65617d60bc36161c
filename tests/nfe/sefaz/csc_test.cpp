// NFC-e CSC administration against the loopback SEFAZ simulator.
#include <gtest/gtest.h>

#include <string>

#include "fakes/sefaz_simulator.h"
#include "servicos_sim_fixture.h"
#include "nfe/sefaz/nfe_csc.h"

namespace {

using namespace nfe;

// Drives CSC administration with the component set to NFC-e, checking both the parsed answer and
// the last message the simulator received. The simulator keeps the codes it issues, so the calls
// in a test build on each other: two codes are created, then listed, then one is revoked. A
// separate fixture at the end covers the generic send, which wraps a ready-made message and
// returns the answer.
class AdministracaoCSC : public sefaztest::TSimuladorNFeTeste {
 protected:
  void SetUp() override {
    TSimuladorNFeTeste::SetUp();
    nfe_.Configuracoes().Geral().SetModeloDF(moNFCe);
  }
  TAdministrarCSCNFCe& Csc() { return WS().AdministrarCSC(); }
  // Needs at least one request already made, as it reads the last element of the list.
  std::string UltimoPedido() const { return sim_.Requests().back().dataMessage; }
};

TEST_F(AdministracaoCSC, NewQueryAndRevocation) {
  ASSERT_TRUE(nfe_.AdministrarCSC("11222333", 2));
  EXPECT_EQ(Csc().retAdmCSCNFCe().cStat, 151);
  EXPECT_EQ(UltimoPedido().find("<dadosCsc>"), std::string::npos);
  EXPECT_EQ(sefaztest::FalhasSchema(UltimoPedido(), fakes::TSefazSimulator::FixtureSchema("admCscNFCe_v1.00.xsd")),
            "");
  ASSERT_TRUE(nfe_.AdministrarCSC("11222333", 2));
  // Copied out because the next call replaces the answer held by the same service object.
  const std::string segundo = Csc().retAdmCSCNFCe().dadosCsc.Items(0)->codigoCsc;
  EXPECT_EQ(Csc().retAdmCSCNFCe().dadosCsc.Items(0)->idCsc, 2);

  // An identifier is set on the service and another code is passed in the call, yet a query must
  // send neither: the request has no dadosCsc.
  Csc().idCsc = 7;
  ASSERT_TRUE(nfe_.AdministrarCSC("11222333", 1, 7, "0123456789ABCDEF"));
  EXPECT_EQ(Csc().retAdmCSCNFCe().cStat, 150);
  ASSERT_EQ(Csc().retAdmCSCNFCe().dadosCsc.Count(), 2);
  EXPECT_EQ(Csc().retAdmCSCNFCe().dadosCsc.Items(1)->codigoCsc, segundo);
  EXPECT_EQ(UltimoPedido().find("<dadosCsc>"), std::string::npos);

  // Only the revocation sends the code, with its identifier padded to six digits: 2 goes out as
  // 000002.
  ASSERT_TRUE(nfe_.AdministrarCSC("11222333", 3, 2, segundo));
  EXPECT_EQ(Csc().retAdmCSCNFCe().cStat, 152);
  EXPECT_NE(UltimoPedido().find("<dadosCsc><idCsc>000002</idCsc><codigoCsc>" + segundo + "</codigoCsc></dadosCsc>"),
            std::string::npos);
  // An answer without codes reads as one empty entry.
  ASSERT_EQ(Csc().retAdmCSCNFCe().dadosCsc.Count(), 1);
  EXPECT_EQ(Csc().retAdmCSCNFCe().dadosCsc.Items(0)->idCsc, 0);
}

TEST_F(AdministracaoCSC, RefusalRaisesTheServiceMessage) {
  fakes::TSefazScript roteiro;
  roteiro.cStat = 290;
  roteiro.xMotivo = "Rejeicao: Certificado Assinatura invalido";
  sim_.Script("AdministrarCSCNFCe", roteiro);
  // The service's own text becomes the exception message, and the log gets the same text after an
  // ERRO prefix.
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.AdministrarCSC("11222333", 1); }),
            "Rejeicao: Certificado Assinatura invalido");
  EXPECT_EQ(log_.back(), "ERRO: Rejeicao: Certificado Assinatura invalido");
}

}  // namespace

// The generic send shares the simulator fixture.
#include "nfe/sefaz/nfe_envio_generico.h"

namespace {

// Adds nothing to the base fixture; it only gives these tests their own suite name.
class EnvioGenerico : public sefaztest::TSimuladorNFeTeste {};

TEST_F(EnvioGenerico, MessageGoesUnchangedAndTheBodyComesBack) {
  nfe::TNFeEnvioWebService& envio = WS().EnvioWebService();
  const std::string pedido =
      "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
      "<xServ>STATUS</xServ></consStatServ>";
  const std::string acao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
  envio.XMLEnvio = pedido;
  envio.URLEnvio = sim_.Url("NFe_SP_H", "NfeStatusServico");
  envio.SoapActionEnvio = acao;

  ASSERT_TRUE(envio.Executar()) << envio.Msg();

  // The test sets no version on the service; 4.00 stands only in the versao attribute of the
  // message.
  EXPECT_EQ(envio.Versao(), "4.00");
  const auto pedidos = sim_.Requests();
  ASSERT_EQ(pedidos.size(), 1u);
  // The action serves as the namespace of nfeDadosMsg, and the message must sit inside it
  // character for character.
  EXPECT_NE(pedidos[0].envelope.find("<nfeDadosMsg xmlns=\"" + acao + "\">" + pedido + "</nfeDadosMsg>"),
            std::string::npos);
  EXPECT_EQ(pedidos[0].soapAction, acao);
  EXPECT_NE(envio.RetWS().find("<retConsStatServ"), std::string::npos);
  EXPECT_EQ(nfe_.Status(), nfe::stIdle);

  // Without an address the call fails before sending, so the count stays at one.
  envio.URLEnvio.clear();
  EXPECT_EQ(ssltest::ErroDe([&] { envio.Executar(); }), "URL não definida para: TNFeEnvioWebService");
  EXPECT_EQ(sim_.Requests().size(), 1u);
}

}  // namespace
