/*
 * Covers the list of completed card transactions kept in an INI file, and the fixed-width fields
 * and operation codes of the card terminal messages. Lists are written with GravarArquivo and read
 * by a second list given the same path, so the checks rest on the file and not on memory. The
 * fixture points the application folder at a temporary directory, because a list without a path
 * saves there.
 */
#include "database/tef_service.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/ini_file.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Ler(const fs::path& p) {
  // Opened in binary so that line ends are kept and two readings can be compared byte for byte.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds a transaction whose fields all depend on n, so mixed-up entries show. The receipt lines
// carry what an INI file could damage: outer spaces, an equals sign, a bracketed title, a
// semicolon, backslashes and an empty line.
std::unique_ptr<TTransacaoEfetuada> Transacao(int n) {
  auto t = std::make_unique<TTransacaoEfetuada>();
  t->NumeroControle = "00012" + std::to_string(n);
  t->COO = 100 + n;
  t->FormaPgto = "[0" + std::to_string(n) + "] Cartão";
  t->QtdeParcelas = n;
  t->ValorOperacao = Currency::Parse("1234.5678") + Currency(n);
  t->ImpressoCCD = n % 2 == 1;
  t->Tipo = static_cast<TTipoTransacao>(n % 3);
  t->Comprovante1Via = {"  VIA DO CLIENTE  ", "VALOR = R$ 10,00", "[SEÇÃO]", "a;b", "C:\\caminho\\n", "", "fim " +
                                                                                                              std::to_string(n)};
  t->Comprovante2Via = {" loja", "linha 2 "};
  return t;
}

// Compares field by field, so a failure tells which field was lost on the way through the file.
void EsperarIgual(const TTransacaoEfetuada& a, const TTransacaoEfetuada& b) {
  EXPECT_EQ(a.NumeroControle, b.NumeroControle);
  EXPECT_EQ(a.COO, b.COO);
  EXPECT_EQ(a.FormaPgto, b.FormaPgto);
  EXPECT_EQ(a.QtdeParcelas, b.QtdeParcelas);
  EXPECT_EQ(a.ValorOperacao, b.ValorOperacao);
  EXPECT_EQ(a.ImpressoCCD, b.ImpressoCCD);
  EXPECT_EQ(a.Tipo, b.Tipo);
  EXPECT_EQ(a.Comprovante1Via, b.Comprovante1Via);
  EXPECT_EQ(a.Comprovante2Via, b.Comprovante2Via);
}

class TListaTransacoesTest : public ::testing::Test {
 protected:
  // The application folder and the rename hook are shared by the whole process, so TearDown resets
  // both even when a test has replaced just one.
  void SetUp() override { SetApplicationFolder(dir.Path().string() + "/"); }
  void TearDown() override {
    TListaTransacoesEfetuadas::SetRenomear(nullptr);
    SetApplicationFolder("");
  }
  testsupport::TempDir dir;
};

TEST_F(TListaTransacoesTest, TresTransacoesVoltamIguaisComTodasAsLinhasDasVias) {
  TListaTransacoesEfetuadas lista;
  for (int i = 1; i <= 3; ++i) lista.Add(Transacao(i));
  lista.GravarArquivo();

  TListaTransacoesEfetuadas lida;
  // The first list chose its path while saving, so the path has to be taken from it before the
  // second can read.
  lida.SetArquivoDeDados(lista.ArquivoDeDados());
  lida.LerArquivo();
  ASSERT_EQ(lida.Count(), 3);
  for (int i = 0; i < 3; ++i) EsperarIgual(lida[i], lista[i]);
  // 1234.5678 plus 1 comes back as 1235.5678, so all four decimals survive the file.
  EXPECT_EQ(lida[0].ValorOperacao, Currency::Parse("1235.5678"));
}

TEST_F(TListaTransacoesTest, CaminhoVazioEhAPastaDoProgramaENadaSeApagaAntes) {
  const fs::path padrao = dir / "ListaTransacoesEfetuadas.ini";
  std::ofstream(padrao) << "[GERAL]\r\nQTDE=0\r\n";
  TListaTransacoesEfetuadas lista;
  // No path has been set or chosen yet, so the delete does nothing, even though a file with the
  // default name exists. Saving fills in the path, and from then on the delete removes the file.
  lista.ApagaArquivo();
  EXPECT_TRUE(fs::exists(padrao));
  EXPECT_EQ(lista.ArquivoDeDados(), "");

  lista.GravarArquivo();
  EXPECT_EQ(lista.ArquivoDeDados(), padrao.string());
  lista.ApagaArquivo();
  EXPECT_FALSE(fs::exists(padrao));
}

TEST_F(TListaTransacoesTest, ListaMenorDepoisDeUmaMaiorDeixaQtdeUmEAnexaAoLer) {
  TListaTransacoesEfetuadas lista;
  for (int i = 1; i <= 3; ++i) lista.Add(Transacao(i));
  lista.GravarArquivo();
  // Saving one entry over a file of three must bring the count in the file down to 1, or a reader
  // would pick up old entries.
  lista.Clear();
  lista.Add(Transacao(7));
  lista.GravarArquivo();

  EXPECT_EQ(TIniFile(lista.ArquivoDeDados()).ReadString("GERAL", "QTDE", ""), "1");
  TListaTransacoesEfetuadas lida;
  // Reading appends and does not clear, so transaction 5 stays at index 0 and the one from the
  // file follows at index 1.
  lida.Add(Transacao(5));
  lida.LerArquivo();
  ASSERT_EQ(lida.Count(), 2);
  EXPECT_EQ(lida[0].NumeroControle, "000125");
  EsperarIgual(lida[1], lista[0]);
}

TEST_F(TListaTransacoesTest, ArquivoAusenteOuQtdeInvalidaLeVazio) {
  struct TCaso {
    const char* conteudo;
    int esperado;
  };
  // A missing file, a count that is no number and a negative count all give an empty list, even
  // with a section [0] present. With a count of 1 the entry is kept, and its unreadable fields
  // fall back to 0, a zero amount and ttCredito.
  const TCaso casos[] = {
      {nullptr, 0},
      {"[GERAL]\nQTDE=abc\n[0]\nNumeroControle=1\n", 0},
      {"[GERAL]\nQTDE=-2\n", 0},
      {"[GERAL]\nQTDE=1\n[0]\nCOO=xy\nValorOperacao=muito\nTipo=9\n", 1},
  };
  for (const TCaso& c : casos) {
    const fs::path p = dir / "pendentes.ini";
    fs::remove(p);
    if (c.conteudo) std::ofstream(p) << c.conteudo;
    TListaTransacoesEfetuadas lista;
    lista.SetArquivoDeDados(p.string());
    lista.LerArquivo();
    // Fatal on purpose: the checks below index the list and need the entry to exist.
    ASSERT_EQ(lista.Count(), c.esperado) << (c.conteudo ? c.conteudo : "(sem arquivo)");
    if (c.esperado == 1) {
      EXPECT_EQ(lista[0].COO, 0);
      EXPECT_EQ(lista[0].ValorOperacao, Currency());
      EXPECT_EQ(lista[0].Tipo, ttCredito);
    }
  }
}

TEST_F(TListaTransacoesTest, RenomeacaoQueFalhaDeixaOArquivoAnteriorInteiro) {
  TListaTransacoesEfetuadas lista;
  lista.Add(Transacao(1));
  lista.GravarArquivo();
  const std::string antes = Ler(lista.ArquivoDeDados());

  lista.Add(Transacao(2));
  // The hook makes the last step of saving fail with an I/O error. The earlier file must be
  // unchanged, and the folder must hold that one file, with no temporary copy beside it.
  TListaTransacoesEfetuadas::SetRenomear([](const std::string&, const std::string&) { return EIO; });
  EXPECT_THROW(lista.GravarArquivo(), Exception);
  EXPECT_EQ(Ler(lista.ArquivoDeDados()), antes);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Makes the field formatters of ATEF public, so the test can call them without a terminal.
class TCampos : public ATEF {
 public:
  using ATEF::CampoAlfanumerico;
  using ATEF::CampoNumerico;
  using ATEF::CampoValor;
};

TEST(ATEFTest, CamposDeLarguraFixa) {
  struct TCaso {
    std::string obtido, esperado;
  };
  // Text is padded with spaces on the right or cut to the width, and numbers are padded with zeros
  // on the left. Amounts lose the decimal point: 10.50 with two decimals becomes 1050, then
  // 000000001050 at width 12.
  const TCaso casos[] = {
      {TCampos::CampoAlfanumerico("ABC", 6), "ABC   "},
      {TCampos::CampoAlfanumerico("ABCDEFGH", 6), "ABCDEF"},
      {TCampos::CampoAlfanumerico("", 2), "  "},
      {TCampos::CampoNumerico(1234567, 6), "123456"},
      {TCampos::CampoNumerico(42, 6), "000042"},
      {TCampos::CampoNumerico(0, 6), "000000"},
      {TCampos::CampoValor(Currency::Parse("10.50"), 12, 2), "000000001050"},
      {TCampos::CampoValor(Currency::Parse("1234.56"), 12, 2), "000000123456"},
      {TCampos::CampoValor(Currency::Parse("12.5"), 4, 2), "1250"},
      {TCampos::CampoValor(Currency(), 12, 2), "000000000000"},
      {CodigoTipoOperacao(toAV), "AV"},
      {CodigoTipoOperacao(toFA), "FA"},
      {CodigoTipoOperacao(toFL), "FL"},
      {CodigoTipoOperacao(toPA), "PC"},
      {CodigoTipoOperacao(toPD), "PD"},
  };
  for (const TCaso& c : casos) EXPECT_EQ(c.obtido, c.esperado);
}

}  // namespace
