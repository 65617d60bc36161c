// The voiding print on the real engine: the range, status and protocol of the stored answer, the footer's
// system and user texts, the emitter's box with a note, the PDF's document information and its 1-pixel
// frames, read back with pdfinfo, pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "printing/danfe/danfe_inut_rl.h"
#include "printing/danfe/documentos_xml.h"
#include "printing/danfe/danfe_layout_fixture.h"
#include "support/file_bytes.h"
#include "support/pdf_tools.h"

using namespace nfe;

namespace {

// A stored voiding of numbers ini to fin of series 1, model 55, answered in production.
std::string InutilizacaoXML(int ini, int fin) {
  // The range fragment is built once because the request and the answer both carry it.
  // InutilizacaoXML(10, 15) puts <nNFIni>10</nNFIni><nNFFin>15</nNFFin> in both places, so the two
  // halves can't disagree.
  const std::string faixa = "<nNFIni>" + std::to_string(ini) + "</nNFIni><nNFFin>" + std::to_string(fin) + "</nNFFin>";
  // The Id is a literal that ends in 000000010000000015, which fits the 10 to 15 that SetUp asks
  // for. It does not follow ini and fin.
  return R"(<?xml version="1.0" encoding="UTF-8"?><procInutNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)"
         R"(<inutNFe versao="4.00"><infInut Id="ID35241122233300018155001000000010000000015"><tpAmb>1</tpAmb>)"
         R"(<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>55</mod>)"
         R"(<serie>1</serie>)" + faixa + R"(<xJust>Numeracao pulada por falha no sistema</xJust>)"
         R"(</infInut></inutNFe><retInutNFe versao="4.00"><infInut><tpAmb>1</tpAmb><verAplic>SP</verAplic>)"
         R"(<cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>24</ano>)"
         R"(<CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie>)" + faixa +
         R"(<dhRecbto>2024-04-06T09:00:05-03:00</dhRecbto><nProt>135240000000003</nProt></infInut></retInutNFe>)"
         R"(</procInutNFe>)";
}

// How many rows are dark along a column from y0 to y1 of a rendered page.
int LinhasEscuras(const report::TBitmap& pagina, int x, int y0, int y1) {
  // The span is half open: y0 is counted and y1 is not, so y1 - y0 rows are looked at.
  int escuras = 0;
  for (int y = y0; y < y1; ++y) {
    const report::TColor c = pagina.Pixel(x, y);
    // A row is dark when the mean of its three channels is below 160 of 255. The soft grey edge of
    // an antialiased line can therefore count: a mean of 150 does, 200 doesn't.
    if ((report::ColorRed(c) + report::ColorGreen(c) + report::ColorBlue(c)) / 3 < 160) ++escuras;
  }
  return escuras;
}

// Each test starts with the voiding layout registered and the voiding of 10 to 15 loaded in the
// component. Tests print through Imprimir and look controls up by band and name with Valor.
class DANFeInutilizacaoTest : public layoutteste::TLayoutTest {
 protected:
  // The base goes first because it links danfe to NFe. A failed ASSERT_TRUE here makes gtest skip
  // the test body, so no test runs on a voiding that didn't load.
  void SetUp() override {
    TLayoutTest::SetUp();
    RegistrarLayoutInutilizacaoDANFeRetrato();
    ASSERT_TRUE(NFe.InutNFe().LerXMLFromString(InutilizacaoXML(10, 15)));
  }
  // Prints on paper and returns the single page of the newest recorded print. Without an argument
  // no note is passed, so the emitter's band is left out. The at(0) throws on a print without
  // pages instead of reading past the end.
  const report::TPreparedPage& Imprimir(const TNFe* ANFe = nullptr) {
    danfe.ImprimirINUTILIZACAO(ANFe);
    EXPECT_EQ(seams.Prints.back().Pages.Pages.size(), 1u);
    return seams.Prints.back().Pages.Pages.at(0);
  }
  // A missing band or control gives "<ausente>", so a failed comparison names the problem instead
  // of dereferencing null, and a control printed with empty text stays distinguishable from one
  // that wasn't printed.
  static std::string Valor(const report::TPreparedPage& p, const std::string& banda, const std::string& controle) {
    const report::TPlacedBand* b = p.FindBand(banda);
    const report::TPlacedItem* item = b ? b->FindItem(controle) : nullptr;
    return item ? item->Text : "<ausente>";
  }
};

TEST_F(DANFeInutilizacaoTest, FaixaSituacaoEProtocolo) {
  const report::TPreparedPage& p = Imprimir();
  // The list is compared whole and in order, so it also proves that rlb_02_Emitente stays out when
  // there is no note.
  EXPECT_EQ(p.BandNames(), (std::vector<std::string>{"rlb_01_Titulo", "rlb_03_Inutilizacao", "rlb_07_Rodape"}));
  const std::string b = "rlb_03_Inutilizacao";
  EXPECT_EQ(Valor(p, b, "rllNumeracao_Legenda"), "NÚMERAÇÃO INUTILIZADA");
  EXPECT_EQ(Valor(p, b, "rllNumeracao"), "10 a 15");
  EXPECT_EQ(Valor(p, b, "rllStatus"), "102 - Inutilizacao de numero homologado");
  // Protocol and receipt time share one control. The time 2024-04-06T09:00:05-03:00 prints as its
  // own local time, without the offset.
  EXPECT_EQ(Valor(p, b, "rllProtocolo"), "135240000000003 06/04/2024 09:00:05");
  EXPECT_EQ(Valor(p, b, "rllOrgao"), "35");
  EXPECT_EQ(Valor(p, b, "rllTipoAmbiente"), "PRODUÇÃO");
  EXPECT_EQ(Valor(p, b, "rllAno"), "24");
  EXPECT_EQ(Valor(p, b, "rllModelo"), "55");
  EXPECT_EQ(Valor(p, b, "rllSerie"), "1");
  EXPECT_EQ(Valor(p, b, "rllJustificativa"), "Numeracao pulada por falha no sistema");
  EXPECT_EQ(Valor(p, "rlb_07_Rodape", "rllDataHoraImpressao"), "DATA E HORA DA IMPRESSÃO: 01/05/2024 12:00:00");
  EXPECT_EQ(seams.Prints.back().Job.Title, "Inutilização");
  // Captions 7 pixels and values 13 pixels in Times New Roman; Courier New one point smaller.
  const report::TPlacedItem& legenda = *p.FindBand(b)->FindItem("rllStatus_Legenda");
  EXPECT_EQ(legenda.Font.Name, "Times New Roman");
  // Pixels turn into points at 72 / 96, so 7 pixels are 7 * 0.75 = 5.25 points.
  EXPECT_DOUBLE_EQ(legenda.Font.Size, 5.25);
  // The font is changed between two prints of the same component, so the second print has to pick
  // up the new setting.
  danfe.Fonte.Nome = nfCourierNew;
  const report::TPlacedItem& valor = *Imprimir().FindBand(b)->FindItem("rllStatus");
  EXPECT_EQ(valor.Font.Name, "Courier New");
  // 13 pixels are 9.75 points, and the Courier New reduction leaves 8.75.
  EXPECT_DOUBLE_EQ(valor.Font.Size, 13 * 0.75 - 1);
}

// Covers the four ways the footer is put together: the default credit when both texts are empty,
// one text alone without a separator, and both joined by " - ". Blanks around the system's name
// are trimmed.
TEST_F(DANFeInutilizacaoTest, RodapeComSistemaEUsuario) {
  struct Caso {
    const char* sistema;
    const char* usuario;
    std::string esperado;
  };
  const Caso casos[] = {{"", "", kCreditoInutilizacao},
                        {"", "JOAO", "JOAO"},
                        {"  Gestão da Loja  ", "JOAO", "Gestão da Loja - JOAO"},
                        {"Gestão da Loja", "", "Gestão da Loja"}};
  // One component serves all the cases, so both fields are set on each pass and nothing is left
  // over from the case before.
  for (const Caso& caso : casos) {
    danfe.Sistema = caso.sistema;
    danfe.Usuario = caso.usuario;
    EXPECT_EQ(Valor(Imprimir(), "rlb_07_Rodape", "rllblSistema"), caso.esperado) << caso.sistema << caso.usuario;
  }
}

TEST_F(DANFeInutilizacaoTest, PDFComNotaESemNota) {
  danfe.ImprimirINUTILIZACAOPDF(nullptr);
  const std::string semNota = danfe.ArquivoPDF();
  // The line break in the expected text pins the end of the title: without a note nothing may
  // follow "Inutilização".
  EXPECT_NE(testsupport::PdfInfo(semNota).find("Title:           Inutilização\n"), std::string::npos)
      << testsupport::PdfInfo(semNota);
  const std::string texto = testsupport::PdfText(semNota);
  for (const char* esperado : {"INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", "NÚMERAÇÃO INUTILIZADA", "10 a 15",
                               "102 - Inutilizacao de numero homologado", "JUSTIFICATIVA"})
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado;
  EXPECT_EQ(texto.find("EMITENTE"), std::string::npos);

  documentosxml::TNotaXML nota;
  NFe.NotasFiscais().LoadFromString(nota.XML());
  // The reference belongs to the component's list, so the note must stay loaded for as long as
  // &nfe is in use below.
  const TNFe& nfe = NFe.NotasFiscais().Items(0).NFe();
  std::ostringstream saida;
  // The stream overload is used here; its bytes are then written to a file because the PDF tools
  // read from a path.
  danfe.ImprimirINUTILIZACAOPDF(saida, &nfe);
  const std::string comNota = (Pasta / "inutilizacao.pdf").string();
  WriteFileBytes(comNota, saida.str());
  EXPECT_NE(testsupport::PdfInfo(comNota).find("Inutilização - Nota fiscal nº 000.001.234"), std::string::npos);
  EXPECT_NE(testsupport::PdfInfo(comNota, true).find("Número:000.001.234; Data de emissão: 05/04/2024; "
                                                     "Destinatário: MARIA DA SILVA; CNPJ: 12345678909"),
            std::string::npos);
  // With a note the emitter's box prints too.
  const std::string textoNota = testsupport::PdfText(comNota);
  EXPECT_NE(textoNota.find("EMITENTE"), std::string::npos);
  EXPECT_NE(textoNota.find("LOJA EXEMPLO LTDA"), std::string::npos);
  EXPECT_NE(textoNota.find("11.222.333/0001-81"), std::string::npos);
  EXPECT_EQ(Valor(Imprimir(&nfe), "rlb_02_Emitente", "rllEmitEndereco"), "RUA DAS FLORES, 100");
}

// Compares the same frame in two PDFs, one saved from the paper pages and one drawn by the PDF
// operation, by counting dark rows across its top edge.
TEST_F(DANFeInutilizacaoTest, RetangulosDeUmPixelNoPDF) {
  // On paper the title's frame is 2 pixels wide.
  const report::TPreparedPage& papel = Imprimir();
  const report::TPlacedBand& titulo = *papel.FindBand("rlb_01_Titulo");
  for (const report::TPlacedItem& item : titulo.Items)
    if (item.Name == "rls_01_Titulo") {
      EXPECT_EQ(item.PenWidth, 2);
    }

  // The preview's "save" writes the paper's pages; the PDF operation draws the same frame 1 pixel wide.
  const std::string grosso = (Pasta / "papel.pdf").string();
  // The preview must be on for the hook to run, and the hook is what saves the paper's pages. It
  // captures grosso by reference, which works because the print happens while that local is alive.
  danfe.MostraPreview = true;
  seams.WhilePreviewing = [&grosso](const report::TPreparedReport&, const report::TPreviewRequest& pedido) {
    pedido.SavePdf(grosso);
  };
  danfe.ImprimirINUTILIZACAO(nullptr);
  danfe.ImprimirINUTILIZACAOPDF(nullptr);
  const std::string fino = danfe.ArquivoPDF();

  // Rendered at three times the report's resolution, across the title frame's top edge.
  constexpr int kEscala = 3;
  // A column 200 pixels in from the band's left stays away from the frame's left side, so the rows
  // counted belong to the horizontal edge.
  const int x = (titulo.Rect.Left + 200) * kEscala;
  // The window runs from 4 pixels above the band's top to 6 below, which is 10 * 3 = 30 rendered
  // rows.
  const int y0 = (titulo.Rect.Top - 4) * kEscala, y1 = (titulo.Rect.Top + 6) * kEscala;
  report::TBitmap paginaGrossa, paginaFina;
  // 96 * 3 = 288 dots per inch, so one report pixel covers three rendered rows.
  paginaGrossa.LoadFromFile(testsupport::RenderPagePng(grosso, 1, 96 * kEscala));
  paginaFina.LoadFromFile(testsupport::RenderPagePng(fino, 1, 96 * kEscala));
  const int linhasGrossas = LinhasEscuras(paginaGrossa, x, y0, y1);
  const int linhasFinas = LinhasEscuras(paginaFina, x, y0, y1);
  // Two pixels should give 6 rows and one pixel 3. With one row of tolerance the limits are at
  // least 5 and at most 4, so no single width can pass both checks.
  EXPECT_GE(linhasGrossas, 2 * kEscala - 1);
  EXPECT_GE(linhasFinas, 1);
  EXPECT_LE(linhasFinas, kEscala + 1);
}

}  // namespace
