// The README's trial tools together, as a user runs them: scripts/sefaz-sim starts the simulator, and
// scripts/nota-fornecedor makes a supplier's note for the XML import, whose supplier the program registers and
// checks, and which the import confirms at SEFAZ (here the running simulator).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/validation.h"
#include "platform/net/http_client.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, line ends included, and nothing is trimmed. A file that
// cannot be opened gives an empty string, so this can also be used inside failure messages.
std::string Ler(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of the first element of that name.
std::string Entre(const std::string& xml, const std::string& nome) {
  // The tag is matched whole, so an element with attributes is not found. Absent gives "", the
  // same as an element that is present but empty.
  const std::string abre = "<" + nome + ">";
  const size_t i = xml.find(abre);
  if (i == std::string::npos) return "";
  const size_t j = xml.find("</" + nome + ">", i);
  return xml.substr(i + abre.size(), j - i - abre.size());
}

// Runs one of the project's scripts through the shell, with the paths of the two built programs
// handed over as environment variables. Nothing is quoted here, so a caller must quote an argument
// that holds spaces, as Nota does with the supplier's name. Each run overwrites saida with both
// output streams; the result is 0 only when the script succeeded.
int Script(const std::string& linha, const fs::path& saida) {
  const std::string cmd = std::string("VELMORA_SEFAZ_SIMULADOR=") + VELMORA_SEFAZ_SIMULADOR +
                          " VELMORA_NOTA_FORNECEDOR=" + VELMORA_NOTA_FORNECEDOR + " " + VELMORA_SOURCE_DIR +
                          "/scripts/" + linha + " >" + saida.string() + " 2>&1";
  return std::system(cmd.c_str());
}

class NotaFornecedorTrial : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulator gets the CNPJ that Nota later uses as the recipient. The script's output
    // becomes the failure message.
    ASSERT_EQ(Script("sefaz-sim start " + sefaz.string() + " 11222333000181", saida), 0) << Ler(saida);
  }
  // GoogleTest calls this even when SetUp failed, so a simulator that was only half started is
  // still told to stop; the status is ignored for that reason.
  void TearDown() override { Script("sefaz-sim stop " + sefaz.string(), saida); }

  // The file the tool wrote for that supplier, with --sefaz when registrar.
  fs::path Nota(const std::string& cnpj, int numero, bool registrar) {
    // The trailing values are the quantity and the unit value: 35 at 2.00 makes a note of 70.00.
    const std::string linha = std::string("nota-fornecedor ") + (registrar ? "--sefaz " + sefaz.string() + " " : "") +
                              notas.Path().string() + " " + cnpj + " 'FORNECEDOR TESTE LTDA' 11222333000181 " +
                              std::to_string(numero) + " 35 2.00";
    EXPECT_EQ(Script(linha, saida), 0) << Ler(saida);
    // The path is the last line printed. Trailing newlines go first, or the last line would be
    // empty; with a single line rfind gives npos, and npos + 1 is 0, which keeps the whole text.
    std::string caminho = Ler(saida);
    while (!caminho.empty() && caminho.back() == '\n') caminho.pop_back();
    return caminho.substr(caminho.rfind('\n') + 1);
  }

  // SEFAZ's answer to the consultation of the key, as the import asks it, with the trial certificate.
  std::string Consultar(const std::string& chave) {
    net::THttpClient cliente;
    cliente.Settings().caFile = (sefaz / "CertificadosConfiaveis.pem").string();
    cliente.Settings().clientCertFile = (sefaz / "certificado-teste.pfx").string();
    cliente.Settings().clientCertType = "P12";
    // Ler does not trim, so the file's whole content is the password.
    cliente.Settings().clientKeyPassword = Ler(sefaz / "certificado-teste.senha");
    cliente.Settings().totalTimeoutMs = 20000;
    const std::string wsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4";
    const std::string corpo =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/"
        "soap-envelope\"><soap12:Body><nfeDadosMsg xmlns=\"" + wsdl + "\"><consSitNFe xmlns=\"http://www.portalfiscal"
        ".inf.br/nfe\" versao=\"4.00\"><tpAmb>1</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + chave +
        "</chNFe></consSitNFe></nfeDadosMsg></soap12:Body></soap12:Envelope>";
    // Going through a number drops a newline after the port; an empty or missing file makes stoi
    // throw and fails the test here.
    const std::string porta = std::to_string(std::stoi(Ler(sefaz / "port")));
    net::THttpResponse r = cliente.Perform("POST", "https://127.0.0.1:" + porta + "/NFe_SP_P/NfeConsultaProtocolo",
                                           {"Content-Type: application/soap+xml; charset=utf-8"}, corpo);
    EXPECT_TRUE(r.Completed()) << r.errorText;
    return r.body;
  }

  // The order matters: the initialisers of sefaz and saida call pasta.Path(), so pasta must be
  // declared, and so built, before them.
  testsupport::TempDir pasta, notas;
  fs::path sefaz = pasta.Path() / "sefaz", saida = pasta.Path() / "saida.txt";
};

TEST_F(NotaFornecedorTrial, TheSupplierOfTheNoteHasAStateRegistrationTheProgramAccepts) {
  for (const char* cnpj : {"04252011000110", "45782136000139", "11444777000161"}) {
    SCOPED_TRACE(cnpj);
    const std::string xml = Ler(Nota(cnpj, 1001, false));
    // Entre takes the first match, and other parts of a note have IE and UF too, so the search is
    // narrowed to the emitter.
    const std::string emitente = xml.substr(xml.find("<emit>"), xml.find("</emit>") - xml.find("<emit>"));
    const std::string ie = Entre(emitente, "IE"), uf = Entre(emitente, "UF");
    EXPECT_EQ(uf, "SP");
    // Eight digits of the CNPJ's root, a check digit, "01" and a last check digit: 04252011000110
    // gives 04252011?01?, 12 in all.
    EXPECT_EQ(ie.size(), 12u) << ie;
    EXPECT_TRUE(ValidarIE(ie, uf)) << ie;
    // Two suppliers are not one registration.
    EXPECT_EQ(ie.substr(0, 8), std::string(cnpj).substr(0, 8));
  }
}

TEST_F(NotaFornecedorTrial, ARegisteredNoteIsAuthorisedAtTheRunningSimulatorAndAnotherIsUnknown) {
  const fs::path registrada = Nota("04252011000110", 1001, true);
  const fs::path solta = Nota("04252011000110", 1002, false);
  // An access key has 44 digits, and the file name starts with it.
  const std::string chave = registrada.filename().string().substr(0, 44);
  ASSERT_EQ(registrada.filename().string(), chave + "-procNFe.xml");

  const std::string resposta = Consultar(chave);
  EXPECT_EQ(Entre(resposta, "cStat"), "100") << resposta;
  // The protocol SEFAZ holds is the note's own (the import compares the signature's digest).
  EXPECT_EQ(Entre(resposta, "digVal"), Entre(Ler(registrada), "DigestValue")) << resposta;

  // Same supplier, but made without --sefaz, so the simulator was never told of it: 217 is SEFAZ's
  // status for a note missing from its base.
  const std::string outra = Consultar(solta.filename().string().substr(0, 44));
  EXPECT_EQ(Entre(outra, "cStat"), "217") << outra;
}

TEST_F(NotaFornecedorTrial, AFolderThatIsNoSimulatorsIsRefusedAndNoNoteIsWritten) {
  // The notes folder exists but holds no simulator, and it is passed both as the --sefaz folder
  // and as the destination.
  EXPECT_NE(Script("nota-fornecedor --sefaz " + notas.Path().string() + " " + notas.Path().string() +
                       " 04252011000110 'FORNECEDOR TESTE LTDA' 11222333000181 1 35 2.00",
                   saida),
            0);
  EXPECT_NE(Ler(saida).find("scripts/sefaz-sim start"), std::string::npos) << Ler(saida);
  // The script's output goes to saida, under the other temporary folder, so it does not count
  // here.
  EXPECT_TRUE(fs::is_empty(notas.Path()));
}

}  // namespace
