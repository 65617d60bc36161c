/*
 * Checks the text store that carries requests and answers. A line splits into a key and a value,
 * and the store keeps its lines in key order and replaces by key. Cases in memory write with
 * GravaInformacao and compare the lines; the file cases use a temporary folder and compare raw
 * bytes or the error text. A failed read has to leave the store empty, even when it held lines
 * before. The last case covers a separate list of values kept by field number.
 */
#include "payments/tef/tef_arquivo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace {

// Binary mode brings the CR LF pairs and single-byte text to the comparison untouched. A file that
// cannot be opened gives an empty string.
std::string Ler(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(TDAZoTEFLinhaTest, LinhasSeparamChaveEValor) {
  struct TCaso {
    std::string linha;
    int identificacao, sequencia;
    std::string valor, chave;
  };
  // The first " = " divides the line, so "a = b" stays whole as a value. Without a separator the
  // text is the key and the value is empty; a key with stray letters keeps its text but both
  // numbers read as 0.
  const TCaso casos[] = {
      {"1190-000 = 1234", 1190, 0, "1234", "1190-000"},
      {"000-000 = CRT", 0, 0, "CRT", "000-000"},
      {"899-103 = 10000", 899, 103, "10000", "899-103"},
      {"141-002 = a = b", 141, 2, "a = b", "141-002"},
      {"sem separador", 0, 0, "", "sem separador"},
      {"12a-0x1 = v", 0, 0, "v", "12a-0x1"},
  };
  for (const TCaso& c : casos) {
    TDAZoTEFLinha l;
    l.SetLinha(c.linha);
    EXPECT_EQ(l.Identificacao(), c.identificacao) << c.linha;
    EXPECT_EQ(l.Sequencia(), c.sequencia) << c.linha;
    EXPECT_EQ(l.Informacao().AsString(), c.valor) << c.linha;
    EXPECT_EQ(l.Chave(), c.chave) << c.linha;
    EXPECT_EQ(l.Linha(), c.linha);
  }
}

TEST(TDAZoTEFArquivoTest, GravarSubstituiEValorVazioApaga) {
  TDAZoTEFArquivo a;
  a.GravaInformacao(899, 100, "CRT");
  a.GravaInformacao(1, 0, "42");
  a.GravaInformacao(899, 100, "ADM");
  // Key order, not writing order: 1 was written after 899 and still comes first, padded to three
  // digits.
  EXPECT_EQ(a.Conteudo(), (std::vector<std::string>{"001-000 = 42", "899-100 = ADM"}));
  TDAZoInformacao info;
  info.SetAsFloat(12.5);
  a.GravaInformacao("003-000", info);
  EXPECT_EQ(a.LeInformacao(3, 0).AsFloat(), 12.5);
  a.GravaInformacao(1, 0, "");
  // An empty value removes its line, so three lines become two and 899-100 moves to index 1.
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(a.GetLinha(1).Linha(), "899-100 = ADM");
  EXPECT_THROW(a.GetLinha(2), EOutOfRange);
}

TEST(TDAZoTEFArquivoTest, ChaveAusenteLeBrancoEZero) {
  TDAZoTEFArquivo a;
  a.GravaInformacao(1, 0, "abc");
  // A missing key reads as one blank, not as an empty string, while its numeric forms give 0.
  EXPECT_EQ(a.LeInformacao(505, 0).AsString(), " ");
  EXPECT_EQ(a.LeInformacao(505, 0).AsInteger(), 0);
  EXPECT_EQ(a.LeInformacao(505, 0).AsFloat(), 0);
  EXPECT_EQ(a.LeLinha(505, 1).Identificacao(), 505);
  EXPECT_EQ(a.LeLinha(505, 1).Sequencia(), 1);
  EXPECT_EQ(a.LeInformacao(1, 0).AsInteger(), 0);
}

TEST(TDAZoTEFArquivoTest, ArquivoEmCrLfEmUmByteEStoreVazioNaoMexe) {
  testsupport::TempDir dir;
  const auto p = dir / "resp.txt";
  TDAZoTEFArquivo a;
  a.GravaInformacao(2, 0, std::string("Jos\xE9"));  // single-byte text as it comes from a manager
  a.GravaInformacao(1, 0, "1");
  a.GravarArquivo(p.string(), true);
  // Each line ends in CR LF, the last one too, and \xE9 stays one byte.
  EXPECT_EQ(Ler(p), std::string("001-000 = 1\r\n002-000 = Jos\xE9\r\n"));

  TDAZoTEFArquivo vazio;
  vazio.GravarArquivo(p.string());
  EXPECT_EQ(Ler(p), std::string("001-000 = 1\r\n002-000 = Jos\xE9\r\n"));

  TDAZoTEFArquivo lido;
  lido.LeArquivo(p.string());
  EXPECT_EQ(lido.Conteudo(), a.Conteudo());
}

TEST(TDAZoTEFArquivoTest, SoArquivoComumDeAteUmMegaELido) {
  // The manager's folder is shared: none of these may hang the sale or fill the memory.
  testsupport::TempDir dir;
  std::ofstream(dir / "bom.txt", std::ios::binary) << "000-000 = CRT\r\n009-000 = 0\r\n";
  // The 15 bytes of the first line come on top of 1048576, so the file is just past the limit.
  std::ofstream(dir / "grande.txt", std::ios::binary) << "000-000 = CRT\r\n" << std::string(1 << 20, 'x');
  // Nobody writes to this pipe, so a plain blocking open for reading would never return.
  ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
  // The target is a good file, so the refusal comes from the link itself and not from the
  // contents.
  std::filesystem::create_symlink(dir / "bom.txt", dir / "link.txt");
  std::filesystem::create_directory(dir / "pasta.txt");
  for (const char* nome : {"grande.txt", "fifo.txt", "zero.txt", "link.txt", "pasta.txt", "/dev/zero"}) {
    const std::string caminho = nome[0] == '/' ? nome : (dir / nome).string();
    SCOPED_TRACE(caminho);
    TDAZoTEFArquivo a;
    a.GravaInformacao(1, 0, "1");
    try {
      a.LeArquivo(caminho);
      ADD_FAILURE() << "read " << a.Count() << " lines";
    } catch (const EDAZoTEFArquivo& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Arquivo: " + caminho + " não pôde ser lido (", 0), 0u) << e.what();
    }
    EXPECT_EQ(a.Count(), 0);
  }
  TDAZoTEFArquivo bom;
  bom.LeArquivo((dir / "bom.txt").string());
  EXPECT_EQ(bom.Count(), 2);
}

TEST(TDAZoTEFArquivoTest, ArquivoAusenteLevantaEDeixaVazio) {
  TDAZoTEFArquivo a;
  a.GravaInformacao(1, 0, "1");
  try {
    a.LeArquivo("/nao/existe/x");
    FAIL();
  } catch (const EDAZoTEFArquivo& e) {
    EXPECT_STREQ(e.what(), "Arquivo: /nao/existe/x não encontrado");
  }
  EXPECT_EQ(a.Count(), 0);
}

TEST(TDAZoTEFParametrosTest, ValorPorNumeroDoCampo) {
  TDAZoTEFParametros p;
  p.SetValueInfo(500, "abc");
  p.SetValueInfo(5, "x");
  p.SetValueInfo(500, "def");
  // The fields 5, 50 and 500 show that the whole number is matched, not a prefix of it.
  EXPECT_EQ(p.ValueInfo(500), "def");
  EXPECT_EQ(p.ValueInfo(5), "x");
  EXPECT_EQ(p.ValueInfo(50), "");
  p.SetValueInfo(5, "");
  EXPECT_EQ(p.Linhas(), (std::vector<std::string>{"500=def"}));
}

}  // namespace
