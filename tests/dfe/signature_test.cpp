/*
 * Checks a signature block object and three helpers that work on signature XML text. The
 * TSignature tests fill fields, call GerarXML and read the result from the object's own Gerador,
 * which holds the text, the alerts and the indentation level. They cover repeated calls, copying
 * and clearing. The remaining tests take plain strings: MontarAssinaturaXML builds a template with
 * empty values, ExtrairURI reads an attribute, and XMLAssinado looks for a signature element. The
 * template also serves as input to the XMLAssinado test.
 */
#include "dfe/signature.h"

#include <gtest/gtest.h>

#include "dfe/dfe_exception.h"
#include "dfe/time_zone.h"
#include "platform/rtl/exception.h"
#include "toolkit_test_data.h"

namespace {

// Leaves SignatureMethod and DigestMethod at their defaults. The digest holds an already escaped
// ampersand and the certificate a non-ASCII letter, so the comparisons with the data files also
// cover how such text is written.
TSignature AssinaturaPreenchida() {
  TSignature s;
  s.URI = "#NFe35210311222333000181550010000001231876543210";
  s.DigestValue = "q1w2&amp;e3+/=";
  s.SignatureValue = "SiGnAtUrE+/==";
  s.X509Certificate = "MIICcert+/Aé=";
  return s;
}

TEST(TSignature, WritesTheGoldenBlock) {
  TSignature s = AssinaturaPreenchida();
  EXPECT_TRUE(s.GerarXML());
  EXPECT_EQ(s.Gerador.ArquivoFormatoXML, TextoDadosTeste("signature.xml", "", false));
  // A second call writes the block again, not after the first one.
  EXPECT_TRUE(s.GerarXML());
  EXPECT_EQ(s.Gerador.ArquivoFormatoXML, TextoDadosTeste("signature.xml", "", false));
}

TEST(TSignature, IndentedBlock) {
  TSignature s = AssinaturaPreenchida();
  s.Gerador.Opcoes.IdentarXML = true;
  EXPECT_TRUE(s.GerarXML());
  EXPECT_EQ(s.Gerador.ArquivoFormatoXML, TextoDadosTeste("signature_indented.xml", "\r\n", true));
  // The level lives in the generator, so a level left open here would carry over into whatever it
  // writes next.
  EXPECT_EQ(s.Gerador.Opcoes.NivelIdentacao, 0);
}

// Empty fields are no error: their elements are still written, and an empty URI gives an empty
// attribute.
TEST(TSignature, EmptyValuesAndTheSizeAlert) {
  TSignature s;
  EXPECT_TRUE(s.GerarXML());
  EXPECT_NE(s.Gerador.ArquivoFormatoXML.find("<Reference URI=\"\">"), std::string::npos);
  EXPECT_NE(s.Gerador.ArquivoFormatoXML.find("<DigestValue></DigestValue>"), std::string::npos);

  // A certificate of 1000 characters is over the size limit. GerarXML then returns false and
  // records one alert, yet the value is written in full, so false does not mean that there is no
  // block.
  s.X509Certificate = std::string(1000, 'A');
  EXPECT_FALSE(s.GerarXML());
  EXPECT_NE(s.Gerador.ArquivoFormatoXML.find("<X509Certificate>" + s.X509Certificate + "</X509Certificate>"),
            std::string::npos);
  ASSERT_EQ(s.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(s.Gerador.ListaDeAlertas[0].find("ID:XS21/X509Certificate(X509 Certificate) - Tamanho maior"),
            std::string::npos);
}

TEST(TSignature, HoldsItsMethodsSoASha256BlockStaysSha256) {
  TSignature s = AssinaturaPreenchida();
  s.SignatureMethod = MetodoAssinatura(dgstSHA256);
  s.DigestMethod = MetodoDigest(dgstSHA256);
  TSignature copia;
  copia.Assign(s);
  EXPECT_EQ(copia.URI, s.URI);
  EXPECT_EQ(copia.X509Certificate, s.X509Certificate);
  copia.GerarXML();
  const std::string& xml = copia.Gerador.ArquivoFormatoXML;
  EXPECT_NE(xml.find("<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"),
            std::string::npos);
  EXPECT_NE(xml.find("<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"), std::string::npos);

  // Clear also resets the two methods, from the SHA-256 pair to the SHA-1 constants, not to empty
  // strings.
  copia.Clear();
  EXPECT_EQ(copia.URI, "");
  EXPECT_EQ(copia.DigestValue, "");
  EXPECT_EQ(copia.SignatureValue, "");
  EXPECT_EQ(copia.X509Certificate, "");
  EXPECT_EQ(copia.SignatureMethod, kRSASHA1);
  EXPECT_EQ(copia.DigestMethod, kSHA1);
}

// Both classes are accepted by the parameter of Assign, so the mismatch is found at run time.
TEST(TSignature, AssignFromAnotherKindRaises) {
  TSignature s;
  TTimeZoneConf outro;
  EXPECT_THROW(s.Assign(outro), EConvertError);
}

TEST(MontarAssinaturaXML, TemplateByDigest) {
  EXPECT_EQ(MontarAssinaturaXML("NFe3521", false, "", dgstSHA256),
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
            "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\" />"
            "<Reference URI=\"#NFe3521\"><Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
            "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" /></Transforms>"
            "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\" />"
            "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
            "<KeyInfo></KeyInfo></Signature>");

  // An empty URI gets no "#" in front, and MD5 falls back to the RSA-SHA1 method. The third
  // argument goes in right after the namespace, so it must bring its own leading space.
  const std::string vazio = MontarAssinaturaXML("", true, " Id=\"Ass1\"", dgstMD5);
  EXPECT_TRUE(vazio.starts_with("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"Ass1\">"));
  EXPECT_NE(vazio.find("<Reference URI=\"\">"), std::string::npos);
  EXPECT_NE(vazio.find(kRSASHA1), std::string::npos);
  EXPECT_NE(vazio.find("<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo>"),
            std::string::npos);
  EXPECT_NE(MontarAssinaturaXML("x", false, "", dgstSHA512).find(kSHA512), std::string::npos);
}

// A missing element or attribute gives an empty string, while an attribute whose value lacks a
// quote raises.
TEST(ExtrairURI, FindsTheIdentifier) {
  const std::string xml = "<NFe><infNFe versao=\"4.00\" Id=\"NFe3521\"><ide/></infNFe></NFe>";
  EXPECT_EQ(ExtrairURI(xml), "NFe3521");
  EXPECT_EQ(ExtrairURI(xml, "infNFe"), "NFe3521");
  EXPECT_EQ(ExtrairURI(xml, "infNFe", "versao"), "4.00");
  EXPECT_EQ(ExtrairURI(xml, "infEvento"), "");
  EXPECT_EQ(ExtrairURI("<NFe><infNFe versao=\"4.00\"/></NFe>"), "");

  struct Caso {
    std::string xml, mensagem;
  };
  for (const Caso& c : {Caso{"<a Id=x>", "Não encontrei inicio do URI: aspas inicial"},
                        Caso{"<a Id=\"x>", "Não encontrei inicio do URI: aspas final"}}) {
    try {
      ExtrairURI(c.xml);
      ADD_FAILURE() << c.xml;
    } catch (const EDAZoDFeException& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
  }
}

TEST(XMLAssinado, SignatureElementInAnyCaseButNotPrefixed) {
  EXPECT_TRUE(XMLAssinado("<NFe><SIGNATURE xmlns=\"x\"/></NFe>"));
  // A fresh template counts as signed although its SignatureValue is still empty.
  EXPECT_TRUE(XMLAssinado(MontarAssinaturaXML("a", false, "", dgstSHA1)));
  EXPECT_FALSE(XMLAssinado("<NFe><ds:Signature xmlns:ds=\"x\"/></NFe>"));
}

}  // namespace
