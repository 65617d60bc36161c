// The fiscal report base's settings and path rules, and the banded-report routines on the real engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/report/measure.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/encoding.h"
#include "printing/dfe_report.h"
#include "printing/dfe_report_fortes.h"
#include "support/program_state_scope.h"
#include "support/recording_report_seams.h"
#include "support/temp_dir.h"

namespace {

class RelatorioBaseTest : public ::testing::Test {
 protected:
  // The default PDF folder lies under the program's folder, so this keeps it inside the temporary
  // one.
  void SetUp() override { SetApplicationFolder(pasta.Path().string()); }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir pasta;
  TDAZoDFeReport relatorio;
};

TEST_F(RelatorioBaseTest, NovoRelatorioTemOsPadroes) {
  // The report was constructed before SetUp fixed the program's folder, so this also shows that
  // the default is worked out when read.
  EXPECT_EQ(relatorio.PathPDF(), ApplicationFolder() + "pdf/");
  EXPECT_EQ(relatorio.NumCopias(), 1);
  EXPECT_TRUE(relatorio.MostraPreview);
  EXPECT_FALSE(relatorio.MostraSetup);
  EXPECT_DOUBLE_EQ(relatorio.MargemSuperior, 8.0);
  EXPECT_DOUBLE_EQ(relatorio.MargemInferior, 8.0);
  EXPECT_DOUBLE_EQ(relatorio.MargemEsquerda, 6.0);
  EXPECT_DOUBLE_EQ(relatorio.MargemDireita, 5.1);
  EXPECT_EQ(relatorio.NovaEscala, 96);
  EXPECT_TRUE(relatorio.ExpandeLogoMarcaConfig().Esticar);
  EXPECT_TRUE(relatorio.ArquivoPDF().empty());
}

TEST_F(RelatorioBaseTest, RegrasDePastaENomeDoPDF) {
  // A null input means that the setter is not called, and an empty expected folder stands for the
  // default one.
  struct Caso {
    const char* pathPDF;
    const char* nomeDocumento;
    const char* pastaEsperada;
    const char* nomeEsperado;
  };
  // A path that ends in a file name is split into folder and name, and one without an extension is
  // taken as a folder. A document name may bring its own folder; it gains .pdf only when it has no
  // extension, so nota becomes nota.pdf and nota.txt stays.
  const Caso casos[] = {
      {"/tmp/notas/danfe.pdf", nullptr, "/tmp/notas/", "danfe.pdf"},
      {"  /tmp/notas  ", nullptr, "/tmp/notas/", ""},
      {nullptr, "/tmp/saida/relatorio", "/tmp/saida/", "relatorio.pdf"},
      {"/tmp/a/", "nota", "/tmp/a/", "nota.pdf"},
      {"/tmp/a/", "nota.txt", "/tmp/a/", "nota.txt"},
      {"/tmp/a/", "", "/tmp/a/", ""},
      {"", nullptr, "", ""},
  };
  for (const Caso& caso : casos) {
    // A new report for each case, because blank values do not clear what an earlier case stored.
    TDAZoDFeReport r;
    if (caso.pathPDF) r.SetPathPDF(caso.pathPDF);
    if (caso.nomeDocumento) r.SetNomeDocumento(caso.nomeDocumento);
    const std::string pasta = *caso.pastaEsperada ? caso.pastaEsperada : ApplicationFolder() + "pdf/";
    EXPECT_EQ(r.PathPDF(), pasta) << (caso.pathPDF ? caso.pathPDF : "-");
    EXPECT_EQ(r.NomeDocumento(), caso.nomeEsperado) << (caso.nomeDocumento ? caso.nomeDocumento : "-");
  }
}

TEST_F(RelatorioBaseTest, TextoVazioNaoApagaPastaNemNome) {
  relatorio.SetPathPDF("/tmp/guardada");
  relatorio.SetNomeDocumento("doc");
  // Empty and blank texts are ignored, so neither setter can be used to go back to the default.
  relatorio.SetPathPDF("");
  relatorio.SetNomeDocumento("   ");
  EXPECT_EQ(relatorio.PathPDF(), "/tmp/guardada/");
  EXPECT_EQ(relatorio.NomeDocumento(), "doc.pdf");
}

// A folder stored without a trailing "/" reads back as stored unless the separator rule is on.
class RelatorioComSeparador : public TDAZoDFeReport {
 public:
  // The path arrives with its trailing slash, so the addition becomes a subfolder; the caller
  // closes the result with another slash.
  std::string AplicarSeparadorPathPDF(const std::string& APath) const override { return APath + "sub"; }
};

TEST_F(RelatorioBaseTest, SeparadorDePastaSoQuandoLigado) {
  RelatorioComSeparador r;
  r.SetNomeDocumento("/tmp/x/doc");
  EXPECT_EQ(r.PathPDF(), "/tmp/x/");
  r.UsaSeparadorPathPDF = true;
  EXPECT_EQ(r.PathPDF(), "/tmp/x/sub/");
  TDAZoDFeReport base;
  base.SetPathPDF("/tmp/y");
  base.UsaSeparadorPathPDF = true;
  // The base class adds no subfolder, so the rule changes nothing but the ending.
  EXPECT_EQ(base.PathPDF(), "/tmp/y/");
}

TEST_F(RelatorioBaseTest, CopiasEDecimaisForaDaFaixa) {
  relatorio.SetNumCopias(-1);
  EXPECT_EQ(relatorio.NumCopias(), 1);
  // Zero is a valid count, unlike a negative one: the printer adjustment further down takes it as
  // leaving the printer alone.
  relatorio.SetNumCopias(0);
  EXPECT_EQ(relatorio.NumCopias(), 0);
  auto& casas = relatorio.CasasDecimais();
  // Out-of-range decimals are brought to the nearest limit: 7 becomes 4 for quantities, 11 becomes
  // 10 for unit prices and -2 becomes 0.
  casas.SetqCom(7);
  EXPECT_EQ(casas.qCom(), 4);
  casas.SetvUnCom(11);
  EXPECT_EQ(casas.vUnCom(), 10);
  casas.SetqCom(-2);
  EXPECT_EQ(casas.qCom(), 0);
}

TEST_F(RelatorioBaseTest, FormataQuantidadesEValoresUnitarios) {
  // The flag asks for decimals on whole numbers; a quantity with a fraction shows them either way.
  EXPECT_EQ(relatorio.FormatarQuantidade(3, false), "3");
  EXPECT_EQ(relatorio.FormatarQuantidade(3, true), "3,00");
  EXPECT_EQ(relatorio.FormatarQuantidade(1234.5, false), "1.234,50");
  EXPECT_EQ(relatorio.FormatarValorUnitario(2), "2,00");
  relatorio.CasasDecimais().SetqCom(4);
  EXPECT_EQ(relatorio.FormatarQuantidade(1234.5, true), "1.234,5000");
  // From here the masks decide and the numbers of decimals no longer count. A mask uses a point
  // for decimals and a comma for grouping, while the output has the Brazilian signs: 1234.56 with
  // one decimal rounds to 1.234,6.
  relatorio.CasasDecimais().Formato = tdetMascara;
  relatorio.CasasDecimais().MaskqCom = "0.000";
  relatorio.CasasDecimais().MaskvUnCom = ",0.0";
  EXPECT_EQ(relatorio.FormatarQuantidade(2.5, false), "2,500");
  EXPECT_EQ(relatorio.FormatarValorUnitario(1234.56), "1.234,6");
}

TEST(AplicarTagTest, EnvolveCadaOcorrencia) {
  // The closing tag is derived from the opening one, and text outside the matches is kept as it
  // was.
  EXPECT_EQ(TDAZoDFeReport::AplicarTag("TOTAL R$ 10 TOTAL", "TOTAL", "<n>"), "<n>TOTAL</n> R$ 10 <n>TOTAL</n>");
  EXPECT_EQ(TDAZoDFeReport::AplicarTag("sem nada", "TOTAL", "<n>"), "sem nada");
}

// ---- Banded-report routines ----

TEST_F(RelatorioBaseTest, AjustarReportDialogoCopiasEImpressora) {
  testsupport::TRecordingReportSeams seams;
  seams.DuplexPrinters = {"Outra"};
  report::TReport rel;
  // The print dialog needs MostraSetup on and MostraPreview off; the preview is on by default, so
  // the first adjustment leaves the dialog off.
  relatorio.MostraSetup = true;
  TDFeReportFortes::AjustarReport(rel, relatorio);
  EXPECT_FALSE(rel.ShowPrintDialog);
  relatorio.MostraPreview = false;
  TDFeReportFortes::AjustarReport(rel, relatorio);
  EXPECT_TRUE(rel.ShowPrintDialog);

  // Duplex is set beforehand to show that choosing a printer turns it off, even for one that the
  // seam lists as able to print duplex.
  rel.Printer.Duplex = true;
  relatorio.Impressora = "Outra";
  relatorio.SetNumCopias(2);
  TDFeReportFortes::AjustarReport(rel, relatorio);
  EXPECT_EQ(rel.Printer.PrinterName, "Outra");
  EXPECT_FALSE(rel.Printer.Duplex);
  EXPECT_EQ(rel.Printer.Copies, 2);

  report::TReport intocado;
  intocado.Printer = {"Primeira", 3, true};
  // Zero copies leaves name, copies and duplex as they were, although Impressora still names
  // another printer.
  relatorio.SetNumCopias(0);
  TDFeReportFortes::AjustarReport(intocado, relatorio);
  EXPECT_EQ(intocado.Printer.PrinterName, "Primeira");
  EXPECT_EQ(intocado.Printer.Copies, 3);
  EXPECT_TRUE(intocado.Printer.Duplex);
}

// The expected numbers are the report's defaults, passed on to the page in millimetres without
// change.
TEST_F(RelatorioBaseTest, AjustarMargemEmMilimetros) {
  report::TReport rel;
  TDFeReportFortes::AjustarMargem(rel, relatorio);
  EXPECT_DOUBLE_EQ(rel.Page.TopMarginMm(), 8.0);
  EXPECT_DOUBLE_EQ(rel.Page.BottomMarginMm(), 8.0);
  EXPECT_DOUBLE_EQ(rel.Page.LeftMarginMm(), 6.0);
  EXPECT_DOUBLE_EQ(rel.Page.RightMarginMm(), 5.1);
}

TEST_F(RelatorioBaseTest, AjustarFiltroPDFPastasEErros) {
  TDFePDFFilter filtro;
  // A name without a folder is trimmed and placed in the program's folder, not in the current
  // directory.
  TDFeReportFortes::AjustarFiltroPDF(filtro, relatorio, " solto.pdf ");
  EXPECT_EQ(filtro.FileName, ApplicationFolder() + "solto.pdf");
  EXPECT_TRUE(filtro.ShowProgress);

  // Neither a nor b exists yet: the adjustment itself creates the whole chain of folders before
  // anything is written.
  const std::string funda = (pasta / "a" / "b" / "c.pdf").string();
  TDFeReportFortes::AjustarFiltroPDF(filtro, relatorio, funda);
  EXPECT_EQ(filtro.FileName, funda);
  EXPECT_TRUE(std::filesystem::is_directory(pasta / "a" / "b"));

  try {
    TDFeReportFortes::AjustarFiltroPDF(filtro, relatorio, "   ");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Erro ao gerar PDF. Arquivo não informado");
  }
  // A file where a folder should be: the folder cannot be created.
  std::ofstream(pasta / "arquivo") << "x";
  const std::string impossivel = (pasta / "arquivo" / "sub").string();
  try {
    TDFeReportFortes::AjustarFiltroPDF(filtro, relatorio, impossivel + "/d.pdf");
    FAIL();
  } catch (const Exception& e) {
    // The message names the folder, without the file and without a trailing slash.
    EXPECT_EQ(e.Message(), "Erro ao gerar PDF. Diretório: " + impossivel + " não pode ser criado");
  }
}

TEST_F(RelatorioBaseTest, CarregarLogoDeArquivoDeDadosOuNada) {
  report::TBitmap figura(4, 3);
  figura.SetPixel(1, 1, report::clBlack);
  const std::string arquivo = (pasta / "logo.bmp").string();
  figura.SaveToBmpFile(arquivo);

  report::TImage imagem;
  // The same text argument may be a path or the picture's own bytes; the next call passes the
  // bytes.
  EXPECT_TRUE(TDFeReportFortes::CarregarLogo(imagem, arquivo));
  EXPECT_EQ(imagem.Picture.Width(), 4);

  // The picture's bytes as a text whose characters are Windows-1252 bytes.
  const std::string texto = Win1252ToUtf8(figura.SaveToBmpBytes());
  EXPECT_TRUE(TDFeReportFortes::CarregarLogo(imagem, texto));
  EXPECT_EQ(imagem.Picture.Height(), 3);

  // A failed load also empties the image, so the logo loaded before cannot stay on the report.
  EXPECT_FALSE(TDFeReportFortes::CarregarLogo(imagem, "/nao/existe/logo.png"));
  EXPECT_TRUE(imagem.Picture.Empty());
  // Loaded again so that the blank name below has a picture to clear.
  EXPECT_TRUE(TDFeReportFortes::CarregarLogo(imagem, arquivo));
  EXPECT_FALSE(TDFeReportFortes::CarregarLogo(imagem, "  "));
  EXPECT_TRUE(imagem.Picture.Empty());
}

TEST(AjustarLogoTest, CaixaZeradaSoMudaOsInterruptores) {
  report::TImage imagem;
  imagem.SetBounds(5, 6, 70, 80);
  // With its measures left at zero, the box does not move or resize the image; only the two
  // switches are copied.
  TExpandeLogoMarcaConfig caixa;
  caixa.Dimensionar = true;
  caixa.Esticar = false;
  TDFeReportFortes::AjustarLogo(imagem, caixa);
  EXPECT_TRUE(imagem.Proportional);
  EXPECT_FALSE(imagem.Stretch);
  EXPECT_EQ(imagem.Left, 5);
  EXPECT_EQ(imagem.Height, 80);
  // The values are height, left, top and width, followed by the two switches, as the checks below
  // show.
  caixa = {40, 10, 20, 300, false, true};
  TDFeReportFortes::AjustarLogo(imagem, caixa);
  EXPECT_EQ(imagem.Top, 20);
  EXPECT_EQ(imagem.Left, 10);
  EXPECT_EQ(imagem.Height, 40);
  EXPECT_EQ(imagem.Width, 300);
}

TEST(DiminuirFonteTest, MinimoZeroEhUmETextoQueCabeFica) {
  // The width of 2 is too small for the text at any size, so the reduction runs down to its limit.
  // A minimum of zero counts as 1, which keeps the font from vanishing.
  report::TMemo memo;
  memo.Font.Size = 10;
  memo.Width = 2;
  memo.SetText("UM TEXTO BEM LONGO QUE NUNCA CABE");
  TDFeReportFortes::DiminuirFonteSeNecessario(memo, 0);
  EXPECT_DOUBLE_EQ(memo.Font.Size, 1);

  report::TMemo cabe;
  cabe.Font.Size = 10;
  cabe.Width = 500;
  cabe.SetText("CURTO");
  TDFeReportFortes::DiminuirFonteSeNecessario(cabe, 6);
  EXPECT_DOUBLE_EQ(cabe.Font.Size, 10);

  report::TMemo medio;
  medio.Font.Size = 12;
  medio.SetText("TEXTO MEDIO");
  report::TFont oito = medio.Font;
  oito.Size = 8;
  // The width is exactly that of the text at size 8, so the reduction from 12 must stop there: an
  // exact fit counts as fitting, and the minimum of 6 is not reached.
  medio.Width = report::TextWidth(oito, "TEXTO MEDIO");
  TDFeReportFortes::DiminuirFonteSeNecessario(medio, 6);
  EXPECT_DOUBLE_EQ(medio.Font.Size, 8);
}

TEST(EspacejarTextoTest, PreencheALarguraSemPassar) {
  report::TFont fonte;
  const int largura = 200;
  // The bar marks where the filling goes and is itself replaced by spaces.
  const std::string texto = TDFeReportFortes::EspacejarTextoGrafico("A|B", largura, fonte);
  // Fatal if it fails, since the checks below read the first and last characters. Three is A, at
  // least one space, and B.
  ASSERT_GE(texto.size(), 3u);
  EXPECT_EQ(texto.front(), 'A');
  EXPECT_EQ(texto.back(), 'B');
  EXPECT_EQ(texto.find_first_not_of(' ', 1), texto.size() - 1);
  EXPECT_LT(report::TextWidth(fonte, texto), largura);
  // One more space would reach or pass the width, so the filling is the longest that stays below
  // it.
  EXPECT_GE(report::TextWidth(fonte, "A " + texto.substr(1)), largura);
}

}  // namespace
