/*
 * Checks the base fiscal-document component, first bare and then with NF-e settings: what it owns,
 * how it logs and raises errors, and where its endpoint text comes from. A recording log handler
 * plays both roles of a real one, since it receives the lines and, by marking them handled,
 * decides whether an error is raised. The tests that depend on files redirect the program folder
 * to a temporary one before they build the component, and that order has to be kept because its
 * default paths start from that folder.
 */
#include "fiscal/nfe/sefaz/dazo_dfe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sefaz_test_env.h"

namespace {

using namespace sefaztest;

// The handler holds a pointer to this object, so the object has to stay in place while a component
// may still log. It only ever sets tratado to true; clearing it is left to the component, which
// the FazerLog test relies on.
struct TLogGravado {
  std::vector<std::string> linhas;
  bool tratar = false;
  TDAZoGravarLog Handler() {
    return [this](const std::string& linha, bool& tratado) {
      linhas.push_back(linha);
      if (tratar) tratado = true;
    };
  }
};

TEST(DAZoDFe, OwnsItsSettingsAndFacade) {
  TDAZoDFe dfe;
  EXPECT_EQ(dfe.Configuracoes().Owner(), &dfe);
  EXPECT_EQ(dfe.Configuracoes().Name, "Configuracoes");
  EXPECT_EQ(dfe.Configuracoes().SessaoIni(), "");
  // The bare component has no document model and no settings section; both texts are empty until a
  // derived component supplies them.
  EXPECT_EQ(dfe.GetNomeModeloDFe(), "");
  EXPECT_EQ(dfe.SSL().TimeOut, 5000);
  EXPECT_EQ(dfe.SSL().SSLCryptLib(), cryNone);
  bool chamado = false;
  dfe.SetOnAntesDeAssinar([&](std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&) { chamado = true; });
  // The setter also has to fill the facade's hook, not just the component's own property, which is
  // called below.
  ASSERT_TRUE(dfe.SSL().AntesDeAssinar);
  std::string xml;
  dfe.OnAntesDeAssinar()(xml, "", "", "", "", "");
  EXPECT_TRUE(chamado);
}

TEST(DAZoDFe, GerarException) {
  const Exception causa("disco cheio");
  const struct {
    const char* caso;
    bool tratar;
    const std::exception* excecao;
    const char* texto;
  } casos[] = {
      {"sem causa", false, nullptr, "Falha ao gravar"},
      {"com causa", false, &causa, "Falha ao gravar\r\ndisco cheio"},
      {"tratado pelo log", true, &causa, "Falha ao gravar\r\ndisco cheio"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TDAZoDFe dfe;
    TLogGravado log;
    log.tratar = c.tratar;
    dfe.OnGerarLog = log.Handler();
    bool levantou = false;
    try {
      // The cause's message is joined on a new line, and the log receives the same text as the
      // exception, prefixed with "ERRO: ". The line is logged in each case, but the exception is
      // raised only if the handler leaves it unhandled.
      dfe.GerarException("Falha ao gravar", c.excecao);
    } catch (const EDAZoDFeException& e) {
      levantou = true;
      EXPECT_EQ(e.Message(), c.texto);
    }
    EXPECT_EQ(levantou, !c.tratar);
    EXPECT_EQ(log.linhas, std::vector<std::string>{std::string("ERRO: ") + c.texto});
  }
  // Without a handler it always raises.
  TDAZoDFe semLog;
  EXPECT_THROW(semLog.GerarException("x"), EDAZoDFeException);
}

TEST(DAZoDFe, FazerLog) {
  TDAZoDFe dfe;
  TLogGravado log;
  // Starts as true so that the call has to reset it; with no handler nothing can have been
  // handled.
  bool tratado = true;
  dfe.FazerLog("sem handler", tratado);
  EXPECT_FALSE(tratado);
  dfe.OnGerarLog = log.Handler();
  log.tratar = true;
  // An empty line never reaches the handler: it would have set tratado to true and recorded a
  // line.
  dfe.FazerLog("", tratado);
  EXPECT_FALSE(tratado);
  EXPECT_TRUE(log.linhas.empty());
  dfe.FazerLog("linha", tratado);
  EXPECT_TRUE(tratado);
  EXPECT_EQ(log.linhas, std::vector<std::string>{"linha"});
}

TEST(DAZoDFe, InitialSettingsReachTheFacade) {
  TPastaPrograma programa;
  // Written before the component is built, because the facade must already know the file right
  // after construction.
  std::ofstream(programa / "CertificadosConfiaveis.pem") << "raizes";
  TDFeNFe dfe;
  EXPECT_EQ(dfe.SSL().ArquivoCA, programa.Pasta() + "CertificadosConfiaveis.pem");
  EXPECT_EQ(dfe.SSL().TimeOut, dfe.Configuracoes().WebServices().TimeOut());
  EXPECT_EQ(dfe.SSL().SSLType, LT_all);
}

// The endpoint text: an existing external file whole, else the table embedded under ResourceName.
TEST(EndpointText, ExternalFileElseEmbeddedTable) {
  TPastaPrograma programa;
  TDFeNFe dfe;
  TWebServicesConf& ws = dfe.Configuracoes().WebServices();
  ws.ResourceName = "DAZoTesteServicos";
  const std::vector<std::string> embutida{"; Tabela de teste", "[NFe_SP_H]",
                                          "NfeStatusServico_4.00=https://127.0.0.1/status", "; São Paulo",
                                          "Usar=NFe_SVRS_H"};

  // No file beside the program: the embedded table, found without regard to case, Windows-1252 read.
  ws.LerParams();
  EXPECT_EQ(ws.Params(), embutida);
  EXPECT_EQ(dfe.Configuracoes().Arquivos().IniServicos(), programa.Pasta() + "DAZoTesteServicos.ini");

  ws.ResourceName = "daZOtesteSERVICOS";
  // Cleared first; otherwise the lines from the previous load would satisfy the comparison even if
  // this one found nothing.
  ws.SetParams({});
  ws.LerParams();
  EXPECT_EQ(ws.Params(), embutida);

  // An external file replaces it.
  const std::string externo = (programa / "externo.ini").string();
  // The bytes e7 and e3 are ç and ã in Windows-1252 and are not valid UTF-8 here, so the expected
  // "Maçã" shows that the file is converted when read.
  std::ofstream(externo, std::ios::binary) << "[NFe_RS_P]\nNfeStatusServico_4.00=https://rs\n;Ma\xe7\xe3";
  dfe.Configuracoes().Arquivos().SetIniServicos(externo);
  ws.LerParams();
  EXPECT_EQ(ws.Params(), (std::vector<std::string>{"[NFe_RS_P]", "NfeStatusServico_4.00=https://rs", ";Maçã"}));

  // Empty, missing or unreadable: the embedded table again.
  std::ofstream(externo, std::ios::trunc);
  ws.LerParams();
  EXPECT_EQ(ws.Params(), embutida);
  dfe.Configuracoes().Arquivos().SetIniServicos((programa / "nao-existe.ini").string());
  ws.LerParams();
  EXPECT_EQ(ws.Params(), embutida);
  // A folder exists as a path but can't be read as a file, so checking for existence alone would
  // not be enough.
  dfe.Configuracoes().Arquivos().SetIniServicos(programa.Pasta());
  ws.LerParams();
  EXPECT_EQ(ws.Params(), embutida);

  // No table under the name at all: nothing.
  ws.ResourceName = "SemTabela";
  ws.LerParams();
  // The previous table must not linger: a failed lookup leaves the list empty.
  EXPECT_TRUE(ws.Params().empty());
}

}  // namespace
