/*
 * Covers the parts of the NF-e component that need no web service: names and status changes, the
 * sorting of SEFAZ codes, the choice of layouts and schema files, and the 36-digit contingency
 * key. Most checks are tables of inputs and expected answers for static functions, while the
 * schema file names depend on a component whose folder and model are set first. The contingency
 * tests start from one common note and change one trait at a time, and they recompute the check
 * digit independently.
 */
#include "fiscal/nfe/sefaz/dazo_nfe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fiscal/toolkit/date_encoding.h"
#include "fiscal/toolkit/dfe_util.h"
#include "fiscal/toolkit/time_zone.h"
#include "platform/crypto/openssl_util.h"
#include "sefaz_test_env.h"

namespace {

using namespace sefaztest;
using namespace nfe;
namespace fs = std::filesystem;

TEST(DAZoNFe, SettingsModelAndStatus) {
  TDAZoNFe nfe;
  EXPECT_EQ(nfe.Configuracoes().SessaoIni(), "NFe");
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
  nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
  EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(nfe.SSL().NameSpaceURI, "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(nfe.GetNomeSchema("NfeStatusServico"), "consStatServ");
  EXPECT_EQ(nfe.GetNomeSchema("RecepcaoEvento"), "envEvento");
  EXPECT_EQ(nfe.GetNomeSchema("URL-QRCode"), "");

  std::vector<TStatusDAZoNFe> vistos;
  nfe.OnStatusChange = [&](TDAZoNFe& sender) { vistos.push_back(sender.Status()); };
  nfe.SetStatus(stNFeEmail);
  // Repeating the current status is silent, so three calls give two notifications.
  nfe.SetStatus(stNFeEmail);
  nfe.SetStatus(stIdle);
  EXPECT_EQ(vistos, (std::vector<TStatusDAZoNFe>{stNFeEmail, stIdle}));
}

// 204 and 304 belong to neither class, and no code belongs to both. The denied notes, such as 110
// and 301, count as confirmed, and 135 and 155 count as cancelled along with 101.
TEST(DAZoNFe, StatusCodeClasses) {
  for (int cStat : {100, 101, 110, 135, 150, 151, 155, 204, 301, 302, 303, 304}) {
    const bool confirmada = cStat == 100 || cStat == 110 || cStat == 150 || cStat == 301 || cStat == 302 ||
                            cStat == 303;
    const bool cancelada = cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155;
    EXPECT_EQ(TDAZoNFe::CstatConfirmada(cStat), confirmada) << cStat;
    EXPECT_EQ(TDAZoNFe::CstatProcessado(cStat), confirmada) << cStat;
    EXPECT_EQ(TDAZoNFe::CstatCancelada(cStat), cancelada) << cStat;
  }
}

TEST(DAZoNFe, LayoutAndSchemaHelpers) {
  const struct {
    TfscVersaoDF versao;
    TfscModeloDF modelo;
    int uf;
    // The state matters only for model 65 in layout 3.10, where 13 gives false and 35 gives true;
    // in 4.00 state 13 gives true as well. The two layouts older than 3.10 give false.
    bool autorizacao;
  } autorizacoes[] = {{ve310, moNFCe, 13, false}, {ve310, moNFCe, 35, true}, {ve310, moNFe, 13, true},
                      {ve400, moNFCe, 13, true},  {ve200, moNFe, 35, false}, {ve300, moNFe, 35, false}};
  for (const auto& a : autorizacoes)
    EXPECT_EQ(TDAZoNFe::EhAutorizacao(a.versao, a.modelo, a.uf), a.autorizacao) << a.versao << " " << a.uf;

  // The schema is read from the content: the root group or, for events, the tpEvento code, whose
  // surrounding blanks are ignored. Text that matches nothing falls back to schNfe.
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
  for (const auto& s : schemas) EXPECT_EQ(TDAZoNFe::IdentificaSchema(s.xml), s.schema) << s.xml;

  // The layout overrides the requested version: 2.00 and 3.10 yield veqr000 whatever is asked,
  // while 4.00 raises veqr000 to veqr100 and keeps higher requests.
  const struct {
    TfscVersaoQrCode pedida;
    TfscVersaoDF layout;
    TfscVersaoQrCode versao;
  } qr[] = {{veqr200, ve310, veqr000}, {veqr200, ve200, veqr000}, {veqr000, ve400, veqr100},
            {veqr100, ve400, veqr100}, {veqr200, ve400, veqr200}};
  for (const auto& q : qr) EXPECT_EQ(TDAZoNFe::AjustarVersaoQRCode(q.pedida, q.layout), q.versao);

  testsupport::TempDir pasta;
  TDAZoNFe nfe;
  nfe.Configuracoes().Arquivos().SetPathSchemas(pasta.Path().string());
  const std::string base = pasta.Path().string() + "/";
  nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
  // The model 65 setting changes the EPEC file name but not that of the cancellation just below.
  // Version 0 yields no name at all.
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schEnvEPEC, 1.00), base + "e110140NFCe_v1.00.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schcancNFe, 1.00), base + "e110111_v1.00.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schEnvCCe, 0), "");
  // Empty files are enough, since only their names are looked at. The highest version not above
  // the requested one is taken: 3.50 finds 3.10, and 2.00 finds nothing.
  std::ofstream(pasta / "consStatServ_v3.10.xsd") << "";
  std::ofstream(pasta / "consStatServ_v4.00.xsd") << "";
  EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 4.00), base + "consStatServ_v4.00.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 3.50), base + "consStatServ_v3.10.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 2.00), "");
}

// Weights 4, 3, 2, 9, 8 ... from the left of the 35 digits; 11 - remainder, 0 for remainders 0 and 1.
int DigitoContingencia(const std::string& digitos) {
  int soma = 0;
  // The constant 34 ties this to exactly 35 digits. For the first key below the sum is 321, which
  // leaves 2 when divided by 11, so the digit is 9.
  for (size_t i = 0; i < digitos.size(); ++i) soma += (digitos[i] - '0') * static_cast<int>(2 + (34 - i) % 8);
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

// A note to a recipient in São Paulo city, in paper contingency.
void NotaContingencia(TNFe& nota) {
  nota.Ide.tpNF = tnSaida;
  nota.Ide.tpEmis = teContingencia;
  nota.Ide.dEmi = EncodeDateTime(2021, 3, 5, 10, 30, 0);
  // Issuer and recipient are in different states, 41 and 35, so the key's first two digits show
  // whose municipality was used.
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
    // Reads as 35 for the state, 2 for the emission type, the 14-digit CNPJ, 00000000123456 for
    // the value in cents, 1 for ICMS present, 2 for no ICMS-ST, 05 for the day and 9 for the check
    // digit.
    EXPECT_EQ(TDAZoNFe::GerarChaveContingencia(nota), "352112223330001810000000012345612059");
  }

  const struct {
    const char* caso;
    // A plain function pointer is enough because the lambdas capture nothing; each changes one
    // trait of a fresh note.
    void (*mudar)(TNFe&);
    const char* inicio;
  } casos[] = {
      {"exterior",
       [](TNFe& n) {
         // A recipient abroad gets 99 as the state, and the empty document becomes 14 zeros. A CPF
         // is likewise filled with zeros on the left up to 14 digits.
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
    // The first 17 digits are state, emission type and document; value, tax marks, day and check
    // digit follow.
    EXPECT_EQ(chave.substr(0, 17), c.inicio);
    // The check digit: modulus 11 of the 35 digits, weights 2 to 9 from the right.
    EXPECT_EQ(chave.substr(35), std::to_string(DigitoContingencia(chave.substr(0, 35))));
  }

  // Cents rounded half to even, the last 14 digits; ICMS-ST present.
  TNFe nota;
  NotaContingencia(nota);
  // This is 12.5 cents, halfway between 12 and 13, and the even one is kept. With ICMS zero and
  // ICMS-ST present, the two marks become 21.
  nota.Total.ICMSTot.vNF = Currency::Parse("0.125");
  nota.Total.ICMSTot.vICMS = Currency();
  nota.Total.ICMSTot.vST = Currency::Parse("1");
  EXPECT_EQ(TDAZoNFe::GerarChaveContingencia(nota).substr(17, 18), "00000000000012" "21" "05");
}

}  // namespace
