/*
 * Checks XML signing, signature verification and schema validation through the facade with the
 * libxml2 back-end. Most tests write a complete note without a signature, sign it, and pass the
 * result both to the facade's own check and to the xmlsec1 command as an independent judge. Others
 * alter a signed text or hand in broken input, and compare the exact message, which comes back
 * either in an output string or as an exception. The last test needs no note, because it calls the
 * text helpers of the signing base class directly. The xmlsec1 program must be installed for the
 * fixture's tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "base/scripted_dialogs.h"

#include "nfe/model/nfe_fixture.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"
#include "nfe/sefaz/ssl/dfe_xml_sign_libxml2.h"
#include "platform/crypto/certificate_store.h"
#include "platform/crypto/openssl_util.h"
#include "dfe/xml_routines.h"
#include "ssl_fixture.h"
#include "support/schema_validation.h"

using namespace ssltest;

namespace {

// Signing raises this text as an exception, while verification and validation return false and put
// it in their message.
const char* const kErroParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int Contar(const std::string& texto, const std::string& parte) {
  int n = 0;
  for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

// Adds to the note writer's fixture a facade that holds the company's certificate in memory and a
// folder with the CA that xmlsec1 is to trust.
class XmlSign : public TNFeEscritaTeste {
 protected:
  void SetUp() override {
    TNFeEscritaTeste::SetUp();
    UsarPFX(ssl, Certificados().empresa);
    ssl.SetSSLXmlSignLib(xsLibXml2);
    WriteFile(dir / "ca.pem", Certificados().ca.CertPem());
  }
  // Turns off the writer's own signature tag, so that any Signature found later was put there by
  // Assinar.
  std::string NotaSemAssinatura(bool identar = false) {
    NotaCompletaNFe(nota);
    escritor.Opcoes.GerarTagAssinatura = taNunca;
    escritor.Gerador.Opcoes.IdentarXML = identar;
    return Gerar();
  }
  // xmlsec1's answer: empty when it verifies the text, its output otherwise.
  std::string Xmlsec(const std::string& xml, const std::string& idElemento = "infNFe") {
    WriteFile(dir / "assinado.xml", xml);
    // Without a DTD, xmlsec1 does not know that Id is an identifier, and a reference such as
    // "#NFe..." would lead nowhere. An empty element name leaves the option out, for signatures
    // that cover the whole document.
    std::string idAttr = idElemento.empty() ? "" : " --id-attr:Id " + kNs + ":" + idElemento;
    // Shell returns only what the command prints, so the exit status is appended as text and error
    // output is merged in for the failure report.
    std::string saida = Shell("xmlsec1 --verify --trusted-pem " + (dir / "ca.pem").string() + idAttr + " " +
                              (dir / "assinado.xml").string() + " 2>&1; echo \"rc=$?\"");
    return saida.find("rc=0") != std::string::npos ? "" : saida;
  }
  std::string Schema(const std::string& nome) const { return testsupport::PastaSchemasNFe() + "/" + nome; }

  testsupport::TempDir dir;
  TDFeSSL ssl;
};

TEST_F(XmlSign, SignedNFeHasOneLastSignatureThatXmlsecAndTheSchemaAccept) {
  const std::string xml = NotaSemAssinatura();
  const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
  EXPECT_EQ(1, Contar(assinado, "<Signature "));
  // The signature is the last child of NFe, after infNFe and whatever follows it.
  EXPECT_NE(std::string::npos, assinado.find("</Signature></NFe>"));
  // Fixes the order of the elements, the algorithms and the explicit closing tags. It stops at
  // DigestValue, since the digest depends on the note.
  const std::string esperado =
      std::string("<Signature xmlns=\"") + kXMLDSigNamespace + "\"><SignedInfo><CanonicalizationMethod Algorithm=\"" +
      kCanonicalXML10 + "\"></CanonicalizationMethod><SignatureMethod Algorithm=\"" + kRSASHA1 +
      "\"></SignatureMethod><Reference URI=\"#NFe" + kChave + "\"><Transforms><Transform Algorithm=\"" +
      kEnvelopedSignature + "\"></Transform><Transform Algorithm=\"" + kCanonicalXML10 +
      "\"></Transform></Transforms><DigestMethod Algorithm=\"" + kSHA1 + "\"></DigestMethod><DigestValue>";
  EXPECT_NE(std::string::npos, assinado.find(esperado)) << assinado;
  EXPECT_EQ(std::string::npos, assinado.find('\n'));
  EXPECT_EQ(std::string::npos, assinado.find("<?xml"));
  EXPECT_EQ("", Xmlsec(assinado));
  const auto erros = testsupport::ValidarSchema(assinado, "nfe_v4.00.xsd");
  EXPECT_TRUE(erros.empty()) << (erros.empty() ? "" : erros[0]);
  std::string msg;
  // Validated a second time through the facade, whose own schema code is under test here as well.
  EXPECT_TRUE(ssl.Validar(assinado, Schema("nfe_v4.00.xsd"), msg)) << msg;

  // Deterministic, and a signed document is signed anew in place.
  EXPECT_EQ(assinado, ssl.Assinar(xml, "NFe", "infNFe"));
  // The old signature is replaced, not joined by a second one, and the text comes out byte for
  // byte the same.
  const std::string deNovo = ssl.Assinar(assinado, "NFe", "infNFe");
  EXPECT_EQ(assinado, deNovo);
  EXPECT_EQ(1, Contar(deNovo, "<Signature "));
}

TEST_F(XmlSign, StoreCertificateSignsTheSameWay) {
  const std::string xml = NotaSemAssinatura();
  const std::string porPFX = ssl.Assinar(xml, "NFe", "infNFe");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> xdgAntes = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  // This test is not built on the store fixture, so it redirects the user's store itself and puts
  // the variable back before the expectations.
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  TDFeWinCrypt::EsquecerPINs();
  const auto& cert = Certificados().empresa;
  const std::string serie = crypto::TCertificateStore((dir / "data" / "velmora" / "certificados" / "My").string())
                                .Import(cert.pkcs12, cert.password)
                                .value();
  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
  dialogs.QueueSenha(cert.password);
  TDFeSSL loja;
  loja.SetSSLCryptLib(cryWinCrypt);
  loja.SetSSLXmlSignLib(xsLibXml2);
  loja.SetNumeroSerie(serie);
  // The first use of the certificate: it is found by serial and unlocked with the queued password.
  const std::string porLoja = loja.Assinar(xml, "NFe", "infNFe");
  std::string msg;
  const bool verifica = loja.VerificarAssinatura(porLoja, msg, "infNFe");
  TDFeWinCrypt::EsquecerPINs();
  if (xdgAntes)
    setenv("XDG_DATA_HOME", xdgAntes->c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  // Equality is possible because RSA signatures of this kind hold no random part: the same key and
  // text give the same bytes.
  EXPECT_EQ(porPFX, porLoja);
  EXPECT_TRUE(verifica) << msg;
  EXPECT_EQ("", Xmlsec(porLoja));
}

// Signing takes the indentation's line breaks out. That has to happen before the digest is
// computed, because removing them afterwards would change the signed content.
TEST_F(XmlSign, IndentedNoteStillVerifies) {
  const std::string xml = NotaSemAssinatura(true);
  ASSERT_NE(std::string::npos, xml.find('\n'));
  const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
  EXPECT_EQ(std::string::npos, assinado.find('\n'));
  EXPECT_EQ("", Xmlsec(assinado));
  std::string msg;
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infNFe")) << msg;
}

TEST_F(XmlSign, Sha256WritesItsIdentifiersAndVerifies) {
  ssl.SSLDgst = dgstSHA256;
  const std::string assinado = ssl.Assinar(NotaSemAssinatura(), "NFe", "infNFe");
  EXPECT_NE(std::string::npos, assinado.find(kRSASHA256));
  EXPECT_NE(std::string::npos, assinado.find(kSHA256));
  EXPECT_EQ("", Xmlsec(assinado));
  // The check follows the document's method, not the facade's setting.
  ssl.SSLDgst = dgstSHA1;
  // Starts a check with the facade set to SHA-1 against a document signed with SHA-256.
  std::string msg;
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infNFe")) << msg;
}

TEST_F(XmlSign, DocumentWithoutIdAndDeclarations) {
  // Neither element has an Id, so the reference is empty and covers the whole document. The
  // accents and the escaped ampersand check that such text survives signing.
  const std::string semId = "<evento xmlns=\"" + kNs + "\"><dado>ação &amp; 1</dado></evento>";
  const std::string assinado = ssl.Assinar(semId, "evento", "dado");
  EXPECT_NE(std::string::npos, assinado.find("<Reference URI=\"\">"));
  // A document that came without a declaration does not gain one.
  EXPECT_EQ(0u, assinado.find("<evento"));
  EXPECT_EQ("", Xmlsec(assinado, ""));
  std::string msg;
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "")) << msg;

  const std::string declarado = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + semId;
  const std::string comDeclaracao = ssl.Assinar(declarado, "evento", "dado");
  // A declaration that was there is kept, but the line break after it is dropped.
  EXPECT_EQ(0u, comDeclaracao.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?><evento")) << comDeclaracao;
  EXPECT_EQ(std::string::npos, comDeclaracao.find('\n'));
}

TEST_F(XmlSign, SigningErrors) {
  // This text parses but has no zzz element, while the next one already fails in the parser.
  EXPECT_EQ("Nenhum elemento encontrado", ErroDe([&] { ssl.Assinar("<a Id=\"x\"><b/></a>", "zzz", "b"); }));
  EXPECT_EQ(kErroParse, ErroDe([&] { ssl.Assinar("isto não é XML", "a", "b"); }));
}

TEST_F(XmlSign, FacadeBeforeSigningHandlerAndDeclaration) {
  // The handler replaces the text, and the result then has no Signature: its text is returned as
  // it stands, behind the declaration of the original document.
  ssl.AntesDeAssinar = [](std::string& xml, const std::string&, const std::string&, const std::string&,
                          const std::string&, const std::string&) { xml = "<pronto/>"; };
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><pronto/>",
            ssl.Assinar("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "a", "a"));
  ssl.AntesDeAssinar = [](std::string& xml, const std::string&, const std::string&, const std::string&,
                          const std::string&, const std::string&) {
    // The handler's own declaration gives way to that of the original, so the result does not
    // carry two.
    xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><pronto/>";
  };
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><pronto/>",
            ssl.Assinar("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "a", "a"));
}

TEST_F(XmlSign, SignatureCheck) {
  const std::string xml = NotaSemAssinatura();
  const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
  // Starts with leftover text to show that a successful check clears the message.
  std::string msg = "antes";
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infNFe"));
  EXPECT_EQ("", msg);
  // Checking a signature leaves no certificate loaded, although signing had just used one.
  EXPECT_FALSE(ssl.CertificadoLido());

  std::string alterado = assinado;
  // The offset 7 is the length of "<xNome>", so p is the first character of the name. Choosing
  // between X and Y makes sure that the character really changes.
  const size_t p = alterado.find("<xNome>") + 7;
  alterado[p] = alterado[p] == 'X' ? 'Y' : 'X';
  EXPECT_FALSE(ssl.VerificarAssinatura(alterado, msg, "infNFe"));
  EXPECT_EQ("DigestValue não confere. Conteúdo de \"infNFe\" foi alterado", msg);

  std::string valor = assinado;
  // Here 16 is the length of "<SignatureValue>". The signed content stays intact, so the digest
  // still matches and only the signature value is wrong.
  const size_t v = valor.find("<SignatureValue>") + 16;
  valor[v] = valor[v] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(ssl.VerificarAssinatura(valor, msg, "infNFe"));
  // A wrong signature value gives false with an empty message, unlike a wrong digest, which is
  // explained.
  EXPECT_EQ("", msg);

  EXPECT_FALSE(ssl.VerificarAssinatura(xml, msg, "infNFe"));
  EXPECT_EQ("Erro: Falha ao localizar o nó de Assinatura", msg);

  std::string desconhecido = assinado;
  const size_t m = desconhecido.find("rsa-sha1");
  // Both names have eight characters, so nothing else moves. An unknown method raises an exception
  // instead of returning false.
  desconhecido.replace(m, 8, "rsa-md5");
  EXPECT_EQ("Digest Algorithm, \"rsa-md5\" não suportado",
            ErroDe([&] { ssl.VerificarAssinatura(desconhecido, msg, "infNFe"); }));

  // The taxpayer's certificate comes back for the next signature.
  EXPECT_EQ(assinado, ssl.Assinar(xml, "NFe", "infNFe"));
  // Compares the DER bytes of the certificate in use with the taxpayer's. The lambda is there
  // because Base64Decode writes to an output argument.
  EXPECT_EQ(Certificados().empresa.certDer, [&] {
    std::string der;
    crypto::Base64Decode(ssl.DadosCertificado().DERBase64, der);
    return der;
  }());
}

TEST_F(XmlSign, SchemaValidation) {
  const std::string bom = "<consStatServ xmlns=\"" + kNs +
                          "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
  std::string msg;
  EXPECT_TRUE(ssl.Validar(bom, Schema("consStatServ_v4.00.xsd"), msg)) << msg;

  // Both tpAmb and xServ hold values the schema does not allow, yet the message is expected to
  // name only the later one, xServ.
  const std::string ruim = "<consStatServ xmlns=\"" + kNs +
                           "\" versao=\"4.00\"><tpAmb>7</tpAmb><cUF>35</cUF><xServ>OUTRO</xServ></consStatServ>";
  EXPECT_FALSE(ssl.Validar(ruim, Schema("consStatServ_v4.00.xsd"), msg));
  EXPECT_NE(std::string::npos, msg.find(" - ")) << msg;
  EXPECT_NE(std::string::npos, msg.find("xServ")) << msg;
  EXPECT_EQ(std::string::npos, msg.find("tpAmb")) << msg;
  EXPECT_EQ('1', msg[0]);

  // A top-level element without a name is not valid in XML Schema, so the file exists and parses
  // but cannot be compiled.
  WriteFile(dir / "quebrado.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element/></xs:schema>");
  EXPECT_FALSE(ssl.Validar(bom, (dir / "quebrado.xsd").string(), msg));
  EXPECT_EQ("Erro: Schema inválido", msg);
  EXPECT_FALSE(ssl.Validar("<a", Schema("consStatServ_v4.00.xsd"), msg));
  EXPECT_EQ(kErroParse, msg);

  // A missing schema name or file raises an exception, whereas a broken schema or document above
  // returns false with a message.
  EXPECT_EQ("Arquivo de Schema não especificado", ErroDe([&] { ssl.Validar(bom, "", msg); }));
  const std::string falta = (dir / "falta.xsd").string();
  EXPECT_EQ("Arquivo \r\n" + falta + "\r\nNão encontrado", ErroDe([&] { ssl.Validar(bom, falta, msg); }));
}

TEST_F(XmlSign, CompiledSchemasAreKeptUntilTheFileChanges) {
  const auto arquivo = dir / "s.xsd";
  WriteFile(arquivo, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"/></xs:schema>");
  std::string msg;
  // The counter belongs to the class and other tests add to it, so only the difference from this
  // value means anything.
  const int antes = TDFeSSLXmlSignLibXml2::SchemasCompilados();
  EXPECT_TRUE(ssl.Validar("<a/>", arquivo.string(), msg));
  EXPECT_TRUE(ssl.Validar("<a/>", arquivo.string(), msg));
  // Two validations, one compilation: the second call reused the first one's schema.
  EXPECT_EQ(antes + 1, TDFeSSLXmlSignLibXml2::SchemasCompilados());
  // The new text is one byte longer, so the file differs in size even if both writes get the same
  // timestamp.
  WriteFile(arquivo, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"bb\"/></xs:schema>");
  // The element a is no longer declared, so a stale schema would show up here as a true result.
  EXPECT_FALSE(ssl.Validar("<a/>", arquivo.string(), msg));
  EXPECT_EQ(antes + 2, TDFeSSLXmlSignLibXml2::SchemasCompilados());

  // Two threads validating at once, each with a facade of its own.
  auto validar = [&](bool& ok) {
    TDFeSSL outro;
    outro.SetSSLXmlSignLib(xsLibXml2);
    std::string m;
    ok = true;
    // Once a call fails, && skips the remaining ones and ok stays false.
    for (int i = 0; i < 50; ++i) ok = ok && outro.Validar("<bb/>", arquivo.string(), m);
  };
  bool ok1 = false, ok2 = false;
  // std::thread copies its arguments, so std::ref is needed for each thread to write to the test's
  // own flag.
  std::thread t1(validar, std::ref(ok1)), t2(validar, std::ref(ok2));
  // Both joins must come before the flags are read, or the read would race with the threads.
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1 && ok2);
}

TEST_F(XmlSign, HostileDocumentsAreRefused) {
  const auto segredo = dir / "segredo.txt";
  // The file really exists, so a parser that followed the entity would have content to put into
  // the document.
  WriteFile(segredo, "CONTEUDO-SECRETO");
  // A file entity, a network entity and nested internal ones. The nested case is small: l1 is four
  // times "ha", 8 characters, and l2 is four times l1, 32 characters, so it is not sheer size that
  // gets it refused.
  const std::vector<std::string> hostis = {
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + segredo.string() + "\">]><a Id=\"k\"><b>&x;</b></a>",
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><a Id=\"k\"><b>&x;</b></a>",
      "<!DOCTYPE a [<!ENTITY l0 \"ha\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;\"><!ENTITY l2 \"&l1;&l1;&l1;&l1;\">]>"
      "<a Id=\"k\"><b>&l2;</b></a>",
  };
  for (const std::string& xml : hostis) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(kErroParse, ErroDe([&] { ssl.Assinar(xml, "a", "b"); }));
    std::string msg;
    EXPECT_FALSE(ssl.VerificarAssinatura(xml, msg, "b"));
    EXPECT_EQ(kErroParse, msg);
    // An element without a type accepts any content, so the refusal must come from reading the
    // document and not from the schema.
    WriteFile(dir / "s.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"/></xs:schema>");
    EXPECT_FALSE(ssl.Validar(xml, (dir / "s.xsd").string(), msg));
    EXPECT_EQ(kErroParse, msg);
  }
  // Predefined entities and character references still read.
  const std::string assinado = ssl.Assinar("<a Id=\"k\"><b>&lt;&#65;&gt;</b></a>", "a", "b");
  // The character reference &#65; comes out as a plain A, while the angle brackets stay escaped.
  EXPECT_NE(std::string::npos, assinado.find("&lt;A&gt;"));
}

// Covers the helpers that work on plain text, with small inputs and no certificate.
TEST(XmlSignAuxiliares, DigestKindTemplateInsertionAndAdjustment) {
  const std::string m = std::string("<SignatureMethod Algorithm=\"");
  EXPECT_EQ(dgstSHA1, TDFeSSLXmlSignClass::ObterAlgoritmoDigest(m + kRSASHA1 + "\"/>"));
  // substr(1) cuts off the leading "<" so that the tag can be given a ds: prefix, which must not
  // hide the method.
  EXPECT_EQ(dgstSHA256, TDFeSSLXmlSignClass::ObterAlgoritmoDigest("<ds:" + m.substr(1) + kRSASHA256 + "\"/>"));
  // The algorithm name is written in capitals here and must still be recognised.
  EXPECT_EQ(dgstSHA512, TDFeSSLXmlSignClass::ObterAlgoritmoDigest(m + "http://www.w3.org/2001/04/xmldsig-more#RSA-SHA512\"/>"));
  EXPECT_EQ("Não foi possivel recuperar o \"Digest Algorithm\" do XML",
            ErroDe([] { TDFeSSLXmlSignClass::ObterAlgoritmoDigest("<a/>"); }));

  TDFeSSL ssl;
  TDFeSSLXmlSignClass base(ssl);
  // With no element or Id attribute named, the Id is taken from the document: ID1 ends up in the
  // template, which goes in just before </r>.
  const std::string com = base.InserirModeloAssinatura("<r><a Id=\"ID1\"/></r>", false, "r", "", "");
  EXPECT_EQ("<r><a Id=\"ID1\"/>" + MontarAssinaturaXML("ID1", false, "", dgstSHA1) + "</r>", com);
  EXPECT_EQ("Não encontrei final do elemento: </x>",
            ErroDe([&] { base.InserirModeloAssinatura("<r/>", false, "x", "", ""); }));

  // One input for several adjustments: the declaration and its line break go, " AB CD " becomes
  // "ABCD", and the certificate "velho" is replaced by the one passed in.
  const std::string ajustado = TDFeSSLXmlSignClass::AjustarXMLAssinado(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<r><SignatureValue> AB CD </SignatureValue><KeyInfo>"
      "<X509Data><X509Certificate>velho</X509Certificate></X509Data></KeyInfo></r>",
      "NOVO");
  EXPECT_EQ("<r><SignatureValue>ABCD</SignatureValue><KeyInfo><X509Data><X509Certificate>NOVO</X509Certificate>"
            "</X509Data></KeyInfo></r>",
            ajustado);
}

}  // namespace
