// The endpoint table the program carries: its sections, the services and versions each one answers, the
// delegation of the states to the shared authorisers, and the external file that replaces it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/text.h"
#include "sefaz_fixture.h"
#include "support/schema_validation.h"

namespace {

using namespace sefaztest;

// Compares without regard to case. The cut starts at 0 and substr stops at the end of the text, so
// a text shorter than the prefix simply compares as different: "URL-QRCode" is cut to "URL-" and
// matches, "Usar" does not.
bool ComecaCom(const std::string& texto, const std::string& inicio) {
  return SameText(texto.substr(0, inicio.size()), inicio);
}

// A component on the embedded table: no external file, the official schema package for the version look-ups.
class TabelaEmbutida : public ::testing::Test {
 protected:
  // Runs before each test on a new component. The path names a file that does not exist in the
  // temporary folder, which makes the component fall back on its own table. The table is loaded
  // here because several tests read it through Ini() directly, without a look-up that could load
  // it first.
  void SetUp() override {
    dfe_.Configuracoes().Arquivos().SetIniServicos((pasta_ / "nao-existe.ini").string());
    dfe_.Configuracoes().Arquivos().SetPathSchemas(testsupport::PastaSchemasNFe());
    dfe_.LerParamsIni(true);
  }
  const TMemIniFile& Ini() const { return dfe_.IniParams(); }

  // The versions of a service's keys in a section, as written after "_", "" for the key without version.
  std::vector<std::string> Versoes(const std::string& sessao, const std::string& servico) const {
    std::vector<std::string> versoes;
    // Both sides are put in upper case, so a key counts whatever its case, while the version is
    // cut from the key as it was written.
    const std::string prefixo = UpperCase(servico);
    for (const std::string& chave : Ini().ReadSection(sessao)) {
      // A key counts if it is the service name alone or the name followed by "_". The underscore
      // keeps out a longer service name that merely begins the same way. For NfeAutorizacao, the
      // key "NfeAutorizacao_4.00" gives "4.00": the cut skips the name and one character more.
      const std::string maiuscula = UpperCase(chave);
      if (maiuscula == prefixo)
        versoes.push_back("");
      else if (maiuscula.rfind(prefixo + "_", 0) == 0)
        versoes.push_back(chave.substr(prefixo.size() + 1));
    }
    // Sorted as text, so the result does not depend on the order of the keys in the table. The
    // expected lists must therefore be written in ascending order, with "" first. Duplicates are
    // kept and would show up as a difference.
    std::sort(versoes.begin(), versoes.end());
    return versoes;
  }

  // Declared before the component and so destroyed after it: the folder exists for as long as the
  // component may refer to it.
  testsupport::TempDir pasta_;
  TDFeNFe dfe_;
};

using V = std::vector<std::string>;

TEST_F(TabelaEmbutida, HasTheSectionsOfEveryStateAndAuthoriser) {
  const std::vector<std::string> sessoes = Ini().ReadSections();
  // 27 states, 2 models and 2 environments make 108 sections, and the 19 names listed further down
  // bring the total to 127. The count together with the existence checks leaves no room for an
  // unlisted section, so a section added to the table needs a change here too.
  EXPECT_EQ(sessoes.size(), 127u);
  const char* const ufs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                             "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
  for (const char* uf : ufs)
    for (const char* modelo : {"NFe", "NFCe"})
      for (const char* ambiente : {"P", "H"}) {
        // Model, state and environment joined by "_", such as NFe_SP_P for production and NFe_SP_H
        // for the test environment.
        const std::string nome = std::string(modelo) + "_" + uf + "_" + ambiente;
        EXPECT_TRUE(Ini().SectionExists(nome)) << nome;
      }
  // The sections that belong to no single state: the shared and contingency authorisers, the
  // national environment, and the namespace and SOAP-action texts.
  for (const char* nome : {"NFe_SVRS_P", "NFe_SVRS_H", "NFe_SVAN_P", "NFe_SVAN_H", "NFe_SVC-AN_P", "NFe_SVC-AN_H",
                           "NFe_SVC-RS_P", "NFe_SVC-RS_H", "NFe_AN_P", "NFe_AN_H", "NFCe_SVRS_P", "NFCe_SVRS_H",
                           "NFCe_SVAN_P", "NFCe_SVAN_H", "WSDL_V4", "WSDL_V4_SP", "SOAP_V4", "SOAP_V4_SP",
                           "SOAP_V4_BA"})
    EXPECT_TRUE(Ini().SectionExists(nome)) << nome;
  // The shared NFC-e section of the national authoriser is present and empty.
  EXPECT_TRUE(Ini().ReadSection("NFCe_SVAN_P").empty());
  // SectionExists passed for these two names in the loop above, so an empty key list means a
  // section without keys, not a missing one.
  EXPECT_TRUE(Ini().ReadSection("NFCe_SVAN_H").empty());
  // Read as Windows-1252: the comments' accents arrive as UTF-8.
  const std::vector<std::string>& linhas = dfe_.Configuracoes().WebServices().Params();
  // Comments are not keys, so they are looked for in the raw lines. The "ã" is one byte in
  // Windows-1252 and two in UTF-8; without the conversion this line would not be found.
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), "; NF-e São Paulo, produção"), linhas.end());
}

// Samples sections from the whole table and compares the full list of versions for a service, so
// an extra version fails just as a missing one does.
TEST_F(TabelaEmbutida, ServicesAndVersionsOfTheSections) {
  const V v2_3_4{"2.00", "3.10", "4.00"}, v3_4{"3.10", "4.00"}, v1_4{"1.00", "4.00"};
  const struct {
    const char* sessao;
    const char* servico;
    // An empty list means that the section has no key for the service; a list holding "" means a
    // key without a version; {"", "1.00"} means that both forms are present. Versions are compared
    // as text, which is why the "2.0" of NFe_MA_H differs from the "2.00" of NFe_MA_P. Both are
    // kept as the table writes them.
    V versoes;
  } casos[] = {
      {"NFe_AC_H", "Usar", {""}},
      {"NFe_AC_H", "NfeAutorizacao", {}},
      {"NFe_ES_P", "NfeConsultaCadastro", {"2.00"}},
      {"NFe_MA_P", "NfeConsultaCadastro", {"2.00"}},
      {"NFe_MA_H", "NfeConsultaCadastro", {"2.0"}},
      {"NFe_AM_P", "NfeRecepcao", {"2.00"}},
      {"NFe_AM_P", "NfeStatusServico", v2_3_4},
      {"NFe_AM_H", "NfeConsultaCadastro", {"2.00", "3.10"}},
      {"NFe_AM_H", "RecepcaoEvento", v1_4},
      {"NFe_BA_P", "SoapAction", {""}},
      {"NFe_BA_H", "NfeConsultaCadastro", {"2.00", "4.00"}},
      {"NFe_GO_P", "NfeConsultaCadastro", v2_3_4},
      {"NFe_MG_H", "NfeConsultaCadastro", v2_3_4},
      {"NFe_PE_P", "NfeConsultaCadastro", v2_3_4},
      {"NFe_SP_P", "NfeStatusServico", v2_3_4},
      {"NFe_SP_H", "NfeConsultaCadastro", {"2.00", "4.00"}},
      {"NFe_MT_P", "NfeConsultaCadastro", {"2.00", "4.00"}},
      {"NFe_MG_P", "NfeInutilizacao", {"2.00", "4.00"}},
      {"NFe_MT_H", "NfeConsultaProtocolo", {"2.00", "4.00"}},
      {"NFe_PE_H", "NfeConsultaCadastro", {"4.00"}},
      {"NFe_PR_P", "NfeStatusServico", v3_4},
      {"NFe_PR_H", "NfeRecepcao", {}},
      {"NFe_RS_P", "NfeInutilizacao", v2_3_4},
      {"NFe_SVRS_H", "NfeConsultaCadastro", {"2.00", "4.00"}},
      {"NFe_SVAN_P", "NfeDownloadNF", {"1.00"}},
      {"NFe_SVAN_H", "NfeConsultaCadastro", {}},
      {"NFe_SVC-AN_P", "NfeConsultaProtocolo", v2_3_4},
      {"NFe_SVC-AN_H", "NfeInutilizacao", {}},
      {"NFe_SVC-RS_P", "NfeInutilizacao", v3_4},
      {"NFe_SVC-RS_H", "NfeInutilizacao", {"3.10"}},
      {"NFe_AN_P", "NFeDistribuicaoDFe", {"1.01"}},
      {"NFe_AN_H", "NfeConsultaDest", {"1.01"}},
      {"NFe_AN_H", "RecepcaoEvento", v1_4},
      {"NFCe_AC_P", "URL-QRCode", {""}},
      {"NFCe_SE_H", "URL-ConsultaNFCe", {"", "2.00"}},
      {"NFCe_BA_P", "URL-QRCode", {"", "1.00"}},
      {"NFCe_BA_H", "URL-ConsultaNFCe", {"", "1.00", "2.00"}},
      {"NFCe_PI_P", "URL-QRCode", {"", "2.00"}},
      {"NFCe_TO_H", "URL-ConsultaNFCe", {"", "2.00"}},
      {"NFCe_AM_P", "NfeRecepcao", {"3.10"}},
      {"NFCe_AM_H", "AdministrarCSCNFCe", {"1.00"}},
      {"NFCe_CE_P", "NfeConsultaCadastro", {"3.10"}},
      {"NFCe_CE_H", "RecepcaoEvento", {"1.00"}},
      {"NFCe_GO_P", "NfeConsultaCadastro", v2_3_4},
      {"NFCe_GO_H", "URL-ConsultaNFCe", {"", "1.00", "2.00"}},
      {"NFCe_MG_P", "NfeConsultaCadastro", {"4.00"}},
      {"NFCe_MG_H", "URL-QRCode", {"2.00"}},
      {"NFCe_MS_P", "NfeConsultaCadastro", v3_4},
      {"NFCe_MT_H", "NfeConsultaCadastro", {}},
      {"NFCe_RS_P", "NfeStatusServico", v3_4},
      {"NFCe_PR_P", "NfeConsultaCadastro", {"4.00"}},
      {"NFCe_PR_H", "URL-QRCode", {"", "1.00", "2.00"}},
      {"NFCe_SP_P", "EventoEPEC", {"1.00"}},
      {"NFCe_SP_H", "NfeConsultaCadastro", {"3.10"}},
      {"NFCe_SP_P", "URL-ConsultaNFCe", {"", "1.00"}},
      {"NFCe_SVRS_P", "NfeInutilizacao", v3_4},
      {"NFCe_SVRS_H", "RecepcaoEvento", v1_4},
      {"WSDL_V4", "NfeAutorizacao", {"4.00"}},
      {"WSDL_V4_SP", "CadConsultaCadastro", {"4.00"}},
      {"SOAP_V4", "RecepcaoEvento", {"4.00"}},
      {"SOAP_V4_SP", "NfeConsultaProtocolo", {"4.00"}},
      {"SOAP_V4_BA", "NfeInutilizacao", {"4.00"}},
  };
  for (const auto& c : casos) {
    // Names the section and service in a failure message, since all cases share one expectation.
    SCOPED_TRACE(std::string(c.sessao) + " " + c.servico);
    EXPECT_EQ(Versoes(c.sessao, c.servico), c.versoes);
  }
  // Only the two Bahia sections name a SOAP-action section; none names a namespace section.
  for (const std::string& sessao : Ini().ReadSections()) {
    // The default is "", so a missing key and an empty one both pass.
    EXPECT_EQ(Ini().ReadString(sessao, "WSDL", ""), "") << sessao;
    // The match is on the complete name, so the NFCe_BA sections are expected to have no
    // SOAP-action section.
    const bool bahia = sessao == "NFe_BA_P" || sessao == "NFe_BA_H";
    EXPECT_EQ(Ini().ReadString(sessao, "SoapAction", ""), bahia ? "SOAP_V4_BA" : "") << sessao;
  }
}

TEST_F(TabelaEmbutida, WebServiceAddressesAreHttps) {
  for (const std::string& sessao : Ini().ReadSections())
    for (const std::string& chave : Ini().ReadSection(sessao)) {
      // These keys hold no service address: "Usar" and "SoapAction" refer to other sections, and
      // the "URL-" keys are pages for the consumer, many of which are plain http or have no
      // scheme.
      if (SameText(chave, "Usar") || SameText(chave, "SoapAction") || ComecaCom(chave, "URL-")) continue;
      const std::string valor = Ini().ReadString(sessao, chave, "");
      // The values of the WSDL_ and SOAP_ sections are identifiers sent in the message, not
      // addresses to connect to, so their http prefix is correct.
      const std::string esperado = ComecaCom(sessao, "WSDL_") || ComecaCom(sessao, "SOAP_")
                                       ? "http://www.portalfiscal.inf.br/nfe/wsdl/"
                                       : "https://";
      // With a start position of 0, rfind can match only at the beginning of the text, which makes
      // this a prefix test. Unlike ComecaCom it is sensitive to case.
      EXPECT_EQ(valor.rfind(esperado, 0), 0u) << sessao << " " << chave << "=" << valor;
    }
}

// Follows each look-up from the state's section to the one that should answer it. The address
// found through the state must equal the one read straight from that final section, so the
// addresses themselves need not be repeated here.
TEST_F(TabelaEmbutida, StatesDelegateToTheSharedAuthorisers) {
  const struct {
    const char* modelo;
    const char* uf;
    TfscTipoAmbiente ambiente;
    const char* servico;
    // The section where the look-up must end. Delegation is decided per service: for ES,
    // NfeInutilizacao ends in NFe_SVRS_P, while NfeConsultaCadastro stays in NFe_ES_P, which has a
    // key of its own for it. In the same way the NFC-e of TO keeps its QR-code page.
    const char* sessaoFinal;
  } casos[] = {
      {"NFe", "AC", taHomologacao, "NfeAutorizacao", "NFe_SVRS_H"},
      {"NFe", "RJ", taProducao, "NfeStatusServico", "NFe_SVRS_P"},
      {"NFe", "ES", taProducao, "NfeInutilizacao", "NFe_SVRS_P"},
      {"NFe", "ES", taProducao, "NfeConsultaCadastro", "NFe_ES_P"},
      {"NFe", "MA", taProducao, "NfeAutorizacao", "NFe_SVAN_P"},
      {"NFe", "MA", taHomologacao, "RecepcaoEvento", "NFe_SVAN_H"},
      {"NFe", "MA", taHomologacao, "NfeConsultaCadastro", "NFe_MA_H"},
      {"NFe", "SVC-AN", taProducao, "NfeAutorizacao", "NFe_SVC-AN_P"},
      {"NFe", "SVC-RS", taHomologacao, "NfeRetAutorizacao", "NFe_SVC-RS_H"},
      {"NFCe", "PE", taProducao, "NfeAutorizacao", "NFCe_SVRS_P"},
      {"NFCe", "BA", taHomologacao, "NfeConsultaProtocolo", "NFCe_SVRS_H"},
      {"NFCe", "TO", taProducao, "URL-QRCode", "NFCe_TO_P"},
      {"NFCe", "SP", taProducao, "NfeAutorizacao", "NFCe_SP_P"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.modelo) + " " + c.uf + " " + c.servico);
    // Set anew for each case and kept apart from versaoSessao, so nothing a look-up may leave in
    // the variable reaches another one.
    double versao = 4.00;
    std::string url;
    dfe_.LerServicoDeParams(c.modelo, c.uf, c.ambiente, c.servico, versao, url);
    double versaoSessao = 4.00;
    std::string urlSessao;
    // Asks the expected section by its full name, which gives the reference value without going
    // through the state.
    dfe_.LerServicoChaveDeParams(c.sessaoFinal, c.servico, versaoSessao, urlSessao);
    // Needed beside the comparison: two empty results would also be equal.
    EXPECT_FALSE(url.empty());
    EXPECT_EQ(url, urlSessao);
  }
  // A state of the shared authoriser has no service of its own: the look-up ends on the SVRS text.
  double versao = 4.00;
  std::string url;
  // The message names NFe_SVRS_P, the last section searched, and not the PI section where the
  // search began. For the embedded table the file is given as "DAZoNFeServicos". The service
  // itself is in the table, but under the national authoriser in NFe_SVAN_P, and the search does
  // not go there.
  EXPECT_EQ(ErroDe([&] { dfe_.LerServicoDeParams("NFe", "PI", taProducao, "NfeDownloadNF", versao, url); }),
            "URL para o serviço \"NfeDownloadNF\" não encontrada na sessão \"NFe_SVRS_P\" no arquivo "
            "\"DAZoNFeServicos\"");
}

// Bahia's sections name SOAP_V4_BA in their "SoapAction" key, and the action text comes from
// there. No section has a "WSDL" key, so the namespace result stays empty for both states.
TEST_F(TabelaEmbutida, SoapActionOnlyForBahia) {
  for (TfscTipoAmbiente ambiente : {taProducao, taHomologacao}) {
    double versao = 4.00;
    std::string url, servico, soap;
    dfe_.LerServicoDeParams("NFe", "BA", ambiente, "NfeStatusServico", versao, url, servico, soap);
    EXPECT_EQ(soap, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
    EXPECT_EQ(servico, "");
    // The assignment inside the call restores 4.00 and passes the same variable, so each look-up
    // starts from the same version.
    dfe_.LerServicoDeParams("NFe", "BA", ambiente, "RecepcaoEvento", versao = 4.00, url, servico, soap);
    EXPECT_EQ(soap, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEventoNF");
    // The variables still hold Bahia's results. The empty texts expected for SP therefore also
    // show that the look-up clears what it does not find.
    dfe_.LerServicoDeParams("NFe", "SP", ambiente, "NfeStatusServico", versao = 4.00, url, servico, soap);
    EXPECT_EQ(soap, "");
    EXPECT_EQ(servico, "");
  }
}

// These differences in form are part of the table: code that completes a page address must not add
// a second "?p=" and must not count on a scheme being there.
TEST_F(TabelaEmbutida, NfcePagesOfTheTable) {
  // Some QR-code pages end in "?p=" already and some consult addresses have no scheme.
  const std::string rs = dfe_.LerURLDeParams("NFCe", "RS", taProducao, "URL-QRCode", 2);
  // For a text shorter than three characters the subtraction would wrap around and substr would
  // throw, so an empty address fails the test as well.
  EXPECT_EQ(rs.substr(rs.size() - 3), "?p=");
  const std::string consulta = dfe_.LerURLDeParams("NFCe", "RS", taProducao, "URL-ConsultaNFCe", 2);
  EXPECT_EQ(consulta.find("://"), std::string::npos) << consulta;
  EXPECT_FALSE(consulta.empty());
  // A page of the state itself, not of the authoriser it delegates to.
  EXPECT_EQ(dfe_.GetURLConsultaNFCe(29, taHomologacao, 4.00),
            dfe_.LerURLDeParams("NFCe", "BA", taHomologacao, "URL-ConsultaNFCe", 2));
}

// The QR-code address of layout 2 (what comes before "?p=") and the consultation address of every state's
// NFC-e in both environments, as the component gives them to the note and the DANFC-e.
TEST_F(TabelaEmbutida, NfceAddressesOfEveryState) {
  // Test values. They belong to the part of the QR-code address after "?p=", which is cut off
  // before the comparison.
  dfe_.Configuracoes().Geral().SetCSC("CSC-DE-TESTE");
  dfe_.Configuracoes().Geral().SetIdCSC("1");
  dfe_.Configuracoes().Geral().VersaoQRCode = veqr200;
  // One key, that of a note from state 35, serves for all states. The page is chosen by the state
  // code passed beside it, not by the first digits of the key.
  const std::string chave = "35261211444777000161650010000000011000000010";
  // The states by their numeric codes, in the alphabetical order of their abbreviations: 12 is AC,
  // 27 is AL, and 17, the last, is TO. This order fixes the order of the expected lines.
  const int cufs[] = {12, 27, 13, 16, 29, 23, 53, 32, 52, 21, 31, 50, 51, 15,
                      25, 26, 22, 41, 33, 24, 11, 14, 43, 42, 28, 35, 17};
  // The results are gathered in one text, so a single comparison shows all the differences at once
  // and also catches a missing or extra line.
  std::string tabela;
  for (const int cuf : cufs)
    for (const TfscTipoAmbiente ambiente : {taProducao, taHomologacao}) {
      const std::string qr = dfe_.GetURLQRCode(cuf, ambiente, chave, "", EncodeDateTime(2026, 12, 1, 10, 0, 0),
                                               Currency(10), Currency(1), "ZGlnZXN0", 4.00);
      // One line per state and environment: code, P or H, QR-code page, consultation address. The
      // cut gives the same result whether or not the table's page already ended in "?p=". If the
      // mark were absent, find would return npos and the whole address would stay in the line and
      // fail the comparison.
      tabela += std::to_string(cuf) + (ambiente == taProducao ? " P " : " H ") + qr.substr(0, qr.find("?p=")) + " " +
                dfe_.GetURLConsultaNFCe(cuf, ambiente, 4.00) + "\n";
    }
  // The order of the lines is that of the two loops, production before the test environment. An
  // address changed in the table must be changed here as well.
  EXPECT_EQ(
      tabela,
      "12 P http://www.sefaznet.ac.gov.br/nfce/qrcode www.sefaznet.ac.gov.br/nfce/consulta\n"
      "12 H http://www.hml.sefaznet.ac.gov.br/nfce/qrcode www.sefaznet.ac.gov.br/nfce/consulta\n"
      "27 P http://nfce.sefaz.al.gov.br/QRCode/consultarNFCe.jsp www.sefaz.al.gov.br/nfce/consulta\n"
      "27 H http://nfce.sefaz.al.gov.br/QRCode/consultarNFCe.jsp www.sefaz.al.gov.br/nfce/consulta\n"
      "13 P https://sistemas.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp www.sefaz.am.gov.br/nfce/consulta\n"
      "13 H https://sistemas.sefaz.am.gov.br/nfceweb-hom/consultarNFCe.jsp www.sefaz.am.gov.br/nfce/consulta\n"
      "16 P https://www.sefaz.ap.gov.br/nfce/nfcep.php www.sefaz.ap.gov.br/nfce/consulta\n"
      "16 H https://www.sefaz.ap.gov.br/nfcehml/nfce.php www.sefaz.ap.gov.br/nfce/consulta\n"
      "29 P http://nfe.sefaz.ba.gov.br/servicos/nfce/qrcode.aspx www.sefaz.ba.gov.br/nfce/consulta\n"
      "29 H http://hnfe.sefaz.ba.gov.br/servicos/nfce/qrcode.aspx http://hinternet.sefaz.ba.gov.br/nfce/consulta\n"
      "23 P http://nfce.sefaz.ce.gov.br/pages/ShowNFCe.html www.sefaz.ce.gov.br/nfce/consulta\n"
      "23 H http://nfceh.sefaz.ce.gov.br/pages/ShowNFCe.html www.sefaz.ce.gov.br/nfce/consulta\n"
      "53 P http://www.fazenda.df.gov.br/nfce/qrcode www.fazenda.df.gov.br/nfce/consulta\n"
      "53 H http://dec.fazenda.df.gov.br/ConsultarNFCe.aspx www.fazenda.df.gov.br/nfce/consulta\n"
      "32 P http://app.sefaz.es.gov.br/ConsultaNFCe/qrcode.aspx www.sefaz.es.gov.br/nfce/consulta\n"
      "32 H http://homologacao.sefaz.es.gov.br/ConsultaNFCe/qrcode.aspx www.sefaz.es.gov.br/nfce/consulta\n"
      "52 P https://nfeweb.sefaz.go.gov.br/nfeweb/sites/nfce/danfeNFCe www.sefaz.go.gov.br/nfce/consulta\n"
      "52 H https://nfewebhomolog.sefaz.go.gov.br/nfeweb/sites/nfce/danfeNFCe www.sefaz.go.gov.br/nfce/consulta\n"
      "21 P http://www.nfce.sefaz.ma.gov.br/portal/consultarNFCe.jsp www.sefaz.ma.gov.br/nfce/consulta\n"
      "21 H http://www.hom.nfce.sefaz.ma.gov.br/portal/consultarNFCe.jsp www.sefaz.ma.gov.br/nfce/consulta\n"
      "31 P https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml "
      "https://portalsped.fazenda.mg.gov.br/portalnfce\n"
      "31 H https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml "
      "https://hportalsped.fazenda.mg.gov.br/portalnfce\n"
      "50 P http://www.dfe.ms.gov.br/nfce/qrcode www.dfe.ms.gov.br/nfce/consulta\n"
      "50 H http://www.dfe.ms.gov.br/nfce/qrcode www.dfe.ms.gov.br/nfce/consulta\n"
      "51 P http://www.sefaz.mt.gov.br/nfce/consultanfce http://www.sefaz.mt.gov.br/nfce/consultanfce\n"
      "51 H http://homologacao.sefaz.mt.gov.br/nfce/consultanfce http://homologacao.sefaz.mt.gov.br/nfce/consultanfce\n"
      "15 P https://appnfc.sefa.pa.gov.br/portal/view/consultas/nfce/nfceForm.seam www.sefa.pa.gov.br/nfce/consulta\n"
      "15 H https://appnfc.sefa.pa.gov.br/portal-homologacao/view/consultas/nfce/nfceForm.seam "
      "www.sefa.pa.gov.br/nfce/consulta\n"
      "25 P http://www.sefaz.pb.gov.br/nfce www.sefaz.pb.gov.br/nfce/consulta\n"
      "25 H http://www.sefaz.pb.gov.br/nfcehom www.sefaz.pb.gov.br/nfce/consulta\n"
      "26 P http://nfce.sefaz.pe.gov.br/nfce/consulta nfce.sefaz.pe.gov.br/nfce/consulta\n"
      "26 H http://nfcehomolog.sefaz.pe.gov.br/nfce/consulta nfce.sefaz.pe.gov.br/nfce/consulta\n"
      "22 P http://www.sefaz.pi.gov.br/nfce/qrcode www.sefaz.pi.gov.br/nfce/consulta\n"
      "22 H http://www.sefaz.pi.gov.br/nfce/qrcode www.sefaz.pi.gov.br/nfce/consulta\n"
      "41 P http://www.fazenda.pr.gov.br/nfce/qrcode www.fazenda.pr.gov.br/nfce/consulta\n"
      "41 H http://www.fazenda.pr.gov.br/nfce/qrcode www.fazenda.pr.gov.br/nfce/consulta\n"
      "33 P https://consultadfe.fazenda.rj.gov.br/consultaNFCe/QRCode www.fazenda.rj.gov.br/nfce/consulta\n"
      "33 H https://consultadfe.fazenda.rj.gov.br/consultaNFCe/QRCode www.fazenda.rj.gov.br/nfce/consulta\n"
      "24 P http://nfce.set.rn.gov.br/consultarNFCe.aspx www.set.rn.gov.br/nfce/consulta\n"
      "24 H http://hom.nfce.set.rn.gov.br/consultarNFCe.aspx www.set.rn.gov.br/nfce/consulta\n"
      "11 P http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp www.sefin.ro.gov.br/nfce/consulta\n"
      "11 H http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp www.sefin.ro.gov.br/nfce/consulta\n"
      "14 P https://www.sefaz.rr.gov.br/servlet/qrcode www.sefaz.rr.gov.br/nfce/consulta\n"
      "14 H http://200.174.88.103:8080/nfce/servlet/qrcode www.sefaz.rr.gov.br/nfce/consulta\n"
      "43 P https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx www.sefaz.rs.gov.br/nfce/consulta\n"
      "43 H https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx www.sefaz.rs.gov.br/nfce/consulta\n"
      "42 P https://sat.sef.sc.gov.br/nfce/consulta https://sat.sef.sc.gov.br/nfce/consulta\n"
      "42 H https://hom.sat.sef.sc.gov.br/nfce/consulta https://hom.sat.sef.sc.gov.br/nfce/consulta\n"
      "28 P http://www.nfce.se.gov.br/nfce/qrcode www.nfce.se.gov.br/nfce/consulta\n"
      "28 H http://www.hom.nfe.se.gov.br/nfce/qrcode http://www.hom.nfe.se.gov.br/nfce/consulta\n"
      "35 P https://www.nfce.fazenda.sp.gov.br/qrcode https://www.nfce.fazenda.sp.gov.br/consulta\n"
      "35 H https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode "
      "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\n"
      "17 P http://www.sefaz.to.gov.br/nfce/qrcode www.sefaz.to.gov.br/nfce/consulta\n"
      "17 H http://homologacao.sefaz.to.gov.br/nfce/qrcode.jsf www.sefaz.to.gov.br/nfce/consulta\n");
}

// An external file in place of the program's table; an empty one leaves the embedded table in use.
TEST(TabelaExterna, ReplacesTheEmbeddedTable) {
  testsupport::TempDir pasta;
  const std::string arquivo = (pasta.Path() / "servicos.ini").string();
  // The unnamed stream is destroyed at the end of the statement, so the file is complete before
  // the component opens it. Binary mode keeps the line ends exactly as written.
  std::ofstream(arquivo, std::ios::binary) << "[NFe_SP_P]\r\nNfeStatusServico_4.00=https://127.0.0.1/sp\r\n";
  TDFeNFe externa;
  externa.Configuracoes().Arquivos().SetIniServicos(arquivo);
  externa.Configuracoes().Arquivos().SetPathSchemas(testsupport::PastaSchemasNFe());
  EXPECT_EQ(externa.LerURLDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4.00), "https://127.0.0.1/sp");
  // The single section shows that the external file takes the place of the embedded table and is
  // not merged with it: services absent from the file are not filled in from the program.
  EXPECT_EQ(externa.IniParams().ReadSections(), std::vector<std::string>{"NFe_SP_P"});

  // Opening with trunc and writing nothing leaves a file of zero bytes. This is a different case
  // from the missing file used by the fixture, since here the path does exist.
  std::ofstream(arquivo, std::ios::trunc);
  // A new component, so nothing read from the earlier contents of the file can influence the
  // result.
  TDFeNFe vazia;
  vazia.Configuracoes().Arquivos().SetIniServicos(arquivo);
  vazia.Configuracoes().Arquivos().SetPathSchemas(testsupport::PastaSchemasNFe());
  EXPECT_EQ(vazia.LerURLDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4.00),
            "https://nfe.fazenda.sp.gov.br/ws/nfestatusservico4.asmx");
  // The full count of the embedded table, the same as in the sections test: the fallback brings
  // back all of it, not just the service asked for.
  EXPECT_EQ(vazia.IniParams().ReadSections().size(), 127u);
}

}  // namespace

namespace {

// One component goes through all the steps, and each expectation depends on the table left by the
// step before, so the order must be kept.
TEST(TabelaExterna, IsReadAgainWhenTheFileOrTheEnvironmentChanges) {
  testsupport::TempDir pasta;
  const std::string a = (pasta.Path() / "a.ini").string(), b = (pasta.Path() / "b.ini").string();
  // Replaces the whole file with a single service whose address tells which file, and which
  // contents, the component has read.
  const auto escrever = [](const std::string& arquivo, const std::string& url) {
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc)
        << "[NFe_SP_P]\r\nNfeStatusServico_4.00=" << url << "\r\n";
  };
  escrever(a, "https://127.0.0.1/a");
  escrever(b, "https://127.0.0.1/b");
  TDFeNFe componente;
  componente.Configuracoes().Arquivos().SetPathSchemas(testsupport::PastaSchemasNFe());
  // The address is looked up anew at each call, so a table that is due to be read again shows its
  // effect here. The path and the environment are set outside it.
  const auto status = [&] { return componente.LerURLDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4.00); };
  componente.Configuracoes().Arquivos().SetIniServicos(a);
  EXPECT_EQ(status(), "https://127.0.0.1/a");
  // A new path is enough for a new reading, although the table of the first file was already
  // loaded.
  componente.Configuracoes().Arquivos().SetIniServicos(b);
  EXPECT_EQ(status(), "https://127.0.0.1/b");
  // The same file, changed, is read again when the environment changes.
  escrever(b, "https://127.0.0.1/b2");
  // The file has changed but its path has not, so the table already in memory still answers.
  // Editing the file while the program runs has no effect by itself.
  EXPECT_EQ(status(), "https://127.0.0.1/b");
  // The path stays the same; setting the environment is what makes the next look-up read the file
  // again and find the new address.
  componente.Configuracoes().WebServices().Ambiente = taProducao;
  EXPECT_EQ(status(), "https://127.0.0.1/b2");
  // Pointing to a file that does not exist brings the embedded table back, even in a component
  // that has already used two external ones. Nothing of the earlier files remains in use for this
  // service.
  componente.Configuracoes().Arquivos().SetIniServicos((pasta.Path() / "nao-existe.ini").string());
  EXPECT_EQ(status(), "https://nfe.fazenda.sp.gov.br/ws/nfestatusservico4.asmx");
}

}  // namespace
