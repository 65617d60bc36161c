// The small SEFAZ requests against the official schemas, the voiding request signed and checked by xmlsec1,
// and the readers of the status and voiding answers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "nfe/sefaz/sefaz_fixture.h"
#include "nfe/sefaz/xmlsec_oracle.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/file_error.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"

using namespace nfe;

namespace {

// Matches part of an alert, so the tests need not repeat its full wording.
bool TemAlerta(const TGerador& gerador, const std::string& parte) {
  for (const std::string& a : gerador.ListaDeAlertas)
    if (a.find(parte) != std::string::npos) return true;
  return false;
}

TEST(Mensagens, StatusConsultAndReceiptRequestsFollowTheirSchemas) {
  // cUF is set to 35 below, yet the expected text has no cUF element: with these constructor
  // arguments it is left out.
  TConsStatServ semUF("4.00", AtributoNameSpaceNFe(), "", false);
  semUF.tpAmb = taProducao;
  semUF.cUF = 35;
  EXPECT_TRUE(semUF.GerarXML());
  EXPECT_EQ(semUF.Gerador.ArquivoFormatoXML,
            "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>1</tpAmb>"
            "<xServ>STATUS</xServ></consStatServ>");

  TConsSitNFe consulta;
  consulta.tpAmb = taHomologacao;
  consulta.chNFe = "35261211222333000181550010000000101000000107";
  consulta.Versao = "4.00";
  EXPECT_TRUE(consulta.GerarXML());
  // ValidarSchema gives a list of errors, and an empty joined text means there are none. Comparing
  // text puts the errors themselves in the failure message.
  EXPECT_EQ(testsupport::JuntarErros(testsupport::ValidarSchema(consulta.Gerador.ArquivoFormatoXML, "consSitNFe_v4.00.xsd")), "");
  EXPECT_EQ(consulta.ObterNomeArquivo(), consulta.chNFe + "-ped-sit.xml");

  TConsReciDFe recibo("4.00", AtributoNameSpaceNFe(), "NFe");
  recibo.tpAmb = taHomologacao;
  recibo.nRec = "351000000012345";
  EXPECT_TRUE(recibo.GerarXML());
  EXPECT_TRUE(recibo.Gerador.ArquivoFormatoXML.starts_with("<consReciNFe xmlns="));
  EXPECT_EQ(testsupport::JuntarErros(testsupport::ValidarSchema(recibo.Gerador.ArquivoFormatoXML, "consReciNFe_v4.00.xsd")), "");
  EXPECT_EQ(recibo.ObterNomeArquivo(), "351000000012345-ped-rec.xml");
}

TEST(Mensagens, RegistryConsultWritesOneIdentifyingElement) {
  // The rows fix the precedence. IE wins over a CNPJ given with it, the CNPJ field comes next, and
  // the CPF field counts when both are empty. In the third row the 11 digits in the CNPJ field go
  // out as CPF, since a CNPJ has 14.
  const struct {
    const char* ie;
    const char* cnpj;
    const char* cpf;
    const char* elemento;
  } casos[] = {{"110042490114", "11222333000181", "", "<IE>110042490114</IE>"},
               {"", "11222333000181", "", "<CNPJ>11222333000181</CNPJ>"},
               {"", "12345678909", "", "<CPF>12345678909</CPF>"},
               {"", "", "12345678909", "<CPF>12345678909</CPF>"}};
  for (const auto& c : casos) {
    TConsCad cad;
    cad.UF = "SP";
    cad.IE = c.ie;
    cad.CNPJ = c.cnpj;
    cad.CPF = c.cpf;
    cad.Versao = "2.00";
    cad.GerarXML();
    const std::string& xml = cad.Gerador.ArquivoFormatoXML;
    EXPECT_EQ(xml, std::string("<ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons>"
                               "<xServ>CONS-CAD</xServ><UF>SP</UF>") +
                       c.elemento + "</infCons></ConsCad>");
    EXPECT_EQ(testsupport::JuntarErros(testsupport::ValidarSchema(xml, "consCad_v2.00.xsd")), "") << xml;
  }
}

// Starts each test from a request that is complete and valid, with the certificate that signing
// needs; a test then changes single fields.
class Inutilizacao : public ::testing::Test {
 protected:
  void SetUp() override {
    nfe_.Configuracoes().Geral().SetSSLLib(libOpenSSL);
    nfe_.Configuracoes().Certificados().SetDadosPFX(sefaztest::Empresa().pkcs12);
    nfe_.Configuracoes().Certificados().SetSenha(sefaztest::Empresa().password);
    inut_.tpAmb = taHomologacao;
    inut_.cUF = 35;
    inut_.ano = 2026;
    // The punctuation goes away on generation: the ID and the CNPJ element carry 11222333000181.
    inut_.CNPJ = "11.222.333/0001-81";
    inut_.modelo = 55;
    inut_.serie = 1;
    inut_.nNFIni = 10;
    inut_.nNFFin = 20;
    inut_.xJust = "Numeracao pulada por falha do sistema";
    inut_.Versao = "4.00";
  }

  testsupport::TempDir pasta_;
  TDAZoNFe nfe_;
  TinutNFe inut_;
};

TEST_F(Inutilizacao, SignedRequestIsValidAndVerifies) {
  EXPECT_TRUE(inut_.GerarXML()) << testsupport::JuntarErros(inut_.Gerador.ListaDeAlertas);
  // After the ID prefix come pieces of fixed width: state 35, year 26, CNPJ 11222333000181, model
  // 55, series 001, then 000000010 and 000000020. That makes 2 + 2 + 2 + 14 + 2 + 3 + 9 + 9 = 43
  // characters.
  EXPECT_EQ(inut_.ID, "ID35261122233300018155001000000010000000020");
  EXPECT_EQ(inut_.ID.size(), 43u);
  // GerarXML writes the two-digit year back into the field, 2026 becoming 26.
  EXPECT_EQ(inut_.ano, 26);
  EXPECT_EQ(inut_.ObterNomeArquivo(), "35261122233300018155001000000010000000020-ped-inu.xml");
  const std::string& xml = inut_.Gerador.ArquivoFormatoXML;
  EXPECT_NE(xml.find("<ano>26</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie>"), std::string::npos);

  // The last two arguments name the root element and the element that is signed, the one carrying
  // the Id.
  const std::string assinado = nfe_.SSL().Assinar(xml, "inutNFe", "infInut");
  EXPECT_EQ(testsupport::JuntarErros(testsupport::ValidarSchema(assinado, "inutNFe_v4.00.xsd")), "");
  EXPECT_EQ(sefaztest::VerificarXmlsec(pasta_.Path(), assinado, "infInut"), "");

  // The year given short gives the same request.
  inut_.ano = 26;
  inut_.GerarXML();
  EXPECT_EQ(inut_.Gerador.ArquivoFormatoXML, xml);
}

TEST_F(Inutilizacao, BadValuesGiveAlertsAndACompleteMessage) {
  // Thirteen digits, one short of a CNPJ, so no ID of the right form can come out. GerarXML
  // returns false and leaves an alert, but still writes the message to its end.
  inut_.CNPJ = "1122233300018";
  EXPECT_FALSE(inut_.GerarXML());
  EXPECT_TRUE(TemAlerta(inut_.Gerador, "ID de inutilização inválido"));
  EXPECT_TRUE(inut_.Gerador.ArquivoFormatoXML.ends_with("</infInut></inutNFe>"));

  inut_.cUF = 51;
  // Eleven digits are written as CPF. In the ID they fill the 14 places of a CNPJ with zeros on
  // the left: 12345678909 becomes 00012345678909.
  inut_.CNPJ = "123.456.789-09";
  inut_.GerarXML();
  EXPECT_EQ(inut_.ID, "ID51260001234567890955001000000010000000020");
  EXPECT_NE(inut_.Gerador.ArquivoFormatoXML.find("<CPF>12345678909</CPF>"), std::string::npos);
  EXPECT_EQ(inut_.Gerador.ArquivoFormatoXML.find("<CNPJ>"), std::string::npos);

  inut_.cUF = 35;
  inut_.CNPJ = "11222333000181";
  inut_.nNFFin = 5;
  EXPECT_FALSE(inut_.GerarXML());
  EXPECT_TRUE(TemAlerta(inut_.Gerador, "O numero final não pode ser menor que o inicial"));

  inut_.nNFFin = 20;
  inut_.xJust = "Catorze letras";
  // Emptied by hand, so that an alert found afterwards comes from this call. The text above has 14
  // characters, one below the minimum of 15 for xJust.
  inut_.Gerador.ListaDeAlertas.clear();
  EXPECT_FALSE(inut_.GerarXML());
  EXPECT_TRUE(TemAlerta(inut_.Gerador, "xJust")) << testsupport::JuntarErros(inut_.Gerador.ListaDeAlertas);
  EXPECT_NE(inut_.Gerador.ArquivoFormatoXML.find("<xJust>Catorze letras</xJust>"), std::string::npos);
}

const char* kPedidoInut =
    "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
    "<infInut Id=\"ID35261122233300018155001000000010000000020\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ>"
    "<cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni>"
    "<nNFFin>20</nNFFin><xJust>Numeracao pulada por falha do sistema</xJust></infInut></inutNFe>";

// This answer has neither Id nor xJust. Where the test below finds them next to the protocol
// number, they come from the request stored in front of it.
const char* kRetornoInut =
    "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut>"
    "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero "
    "homologado</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie>"
    "<nNFIni>10</nNFIni><nNFFin>20</nNFFin><dhRecbto>2026-12-16T10:11:12-03:00</dhRecbto>"
    "<nProt>135260000000123</nProt></infInut></retInutNFe>";

TEST(RetornosSimples, StatusAndVoidingAnswers) {
  TRetConsStatServ status;
  // cStat 107 is in the text, but under a foreign root: reading returns false and the fields keep
  // their initial values.
  status.Leitor.Arquivo = "<outro><cStat>107</cStat></outro>";
  EXPECT_FALSE(status.LerXml());
  EXPECT_EQ(status.cStat, 0);
  EXPECT_EQ(status.versao, "");
  EXPECT_EQ(status.xMotivo, "");

  // The answer reader also takes a request, as both hold an infInut element. There is no cStat in
  // a request, so that stays 0.
  TRetInutNFe pedido;
  pedido.Leitor.Arquivo = kPedidoInut;
  EXPECT_TRUE(pedido.LerXml());
  EXPECT_EQ(pedido.cStat, 0);
  EXPECT_EQ(pedido.Id, "ID35261122233300018155001000000010000000020");
  EXPECT_EQ(pedido.nNFFin, 20);
  EXPECT_EQ(pedido.xJust, "Numeracao pulada por falha do sistema");

  TinutNFe guardado;
  // The stored form has request and answer side by side in one wrapper. The request's fields go to
  // guardado itself, those of the answer to its RetInutNFe.
  const std::string procInut = std::string("<ProcInutNFe versao=\"4.00\">") + kPedidoInut + kRetornoInut +
                               "</ProcInutNFe>";
  EXPECT_TRUE(guardado.LerXMLFromString(procInut));
  EXPECT_EQ(guardado.ID, "ID35261122233300018155001000000010000000020");
  EXPECT_EQ(guardado.Versao, "4.00");
  EXPECT_EQ(guardado.CNPJ, "11222333000181");
  EXPECT_EQ(guardado.nNFIni, 10);
  EXPECT_EQ(guardado.XML, procInut);
  const TRetInutNFe& r = guardado.RetInutNFe();
  EXPECT_EQ(r.cStat, 102);
  EXPECT_EQ(r.nProt, "135260000000123");
  // The clock time as written, 10:11:12, with no shift for the offset -03:00.
  EXPECT_DOUBLE_EQ(r.dhRecbto, EncodeDateTime(2026, 12, 16, 10, 11, 12));
  EXPECT_EQ(r.xJust, "Numeracao pulada por falha do sistema");
  EXPECT_EQ(r.Id, guardado.ID);

  // From a file; a missing one raises the file error.
  testsupport::TempDir pasta;
  std::ofstream(pasta / "inu.xml", std::ios::binary) << procInut;
  TinutNFe doArquivo;
  EXPECT_TRUE(doArquivo.LerXML((pasta / "inu.xml").string()));
  EXPECT_EQ(doArquivo.RetInutNFe().nProt, "135260000000123");
  EXPECT_THROW(doArquivo.LerXML((pasta / "nao-existe.xml").string()), EFileError);
}

}  // namespace
