/*
 * Checks a bare TDAZoDFe, and the TDFeNFe component for start-up settings and endpoint text,
 * through public calls and the files they leave on disk. The log hook, the exception routine and
 * Gravar are tested as one chain: a failed save goes through the exception routine, which logs
 * first and raises only if the log handler did not claim the error. TLogGravado stands in for that
 * handler. The endpoint test works in steps on one settings object, so its LerParams calls depend
 * on the file path and resource name set just before them.
 */
#include "nfe/sefaz/dazo_dfe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sefaz_fixture.h"

namespace {

using namespace sefaztest;

// The handler captures this, so the log has to stay at its address for as long as the component
// may call it. It can only raise tratado to true and never clears it; a false seen after a call
// therefore comes from the component's own reset.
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
  // The base component has no settings section and no model name; TDAZoNFe answers "NFe" for both.
  EXPECT_EQ(dfe.Configuracoes().SessaoIni(), "");
  EXPECT_EQ(dfe.GetNomeModeloDFe(), "");
  EXPECT_EQ(dfe.SSL().TimeOut, 5000);
  EXPECT_EQ(dfe.SSL().SSLCryptLib(), cryNone);
  bool chamado = false;
  dfe.SetOnAntesDeAssinar([&](std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&) { chamado = true; });
  // Setting the event on the component must also install a hook on the SSL facade. The call two
  // lines down goes through the component's getter, so the facade's hook is checked for presence
  // only.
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
  // In each row the message is the text, then CRLF and the cause's own message when a cause is
  // given.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TDAZoDFe dfe;
    TLogGravado log;
    log.tratar = c.tratar;
    dfe.OnGerarLog = log.Handler();
    bool levantou = false;
    try {
      dfe.GerarException("Falha ao gravar", c.excecao);
    } catch (const EDAZoDFeException& e) {
      levantou = true;
      EXPECT_EQ(e.Message(), c.texto);
    }
    // The handler's answer alone decides whether the call raises: only the row with tratar set
    // returns normally.
    EXPECT_EQ(levantou, !c.tratar);
    // The line is logged in both outcomes, with an "ERRO: " prefix that the exception's message
    // does not carry.
    EXPECT_EQ(log.linhas, std::vector<std::string>{std::string("ERRO: ") + c.texto});
  }
  // Without a handler it always raises.
  TDAZoDFe semLog;
  EXPECT_THROW(semLog.GerarException("x"), EDAZoDFeException);
}

TEST(DAZoDFe, FazerLog) {
  TDAZoDFe dfe;
  TLogGravado log;
  // Starts as true so that the false below proves FazerLog resets the flag itself, even with no
  // handler installed.
  bool tratado = true;
  dfe.FazerLog("sem handler", tratado);
  EXPECT_FALSE(tratado);
  dfe.OnGerarLog = log.Handler();
  log.tratar = true;
  // The handler would now set the flag, so a false together with an empty list shows that an empty
  // line never reaches it.
  dfe.FazerLog("", tratado);
  EXPECT_FALSE(tratado);
  EXPECT_TRUE(log.linhas.empty());
  dfe.FazerLog("linha", tratado);
  EXPECT_TRUE(tratado);
  EXPECT_EQ(log.linhas, std::vector<std::string>{"linha"});
}

TEST(DAZoDFe, InitialSettingsReachTheFacade) {
  TPastaPrograma programa;
  std::ofstream(programa / "CertificadosConfiaveis.pem") << "raizes";
  // Built after the certificate file is on disk, because the path is expected in the facade with
  // no further call.
  TDFeNFe dfe;
  EXPECT_EQ(dfe.SSL().ArquivoCA, programa.Pasta() + "CertificadosConfiaveis.pem");
  EXPECT_EQ(dfe.SSL().TimeOut, dfe.Configuracoes().WebServices().TimeOut());
  EXPECT_EQ(dfe.SSL().SSLType, LT_all);
}

std::string Ler(const std::filesystem::path& arquivo) {
  // Binary mode keeps the bytes exact for the comparison. A file that was not written reads as an
  // empty string, so the case fails on the comparison instead of raising.
  std::ifstream in(arquivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Gravar, FilesFoldersAndDeclaration) {
  testsupport::TempDir pasta;
  TDAZoDFe dfe;
  // The last choice for the folder: a folder inside the name is used as it stands, then aPath, and
  // this path only when neither is given. The test creates none of these folders itself, so Gravar
  // has to.
  dfe.Configuracoes().Arquivos().SetPathSalvar((pasta / "salvar").string());
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const struct {
    const char* caso;
    std::string nome;
    std::string conteudo;
    std::string aPath;
    bool utf8;
    std::filesystem::path arquivo;
    // The expected bytes show three rules: "<->" marks are dropped, so "<a><-><->1<-><-></a>" is
    // stored as "<a>1</a>"; a declaration already naming utf-8 stays as written; one without an
    // encoding is replaced by the full declaration.
    std::string gravado;
  } casos[] = {
      {"pasta do nome", (pasta / "a" / "b" / "x.xml").string(), "<a>São</a>", "", false, pasta / "a" / "b" / "x.xml",
       decl + "<a>São</a>"},
      {"pasta dada", "y.xml", "<a/>", (pasta / "dada").string(), false, pasta / "dada" / "y.xml", decl + "<a/>"},
      {"pasta de salvar", "z.xml", "<a><-><->1<-><-></a>", "", false, pasta / "salvar" / "z.xml", decl + "<a>1</a>"},
      {"já declarado", "d.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", "", false,
       pasta / "salvar" / "d.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"},
      {"outra declaração", "o.xml", "<?xml version=\"1.0\"?><a/>", "", false, pasta / "salvar" / "o.xml",
       decl + "<a/>"},
      {"bytes UTF-8", "u.xml", "<a>\xc3\xa7</a>", "", true, pasta / "salvar" / "u.xml", decl + "<a>\xc3\xa7</a>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_TRUE(dfe.Gravar(c.nome, c.conteudo, c.aPath, c.utf8));
    EXPECT_EQ(Ler(c.arquivo), c.gravado);
  }
}

TEST(Gravar, FailuresGoThroughTheErrorRoutine) {
  testsupport::TempDir pasta;
  TDAZoDFe dfe;
  // The trailing slash makes this a folder with no file name, which must fail just like the empty
  // name with a folder given below.
  EXPECT_EQ(ErroDe([&] { dfe.Gravar((pasta / "sem-nome/").string(), "<a/>"); }),
            "Erro ao salvar.\r\nNome de arquivo não informado");
  EXPECT_EQ(ErroDe([&] { dfe.Gravar("", "<a/>", pasta.Path().string()); }),
            "Erro ao salvar.\r\nNome de arquivo não informado");
  // A folder that cannot be made: a file stands where it should be.
  std::ofstream(pasta / "arquivo") << "x";
  const std::string dentro = (pasta / "arquivo" / "x.xml").string();
  const std::string erro = ErroDe([&] { dfe.Gravar(dentro, "<a/>"); });
  // A match at position 0 means the text starts with this prefix. The reason after it is only
  // checked for the name of the blocking file.
  EXPECT_EQ(erro.rfind("Erro ao salvar.\r\n", 0), 0u) << erro;
  EXPECT_NE(erro.find("arquivo"), std::string::npos) << erro;
  TLogGravado log;
  log.tratar = true;
  dfe.OnGerarLog = log.Handler();
  // The same failure with a handler that claims it: no exception, and the result is false.
  EXPECT_FALSE(dfe.Gravar(dentro, "<a/>"));
  ASSERT_EQ(log.linhas.size(), 1u);
  EXPECT_EQ(log.linhas[0].rfind("ERRO: Erro ao salvar.\r\n", 0), 0u);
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
  // Emptied first, so that an equal result can only come from a new load under the differently
  // cased name.
  ws.SetParams({});
  ws.LerParams();
  EXPECT_EQ(ws.Params(), embutida);

  // An external file replaces it.
  const std::string externo = (programa / "externo.ini").string();
  // The bytes e7 and e3 are "ç" and "ã" in Windows-1252, so the external file must be converted
  // just like the embedded table.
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
  // A folder given as the file: the path exists but cannot be read as text, and that counts as no
  // file.
  dfe.Configuracoes().Arquivos().SetIniServicos(programa.Pasta());
  ws.LerParams();
  EXPECT_EQ(ws.Params(), embutida);

  // No table under the name at all: nothing.
  ws.ResourceName = "SemTabela";
  ws.LerParams();
  // The table loaded in the step before must not survive a load that finds nothing.
  EXPECT_TRUE(ws.Params().empty());
}

}  // namespace
