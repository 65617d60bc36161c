// Endpoint, namespace, SOAP action and schema look-ups of the component, on small tables of each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sefaz_fixture.h"

namespace {

using namespace sefaztest;
namespace fs = std::filesystem;

// Service table that every test of the fixture starts with. A section name joins model, state and
// environment, and a key joins service and version; "Usar" sends the look-up on to another
// section. Some sections are broken on purpose: NFe_XA_P and NFe_XB_P point at each other, and
// NFe_XC_P points at a section that does not exist. The lower-case key of NFe_BA_P and the "2.0"
// of NFe_MA_H hold the reading of keys to ignoring letter case and comparing versions as numbers.
const char* const kTabela = R"(; tabela de teste
[NFe_SP_P]
NfeStatusServico_2.00=https://sp/status200
NfeStatusServico_3.10=https://sp/status310
NfeStatusServico_4.00=https://sp/status400
RecepcaoEvento_4.00=https://sp/evento400
[NFe_SVRS_H]
NfeStatusServico_3.10=https://svrs-h/status310
NfeStatusServico_4.00=https://svrs-h/status400
NfeConsultaCadastro_2.00=https://svrs-h/cad200
[NFe_SVRS_P]
NfeStatusServico_4.00=https://svrs-p/status400
[NFe_AC_H]
Usar=NFe_SVRS_H
[NFe_ES_P]
Usar=NFe_SVRS_P
NfeConsultaCadastro_2.00=https://es/cad200
[NFe_MA_H]
Usar=NFe_SVRS_H
NfeConsultaCadastro_2.0=https://ma/cad20
[NFe_XA_P]
Usar=NFe_XB_P
[NFe_XB_P]
Usar=NFe_XA_P
[NFe_XC_P]
Usar=NFe_XZ_P
[NFe_BA_P]
SoapAction=SOAP_V4_BA
WSDL=WSDL_V4
nfestatusservico_4.00=https://ba/status400
[SOAP_V4_BA]
NFeStatusServico_4.00=http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF
[WSDL_V4]
NFeStatusServico_4.00=http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4
[NFCe_SP_P]
URL-QRCode=https://sp/qrcode
URL-QRCode_2.00=https://sp/qrcode2
)";

class Endpoints : public ::testing::Test {
 protected:
  // Runs before each test, so each one gets a fresh component that has not yet read the table or
  // listed the schema folder. Both are kept after the first use, so settings and files must be in
  // place before a test's first look-up.
  void SetUp() override {
    const fs::path tabela = pasta_ / "servicos.ini";
    // The stream is a temporary, closed at the end of the statement, so the whole table is on disk
    // before a look-up opens it.
    std::ofstream(tabela, std::ios::binary) << kTabela;
    dfe_.Configuracoes().Arquivos().SetIniServicos(tabela.string());
    schemas_ = pasta_ / "schemas";
    fs::create_directories(schemas_);
    dfe_.Configuracoes().Arquivos().SetPathSchemas(schemas_.string());
    Schemas({"consStatServ_v3.10.xsd", "consStatServ_v4.00.xsd", "envEvento_v1.00.xsd", "consCad_v2.00.xsd"});
  }
  // Creates empty files, since the look-ups tested here go by the file names and not the contents.
  // The folder must exist first: an ofstream that cannot open its file reports nothing by itself.
  void Schemas(const std::vector<std::string>& nomes) {
    for (const std::string& nome : nomes) std::ofstream(schemas_ / nome) << "";
  }

  // Members are destroyed in reverse order, so the component goes before the folder its settings
  // point to.
  testsupport::TempDir pasta_;
  fs::path schemas_;
  TDFeNFe dfe_;
};

// Reads one section without following "Usar". The highest version not above the requested one
// wins: 3.50 gives 3.10, and 9.00 gives 4.00. With 1.00 no versioned key of the status service
// fits, so version and address come back as 0 and empty, while URL-QRCode falls back to its key
// without a version and still reports 0. A section that does not exist empties the address but
// leaves the requested version as it was.
TEST_F(Endpoints, KeyOfOneSection) {
  const struct {
    const char* sessao;
    const char* servico;
    double pedida;
    double versao;
    const char* url;
  } casos[] = {
      {"NFe_SP_P", "NfeStatusServico", 4.00, 4.00, "https://sp/status400"},
      {"NFe_SP_P", "NfeStatusServico", 3.50, 3.10, "https://sp/status310"},
      {"NFe_SP_P", "NfeStatusServico", 9.00, 4.00, "https://sp/status400"},
      {"NFe_SP_P", "NfeStatusServico", 1.00, 0, ""},
      {"NFe_SP_P", "NFESTATUSSERVICO", 3.10, 3.10, "https://sp/status310"},
      {"NFe_MA_H", "NfeConsultaCadastro", 4.00, 2.00, "https://ma/cad20"},
      {"NFCe_SP_P", "URL-QRCode", 2.00, 2.00, "https://sp/qrcode2"},
      {"NFCe_SP_P", "URL-QRCode", 1.00, 0, "https://sp/qrcode"},
      {"NFe_NADA_P", "NfeStatusServico", 4.00, 4.00, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.sessao) + " " + c.servico + " " + std::to_string(c.pedida));
    double versao = c.pedida;
    // The starting text shows that the address is overwritten even when nothing is found.
    std::string url = "antes";
    dfe_.LerServicoChaveDeParams(c.sessao, c.servico, versao, url);
    EXPECT_DOUBLE_EQ(versao, c.versao);
    EXPECT_EQ(url, c.url);
  }
}

// The full look-up takes the address from the table and then fits the version to the schema files,
// so the two can differ: RecepcaoEvento asked at 4.00 keeps the 4.00 address but returns 1.00,
// from envEvento_v1.00.xsd. A section's own key comes before its "Usar", which is why NFe_ES_P
// answers NfeConsultaCadastro itself and passes the status service on to NFe_SVRS_P.
TEST_F(Endpoints, ServiceLookUpAcrossSections) {
  const struct {
    const char* uf;
    TfscTipoAmbiente ambiente;
    const char* servico;
    double pedida;
    double versao;
    const char* url;
  } casos[] = {
      {"SP", taProducao, "NfeStatusServico", 4.00, 4.00, "https://sp/status400"},
      {"SP", taProducao, "NfeStatusServico", 3.50, 3.10, "https://sp/status310"},
      // Only "Usar": the shared authoriser's addresses.
      {"AC", taHomologacao, "NfeStatusServico", 4.00, 4.00, "https://svrs-h/status400"},
      // Its own key for one service, the others delegated.
      {"ES", taProducao, "NfeConsultaCadastro", 2.00, 2.00, "https://es/cad200"},
      {"ES", taProducao, "NfeStatusServico", 4.00, 4.00, "https://svrs-p/status400"},
      // "2.0" read as version 2; the schema file of 2.00 keeps it.
      {"MA", taHomologacao, "NfeConsultaCadastro", 4.00, 2.00, "https://ma/cad20"},
      // The event schema exists at 1.00 only: its version with the 4.00 address.
      {"SP", taProducao, "RecepcaoEvento", 4.00, 1.00, "https://sp/evento400"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.servico);
    double versao = c.pedida;
    std::string url, servico, soap;
    dfe_.LerServicoDeParams("NFe", c.uf, c.ambiente, c.servico, versao, url, servico, soap);
    EXPECT_DOUBLE_EQ(versao, c.versao);
    EXPECT_EQ(url, c.url);
    // The two short forms must agree with the full look-up. They get the requested version from a
    // const row, so they can only hand back their result as the return value.
    EXPECT_EQ(dfe_.LerURLDeParams("NFe", c.uf, c.ambiente, c.servico, c.pedida), c.url);
    EXPECT_DOUBLE_EQ(dfe_.LerVersaoDeParams("NFe", c.uf, c.ambiente, c.servico, c.pedida), c.versao);
  }
}

// SoapAction and WSDL in NFe_BA_P hold section names, not values; the texts come from the
// service's key inside SOAP_V4_BA and WSDL_V4.
TEST_F(Endpoints, NamespaceAndSoapActionFromTheNamedSections) {
  double versao = 4.00;
  std::string url, servico, soap;
  dfe_.LerServicoDeParams("NFe", "BA", taProducao, "NfeStatusServico", versao, url, servico, soap);
  EXPECT_EQ(url, "https://ba/status400");
  EXPECT_EQ(servico, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4");
  EXPECT_EQ(soap, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
  // Uses the same strings again on purpose: NFe_SP_P names neither section, so the values left
  // from BA must be emptied and not carried over to the next service.
  dfe_.LerServicoDeParams("NFe", "SP", taProducao, "NfeStatusServico", versao, url, servico, soap);
  EXPECT_EQ(servico, "");
  EXPECT_EQ(soap, "");
}

// The messages are compared in full. They name the table as "DAZoNFeServicos" even though it was
// read from servicos.ini, and the section they quote is the one where the search stopped: XC
// reports NFe_XZ_P, the target of its "Usar", and the circle starting at XA reports NFe_XA_P, the
// section reached twice.
TEST_F(Endpoints, LookUpFailures) {
  const struct {
    const char* modelo;
    const char* uf;
    TfscTipoAmbiente ambiente;
    const char* servico;
    double versao;
    const char* erro;
  } casos[] = {
      {"NFe", "SP", taProducao, "NfeStatusServico", 1.00,
       "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_SP_P\" no arquivo "
       "\"DAZoNFeServicos\""},
      {"NFe", "XA", taProducao, "NfeStatusServico", 4.00,
       "Redirecionamento circular detectado: Sessão \"NFe_XA_P\" no arquivo \"DAZoNFeServicos\""},
      {"NFe", "XC", taProducao, "NfeStatusServico", 4.00,
       "Sessão \"NFe_XZ_P\", não encontrada no arquivo \"DAZoNFeServicos\""},
      {"NFe", "ZZ", taHomologacao, "NfeStatusServico", 4.00,
       "Sessão \"NFe_ZZ_H\", não encontrada no arquivo \"DAZoNFeServicos\""},
      // A service in no section of the chain: the last section's text.
      {"NFe", "AC", taHomologacao, "NfeInutilizacao", 4.00,
       "URL para o serviço \"NfeInutilizacao\" não encontrada na sessão \"NFe_SVRS_H\" no arquivo "
       "\"DAZoNFeServicos\""},
      {"", "SP", taProducao, "NfeStatusServico", 4.00, "ModeloDFe não pode ser vazio"},
      {"NFe", "", taProducao, "NfeStatusServico", 4.00, "UF não pode ser vazia"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.erro);
    double versao = c.versao;
    std::string url;
    EXPECT_EQ(ErroDe([&] { dfe_.LerServicoDeParams(c.modelo, c.uf, c.ambiente, c.servico, versao, url); }),
              c.erro);
  }
}

TEST_F(Endpoints, TableLoadedOnceFromItsSource) {
  // This first look-up loads the table, which the next steps depend on.
  EXPECT_EQ(dfe_.LerURLDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4.00), "https://sp/status400");
  // Later changes of Params do not reach the loaded table.
  dfe_.Configuracoes().WebServices().SetParams({"[NFe_SP_P]", "NfeStatusServico_4.00=https://outra"});
  EXPECT_EQ(dfe_.LerURLDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4.00), "https://sp/status400");
  // Loaded again on request: the lines of Params as they now stand.
  dfe_.LerParamsIni();
  // The reload takes Params although the external file is still configured and still there.
  EXPECT_EQ(dfe_.LerURLDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4.00), "https://outra");

  // A missing external file: the table embedded under ResourceName.
  TDFeNFe outro;
  // This component shares nothing with the fixture's, so file, resource name and schema folder are
  // all set again.
  outro.Configuracoes().Arquivos().SetIniServicos((pasta_ / "falta.ini").string());
  outro.Configuracoes().WebServices().ResourceName = "DAZoTesteServicos";
  outro.Configuracoes().Arquivos().SetPathSchemas(schemas_.string());
  EXPECT_EQ(outro.LerURLDeParams("NFe", "SP", taHomologacao, "NfeStatusServico", 4.00), "https://127.0.0.1/status");
}

// The version follows the schema list and the address follows the table. In the new folder only
// 3.10 exists, so a request for 4.00 returns 3.10 together with the 4.00 address.
TEST_F(Endpoints, StatusVersionFollowsTheSchemaFiles) {
  EXPECT_DOUBLE_EQ(dfe_.LerVersaoDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4.00), 4.00);
  fs::remove(schemas_ / "consStatServ_v4.00.xsd");
  // The folder's list is kept until the folder changes.
  EXPECT_DOUBLE_EQ(dfe_.LerVersaoDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4.00), 4.00);
  const fs::path outra = pasta_ / "outros";
  fs::create_directories(outra);
  std::ofstream(outra / "consStatServ_v3.10.xsd") << "";
  dfe_.Configuracoes().Arquivos().SetPathSchemas(outra.string());
  double versao = 4.00;
  std::string url;
  dfe_.LerServicoDeParams("NFe", "SP", taProducao, "NfeStatusServico", versao, url);
  EXPECT_DOUBLE_EQ(versao, 3.10);
  EXPECT_EQ(url, "https://sp/status400");
}

// The name has to match from the start of the file name, in either letter case: "nfe" must not
// pick leiauteNFe_v4.00.xsd, nor "consStatServ" the file retConsStatServ_v4.00.xsd. Versions fall
// back as in the table, so 3.50 finds 3.10, and 2.00 finds nothing because it lies below the
// lowest file.
TEST_F(Endpoints, SchemaFiles) {
  // Added before the first look-up of the test, because the folder's list is not read again
  // afterwards.
  Schemas({"nfe_v4.00.xsd", "nfe_v3.10.xsd", "leiauteNFe_v4.00.xsd", "retConsStatServ_v4.00.xsd", "semversao.xsd",
           "leia-me.txt"});
  const struct {
    const char* nome;
    double pedida;
    double versao;
    const char* arquivo;
  } casos[] = {
      {"Nfe", 4.00, 4.00, "nfe_v4.00.xsd"},
      {"nfe", 3.50, 3.10, "nfe_v3.10.xsd"},
      {"consStatServ", 3.50, 3.10, "consStatServ_v3.10.xsd"},
      {"consStatServ", 9.00, 4.00, "consStatServ_v4.00.xsd"},
      {"consStatServ", 2.00, 0, ""},
      {"semversao", 0, 0, "semversao.xsd"},
      {"inexistente", 4.00, 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    double versao = c.pedida;
    std::string arquivo = "antes";
    dfe_.LocalizarArquivoSchema(c.nome, versao, arquivo);
    EXPECT_DOUBLE_EQ(versao, c.versao);
    // An empty expected name means that no path is returned; otherwise the result is the full
    // path, joined with a slash.
    EXPECT_EQ(arquivo, *c.arquivo ? schemas_.string() + "/" + c.arquivo : "");
  }
  // An empty name leaves everything.
  double versao = 4.00;
  std::string arquivo = "antes";
  dfe_.LocalizarArquivoSchema("", versao, arquivo);
  EXPECT_EQ(arquivo, "antes");
}

TEST_F(Endpoints, FolderWithoutSchemas) {
  const fs::path vazia = pasta_ / "vazia";
  fs::create_directories(vazia);
  // A folder that holds files, but no .xsd among them, counts as one without schemas.
  std::ofstream(vazia / "nfe_v4.00.txt") << "";
  dfe_.Configuracoes().Arquivos().SetPathSchemas(vazia.string());
  double versao = 4.00;
  std::string arquivo;
  // Unlike a schema that is merely not found, which gives version 0 and an empty name, a folder
  // without schemas raises an error. The message shows the folder with a closing slash that the
  // setting did not have.
  EXPECT_EQ(ErroDe([&] { dfe_.LocalizarArquivoSchema("nfe", versao, arquivo); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.string() + "/");
  // The service look-up fails the same way for a service that has a schema.
  std::string url;
  EXPECT_NE(ErroDe([&] { dfe_.LerServicoDeParams("NFe", "SP", taProducao, "NfeStatusServico", versao, url); })
                .find("Nenhum arquivo de Schema encontrado na pasta: "),
            std::string::npos);
}

// Needs only the base component, with no table or folder. Versions go between text and number
// here, with 0 and the empty text both standing for "no version".
TEST(VersaoSchema, TextsAndNumbers) {
  TDAZoDFe dfe;
  EXPECT_EQ(dfe.ExtrairVersaoSchema("consStatServ_v4.00.xsd"), "4.00");
  EXPECT_EQ(dfe.ExtrairVersaoSchema("e110111_v1.00.xsd"), "1.00");
  // The "v" inside the name is not taken for the start of a version.
  EXPECT_EQ(dfe.ExtrairVersaoSchema("semversao.xsd"), "");
  EXPECT_EQ(dfe.FormatarVersao(4), "4.00");
  EXPECT_EQ(dfe.FormatarVersao(3.1), "3.10");
  // Zero and negative numbers give an empty text and not "0.00".
  EXPECT_EQ(dfe.FormatarVersao(0), "");
  EXPECT_EQ(dfe.FormatarVersao(-1), "");
  EXPECT_DOUBLE_EQ(dfe.StrParaVersao("3.10"), 3.10);
  // A comma is accepted as the decimal sign as well as a point, and text that is no number gives 0
  // without an error.
  EXPECT_DOUBLE_EQ(dfe.StrParaVersao("3,10"), 3.10);
  EXPECT_DOUBLE_EQ(dfe.StrParaVersao("2.0"), 2.0);
  EXPECT_DOUBLE_EQ(dfe.StrParaVersao("x"), 0);
  EXPECT_DOUBLE_EQ(dfe.StrParaVersao(""), 0);
}

}  // namespace
