/*
 * Exercises TDAZoNFe without any network: settings and status events, the static helpers that
 * classify codes, schemas and versions, the paper contingency key, and the lookup of service and
 * QR code addresses. Addresses come from small INI tables written to a temporary folder, with
 * sections such as NFe_SP_H and keys that may end in a version. Expected keys and hashes are
 * worked out again here, by a check digit routine, a SHA-1 helper and the openssl command, so they
 * do not rest on the component's own arithmetic.
 */
#include "nfe/sefaz/dazo_nfe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/time_zone.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/text.h"
#include "sefaz_fixture.h"

namespace {

using namespace sefaztest;
using namespace nfe;
namespace fs = std::filesystem;

TEST(DAZoNFe, SettingsModelAndStatus) {
  TDAZoNFe nfe;
  EXPECT_EQ(nfe.Configuracoes().SessaoIni(), "NFe");
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
  // The model name is not fixed at construction: it follows the model in the settings, and the
  // schema file names further down depend on it.
  nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
  EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(nfe.SSL().NameSpaceURI, "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(nfe.GetNomeSchema("NfeStatusServico"), "consStatServ");
  EXPECT_EQ(nfe.GetNomeSchema("RecepcaoEvento"), "envEvento");
  // A page address has no message to validate, so this service has no schema name.
  EXPECT_EQ(nfe.GetNomeSchema("URL-QRCode"), "");

  std::vector<TStatusDAZoNFe> vistos;
  nfe.OnStatusChange = [&](TDAZoNFe& sender) { vistos.push_back(sender.Status()); };
  nfe.SetStatus(stNFeEmail);
  // Setting the status it already has must not fire the event: three calls, two notifications.
  nfe.SetStatus(stNFeEmail);
  nfe.SetStatus(stIdle);
  EXPECT_EQ(vistos, (std::vector<TStatusDAZoNFe>{stNFeEmail, stIdle}));
}

TEST(DAZoNFe, StatusCodeClasses) {
  // The codes 204 and 304 belong to none of the classes, so they catch a test that accepts too
  // much.
  for (int cStat : {100, 101, 110, 135, 150, 151, 155, 204, 301, 302, 303, 304}) {
    const bool confirmada = cStat == 100 || cStat == 110 || cStat == 150 || cStat == 301 || cStat == 302 ||
                            cStat == 303;
    const bool cancelada = cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155;
    EXPECT_EQ(TDAZoNFe::CstatConfirmada(cStat), confirmada) << cStat;
    // For these codes the processed class accepts exactly the same ones as the confirmed class.
    EXPECT_EQ(TDAZoNFe::CstatProcessado(cStat), confirmada) << cStat;
    EXPECT_EQ(TDAZoNFe::CstatCancelada(cStat), cancelada) << cStat;
  }
}

TEST(DAZoNFe, LayoutAndSchemaHelpers) {
  const struct {
    TfscVersaoDF versao;
    TfscModeloDF modelo;
    int uf;
    bool autorizacao;
  } autorizacoes[] = {{ve310, moNFCe, 13, false}, {ve310, moNFCe, 35, true}, {ve310, moNFe, 13, true},
                      {ve400, moNFCe, 13, true},  {ve200, moNFe, 35, false}, {ve300, moNFe, 35, false}};
  // Layouts 2.00 and 3.00 never count as authorisation here and 4.00 does. In 3.10 the answer
  // depends on model and state together: NFC-e is refused for state 13 and accepted for 35, while
  // NF-e is accepted for 13.
  for (const auto& a : autorizacoes)
    EXPECT_EQ(TDAZoNFe::EhAutorizacao(a.versao, a.modelo, a.uf), a.autorizacao) << a.versao << " " << a.uf;

  const struct {
    const char* xml;
    TSchemaNFe schema;
  } schemas[] = {
      {"<NFe><infNFe Id=\"x\"/></NFe>", schNfe},
      {"<cancNFe><infCanc/></cancNFe>", schcancNFe},
      {"<inutNFe><infInut/></inutNFe>", schInutNFe},
      {"<evento><infEvento><tpEvento>110111</tpEvento></infEvento></evento>", schEnvEventoCancNFe},
      {"<evento><infEvento><tpEvento> 210210 </tpEvento></infEvento></evento>", schEnvConfRecebto},
      {"<evento><infEvento><tpEvento>210240</tpEvento></infEvento></evento>", schEnvConfRecebto},
      {"<evento><infEvento><tpEvento>110140</tpEvento></infEvento></evento>", schEnvEPEC},
      {"<evento><infEvento><tpEvento>110110</tpEvento></infEvento></evento>", schEnvCCe},
      {"<outro/>", schNfe},
  };
  // The element names tell notes, cancellations and voidings apart, but events are told apart by
  // tpEvento, whose surrounding blanks are ignored. Both recipient codes, 210210 and 210240, give
  // the same schema, and an unknown document falls back to schNfe.
  for (const auto& s : schemas) EXPECT_EQ(TDAZoNFe::IdentificaSchema(s.xml), s.schema) << s.xml;

  const struct {
    TfscVersaoQrCode pedida;
    TfscVersaoDF layout;
    TfscVersaoQrCode versao;
  } qr[] = {{veqr200, ve310, veqr000}, {veqr200, ve200, veqr000}, {veqr000, ve400, veqr100},
            {veqr100, ve400, veqr100}, {veqr200, ve400, veqr200}};
  // Layouts before 4.00 force version 0 whatever was asked; 4.00 lifts a request for version 0 to
  // version 1 and leaves the others alone.
  for (const auto& q : qr) EXPECT_EQ(TDAZoNFe::AjustarVersaoQRCode(q.pedida, q.layout), q.versao);

  testsupport::TempDir pasta;
  TDAZoNFe nfe;
  nfe.Configuracoes().Arquivos().SetPathSchemas(pasta.Path().string());
  const std::string base = pasta.Path().string() + "/";
  nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
  // These names are composed without looking at the disk, since no such file exists in the folder.
  // Only the EPEC name carries the model, "e110140NFCe" here; the cancellation name has none.
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schEnvEPEC, 1.00), base + "e110140NFCe_v1.00.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schcancNFe, 1.00), base + "e110111_v1.00.xsd");
  // Version zero means there is no version to build a name from, so the answer is empty.
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schEnvCCe, 0), "");
  std::ofstream(pasta / "consStatServ_v3.10.xsd") << "";
  std::ofstream(pasta / "consStatServ_v4.00.xsd") << "";
  EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 4.00), base + "consStatServ_v4.00.xsd");
  // This lookup does go by the files present: it takes the highest version not above the one
  // asked. For 3.50 that is 3.10, and for 2.00 nothing qualifies, so the name is empty.
  EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 3.50), base + "consStatServ_v3.10.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 2.00), "");
}

// Weights 4, 3, 2, 9, 8 ... from the left of the 35 digits; 11 - remainder, 0 for remainders 0 and 1.
int DigitoContingencia(const std::string& digitos) {
  int soma = 0;
  // At i = 0, 34 % 8 is 2 and the weight is 4; at i = 34 it is 2. The formula counts on exactly 35
  // digits. For the key expected in the first check the sum is 321, the remainder 2 and the digit
  // 9.
  for (size_t i = 0; i < digitos.size(); ++i) soma += (digitos[i] - '0') * static_cast<int>(2 + (34 - i) % 8);
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

// A note to a recipient in São Paulo city, in paper contingency.
void NotaContingencia(TNFe& nota) {
  nota.Ide.tpNF = tnSaida;
  nota.Ide.tpEmis = teContingencia;
  nota.Ide.dEmi = EncodeDateTime(2021, 3, 5, 10, 30, 0);
  nota.Emit.EnderEmit.cMun = 4106902;
  nota.Dest.EnderDest.cMun = 3550308;
  nota.Dest.EnderDest.UF = "SP";
  nota.Dest.CNPJCPF = "11222333000181";
  nota.Total.ICMSTot.vNF = Currency::Parse("1234.56");
  nota.Total.ICMSTot.vICMS = Currency::Parse("100");
}

TEST(DAZoNFe, ContingencyKey) {
  {
    TNFe nota;
    NotaContingencia(nota);
    // The key reads 35 (state of the recipient's city), 2 (emission type), the 14 digits of the
    // CNPJ, 00000000123456 (total in cents), 1 (ICMS present), 2 (no ICMS-ST), 05 (day of issue)
    // and 9 (check digit).
    EXPECT_EQ(TDAZoNFe::GerarChaveContingencia(nota), "352112223330001810000000012345612059");
  }

  const struct {
    const char* caso;
    void (*mudar)(TNFe&);
    const char* inicio;
  } casos[] = {
      {"exterior",
       [](TNFe& n) {
         // A recipient abroad takes state code 99, and the missing tax number becomes 14 zeros.
         n.Dest.EnderDest.UF = "EX";
         n.Dest.CNPJCPF = "";
       },
       "99200000000000000"},
      {"normal", [](TNFe& n) { n.Ide.tpEmis = teNormal; }, "35011222333000181"},
      {"SVC-AN", [](TNFe& n) { n.Ide.tpEmis = teSVCAN; }, "35611222333000181"},
      {"entrada: município do emitente", [](TNFe& n) { n.Ide.tpNF = tnEntrada; }, "41211222333000181"},
      {"CPF", [](TNFe& n) { n.Dest.CNPJCPF = "12345678909"; }, "35200012345678909"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TNFe nota;
    NotaContingencia(nota);
    c.mudar(nota);
    const std::string chave = TDAZoNFe::GerarChaveContingencia(nota);
    ASSERT_EQ(chave.size(), 36u);
    // The first 17 digits are state, emission type and tax number. Normal emission gives type 0
    // and SVC-AN gives 6; an incoming note takes the state from the issuer's city, 41 here; a CPF
    // is padded on the left with zeros to 14 digits.
    EXPECT_EQ(chave.substr(0, 17), c.inicio);
    // The check digit: modulus 11 of the 35 digits, weights 2 to 9 from the right.
    EXPECT_EQ(chave.substr(35), std::to_string(DigitoContingencia(chave.substr(0, 35))));
  }

  // Cents rounded half to even, the last 14 digits; ICMS-ST present.
  TNFe nota;
  NotaContingencia(nota);
  // 12.5 cents is a tie and goes to the even 12, where rounding half up would give 13. With no
  // ICMS and some ICMS-ST, the two flags after the total become "21".
  nota.Total.ICMSTot.vNF = Currency::Parse("0.125");
  nota.Total.ICMSTot.vICMS = Currency();
  nota.Total.ICMSTot.vST = Currency::Parse("1");
  EXPECT_EQ(TDAZoNFe::GerarChaveContingencia(nota).substr(17, 18), "00000000000012" "21" "05");
}

TEST(DAZoNFe, ServiceOfALayoutFollowsTheContingencyAuthoriser) {
  testsupport::TempDir pasta;
  const fs::path tabela = pasta / "servicos.ini";
  std::ofstream(tabela) << "[NFe_SP_H]\nNfeAutorizacao_4.00=https://sp\nNfeAutorizacao_3.10=https://sp310\n"
                           "[NFe_SVC-AN_H]\nNfeAutorizacao_4.00=https://svc-an\n"
                           "[NFe_SVC-RS_H]\nNfeAutorizacao_4.00=https://svc-rs\n";
  std::ofstream(pasta / "nfe_v3.10.xsd") << "";
  std::ofstream(pasta / "nfe_v4.00.xsd") << "";
  TDAZoNFe nfe;
  // No state is set on the component, so the expected NFe_SP_H section also pins the default state
  // and environment.
  nfe.Configuracoes().Arquivos().SetIniServicos(tabela.string());
  nfe.Configuracoes().Arquivos().SetPathSchemas(pasta.Path().string());
  const struct {
    TfscTipoEmissao emissao;
    const char* url;
  } casos[] = {{teNormal, "https://sp"}, {teContingencia, "https://sp"}, {teSVCAN, "https://svc-an"},
               {teSVCRS, "https://svc-rs"}};
  for (const auto& c : casos) {
    // Paper contingency keeps the state's own address. Only the two SVC types switch to another
    // section.
    nfe.Configuracoes().Geral().FormaEmissao = c.emissao;
    double versao = 0;
    // The old text and the zero version are markers: both must be overwritten by the lookup.
    std::string url = "antes";
    nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url);
    EXPECT_EQ(url, c.url) << c.emissao;
    EXPECT_DOUBLE_EQ(versao, 4.00);
  }
  // The version: the layout's, through the state's own section only.
  nfe.Configuracoes().Geral().VersaoDF = ve310;
  // The emission type is still SVC-RS from the last turn of the loop, and that section has only a
  // 4.00 key. Getting 3.10 shows that the São Paulo section was read.
  EXPECT_EQ(nfe.LerVersaoDeParams(LayNfeAutorizacao), "3.10");
}

// QR codes against a table of loopback page addresses.
class QRCode : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path tabela = pasta_ / "servicos.ini";
    // The addresses end in different ways on purpose of the joining rule: with no query, with a
    // query already begun, and with "?p=" already there. Each must receive the parameters without
    // a doubled or missing separator.
    std::ofstream(tabela) << "[NFCe_SP_H]\n"
                             "URL-QRCode=http://127.0.0.1/qr0\n"
                             "URL-QRCode_1.00=http://127.0.0.1/qr1?a=1\n"
                             "URL-QRCode_2.00=http://127.0.0.1/qr2?p=\n"
                             "URL-ConsultaNFCe=http://127.0.0.1/consulta\n"
                             "URL-ConsultaNFCe_2.00=127.0.0.1/consulta2\n"
                             "[NFCe_RJ_H]\n"
                             "URL-QRCode_1.00=http://127.0.0.1/rj1\n"
                             "URL-QRCode_2.00=http://127.0.0.1/rj2\n";
    TConfiguracoesNFe& conf = nfe_.Configuracoes();
    conf.Arquivos().SetIniServicos(tabela.string());
    conf.Geral().SetModeloDF(moNFCe);
    // Kept here with its leading zeros. Versions 0 and 1 of the code send it as it is, version 2
    // sends just "1".
    conf.Geral().SetIdCSC("000001");
    conf.Geral().SetCSC("0123456789ABCDEF");
  }
  std::string Gerar(int cUF, const std::string& chave, double layout, const std::string& destinatario = "") {
    return nfe_.GetURLQRCode(cUF, taHomologacao, chave, destinatario, kEmissao, Currency::Parse("12.5"),
                             Currency::Parse("2.25"), kDigest, layout);
  }
  static std::string Sha1(const std::string& texto) {
    // Upper-case hexadecimal, the form in which the hash appears in the address for every version
    // tested.
    return crypto::HexUpper(crypto::DigestBytes(crypto::DigestByName("sha1"), texto));
  }

  const TDateTime kEmissao = EncodeDateTime(2021, 3, 5, 10, 30, 0);
  const std::string kDigest = "abc+/=";
  // Emission type 1 at the 35th digit; the off-line one has 9.
  const std::string kChave = "35210311222333000181650010000000011000000010";
  const std::string kChaveOffLine = "35210311222333000181650010000000019000000010";
  // Declared before nfe_, so it is destroyed after it and the table file is still there for the
  // whole life of the component.
  testsupport::TempDir pasta_;
  TDAZoNFe nfe_;
};

TEST_F(QRCode, QueryFormOfVersionsZeroAndOne) {
  // The date is sent as hexadecimal of its ISO text with the time zone. The São Paulo offset also
  // serves the Rio de Janeiro row, as both states share it.
  const std::string dataHora = BytesParaHex(DataHoraISO(kEmissao) + FusoHorarioUF("SP", kEmissao));
  const std::string digest = BytesParaHex(kDigest);
  const struct {
    const char* caso;
    int cUF;
    TfscVersaoQrCode pedida;
    double layout;
    const char* destinatario;
    std::string endereco;
    // Case of the hexadecimal date and digest: lower for São Paulo, upper for Rio de Janeiro. It
    // matters beyond looks, since the hash is taken over this very text.
    bool minusculas;
  } casos[] = {
      // Layout 3.10: version 0 whatever the setting says.
      {"3.10", 35, veqr200, 3.10, "", "http://127.0.0.1/qr0?", true},
      // 4.00 asking for version 0: version 1, an address with "?" already gets "&".
      {"4.00 veqr000", 35, veqr000, 4.00, "12345678909", "http://127.0.0.1/qr1?a=1&", true},
      {"RJ maiúsculas", 33, veqr100, 4.00, "", "http://127.0.0.1/rj1?", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    nfe_.Configuracoes().Geral().VersaoQRCode = c.pedida;
    // The order is part of the contract because the hash covers the whole string. An empty
    // recipient leaves out cDest altogether, and amounts carry two decimals: 12.5 is sent as
    // 12.50.
    std::string params = "chNFe=" + kChave + "&nVersao=100&tpAmb=2" +
                         (*c.destinatario ? std::string("&cDest=") + c.destinatario : std::string()) +
                         "&dhEmi=" + (c.minusculas ? LowerCase(dataHora) : dataHora) + "&vNF=12.50&vICMS=2.25" +
                         "&digVal=" + (c.minusculas ? LowerCase(digest) : digest) + "&cIdToken=";
    // The security code enters the hash right after the padded identifier but is never part of the
    // address itself.
    const std::string hash = Sha1(params + "000001" + "0123456789ABCDEF");
    const std::string qr = Gerar(c.cUF, kChave, c.layout, c.destinatario);
    EXPECT_EQ(qr, c.endereco + params + "000001&cHashQRCode=" + hash);
  }
}

TEST_F(QRCode, VersionTwo) {
  // No QR version is set in this test, so it also pins version 2 as the default for layout 4.00.
  const std::string emLinha = Gerar(35, kChave, 4.00);
  const std::string params = kChave + "|2|2|";
  // The identifier without padding; the address already ends in "?p=".
  EXPECT_EQ(emLinha, "http://127.0.0.1/qr2?p=" + params + "1|" + Sha1(params + "1" + "0123456789ABCDEF"));
  // The hash, checked against the openssl command line.
  const std::string oraculo = ssltest::Shell("printf '%s' '" + params + "10123456789ABCDEF' | openssl sha1 -r");
  // With -r the command prints the digest first and the file name after it. The 40 characters are
  // the 20 bytes of SHA-1 in hexadecimal, raised to upper case to match.
  EXPECT_EQ(emLinha.substr(emLinha.size() - 40), UpperCase(oraculo.substr(0, 40)));

  const std::string foraDeLinha = Gerar(35, kChaveOffLine, 4.00);
  // The off-line form adds the day of issue, the total and the digest in lower-case hexadecimal,
  // which the on-line form leaves out.
  const std::string paramsOff = kChaveOffLine + "|2|2|05|12.50|" + LowerCase(BytesParaHex(kDigest)) + "|";
  EXPECT_EQ(foraDeLinha, "http://127.0.0.1/qr2?p=" + paramsOff + "1|" + Sha1(paramsOff + "1" + "0123456789ABCDEF"));

  const std::string rj = Gerar(33, kChave, 4.00);
  // The Rio de Janeiro address has no query of its own, so "?p=" has to be added to it.
  EXPECT_EQ(rj.rfind("http://127.0.0.1/rj2?p=" + params + "1|", 0), 0u) << rj;
}

TEST_F(QRCode, EmptySecurityCodeIsRefused) {
  nfe_.Configuracoes().Geral().SetCSC("");
  EXPECT_EQ(ErroDe([&] { Gerar(35, kChave, 4.00); }), "CSC não informado (Configuracoes.Geral.CSC)");
  // ErroDe yields only the message, so a second call is needed to check the exception's type.
  EXPECT_THROW(Gerar(35, kChave, 4.00), EDAZoNFeException);
}

TEST_F(QRCode, ConsultAddress) {
  EXPECT_EQ(nfe_.GetURLConsultaNFCe(35, taHomologacao, 4.00), "127.0.0.1/consulta2");
  EXPECT_EQ(nfe_.GetURLConsultaNFCe(35, taHomologacao, 3.10), "http://127.0.0.1/consulta");
}

}  // namespace
