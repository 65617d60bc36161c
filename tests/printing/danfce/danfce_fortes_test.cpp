// The banded DANFC-e: the roll page and its PDF read back with pdftotext, the QR decoded from the rendered
// page, the bands each kind of note prints (page model), the printer settings that reach the printer seam,
// and the entry points this component does not offer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "dfe/text_number.h"
#include "printing/danfce/danfce_fortes.h"
#include "printing/danfce/nfce_xml.h"
#include "printing/printing_fixture.h"
#include "support/currency_text.h"
#include "support/format_settings_scope.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"

namespace {

namespace fs = std::filesystem;
using nfcexml::TConsumidor;
using nfcexml::TNFCeXML;

// Gives each test a receipt component tied to the fixture's NFe, with PDFs going to the temporary
// folder and prints to recording seams. The usual course is to adjust a TNFCeXML, load it with
// Carregar, call one of the Imprimir methods and read the page with Pagina() or the file with
// TextoPDF.
class DANFCeFortes : public printingtest::TPrintingTest {
 protected:
  void SetUp() override {
    TPrintingTest::SetUp();
    danfce.SetDAZoNFe(&NFe);
    danfce.SetPathPDF((Pasta / "pdf").string());
    // With no preview and a printer named, a print goes straight to the printer seam and is
    // recorded in seams.Prints. Tests of the other routes change these two settings.
    danfce.MostraPreview = false;
    danfce.Impressora = "Bobina";
  }
  void Carregar(const TNFCeXML& nota) {
    // Clearing first keeps a single note loaded, so tests can load several in turn and still find
    // the current one at index 0.
    NFe.NotasFiscais().Clear();
    NFe.NotasFiscais().LoadFromString(nota.XML());
  }
  // The single page the last print sent to the printer seam.
  const report::TPreparedPage& Pagina() const {
    // The page returned belongs to the recorded print. Tests call this again after each print,
    // since the last entry is then another one.
    EXPECT_FALSE(seams.Prints.empty());
    return seams.Prints.back().Pages.Pages.at(0);
  }
  // Line breaks become spaces and runs of spaces shrink to one, so an expected phrase matches even
  // where the PDF wraps it or sets its parts apart.
  static std::string TextoPDF(const std::string& arquivo) {
    return RemoverEspacosRepetidos(SubstituirTextoRapido(testsupport::PdfText(arquivo), "\n", " ", true, false));
  }
  static std::string TextoBanda(const report::TPreparedPage& pagina, const std::string& banda) {
    const report::TPlacedBand* b = pagina.FindBand(banda);
    return b ? b->Text() : "";
  }

  // Keeps Brazilian number formatting in force for the whole test; expected texts such as 26,00
  // rely on it.
  testformat::Scoped brasileiro{testformat::Brazilian()};
  // Takes the place of the real printer and preview, recording pages and job settings in Prints
  // and Previews.
  testsupport::TRecordingReportSeams seams;
  nfe::TDAZoNFeDANFCeFortes danfce;
};

TEST_F(DANFCeFortes, RollWidthGivesThePaperAndContinuousFormsAreAsTallAsTheirContent) {
  TNFCeXML nota;
  Carregar(nota);
  danfce.FormularioContinuo = true;
  const struct {
    int largura;
    double mm;
  } casos[] = {{302, 80}, {275, 73}};
  // The same note is printed at both widths: 302 must give 80 mm and 275 must give 73 mm, each on
  // one page.
  for (const auto& c : casos) {
    danfce.LarguraBobina = c.largura;
    danfce.ImprimirDANFE(nullptr);
    const report::TPreparedPage& pagina = Pagina();
    EXPECT_DOUBLE_EQ(pagina.PaperWidthMm, c.mm);
    ASSERT_EQ(seams.Prints.back().Pages.Pages.size(), 1u);
    const report::TPlacedBand* ultima = pagina.FindBand("rlbRodape");
    ASSERT_NE(ultima, nullptr);
    // The paper ends where the footer band ends plus the bottom margin, which is converted from
    // millimetres to pixels to match the band's coordinates.
    EXPECT_EQ(pagina.Height, ultima->Rect.Bottom() + report::MmToPixels(danfce.MargemInferior));
  }
}

TEST_F(DANFCeFortes, PdfFilesAreNamedByTheKeyOrByNomeDocumento) {
  TNFCeXML nota;
  Carregar(nota);
  const std::string pasta = (Pasta / "pdf").string();
  danfce.ImprimirDANFEPDF(nullptr);
  EXPECT_EQ(danfce.ArquivoPDF(), pasta + "/" + nota.Chave() + "-nfe.pdf");
  EXPECT_TRUE(fs::exists(danfce.ArquivoPDF()));
  // The cancelled form has its own suffix, so it does not overwrite the receipt's PDF of the same
  // key.
  danfce.ImprimirEVENTOPDF(nullptr);
  EXPECT_EQ(danfce.ArquivoPDF(), pasta + "/" + nota.Chave() + "-cancelado-nfe.pdf");
  EXPECT_TRUE(fs::exists(danfce.ArquivoPDF()));
  // A document name replaces the key, and its extension gives way to .pdf: recibo.txt becomes
  // recibo.pdf.
  danfce.SetNomeDocumento("recibo.txt");
  danfce.ImprimirDANFEResumidoPDF(nullptr);
  EXPECT_EQ(fs::path(danfce.ArquivoPDF()).filename(), "recibo.pdf");
  EXPECT_TRUE(fs::exists(danfce.ArquivoPDF()));
  // The stream form writes a PDF and names no file.
  std::ostringstream saida;
  danfce.ImprimirDANFEPDF(saida, nullptr);
  // A PDF file begins with these five characters, which is enough to tell that a document was
  // written to the stream.
  EXPECT_EQ(saida.str().substr(0, 5), "%PDF-");
}

TEST_F(DANFCeFortes, ThePdfReadsBackTheReceiptsTexts) {
  TNFCeXML nota;
  nota.infCpl = "Volte sempre";
  Carregar(nota);
  // Only the three shares are set; the printed total has to be their sum, 1,10 + 2,20 + 0,30 =
  // 3,60.
  danfce.ImprimeTributos = nfe::trbSeparadamente;
  danfce.vTribFed = C("1.10");
  danfce.vTribEst = C("2.20");
  danfce.vTribMun = C("0.30");
  danfce.ImprimirDANFEPDF(nullptr);
  const std::string texto = TextoPDF(danfce.ArquivoPDF());
  // Some phrases span several printed fields, such as the CNPJ followed by the company name, so
  // they check reading order as well as content. The access key is expected in eleven groups of
  // four digits.
  for (const std::string& esperado :
       {std::string("CNPJ: 11.222.333/0001-81 MERCADO BOM PRECO LTDA"),
        std::string("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA"),
        std::string("CONSUMIDOR CPF: 123.456.789-09"), std::string("MARIA DA SILVA"),
        std::string("RUA DAS PALMEIRAS 45 VILA NOVA SAO PAULO"),
        std::string("Protocolo de Autorização: 135240000000001"), std::string("Consulte pela Chave de Acesso em"),
        std::string("3524 0411 2223 3300 0181 6500 1000 0012 3411 2345 6706"), std::string("CAFE TORRADO 500G"),
        std::string("Volte sempre"),
        std::string("Tributos Incidentes Lei Federal 12.741/12 - Total R$ 3,60 Federal R$ 1,10 Estadual R$ 2,20 "
                    "Municipal R$ 0,30")})
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
}

TEST_F(DANFCeFortes, TheQRCodeOfThePdfDecodesToTheNotesQRText) {
  // Comes before the loop because the notes without a QR text of their own need this configuration
  // to have one built.
  nfcexml::ConfigurarURLs(NFe, Pasta.Path());
  for (const std::string versao : {"3.10", "4.00"})
    for (const bool propria : {true, false}) {
      TNFCeXML nota;
      nota.versao = versao;
      if (!propria) {
        // With both fields empty the component has to build the QR text itself; otherwise it must
        // print the note's own text unchanged.
        nota.qrCode.clear();
        nota.urlChave.clear();
      }
      Carregar(nota);
      // Refers to the note just loaded; the next Carregar clears the list, so it is taken anew in
      // each round.
      const nfe::TNFe& n = NFe.NotasFiscais().Items(0).NFe();
      // The built text is compared with GetURLQRCode fed from the same note: its key, the
      // consumer's CPF in bare digits, the issue date, the totals, the signature digest and the
      // layout version.
      const std::string esperado =
          propria ? nota.qrCode
                  : NFe.GetURLQRCode(35, taProducao, nota.Chave(), "12345678909", n.Ide.dEmi, n.Total.ICMSTot.vNF,
                                     n.Total.ICMSTot.vICMS, n.signature.DigestValue, n.infNFe.Versao());
      for (const bool cancelado : {false, true}) {
        if (cancelado)
          danfce.ImprimirEVENTOPDF(nullptr);
        else
          danfce.ImprimirDANFEPDF(nullptr);
        // Comparing with a one-element list also demands that the page holds exactly one symbol.
        // The cancelled receipt must carry the same QR text as the normal one.
        EXPECT_EQ(testsupport::DecodeSymbols(danfce.ArquivoPDF()), std::vector<std::string>{esperado})
            << versao << " " << propria << " " << cancelado;
      }
    }
}

TEST_F(DANFCeFortes, ConsumerContingencyAndUnsentNotesPrintTheirLines) {
  // Each case changes a default note, then names the texts that must appear and those that must
  // not. The absent texts catch a line printed beside the one meant to replace it.
  const struct {
    const char* caso;
    std::function<void(TNFCeXML&)> preparar;
    std::vector<std::string> presentes;
    std::vector<std::string> ausentes;
  } casos[] = {
      {"sem consumidor", [](TNFCeXML& n) { n.consumidor = TConsumidor::Nenhum; },
       {"CONSUMIDOR NÃO IDENTIFICADO"}, {"MARIA DA SILVA"}},
      {"CNPJ", [](TNFCeXML& n) { n.consumidor = TConsumidor::CNPJ; }, {"CONSUMIDOR CNPJ: 44.555.666/0001-99"}, {}},
      {"estrangeiro", [](TNFCeXML& n) { n.consumidor = TConsumidor::Estrangeiro; },
       {"CONSUMIDOR Id. Estrangeiro: AB123456"}, {}},
      {"contingência", [](TNFCeXML& n) {
         // Contingency alone is not the whole case: without the protocol the receipt must say it
         // is pending and must not print an authorization line.
         n.tpEmis = 9;
         n.comProtocolo = false;
       },
       {"EMITIDA EM CONTINGÊNCIA", "Pendente de Autorização", "Via Empresa"}, {"Protocolo de Autorização"}},
      {"homologação", [](TNFCeXML& n) { n.tpAmb = 2; }, {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL"},
       {}},
      {"não enviada", [](TNFCeXML& n) { n.comProtocolo = false; }, {"NFC-E NÃO ENVIADA PARA SEFAZ"},
       {"3524 0411 2223"}},
  };
  for (const auto& c : casos) {
    // A new note for each case, so that no change carries over to the next.
    TNFCeXML nota;
    c.preparar(nota);
    Carregar(nota);
    danfce.ImprimirDANFE(nullptr);
    std::string texto;
    for (const report::TPlacedBand& b : Pagina().Bands) texto += b.Text() + "\n";
    // A wrapped memo's lines read as one text.
    texto = SubstituirTextoRapido(texto, "\n", " ", true, false);
    for (const std::string& p : c.presentes) EXPECT_NE(texto.find(p), std::string::npos) << c.caso << ": " << p;
    for (const std::string& a : c.ausentes) EXPECT_EQ(texto.find(a), std::string::npos) << c.caso << ": " << a;
  }
  // The unsent note's text stands in red where the key would be.
  const report::TPlacedItem* chave = Pagina().FindBand("rlbChaveDeAcesso")->FindItem("lChaveDeAcesso");
  // The page is still that of the table's last case, the unsent note. A case added after it would
  // turn this check on a different note.
  ASSERT_NE(chave, nullptr);
  EXPECT_EQ(chave->Font.Color, report::clRed);
}

TEST_F(DANFCeFortes, DiscountAndFreightRowsCarryTheNetValueOnce) {
  TNFCeXML nota;
  // The item and the note's totals are changed together to stay consistent: 25,00 less 1,00
  // discount plus 2,00 freight gives the 26,00 of vNF and vPag.
  nota.itens[0].vDesc = "1.00";
  nota.itens[0].vFrete = "2.00";
  nota.vDesc = "1.00";
  nota.vFrete = "2.00";
  nota.vNF = "26.00";
  nota.vPag = "26.00";
  Carregar(nota);
  // The change is set on the component, not in the note.
  danfce.vTroco = C("2.50");
  danfce.ImprimirDANFE(nullptr);
  const report::TPreparedPage& pagina = Pagina();
  const report::TPlacedBand* desconto = pagina.FindBand("rlbDescItem");
  ASSERT_NE(desconto, nullptr);
  // One row of 12: with a freight row to follow, the discount band leaves out its net value line,
  // and FindItem gives null for it.
  EXPECT_EQ(desconto->Rect.Height, 12);
  EXPECT_EQ(desconto->FindItem("lDescValLiq"), nullptr);
  EXPECT_EQ(desconto->FindItem("lDesconto")->Text, "-1,00");
  const report::TPlacedBand* frete = pagina.FindBand("rlbFreteItem");
  ASSERT_NE(frete, nullptr);
  // Twice the discount band's height, because the net value, already counting discount and
  // freight, is printed here.
  EXPECT_EQ(frete->Rect.Height, 24);
  EXPECT_EQ(frete->FindItem("lFreteItemValLiq")->Text, "26,00");
  EXPECT_EQ(pagina.FindBand("rlbTotalAPagar")->FindItem("lTotalAPagar")->Text, "26,00");
  EXPECT_EQ(pagina.FindBand("rlbTroco")->FindItem("lTroco")->Text, "2,50");
}

TEST_F(DANFCeFortes, SummaryModeLeavesTheItemsOutButKeepsTotalsAndPayments) {
  TNFCeXML nota;
  Carregar(nota);
  danfce.ImprimirDANFEResumido(nullptr);
  // Copied now, as the next print makes Pagina() return another page.
  const std::vector<std::string> resumido = Pagina().BandNames();
  for (const char* banda : {"rlbDetItem", "rlbLegenda", "rlbGap"})
    EXPECT_EQ(Pagina().CountBands(banda), 0) << banda;
  for (const char* banda : {"rlbTotal", "rlbPagamentoTitulo", "rlbPagamento"})
    EXPECT_EQ(Pagina().CountBands(banda), 1) << banda;
  // The full print with items switched off must give the same bands in the same order as the
  // summary.
  danfce.ImprimeItens = false;
  danfce.ImprimirDANFE(nullptr);
  EXPECT_EQ(Pagina().BandNames(), resumido);
}

TEST_F(DANFCeFortes, TheSideQRBandIsAsTallAsTheQROrTheDataBesideIt) {
  danfce.ImprimeQRCodeLateral = true;
  TNFCeXML curta;
  // Without a consumer the text beside the QR is short, so the QR decides the height and the band
  // stays at 110.
  curta.consumidor = TConsumidor::Nenhum;
  Carregar(curta);
  danfce.ImprimirDANFE(nullptr);
  const report::TPlacedBand* banda = Pagina().FindBand("rlbQRLateral");
  ASSERT_NE(banda, nullptr);
  // In this layout the consumer's data goes into the side band and must not be printed a second
  // time in its own.
  EXPECT_EQ(Pagina().CountBands("rlbConsumidor"), 0);
  EXPECT_EQ(banda->Rect.Height, 110);

  TNFCeXML longa;
  // The test environment's notice and a long message push the text past the QR, so here the text
  // must decide the height.
  longa.tpAmb = 2;
  longa.xMsg = "Mensagem da SEFAZ ao contribuinte com texto longo o bastante para ocupar linhas";
  Carregar(longa);
  danfce.ImprimirDANFE(nullptr);
  // Looked up again, because the earlier pointer belongs to the first print.
  banda = Pagina().FindBand("rlbQRLateral");
  ASSERT_NE(banda, nullptr);
  int fundo = 0;
  // Item positions are measured on the page, so the band's top is subtracted to get the lowest
  // text edge within the band.
  for (const report::TPlacedItem& item : banda->Items)
    if (item.Kind == report::TItemKind::Text) fundo = std::max(fundo, item.Rect.Bottom() - banda->Rect.Top);
  EXPECT_GT(banda->Rect.Height, 110);
  EXPECT_GE(banda->Rect.Height, fundo);
  // The band must hold all of its text with at most 4 pixels to spare, which rules out a fixed,
  // generous height.
  EXPECT_LE(banda->Rect.Height - fundo, 4);
}

TEST_F(DANFCeFortes, TheEventPrintIsTheCancelledReceipt) {
  TNFCeXML nota;
  Carregar(nota);
  danfce.Cancelada = true;
  danfce.ImprimirDANFECancelado(nullptr);
  // Turned into text before the second print replaces the page. Band names are included, so the
  // comparison covers which bands print and in what order, not only their wording.
  const std::string cancelado = [&] {
    std::string t;
    for (const report::TPlacedBand& b : Pagina().Bands) t += b.Name + ":" + b.Text() + "\n";
    return t;
  }();
  danfce.ImprimirEVENTO(nullptr);
  std::string evento;
  for (const report::TPlacedBand& b : Pagina().Bands) evento += b.Name + ":" + b.Text() + "\n";
  EXPECT_EQ(evento, cancelado);
  EXPECT_NE(cancelado.find("DOCUMENTO CANCELADO"), std::string::npos);
  EXPECT_NE(cancelado.find("CONSUMIDOR CPF: 123.456.789-09 MARIA DA SILVA"), std::string::npos);
  EXPECT_NE(cancelado.find("NFC-e CANCELADA"), std::string::npos);
  EXPECT_EQ(Pagina().CountBands("RLBand12"), 0);
}

TEST_F(DANFCeFortes, CopiesPrinterAndPrintDialogReachThePrinterSeam) {
  TNFCeXML nota;
  Carregar(nota);
  // Zero copies is raised to 1, so a print with no count set still comes out.
  danfce.SetNumCopias(0);
  danfce.ImprimirDANFE(nullptr);
  EXPECT_EQ(seams.Prints.back().Job.Copies, 1);
  EXPECT_EQ(seams.Prints.back().Job.PrinterName, "Bobina");
  EXPECT_FALSE(seams.Prints.back().Job.ShowDialog);
  EXPECT_EQ(seams.Prints.back().Job.Title, nota.Chave() + "-nfe.xml");
  danfce.SetNumCopias(3);
  // With no printer named the job asks for the print dialog instead.
  danfce.Impressora.clear();
  danfce.ImprimirDANFE(nullptr);
  EXPECT_EQ(seams.Prints.back().Job.Copies, 3);
  EXPECT_TRUE(seams.Prints.back().Job.ShowDialog);
  danfce.MostraPreview = true;
  danfce.ImprimirDANFE(nullptr);
  // The preview route bypasses the printer seam: the count stays at the two earlier prints and one
  // preview is recorded.
  EXPECT_EQ(seams.Prints.size(), 2u);
  EXPECT_EQ(seams.Previews.size(), 1u);
}

TEST_F(DANFCeFortes, VoidingAndMissingNotesRaise) {
  // The component has its NFe here but no note is loaded; that raises the same message as having
  // no NFe at all, which solto checks next.
  EXPECT_EQ(nfcexml::MensagemDe([&] { danfce.ImprimirDANFE(nullptr); }), "Componente DAZoNFe não atribuído");
  nfe::TDAZoNFeDANFCeFortes solto;
  EXPECT_EQ(nfcexml::MensagemDe([&] { solto.ImprimirDANFEPDF(nullptr); }), "Componente DAZoNFe não atribuído");
  // The message carries the method and the class name, so the plain and PDF forms are told apart.
  EXPECT_EQ(nfcexml::MensagemDe([&] { danfce.ImprimirINUTILIZACAO(nullptr); }),
            "ImprimirINUTILIZACAO não implementado em: TDAZoNFeDANFCeFortes");
  EXPECT_EQ(nfcexml::MensagemDe([&] { danfce.ImprimirINUTILIZACAOPDF(nullptr); }),
            "ImprimirINUTILIZACAOPDF não implementado em: TDAZoNFeDANFCeFortes");
}

TEST_F(DANFCeFortes, APdfThatCannotBePreparedRaisesAndNamesNoFile) {
  TNFCeXML nota;
  Carregar(nota);
  // A successful PDF first leaves a file name behind, so the empty name expected at the end proves
  // that the failed print cleared it.
  danfce.ImprimirDANFEPDF(nullptr);
  ASSERT_FALSE(danfce.ArquivoPDF().empty());
  // No QR text of its own and no CSC to build one: the report cannot be laid out.
  TNFCeXML semQR;
  // Another number gives another key, so the file check below cannot be confused by the PDF
  // already written for the first note.
  semQR.nNF = 99;
  semQR.qrCode.clear();
  Carregar(semQR);
  EXPECT_EQ(nfcexml::MensagemDe([&] { danfce.ImprimirDANFEPDF(nullptr); }), "CSC não informado (Configuracoes.Geral.CSC)");
  EXPECT_EQ(danfce.ArquivoPDF(), "");
  EXPECT_FALSE(fs::exists(Pasta / "pdf" / (semQR.Chave() + "-nfe.pdf")));
}

}  // namespace
