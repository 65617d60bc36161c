/*
 * Checks the rest of the TDFeSSL facade: choosing back ends, naming a certificate source, loading
 * the certificate and reading its fields, and computing or verifying digests, signatures and
 * HMACs. A test picks a back end, sets the data and the password, often through UsarPFX, and then
 * either loads explicitly or lets the first reading of a field do it. Results are compared with
 * the openssl command line, with the RFC vectors or with the other back end. Changing a source or
 * the password drops the loaded certificate, so the order of the setters and the load matters
 * throughout.
 */
#include "nfe/sefaz/ssl/dfe_ssl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "nfe/sefaz/ssl/dfe_openssl.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"
#include "platform/crypto/openssl_util.h"
#include "ssl_fixture.h"

using namespace ssltest;

namespace {

// A wrong password and unreadable data give this same text, so the message does not tell which of
// them happened.
const char* const kSenhaErrada = "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada";

TEST(DFeSSLBackEnds, EachSettingCreatesItsBackEnd) {
  TDFeSSL ssl;
  // A new facade starts on the base classes, which stand for "nothing chosen".
  EXPECT_EQ("TDFeSSLCryptClass", ssl.SSLCryptClass().ClassName());
  EXPECT_EQ("TDFeSSLHttpClass", ssl.SSLHttpClass().ClassName());
  EXPECT_EQ("TDFeSSLXmlSignClass", ssl.SSLXmlSignClass().ClassName());

  struct {
    TSSLCryptLib lib;
    const char* classe;
  } crypto[] = {{cryOpenSSL, "TDFeOpenSSL"}, {cryWinCrypt, "TDFeWinCrypt"}, {cryNone, "TDFeSSLCryptClass"}};
  // The row with cryNone comes last, to show that the choice can also be taken back to the base
  // class.
  for (const auto& c : crypto) {
    ssl.SetSSLCryptLib(c.lib);
    EXPECT_EQ(c.lib, ssl.SSLCryptLib());
    EXPECT_EQ(c.classe, ssl.SSLCryptClass().ClassName());
  }
  struct {
    TSSLHttpLib lib;
    const char* classe;
  } http[] = {{httpWinINet, "TDFeHttpOpenSSL"}, {httpWinHttp, "TDFeHttpOpenSSL"}, {httpOpenSSL, "TDFeHttpOpenSSL"},
              {httpIndy, "TDFeHttpOpenSSL"},    {httpNone, "TDFeSSLHttpClass"}};
  // Four different settings end in the same class, but the setting itself must read back as it was
  // chosen and not as the class that serves it.
  for (const auto& h : http) {
    ssl.SetSSLHttpLib(h.lib);
    EXPECT_EQ(h.lib, ssl.SSLHttpLib());
    EXPECT_EQ(h.classe, ssl.SSLHttpClass().ClassName());
  }
}

// With no back end chosen, an operation raises a text naming itself and the base class. The
// wording varies between "não suportado" and "não implementado", so each text is compared whole.
TEST(DFeSSLBackEnds, BaseBackEndsRaiseTheirSlotTexts) {
  TDFeSSL ssl;
  EXPECT_EQ("\"CalcHash\" não suportado em: TDFeSSLCryptClass", ErroDe([&] { ssl.CalcHash("abc", dgstSHA1); }));
  EXPECT_EQ("\"ValidarHash\" não suportado em: TDFeSSLCryptClass",
            ErroDe([&] { ssl.ValidarHash("abc", dgstSHA1, "x"); }));
  EXPECT_EQ("\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass",
            ErroDe([&] { ssl.LerCertificadosStore(); }));
  // A source must be set first, so that the load gets as far as the back end's slot for PFX data.
  ssl.SetDadosPFX("x");
  EXPECT_EQ("\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass",
            ErroDe([&] { ssl.CarregarCertificado(); }));
  EXPECT_EQ("TDFeSSLXmlSignClass.Assinar, não implementado", ErroDe([&] { ssl.Assinar("<a/>", "a", "a"); }));
  std::string msg;
  EXPECT_EQ("\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass",
            ErroDe([&] { ssl.VerificarAssinatura("<a/>", msg); }));
}

TEST(DFeSSLBackEnds, RefusedChoicesKeepThePreviousBackEnd) {
  TDFeSSL ssl;
  // Sets up working choices beforehand, so that a refusal has something to damage.
  UsarPFX(ssl, Certificados().empresa);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  struct {
    std::function<void()> escolha;
    const char* texto;
  } casos[] = {
      {[&] { ssl.SetSSLCryptLib(cryCapicom); },
       "Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}"},
      {[&] { ssl.SetSSLXmlSignLib(xsXmlSec); },
       "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE DFE_SEM_XMLSEC}"},
      {[&] { ssl.SetSSLXmlSignLib(xsMsXmlCapicom); },
       "Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e sem a diretiva de compilação {$DEFINE "
       "DFE_SEM_CAPICOM}"},
      {[&] { ssl.SetSSLXmlSignLib(xsMsXml); }, "Suporte a \"xsMsXml\" disponível apenas em MSWINDOWS"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(caso.texto, ErroDe(caso.escolha));
    EXPECT_EQ(cryOpenSSL, ssl.SSLCryptLib());
    EXPECT_EQ(xsLibXml2, ssl.SSLXmlSignLib());
    EXPECT_EQ("TDFeOpenSSL", ssl.SSLCryptClass().ClassName());
    // Signing and verifying again shows that the private key is still usable, not merely that the
    // settings read the same.
    EXPECT_TRUE(ssl.ValidarHash("abc", dgstSHA1, ssl.CalcHash("abc", dgstSHA1, outBinary, true), true));
    EXPECT_EQ("EMPRESA TESTE LTDA", ssl.CertRazaoSocial());
  }
}

// The rows run in sequence on one facade, and each expectation includes what earlier rows left
// behind, so they cannot be reordered. A file path and a URL may stand together, because the file
// is then the local copy of the download; data or a serial number excludes the others. The serial
// loses its blanks and goes to upper case: " ab 12 " becomes "AB12".
TEST(DFeSSLSources, EachSourceEmptiesTheOthers) {
  TDFeSSL ssl;
  struct {
    const char* passo;
    std::function<void()> definir;
    const char* arquivo;
    const char* dados;
    const char* url;
    const char* serie;
  } passos[] = {
      {"serial", [&] { ssl.SetNumeroSerie(" ab 12 "); }, "", "", "", "AB12"},
      {"file", [&] { ssl.SetArquivoPFX("/certs/a.pfx"); }, "/certs/a.pfx", "", "", ""},
      {"url keeps the local copy", [&] { ssl.SetURLPFX("https://h/c.pfx"); }, "/certs/a.pfx", "", "https://h/c.pfx",
       ""},
      {"data", [&] { ssl.SetDadosPFX("PFX"); }, "", "PFX", "", ""},
      {"url empties data", [&] { ssl.SetURLPFX("https://h/d.pfx"); }, "", "", "https://h/d.pfx", ""},
      {"file keeps the url", [&] { ssl.SetArquivoPFX("/certs/b.pfx"); }, "/certs/b.pfx", "", "https://h/d.pfx", ""},
      {"serial empties all", [&] { ssl.SetNumeroSerie("0a 0B"); }, "", "", "", "0A0B"},
      {"data empties the serial", [&] { ssl.SetDadosPFX("PFX2"); }, "", "PFX2", "", ""},
      {"file empties data", [&] { ssl.SetArquivoPFX("/certs/c.pfx"); }, "/certs/c.pfx", "", "", ""},
      {"url empties the serial", [&] { ssl.SetNumeroSerie("FF"); ssl.SetURLPFX("https://h/e.pfx"); }, "", "",
       "https://h/e.pfx", ""},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(p.passo);
    p.definir();
    EXPECT_EQ(p.arquivo, ssl.ArquivoPFX());
    EXPECT_EQ(p.dados, ssl.DadosPFX());
    EXPECT_EQ(p.url, ssl.URLPFX());
    EXPECT_EQ(p.serie, ssl.NumeroSerie());
  }
}

TEST(DFeSSLSources, AnyChangedSourceUnloads) {
  const auto& cert = Certificados().empresa;
  TDFeSSL ssl;
  UsarPFX(ssl, cert);
  std::function<void()> mudancas[] = {
      [&] { ssl.SetArquivoPFX("/certs/a.pfx"); }, [&] { ssl.SetURLPFX("https://h/c.pfx"); },
      [&] { ssl.SetNumeroSerie("AB12"); },        [&] { ssl.SetDadosPFX(cert.pkcs12 + "x"); },
      [&] { ssl.SetSenha(cert.password + "x"); },
  };
  for (const auto& mudar : mudancas) {
    // The previous change emptied this source or altered the password, so both are restored before
    // loading again.
    ssl.SetDadosPFX(cert.pkcs12);
    ssl.SetSenha(cert.password);
    ssl.CarregarCertificado();
    // Without a loaded certificate the check after the change would pass for nothing, so the test
    // stops here.
    ASSERT_TRUE(ssl.CertificadoLido());
    mudar();
    EXPECT_FALSE(ssl.CertificadoLido());
  }
}

TEST(DFeSSLSources, PasswordIsHeldScrambledAndOnlyAChangeUnloads) {
  const auto& cert = Certificados().empresa;
  TDFeSSL ssl;
  UsarPFX(ssl, cert);
  ssl.CarregarCertificado();
  // Setting the password it already has is no change, so the certificate stays loaded.
  ssl.SetSenha(cert.password);
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(cert.password, ssl.Senha());
  // The stored form has the length of the password but not its text, while Senha() gives the clear
  // text back.
  EXPECT_EQ(cert.password.size(), ssl.SenhaArmazenada().size());
  EXPECT_NE(cert.password, ssl.SenhaArmazenada());
  // No run of four clear characters survives in what the facade holds.
  for (size_t i = 0; i + 4 <= cert.password.size(); ++i)
    EXPECT_EQ(std::string::npos, ssl.SenhaArmazenada().find(cert.password.substr(i, 4)));
  ssl.SetSenha(cert.password + "1");
  EXPECT_FALSE(ssl.CertificadoLido());
  // An empty password is stored as an empty text, with nothing added to it.
  ssl.SetSenha("");
  EXPECT_TRUE(ssl.SenhaArmazenada().empty());
}

// Runs its tests in a fixed time zone and puts the old one back afterwards. Whether TZ existed is
// kept apart from its value, because a variable that was unset must be removed again and not left
// empty.
class DFeSSLCertificado : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    fTz = tz ? tz : "";
    fTinhaTz = tz != nullptr;
    // A zone away from UTC, so the local end of validity differs from the stored one.
    setenv("TZ", "America/Sao_Paulo", 1);
    // The C library reads TZ again at this call; localtime_r need not notice the new value without
    // it.
    tzset();
  }
  void TearDown() override {
    if (fTinhaTz)
      setenv("TZ", fTz.c_str(), 1);
    else
      unsetenv("TZ");
    // The restored zone must reach the C library too, or later tests would go on in the one set
    // here.
    tzset();
  }
  testsupport::TempDir dir;
  std::string fTz;
  bool fTinhaTz = false;
};

TEST_F(DFeSSLCertificado, LoadsAFileAndReadsItsFields) {
  const auto& cert = Certificados().empresa;
  auto pfx = dir / "empresa.pfx";
  auto pem = dir / "empresa.pem";
  WriteFile(pfx, cert.pkcs12);
  WriteFile(pem, cert.certPem);
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetArquivoPFX(pfx.string());
  ssl.SetSenha(cert.password);
  ssl.CarregarCertificado();

  EXPECT_TRUE(ssl.CertificadoLido());
  // The load moves the file's content into the data and forgets the path, so a later load no
  // longer needs the file.
  EXPECT_EQ("", ssl.ArquivoPFX());
  EXPECT_EQ(cert.pkcs12, ssl.DadosPFX());
  EXPECT_EQ("serial=" + ssl.CertNumeroSerie(), Shell("openssl x509 -noout -serial -in " + pem.string()));
  std::string fingerprint = Shell("openssl x509 -noout -fingerprint -sha1 -in " + pem.string());
  // The command prints a label, "=" and pairs split by colons; the label and the colons go, which
  // leaves the bare digits that ThumbPrint holds.
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  std::erase(fingerprint, ':');
  EXPECT_EQ(fingerprint, ssl.DadosCertificado().ThumbPrint);
  EXPECT_EQ("C=BR, O=ICP-Brasil, CN=EMPRESA TESTE LTDA:11222333000181", ssl.CertSubjectName());
  std::string issuer = Shell("openssl x509 -noout -issuer -nameopt sep_comma_plus_space -in " + pem.string());
  EXPECT_EQ("issuer=" + ssl.CertIssuerName(), issuer);
  EXPECT_EQ(0u, ssl.CertIssuerName().find("CN=Velmora Test CA "));
  // The certifier is the issuer's name without its first three characters, "CN=".
  EXPECT_EQ(ssl.CertIssuerName().substr(3), ssl.CertCertificadora());
  EXPECT_EQ(tpcA1, ssl.CertTipo());

  // The end of validity in local time, against the command line's UTC text.
  std::string fim = Shell("openssl x509 -noout -enddate -in " + pem.string());
  std::tm tm{};
  ASSERT_NE(nullptr, strptime(fim.c_str(), "notAfter=%b %d %H:%M:%S %Y GMT", &tm));
  // The printed text is in GMT, so it is read with timegm and turned into local time afterwards.
  // An end at 15:00 GMT is 12:00 in a zone three hours behind.
  std::time_t utc = timegm(&tm);
  std::tm local{};
  localtime_r(&utc, &local);
  // The tm structure counts years from 1900 and months from 0, hence the two additions.
  EXPECT_DOUBLE_EQ(EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                  local.tm_min, local.tm_sec),
                   ssl.CertDataVenc());
  // Guards the check above: if both hours were equal, a missing conversion would go unnoticed.
  EXPECT_NE(local.tm_hour, tm.tm_hour);

  std::string der;
  // The certificate kept as Base64 must decode to exactly the bytes that were issued.
  ASSERT_TRUE(crypto::Base64Decode(ssl.DadosCertificado().DERBase64, der));
  EXPECT_EQ(cert.certDer, der);

  // Unloaded and loaded again: from the data, the file is not read any more.
  std::filesystem::remove(pfx);
  // The file is gone by now, so this load can succeed only from the data kept by the first one.
  ssl.DescarregarCertificado();
  ssl.CarregarCertificado();
  EXPECT_TRUE(ssl.CertificadoLido());

  // On the shop's clock, which Now() reads whatever zone the computer keeps, the end is of that clock too.
  SetClockZone([](TDateTime) { return -5L * 3600; });
  // The end of validity is worked out while loading, so the certificate is loaded again under the
  // new clock.
  ssl.DescarregarCertificado();
  ssl.CarregarCertificado();
  // The clock's zone is shared by the program and is taken away before the check; the value
  // computed at the load stays.
  SetClockZone(nullptr);
  // A TDateTime counts days, so five hours behind UTC is 5/24 of a day less.
  EXPECT_DOUBLE_EQ(UnixToDateTime(utc) - 5.0 / 24.0, ssl.CertDataVenc());
}

// The first name carries its document after a colon and must come back split in two. The second
// has no colon, so its document comes from elsewhere in the certificate, and the third is a
// person, whose 11-digit document is returned by CertCNPJ as well. Both back ends must agree.
TEST_F(DFeSSLCertificado, CompanyNameAndDocumentOfEachKind) {
  struct {
    const fakes::TTaxpayerCertificate* cert;
    const char* razao;
    const char* documento;
  } casos[] = {
      {&Certificados().empresa, "EMPRESA TESTE LTDA", "11222333000181"},
      {&Certificados().semDoisPontos, "COMERCIO SEM DOCUMENTO NO NOME", "99888777000100"},
      {&Certificados().pessoa, "FULANO DE TAL", "12345678909"},
  };
  for (TSSLCryptLib lib : {cryOpenSSL, cryWinCrypt}) {
    for (const auto& caso : casos) {
      SCOPED_TRACE(caso.razao);
      TDFeSSL ssl;
      ssl.SetSSLCryptLib(lib);
      ssl.SetDadosPFX(caso.cert->pkcs12);
      ssl.SetSenha(caso.cert->password);
      // Nothing was loaded explicitly: reading the first field loads the certificate.
      EXPECT_EQ(caso.razao, ssl.CertRazaoSocial());
      EXPECT_EQ(caso.documento, ssl.CertCNPJ());
    }
  }
}

TEST_F(DFeSSLCertificado, BadDataOrPasswordLeavesNothingLoaded) {
  const auto& cert = Certificados().empresa;
  struct {
    const char* nome;
    std::string dados;
    std::string senha;
  } casos[] = {
      {"senha errada", cert.pkcs12, cert.password + "x"},
      {"não PKCS#12", cert.certDer, cert.password},
      {"cortado", cert.pkcs12.substr(0, cert.pkcs12.size() / 2), cert.password},
      {"um byte", "0", cert.password},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TDFeSSL ssl;
    UsarPFX(ssl, cert);
    // A good certificate is loaded first, so the test also shows that a failed load leaves nothing
    // of it behind.
    ssl.CarregarCertificado();
    ssl.SetDadosPFX(caso.dados);
    ssl.SetSenha(caso.senha);
    EXPECT_EQ(kSenhaErrada, ErroDe([&] { ssl.CarregarCertificado(); }));
    EXPECT_FALSE(ssl.CertificadoLido());
    // The fields read earlier are cleared too, not just the loaded flag.
    EXPECT_EQ("", ssl.DadosCertificado().NumeroSerie);
    // The same facade still loads a good certificate.
    ssl.SetDadosPFX(cert.pkcs12);
    ssl.SetSenha(cert.password);
    EXPECT_EQ("EMPRESA TESTE LTDA", ssl.CertRazaoSocial());
  }
}

// The sources are tried from none to a missing file to a serial number, and each failure has its
// own text. Setting the serial empties the file path, so the third load goes to the store, which
// this back end does not support.
TEST_F(DFeSSLCertificado, MissingSourcesAndStoreOperationsOfTheOpenSSLBackEnd) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  EXPECT_EQ("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !",
            ErroDe([&] { ssl.CarregarCertificado(); }));
  std::string faltando = (dir / "nao-existe.pfx").string();
  ssl.SetArquivoPFX(faltando);
  EXPECT_EQ("Arquivo: " + faltando + " não encontrado", ErroDe([&] { ssl.CarregarCertificado(); }));
  ssl.SetNumeroSerie("01AB");
  EXPECT_EQ("\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeOpenSSL",
            ErroDe([&] { ssl.CarregarCertificado(); }));
  EXPECT_EQ("\"LerCertificadosStore\" não suportado em: TDFeOpenSSL", ErroDe([&] { ssl.LerCertificadosStore(); }));
  EXPECT_EQ("\"SelecionarCertificado\" não suportado em: TDFeOpenSSL",
            ErroDe([&] { ssl.SelecionarCertificado(); }));
  EXPECT_FALSE(ssl.CertificadoLido());
}

TEST_F(DFeSSLCertificado, PublicCertificateFromBase64) {
  const auto& cert = Certificados().empresa;
  TDFeSSL ssl;
  UsarPFX(ssl, cert);
  ssl.CarregarCertificado();
  // An empty text returns false instead of raising, and it still unloads the certificate that was
  // there.
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_FALSE(ssl.CarregarCertificadoPublico("bm90IGEgY2VydGlmaWNhdGU="));
  EXPECT_FALSE(ssl.CertificadoLido());
  // The DER form carries the certificate without its private key, which is enough for reading the
  // fields.
  EXPECT_TRUE(ssl.CarregarCertificadoPublico(crypto::Base64Encode(cert.certDer)));
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ("11222333000181", ssl.CertCNPJ());
}

TEST(DFeSSLCNPJ, DocumentAgainstTheCertificate) {
  TDFeSSL ssl;
  UsarPFX(ssl, Certificados().empresa);
  // The punctuation is ignored and the first eight digits decide: 11222333 matches the
  // certificate, although the branch is 0002 and not 0001.
  EXPECT_EQ("", ErroDe([&] { ssl.ValidarCNPJCertificado("11.222.333/0002-62"); }));
  EXPECT_EQ("O CNPJ do Documento é diferente do CNPJ do Certificado Digital",
            ErroDe([&] { ssl.ValidarCNPJCertificado("99888777000100"); }));
  // Same company and branch as the certificate, but ending in 99 instead of 81: the check digits
  // are wrong, and the document is refused as invalid before the comparison could accept it.
  std::string invalido = ErroDe([&] { ssl.ValidarCNPJCertificado("11222333000199"); });
  EXPECT_EQ(0u, invalido.find("Erro CNPJ Documento: "));
  // The message must be longer than its prefix, that is, it must also give the reason.
  EXPECT_GT(invalido.size(), std::string("Erro CNPJ Documento: ").size());

  TDFeSSL semCertificado;
  semCertificado.SetSSLCryptLib(cryOpenSSL);
  // An 11-digit personal document and an empty one pass without a certificate. This facade has no
  // source, so an attempt to load would have raised.
  EXPECT_EQ("", ErroDe([&] { semCertificado.ValidarCNPJCertificado("123.456.789-09"); }));
  EXPECT_EQ("", ErroDe([&] { semCertificado.ValidarCNPJCertificado(""); }));
  EXPECT_FALSE(semCertificado.CertificadoLido());
}

class DFeSSLDigest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  // The explicit length keeps the zero byte, where a plain literal would end. The text takes 24
  // bytes in UTF-8, the "ô" being two, and the three binary bytes make 27; with the 70000 letters
  // the data has 70027 bytes.
  std::string dados = std::string("Nota fiscal eletrônica \x00\x01\xFF", 27) + std::string(70000, 'z');
};

TEST_F(DFeSSLDigest, HashOutputsEqualTheCommandLine) {
  auto arquivo = dir / "dados.bin";
  WriteFile(arquivo, dados);
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  std::string hex = Shell("openssl dgst -sha1 -r " + arquivo.string() + " | cut -d' ' -f1");
  std::string b64 = Shell("openssl dgst -sha1 -binary " + arquivo.string() + " | openssl base64 -A");
  std::string upper;
  // The command line prints lower case and the facade upper case, so the expected text is
  // converted.
  for (char c : hex) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(40u, upper.size());
  EXPECT_EQ(upper, ssl.CalcHash(dados, dgstSHA1, outHexa));
  EXPECT_EQ(b64, ssl.CalcHash(dados, dgstSHA1, outBase64));
  // One SHA-1 digest has 20 bytes, which gives 40 hexadecimal digits or 28 Base64 characters with
  // padding.
  EXPECT_EQ(28u, b64.size());
  std::string bin = ssl.CalcHash(dados, dgstSHA1, outBinary);
  EXPECT_EQ(20u, bin.size());
  EXPECT_EQ(upper, crypto::HexUpper(bin));
  EXPECT_EQ(upper, ssl.CalcHashArquivo(arquivo.string(), dgstSHA1, outHexa));
  std::string sha512 = Shell("openssl dgst -sha512 -binary " + arquivo.string() + " | openssl base64 -A");
  EXPECT_EQ(sha512, ssl.CalcHash(dados, dgstSHA512, outBase64));
  // Empty input is refused rather than hashed, and ValidarHash does the same for empty data or an
  // empty hash.
  EXPECT_EQ("Stream vazio", ErroDe([&] { ssl.CalcHash("", dgstSHA1); }));
  EXPECT_EQ("Stream vazio", ErroDe([&] { ssl.ValidarHash("", dgstSHA1, "x"); }));
  EXPECT_EQ("Hash vazio", ErroDe([&] { ssl.ValidarHash("abc", dgstSHA1, ""); }));
}

// Signs with the facade and verifies with the public key that the command line takes from the
// certificate, so a mistake shared by CalcHash and ValidarHash would still show.
TEST_F(DFeSSLDigest, SignatureVerifiesWithTheCommandLine) {
  const auto& cert = Certificados().empresa;
  auto arquivo = dir / "dados.bin";
  auto assinatura = dir / "assinatura.bin";
  auto publica = dir / "publica.pem";
  auto pem = dir / "cert.pem";
  WriteFile(arquivo, dados);
  WriteFile(pem, cert.certPem);
  Shell("openssl x509 -in " + pem.string() + " -pubkey -noout > " + publica.string());
  TDFeSSL ssl;
  UsarPFX(ssl, cert);
  // The last argument makes CalcHash return a signature by the certificate's key instead of the
  // digest.
  std::string sig = ssl.CalcHash(dados, dgstSHA1, outBinary, true);
  // A signature is as long as the RSA key: 256 bytes for 2048 bits.
  EXPECT_EQ(256u, sig.size());
  WriteFile(assinatura, sig);
  EXPECT_EQ("Verified OK", Shell("openssl dgst -sha1 -verify " + publica.string() + " -signature " +
                                 assinatura.string() + " " + arquivo.string()));
  EXPECT_TRUE(ssl.ValidarHash(dados, dgstSHA1, sig, true));
  std::string estragada = sig;
  // Flips a single bit and keeps the length, so the refusal below comes from the content. A wrong
  // signature gives false and does not raise.
  estragada[100] = static_cast<char>(estragada[100] ^ 1);
  EXPECT_FALSE(ssl.ValidarHash(dados, dgstSHA1, estragada, true));
  EXPECT_FALSE(ssl.ValidarHash(dados + "!", dgstSHA1, sig, true));
}

TEST_F(DFeSSLDigest, PlainHashMatchesOnlyTheExactDigest) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  std::string digest = ssl.CalcHash(dados, dgstSHA256, outBinary);
  EXPECT_TRUE(ssl.ValidarHash(dados, dgstSHA256, digest));
  // The true digest is contained in this longer text, so a comparison that merely searched for it
  // would accept. The 31 bytes further down leave out the last of 32.
  EXPECT_FALSE(ssl.ValidarHash(dados, dgstSHA256, "x" + digest));
  EXPECT_FALSE(ssl.ValidarHash(dados, dgstSHA256, digest + "x"));
  EXPECT_FALSE(ssl.ValidarHash(dados, dgstSHA256, digest.substr(0, 31)));
}

// No back end is chosen here, so CalcHMAC must work without one. The keys of 80 and 131 bytes
// exceed the 64-byte block of both digests and cover the path where the key is hashed first.
TEST(DFeSSLHMAC, StandardVectors) {
  TDFeSSL ssl;
  struct {
    const char* fonte;
    TSSLDgst digest;
    std::string chave;
    std::string dados;
    const char* esperado;
  } casos[] = {
      {"RFC 2202 1", dgstSHA1, std::string(20, '\x0b'), "Hi There", "B617318655057264E28BC0B6FB378C8EF146BE00"},
      {"RFC 2202 2", dgstSHA1, "Jefe", "what do ya want for nothing?", "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
      {"RFC 2202 6", dgstSHA1, std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "AA4AE5E15272D00E95705637CE8A3B55ED402112"},
      {"RFC 4231 1", dgstSHA256, std::string(20, '\x0b'), "Hi There",
       "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7"},
      {"RFC 4231 2", dgstSHA256, "Jefe", "what do ya want for nothing?",
       "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843"},
      {"RFC 4231 6", dgstSHA256, std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.fonte);
    EXPECT_EQ(caso.esperado, crypto::HexUpper(ssl.CalcHMAC(caso.dados, caso.chave, caso.digest)));
  }
}

// Gives both back ends the same certificate and data and expects equal results for four digests.
TEST(DFeSSLWinCrypt, DigestsAndSignaturesEqualTheOpenSSLBackEnd) {
  const auto& cert = Certificados().empresa;
  TDFeSSL openssl;
  UsarPFX(openssl, cert);
  TDFeSSL store;
  store.SetSSLCryptLib(cryWinCrypt);
  store.SetDadosPFX(cert.pkcs12);
  store.SetSenha(cert.password);
  const std::string dados = "<infNFe Id=\"NFe1\">conteúdo</infNFe>";
  for (TSSLDgst d : {dgstMD5, dgstSHA1, dgstSHA256, dgstSHA512}) {
    SCOPED_TRACE(NomeSSLDgst(d));
    EXPECT_EQ(openssl.CalcHash(dados, d, outBase64), store.CalcHash(dados, d, outBase64));
    std::string sig = store.CalcHash(dados, d, outBinary, true);
    // Comparing the bytes works because the signature has no random part: the same key, data and
    // digest give the same signature.
    EXPECT_EQ(openssl.CalcHash(dados, d, outBinary, true), sig);
    EXPECT_TRUE(openssl.ValidarHash(dados, d, sig, true));
    EXPECT_TRUE(store.ValidarHash(dados, d, sig, true));
    // An extra byte in front of the digest must fail here too, as it does with the OpenSSL back
    // end.
    EXPECT_FALSE(store.ValidarHash(dados, d, "x" + store.CalcHash(dados, d, outBinary)));
  }
  // A digest outside the four above raises a text that names the digest and the class.
  EXPECT_EQ("Digest dgstRMD160 não suportado em TDFeWinCrypt",
            ErroDe([&] { store.CalcHash(dados, dgstRMD160, outHexa); }));
  // This back end reports OpenSSL's version as its own, the same text that the OpenSSL back end
  // gives.
  EXPECT_EQ(crypto::OpenSSLVersionText(), store.SSLCryptClass().Versao());
  EXPECT_EQ(0u, store.SSLCryptClass().Versao().find("OpenSSL "));
  EXPECT_EQ(crypto::OpenSSLVersionText(), openssl.SSLCryptClass().Versao());
}

}  // namespace
