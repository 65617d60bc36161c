// The banded DANFE component driven through small test layouts on the real engine: layout choice, PDF names,
// document information and texts, chaining and page numbers, events with their notes, voidings and scaling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "printing/danfe/danfe_rl.h"
#include "printing/printing_fixture.h"
#include "support/format_settings_scope.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"

using namespace nfe;

namespace {

// Written by LayoutTesteDANFe just before its band prints and read by the scale test. The
// component creates the layout itself through a factory, so the test has no object to ask. Every
// print overwrites it, and the initial 0 matches no expected scale.
double gEscalaVistaDANFe = 0;

// A layout that prints the note's number and recipient, and the page number.
class LayoutTesteDANFe : public TfrlDANFeRL {
 public:
  // The name given here comes back as ReportName on the prepared pages, which is how a test tells
  // which registered layout was chosen.
  explicit LayoutTesteDANFe(const std::string& nome) {
    RLNFe.Name = nome;
    // One band of 60 pixels keeps each note on one page; the page counts in the tests rely on
    // that.
    auto& banda = RLNFe.AddBand("bTitulo", report::TBandType::Title, 60);
    auto& nota = banda.Add<report::TLabel>("lNota", 0, 0, 600, 20);
    auto& pagina = banda.Add<report::TSystemInfo>("lPagina", 0, 30, 200, 20);
    pagina.Info = report::TSystemInfo::PageNumber;
    pagina.Caption = "FOLHA ";
    // The caption is set at print time because the factory takes no arguments: fpNFe is filled
    // only after the constructor has run. The capture reaches the label itself and not the local
    // name, so it remains usable after the constructor returns.
    banda.BeforePrint = [this, &nota](report::TBand&, bool&) {
      gEscalaVistaDANFe = RLNFe.Scale();
      nota.Caption = "NOTA " + std::to_string(fpNFe->Ide.nNF) + " PARA " + fpNFe->Dest.xNome;
    };
  }
};

class LayoutTesteEvento : public TfrlDANFeEventoRL {
 public:
  LayoutTesteEvento() {
    auto& banda = RLEvento.AddBand("bEvento", report::TBandType::Title, 40);
    auto& texto = banda.Add<report::TLabel>("lEvento", 0, 0, 700, 20);
    banda.BeforePrint = [this, &texto](report::TBand&, bool&) {
      // An access key has 44 digits, so substr(34) keeps the last ten; a key shorter than 34 would
      // throw. fpNFe is null when no loaded note belongs to the event, and the text then says so
      // instead of reading the recipient.
      texto.Caption = "EVENTO " + fpEventoNFe->InfEvento.chNFe.substr(34) + " " +
                      (fpNFe ? "COM " + fpNFe->Dest.xNome : std::string("SEM NOTA"));
    };
  }
};

class LayoutTesteInutilizacao : public TfrmNFeDAInutRL {
 public:
  // Prints the ID of the voiding, so the text of the PDF shows which record reached the layout.
  LayoutTesteInutilizacao() {
    auto& banda = RLInu.AddBand("bInu", report::TBandType::Title, 40);
    auto& texto = banda.Add<report::TLabel>("lInu", 0, 0, 700, 20);
    banda.BeforePrint = [this, &texto](report::TBand&, bool&) { texto.Caption = "INUTILIZACAO " + fpInutNFe->ID; };
  }
};

// Drives the component through the three kinds of small layout above. Notes and events are loaded
// into NFe, danfe prints them, and the result is read either from the recorded previews and prints
// or from the files under Pasta.
class DANFeRLTest : public printingtest::TPrintingTest {
 protected:
  void SetUp() override {
    TPrintingTest::SetUp();
    RegistrarLayoutDANFe(TLayoutDANFe::Retrato, [] { return std::make_unique<LayoutTesteDANFe>("Retrato"); });
    RegistrarLayoutDANFe(TLayoutDANFe::Paisagem, [] { return std::make_unique<LayoutTesteDANFe>("Paisagem"); });
    RegistrarLayoutDANFe(TLayoutDANFe::Simplificado,
                         [] { return std::make_unique<LayoutTesteDANFe>("Simplificado"); });
    RegistrarLayoutEventoDANFe([] { return std::make_unique<LayoutTesteEvento>(); });
    RegistrarLayoutInutilizacaoDANFe([] { return std::make_unique<LayoutTesteInutilizacao>(); });
    // Links danfe to the component whose notes, events and voiding are printed when a call passes
    // nullptr.
    danfe.SetDAZoNFe(&NFe);
    // The folder is only named here, not created; the test without notes checks that it stays
    // absent.
    danfe.SetPathPDF((Pasta / "pdf").string());
  }
  // Ends with a slash although the path was set without one, so tests can append a file name and
  // compare it with ArquivoPDF.
  std::string Pdf() const { return (Pasta / "pdf").string() + "/"; }

  // Declared before danfe, so the recording seams exist before the component is built and are
  // destroyed after it.
  testsupport::TRecordingReportSeams seams;
  TDAZoNFeDANFeRL danfe;
};

TEST_F(DANFeRLTest, TipoDANFEEscolheOLayout) {
  // Types without a layout of their own fall back to Retrato: the NFC-e, the one without
  // generation and the electronic message.
  const std::pair<TfscTipoImpressao, TLayoutDANFe> casos[] = {
      {tiRetrato, TLayoutDANFe::Retrato},        {tiPaisagem, TLayoutDANFe::Paisagem},
      {tiSimplificado, TLayoutDANFe::Simplificado}, {tiNFCe, TLayoutDANFe::Retrato},
      {tiSemGeracao, TLayoutDANFe::Retrato},     {tiMsgEletronica, TLayoutDANFe::Retrato}};
  for (const auto& [tipo, layout] : casos) {
    danfe.SetTipoDANFE(tipo);
    EXPECT_EQ(danfe.LayoutDANFe(), layout) << tipo;
  }
  CarregarNota(1);
  danfe.SetTipoDANFE(tiPaisagem);
  danfe.ImprimirDANFE(nullptr);
  ASSERT_EQ(seams.Previews.size(), 1u);
  // The loop checks only the choice; this print shows that the chosen factory is really the one
  // used.
  EXPECT_EQ(seams.Previews[0].Pages.Pages.at(0).ReportName, "Paisagem");
  EXPECT_EQ(seams.Previews[0].Request.Caption, "DANFe");
}

TEST_F(DANFeRLTest, ExibeEANNuncaNoRetrato) {
  danfe.SetExibeEAN(true);
  EXPECT_FALSE(danfe.ExibeEAN());
  danfe.SetTipoDANFE(tiPaisagem);
  danfe.SetExibeEAN(true);
  EXPECT_TRUE(danfe.ExibeEAN());
  // Going back to Retrato is enough to turn the value off, with no new call to SetExibeEAN.
  danfe.SetTipoDANFE(tiRetrato);
  EXPECT_FALSE(danfe.ExibeEAN());
}

TEST_F(DANFeRLTest, PDFDeUmaNotaPelaChaveComInformacaoDoDocumento) {
  const std::string chave = CarregarNota(1234, "MARIA DA SILVA");
  danfe.ImprimirDANFEPDF(&NFe.NotasFiscais().Items(0).NFe());
  const std::string arquivo = Pdf() + chave + "-nfe.pdf";
  EXPECT_EQ(danfe.ArquivoPDF(), arquivo);
  ASSERT_TRUE(std::filesystem::exists(arquivo));
  EXPECT_NE(testsupport::PdfInfo(arquivo).find("DANFE - Nota fiscal nº 000.001.234"), std::string::npos);
  const std::string meta = testsupport::PdfInfo(arquivo, true);
  // The recipient's number is written as bare digits under the CNPJ label, eleven here and
  // fourteen in the last test, while the note number and the total are formatted.
  EXPECT_NE(meta.find("Número:000.001.234; Data de emissão: 05/04/2024; Destinatário: MARIA DA SILVA; "
                      "CNPJ: 12345678909; Valor total: 1.234,50"),
            std::string::npos)
      << meta;
  EXPECT_NE(testsupport::PdfText(arquivo).find("NOTA 1234 PARA MARIA DA SILVA"), std::string::npos);
}

TEST_F(DANFeRLTest, TresNotasTresArquivos) {
  const std::string a = CarregarNota(1, "ANA"), b = CarregarNota(2, "BRUNO"), c = CarregarNota(3, "CARLA");
  danfe.ImprimirDANFEPDF(nullptr);
  // The paths follow the loading order, joined by CR LF with none after the last.
  EXPECT_EQ(danfe.ArquivoPDF(), Pdf() + a + "-nfe.pdf\r\n" + Pdf() + b + "-nfe.pdf\r\n" + Pdf() + c + "-nfe.pdf");
  EXPECT_NE(testsupport::PdfText(Pdf() + b + "-nfe.pdf").find("NOTA 2 PARA BRUNO"), std::string::npos);
  EXPECT_NE(testsupport::PdfText(Pdf() + c + "-nfe.pdf").find("NOTA 3 PARA CARLA"), std::string::npos);
}

TEST_F(DANFeRLTest, TresNotasNumArquivoNomeadoFicamTodas) {
  CarregarNota(1, "ANA");
  CarregarNota(2, "BRUNO");
  CarregarNota(3, "CARLA");
  // Without a name each note gets a file named by its key. A fixed name gives them all the same
  // target, so they must be joined in one file, or each would overwrite the one before.
  danfe.SetNomeDocumento("lote");
  danfe.ImprimirDANFEPDF(nullptr);
  EXPECT_EQ(danfe.ArquivoPDF(), Pdf() + "lote.pdf");
  EXPECT_EQ(testsupport::PdfPageCount(Pdf() + "lote.pdf"), 3);
  const std::string texto = testsupport::PdfText(Pdf() + "lote.pdf");
  const auto ana = texto.find("NOTA 1 PARA ANA"), bruno = texto.find("NOTA 2 PARA BRUNO"),
             carla = texto.find("NOTA 3 PARA CARLA");
  // find returns npos, the largest value, for a missing text. A missing ANA or BRUNO breaks one of
  // the two comparisons below, but a missing CARLA would satisfy them, so it is asserted on its
  // own.
  ASSERT_NE(carla, std::string::npos);
  EXPECT_LT(ana, bruno);
  EXPECT_LT(bruno, carla);
  // The three notes share a file, yet the numbering starts again at 1 for each.
  EXPECT_EQ(texto.find("FOLHA 2"), std::string::npos);
}

TEST_F(DANFeRLTest, StreamObrigatorioEUmPDFComTodasAsNotas) {
  CarregarNota(1, "ANA");
  CarregarNota(2, "BRUNO");
  try {
    // The cast selects the overload that takes a pointer, the one where the stream can be null.
    danfe.ImprimirDANFEPDF(static_cast<std::ostream*>(nullptr), nullptr);
    FAIL();
  } catch (const EDAZoNFeException& e) {
    EXPECT_STREQ(e.what(), "AStream precisa estar definido");
  }
  std::ostringstream saida;
  // Earlier content must be discarded. rfind with position 0 matches only at the very start, so a
  // PDF appended after this text would fail the check below.
  saida << "LIXO ANTERIOR";
  danfe.ImprimirDANFEPDF(saida, nullptr);
  const std::string arquivo = (Pasta / "stream.pdf").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read back; binary mode keeps the bytes of the PDF unchanged.
  std::ofstream(arquivo, std::ios::binary) << saida.str();
  EXPECT_EQ(saida.str().rfind("%PDF", 0), 0u);
  EXPECT_EQ(testsupport::PdfPageCount(arquivo), 2);
}

TEST_F(DANFeRLTest, PreviewDeDuasNotasNumeradasDesdeUm) {
  CarregarNota(1, "ANA");
  CarregarNota(2, "BRUNO");
  danfe.ImprimirDANFE(nullptr);
  ASSERT_EQ(seams.Previews.size(), 1u);
  const auto& paginas = seams.Previews[0].Pages.Pages;
  ASSERT_EQ(paginas.size(), 2u);
  EXPECT_EQ(paginas[0].PageNumber, 1);
  // Both notes go into one preview, but the second starts again at page 1.
  EXPECT_EQ(paginas[1].PageNumber, 1);
  EXPECT_NE(paginas[0].FindBand("bTitulo")->Text().find("ANA"), std::string::npos);
  EXPECT_NE(paginas[1].FindBand("bTitulo")->Text().find("BRUNO"), std::string::npos);

  danfe.MostraPreview = false;
  danfe.SetNumCopias(2);
  danfe.ImprimirDANFE(&NFe.NotasFiscais().Items(1).NFe());
  ASSERT_EQ(seams.Prints.size(), 1u);
  // The copies are a setting of the print job: two copies still mean one prepared page.
  EXPECT_EQ(seams.Prints[0].Job.Copies, 2);
  EXPECT_EQ(seams.Prints[0].Pages.Pages.size(), 1u);
}

TEST_F(DANFeRLTest, SemNotaNadaImprime) {
  danfe.ImprimirDANFE(nullptr);
  danfe.ImprimirDANFEPDF(nullptr);
  EXPECT_TRUE(seams.Previews.empty());
  EXPECT_TRUE(danfe.ArquivoPDF().empty());
  // With nothing to print, not even the output folder is created.
  EXPECT_FALSE(std::filesystem::exists(Pasta / "pdf"));
}

TEST_F(DANFeRLTest, EventosComSuasNotas) {
  CarregarNota(1, "ANA");
  const std::string b = CarregarNota(2, "BRUNO");
  CarregarEvento(b);
  // No loaded note has this key, so this event takes the path without a note.
  CarregarEvento(printingtest::ChaveNota(99));
  danfe.MostraPreview = false;
  danfe.ImprimirEVENTO(nullptr);
  // Each event is a print of its own, unlike the notes, which are joined in a single preview.
  ASSERT_EQ(seams.Prints.size(), 2u);
  EXPECT_NE(seams.Prints[0].Pages.Pages[0].FindBand("bEvento")->Text().find("COM BRUNO"), std::string::npos);
  EXPECT_NE(seams.Prints[1].Pages.Pages[0].FindBand("bEvento")->Text().find("SEM NOTA"), std::string::npos);

  danfe.ImprimirEVENTOPDF(nullptr);
  // The name is built from 110111, the key of the note and 01, so events of different notes do not
  // share a file.
  const std::string primeiro = Pdf() + "110111" + b + "01-procEventoNFe.pdf";
  EXPECT_EQ(danfe.ArquivoPDF(), primeiro + "\r\n" + Pdf() + "110111" + printingtest::ChaveNota(99) +
                                    "01-procEventoNFe.pdf");
  EXPECT_NE(testsupport::PdfInfo(primeiro).find("Evento - Nota fiscal nº 000.000.002"), std::string::npos);

  // Both events in one stream: one valid PDF of two pages, in order.
  std::ostringstream saida;
  danfe.ImprimirEVENTOPDF(saida, nullptr);
  const std::string arquivo = (Pasta / "eventos.pdf").string();
  std::ofstream(arquivo, std::ios::binary) << saida.str();
  EXPECT_EQ(testsupport::PdfPageCount(arquivo), 2);
  const std::string texto = testsupport::PdfText(arquivo);
  EXPECT_LT(texto.find("COM BRUNO"), texto.find("SEM NOTA"));

  // A document name: one file holds both events, not only the last.
  danfe.SetNomeDocumento("eventos-lote");
  danfe.ImprimirEVENTOPDF(nullptr);
  EXPECT_EQ(danfe.ArquivoPDF(), Pdf() + "eventos-lote.pdf");
  EXPECT_EQ(testsupport::PdfPageCount(Pdf() + "eventos-lote.pdf"), 2);
  const std::string lote = testsupport::PdfText(Pdf() + "eventos-lote.pdf");
  EXPECT_LT(lote.find("COM BRUNO"), lote.find("SEM NOTA"));
}

TEST_F(DANFeRLTest, EventoDeUmaNotaDadaNoStream) {
  const std::string a = CarregarNota(1, "ANA");
  // The foreign event is loaded first, so taking simply the first event would give the wrong page.
  // With ANA's note passed in, only her event may reach the stream.
  CarregarEvento(printingtest::ChaveNota(99));
  CarregarEvento(a);
  std::ostringstream saida;
  danfe.ImprimirEVENTOPDF(saida, &NFe.NotasFiscais().Items(0).NFe());
  const std::string arquivo = (Pasta / "evento.pdf").string();
  std::ofstream(arquivo, std::ios::binary) << saida.str();
  EXPECT_EQ(testsupport::PdfPageCount(arquivo), 1);
  EXPECT_NE(testsupport::PdfText(arquivo).find("COM ANA"), std::string::npos);
}

TEST_F(DANFeRLTest, InutilizacaoPeloSeuID) {
  ASSERT_TRUE(NFe.InutNFe().LerXMLFromString(printingtest::XMLInutilizacao()));
  EXPECT_EQ(NFe.InutNFe().ID, "ID35241122233300018155001000000010000000020");
  danfe.ImprimirINUTILIZACAOPDF(nullptr);
  // The file name is the ID without its two leading letters. No note is loaded: the voiding prints
  // from its own data.
  const std::string arquivo = Pdf() + "35241122233300018155001000000010000000020-procInutNFe.pdf";
  EXPECT_EQ(danfe.ArquivoPDF(), arquivo);
  EXPECT_NE(testsupport::PdfText(arquivo).find("INUTILIZACAO ID3524"), std::string::npos);
  danfe.ImprimirINUTILIZACAO(nullptr);
  EXPECT_EQ(seams.Previews.size(), 1u);
}

TEST_F(DANFeRLTest, EscalaResumidoEErrosDoArquivo) {
  CarregarNota(5);
  danfe.AlterarEscalaPadrao = true;
  danfe.NovaEscala = 120;
  danfe.ImprimirDANFE(nullptr);
  // The new scale is divided by 96, so 120 gives 1.25.
  EXPECT_DOUBLE_EQ(gEscalaVistaDANFe, 120.0 / 96.0);
  // NovaEscala is still 120 here; with the switch off it is ignored and the next print is back at
  // 1.0.
  danfe.AlterarEscalaPadrao = false;
  danfe.ImprimirDANFE(nullptr);
  EXPECT_DOUBLE_EQ(gEscalaVistaDANFe, 1.0);

  try {
    danfe.ImprimirDANFEResumido(nullptr);
    FAIL();
  } catch (const EDAZoNFeException& e) {
    EXPECT_STREQ(e.what(), "ImprimirDANFEResumido não implementado em: TDAZoNFeDANFeRL");
  }
  // A plain file stands where a folder is needed, so the path below it cannot be created and the
  // PDF cannot be written. The note loaded at the start matters, since without one no file would
  // be attempted.
  std::ofstream(Pasta / "ocupado") << "x";
  danfe.SetPathPDF((Pasta / "ocupado" / "sub").string());
  EXPECT_THROW(danfe.ImprimirDANFEPDF(nullptr), Exception);
}

// InfoPDFDANFe is a free function that reads only the note it is given, so no fixture, layout or
// loaded XML is needed.
TEST(InfoPDFDANFeTest, NumeroComOSeparadorDeMilharDoSistema) {
  TNFe nota;
  nota.Ide.nNF = 1234;
  nota.Ide.dEmi = EncodeDate(2024, 4, 5);
  nota.Dest.xNome = "ANA";
  nota.Dest.CNPJCPF = "11222333000181";
  nota.Total.ICMSTot.vNF = Currency::FromDouble(1234.5);
  {
    // The scope ends with the block and restores the previous format before the Brazilian one is
    // set. The number is padded to nine digits and grouped by the current separator: 1234 becomes
    // 000,001,234 here and 000.001.234 below.
    testformat::Scoped americano(testformat::American());
    EXPECT_EQ(InfoPDFDANFe(nota, "DANFE - Nota fiscal nº ").Title, "DANFE - Nota fiscal nº 000,001,234");
  }
  testformat::Scoped brasileiro(testformat::Brazilian());
  const report::TPdfDocumentInfo info = InfoPDFDANFe(nota, "Evento - Nota fiscal nº ");
  EXPECT_EQ(info.Title, "Evento - Nota fiscal nº 000.001.234");
  // The emission date and the total are always written the Brazilian way.
  EXPECT_EQ(info.Keywords, "Número:000.001.234; Data de emissão: 05/04/2024; Destinatário: ANA; CNPJ: 11222333000181; "
                           "Valor total: 1.234,50");
}

}  // namespace
