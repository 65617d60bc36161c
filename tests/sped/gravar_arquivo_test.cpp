// A period file refused before anything is written when its folder's file system cannot hold it: the size text,
// the check against the real free space, and the EFD and SINTEGRA of a month too large for a small disk; a writer
// killed halfway.
#include "sped/gravar_arquivo.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "files_fixture.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/temp_files.h"
#include "support/temp_dir.h"
#include "platform/rtl/exception.h"
#include "sped/sintegra.h"
#include "support/small_fs.h"

namespace efdtest {
namespace {

namespace fs = std::filesystem;

TEST(TamanhoArquivo, TheSizeIsRoundedUpWithTheDecimalComma) {
  const struct {
    uint64_t bytes;
    const char* texto;
  } casos[] = {{0, "0 kB"},           {1, "1 kB"},           {1024, "1 kB"},         {1025, "2 kB"},
               {1048576, "1,0 MB"},   {1048577, "1,1 MB"},   {13107200, "12,5 MB"},  {1073741824, "1,0 GB"},
               {(5ull << 30) + 1, "5,1 GB"}};
  for (const auto& c : casos) EXPECT_EQ(efd::TextoTamanho(c.bytes), c.texto) << c.bytes;
}

TEST(EspacoEmDisco, MoreThanTheDiskHoldsIsRefusedNamingWhatItNeeds) {
  testsupport::TempDir pasta;
  const std::string p = pasta.Path().string();
  EXPECT_NO_THROW(efd::VerificarEspaco(p, "o arquivo X", 1));
  try {
    efd::VerificarEspaco(p, "o arquivo X", uint64_t{1} << 60);
    ADD_FAILURE() << "not refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("Não há espaço em disco para gravar o arquivo X: são necessários pelo menos "
                                "1073741824,0 GB e a pasta " + p + " tem ",
                                0),
              0u)
        << e.Message();
    EXPECT_TRUE(e.Message().ends_with(" livres.")) << e.Message();
  }
  // A folder whose space cannot be read is let through, for the write to tell.
  EXPECT_NO_THROW(efd::VerificarEspaco(p + "/nao/existe", "o arquivo X", uint64_t{1} << 60));
}

// January 2024 with 2,000 NF-e of six items each, and a disk of 64 kB holding last run's file.
class ArquivoMaiorQueODisco : public EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    if (HasFatalFailure()) return;
    if (!disco.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it needs CAP_SYS_ADMIN)";
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'GERAL', 'P', '00')");
    Exec("INSERT INTO produtos (idProduto, nome, un, ncm, idgrupoProduto, cstICMS, cstPIS, cstCOFINS) VALUES "
         "(12, 'CARNE', 'KG', '02013000', 91, '000', '50', '50')");
    Exec("SET SESSION max_recursive_iterations = 100000");
    Exec("SET @exec_trigger = 0");
    Exec("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao, "
         "serie, numNF, chaveNFe, uf) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
         "SELECT i, 'S', 'S', 'NFe', 'E', '2024-01-10', '2024-01-10', '1', i, '', 'CE' FROM n");
    Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, codCfop, cstICMS, cancelado) "
         "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 6) "
         "SELECT m.idMovimentacao, k.j, 12, 1, 10, 10, '5102', '000', 'N' FROM movimentacao m CROSS JOIN k");
    Exec("SET @exec_trigger = NULL");
    WriteFileBytes(Arquivo(), "antigo");
  }

  std::string Arquivo() const { return (disco.Path() / "MES.txt").string(); }
  std::vector<std::string> NaPasta() const {
    std::vector<std::string> nomes;
    for (const auto& f : fs::directory_iterator(disco.Path())) nomes.push_back(f.path().filename());
    return nomes;
  }
  // The refusal of a file needing at least `necessario`, with the 60 kB the old file leaves free.
  std::string Recusa(const std::string& necessario) const {
    return "Não há espaço em disco para gravar o arquivo " + Arquivo() + ": são necessários pelo menos " +
           necessario + " e a pasta " + disco.Path().string() +
           " tem 60 kB livres.\rO arquivo que já existia não foi alterado.";
  }

  testsupport::SmallFileSystem disco{64 * 1024};
};

TEST_F(ArquivoMaiorQueODisco, TheEfdIsRefusedBeforeWritingAndTheOldFileStays) {
  auto e = NovoEFD();
  std::string erro;
  try {
    e->Salvar(Arquivo());
  } catch (const Exception& x) {
    erro = x.Message();
  }
  // A C100 line of at least 50 bytes for each of the 2,000 notes.
  EXPECT_EQ(erro, "TEFD.Salvar\r" + Recusa("98 kB"));
  EXPECT_EQ(ReadFileBytes(Arquivo()), "antigo");
  EXPECT_EQ(NaPasta(), std::vector<std::string>{"MES.txt"}) << "no temporary file";
}

TEST_F(ArquivoMaiorQueODisco, SintegraIsRefusedBeforeWritingAndAMonthThatFitsIsWritten) {
  auto salvar = [&] {
    sintegra::TSINTEGRA s(&Conn());
    s.SetDataInicio(EncodeDate(2024, 1, 1));
    s.SetDataFim(EncodeDate(2024, 1, 31));
    std::string saida;
    s.Salvar(Arquivo(), saida);
    return saida;
  };
  std::string erro;
  try {
    salvar();
  } catch (const Exception& x) {
    erro = x.Message();
  }
  // A record 54 of 128 bytes for each of the 12,000 items.
  EXPECT_EQ(erro, "TSINTEGRA.Salvar\r" + Recusa("1,5 MB"));
  EXPECT_EQ(ReadFileBytes(Arquivo()), "antigo");
  EXPECT_EQ(NaPasta(), std::vector<std::string>{"MES.txt"}) << "no temporary file";

  // Ten notes fit: the check lets them through.
  Exec("DELETE FROM itens WHERE idMovimentacao > 10");
  EXPECT_EQ(salvar(), Arquivo());
  EXPECT_GT(fs::file_size(Arquivo()), 60u * 128);
  EXPECT_EQ(NaPasta(), std::vector<std::string>{"MES.txt"});
}

}  // namespace
}  // namespace efdtest

namespace {

// A period file's writer killed halfway (SIGKILL) leaves the old file as it was and only its hidden temporary file,
// which the next start removes.
TEST(ArquivoEmCurso, AKilledWriterLeavesTheOldFileAndItsTemporaryGoesAtTheNextStart) {
  namespace fs = std::filesystem;
  PrivateTempFolder();  // this process's own stays where it is
  testsupport::TempDir pasta;
  fs::create_directories(pasta / "tmp");
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string antes = tmpdir ? tmpdir : "";
  setenv("TMPDIR", (pasta / "tmp").c_str(), 1);
  const fs::path arquivo = pasta / "SPED-EFD.txt";
  std::ofstream(arquivo) << "bom";
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    SetPrivateTempFolder("");
    auto* a = new efd::TArquivoEmCurso(arquivo.string());
    // More than a block, so that part of it reaches the file.
    a->Escrever(std::string(3 << 20, '|'));
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(filho, &status, 0), filho);
  if (antes.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", antes.c_str(), 1);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<fs::path> temporarios;
  for (const auto& e : fs::directory_iterator(pasta.Path()))
    if (e.path().filename().string().rfind(".SPED-EFD.txt.", 0) == 0) temporarios.push_back(e.path());
  ASSERT_EQ(temporarios.size(), 1u);
  EXPECT_GE(fs::file_size(temporarios[0]), 1u << 20);

  setenv("TMPDIR", (pasta / "tmp").c_str(), 1);
  RemoverTemporariosAbandonados();
  if (antes.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", antes.c_str(), 1);
  EXPECT_FALSE(fs::exists(temporarios[0]));
  EXPECT_TRUE(fs::is_empty(pasta / "tmp"));
  std::ifstream in(arquivo);
  std::string texto;
  std::getline(in, texto);
  EXPECT_EQ(texto, "bom");
}

}  // namespace
