// End to end in real time: the exchange against the simulated integrator program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "integrador_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "sat/integrador.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kChaveValidador = "chave-do-contribuinte";

// Runs the simulator as a child process, so these tests wait in real time and learn what it
// received from its journal file.
class IntegradorPrograma : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(fPasta.Path().string() + "/");
    fs::create_directories(fPasta / "Integrador/Input");
    fs::create_directories(fPasta / "Integrador/Output");
    // The mode file is written and closed before the program starts. Its validator key is the one
    // the payment test sends.
    std::ofstream(fPasta / "modo.txt") << "chave_validador=" << kChaveValidador << "\nretorno=107|Servico em Operacao\n";
    std::vector<std::string> args = {VELMORA_INTEGRADOR_SIMULADO, (fPasta / "Integrador/Input").string(),
                                     (fPasta / "Integrador/Output").string(), (fPasta / "modo.txt").string(),
                                     (fPasta / "diario.txt").string()};
    // The pointers refer to the strings in args, which must stay alive and unchanged until the
    // spawn; the list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself rather than setting errno, so zero is the
    // success value.
    ASSERT_EQ(posix_spawn(&fPid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    Integrador = std::make_unique<TDAZoIntegrador>();
  }

  // waitpid reaps the child and also yields its status: the program must catch SIGTERM and leave
  // with code 0. Dying from the signal would fail the WIFEXITED check.
  void TearDown() override {
    if (fPid > 0) {
      kill(fPid, SIGTERM);
      int status = 0;
      waitpid(fPid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SetApplicationFolder("");
  }

  // The file is read again at each call, so the result holds what the program has written so far;
  // no file gives no lines.
  std::vector<std::string> Diario() const {
    std::ifstream in(fPasta / "diario.txt");
    std::vector<std::string> linhas;
    for (std::string l; std::getline(in, l);) linhas.push_back(l);
    return linhas;
  }

  testsupport::TempDir fPasta;
  pid_t fPid = 0;
  std::unique_ptr<TDAZoIntegrador> Integrador;
};

// Makes a payment, then asks the integrator for the answer it gave under that payment's session.
TEST_F(IntegradorPrograma, ConsultaNumeroSessaoDevolveARespostaDaquelaSessao) {
  TEnviarPagamento e;
  e.ChaveAcessoValidador = kChaveValidador;
  e.ValorTotalVenda = 10;
  const auto pagamento = Integrador->EnviarPagamento(e);
  EXPECT_EQ(pagamento->IntegradorResposta.Codigo, "AP");
  // Read after the call, because EnviarPagamento puts the session it used into the request.
  const int sessaoPagamento = e.Identificador;

  // The lookup returns the payment's identifier as text, which ties the answer to the first
  // command and not to the lookup itself.
  EXPECT_EQ(Integrador->ConsultarNumeroSessaoIntegrador(sessaoPagamento), std::to_string(pagamento->IDPagamento));
  const int sessaoConsulta = Integrador->NumeroSessao();
  const std::vector<std::string> diario = Diario();
  ASSERT_EQ(diario.size(), 2u);
  // The file name has the method in lower case and the session, with no date between them, unlike
  // the generic commands sent through Enviar.
  EXPECT_EQ(diario[0].rfind("enviarpagamento-" + std::to_string(sessaoPagamento) + ".xml|", 0), 0u) << diario[0];
  // The looked-up session travels as the one parameter; the command has its own session.
  EXPECT_NE(diario[1].find("|" + std::to_string(sessaoConsulta) + "|ConsultaNumeroSessao|numeroSessao|numeroSessao=" +
                           std::to_string(sessaoPagamento)),
            std::string::npos)
      << diario[1];
  // Empty folders show that both commands were taken and both answers removed after reading.
  EXPECT_TRUE(integradorteste::Arquivos(fPasta / "Integrador/Input").empty());
  EXPECT_TRUE(integradorteste::Arquivos(fPasta / "Integrador/Output").empty());
}

// Sends a web service command through the interface held by the NF-e component, which does not own
// the integrator. The component outlives it here, to check that no dangling pointer is left
// behind.
TEST_F(IntegradorPrograma, WebServicesPelaInterfaceDoDocumentoFiscal) {
  {
    nfe::TDAZoNFe componenteNFe;
    componenteNFe.SetIntegrador(Integrador.get());
    IDAZoIntegrador& i = *componenteNFe.Integrador();
    i.Clear();
    i.SetNomeComponente("NFCE");
    // The true asks for homologation, which is why the journal shows HNfeStatusServico4 and a file
    // name starting with hnfe.
    i.SetNomeMetodo("NfeStatusServico4", true);
    i.Parametros().push_back("dados=<![CDATA[<consStatServ versao=\"4.00\"/>]]>");
    EXPECT_EQ(i.Enviar(true), "107|Servico em Operacao");
    EXPECT_EQ(i.Respostas(), (std::vector<std::string>{"107", "Servico em Operacao"}));
    const std::vector<std::string> diario = Diario();
    ASSERT_EQ(diario.size(), 1u);
    const std::string sessao = std::to_string(Integrador->NumeroSessao());
    // The name is checked in two pieces because the date and time between them come from the real
    // clock. The second piece also shows numeroSessao placed ahead of dados, although only dados
    // was pushed, and the CDATA wrapper removed by the reader.
    EXPECT_EQ(diario[0].rfind("hnfestatusservico4-", 0), 0u) << diario[0];
    EXPECT_NE(diario[0].find("-" + sessao + ".xml|" + sessao + "|NFCE|HNfeStatusServico4|numeroSessao=" + sessao +
                             "|dados=<consStatServ versao=\"4.00\"/>"),
              std::string::npos)
        << diario[0];

    // The link goes when the integrator does.
    Integrador.reset();
    EXPECT_EQ(componenteNFe.Integrador(), nullptr);
  }
}

}  // namespace
