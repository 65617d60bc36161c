// Printing and mailing a note through the emitter: the print component each model and receipt-printer code
// link, the logos beside the program, the file dialogs, the single failure box, the external DANFE program
// (a script that records its arguments) and the mail to a loopback SMTP server over STARTTLS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "emissor_fixture.h"
#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"
#include "platform/report/bitmap.h"
#include "printing/danfce/danfce_fortes.h"
#include "printing/danfce/danfe_escpos.h"
#include "printing/danfce/nfce_xml.h"
#include "printing/danfe/danfe_rl.h"
#include "printing/dfe_report.h"
#include "printing/printing_fixture.h"
#include "support/file_bytes.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"

namespace {

using namespace emissortest;
using nfe::TEmissorNFe;

const char* const kFiltroNFe =
    "Arquivos NFE (*-nfe.XML)|*-nfe.XML|Arquivos XML (*.XML)|*.XML|Todos os Arquivos (*.*)|*.*";
const char* const kFalhaImpressao = "Erro ao imprimir, por favor verifique a impressora.";

class ImpressaoEmissor : public TEmissorTeste {
 protected:
  void SetUp() override {
    TEmissorTeste::SetUp();
    // The path is cleared and the instance dropped before Ini() is used, so that call builds a new
    // configuration instead of handing back values set by an earlier test.
    ArquivoConfig.clear();
    TConfigIni::DeleteInstance();
    // With the preview setting off, a preview seen in a test comes from the chosen component or
    // printer code and not from this setting.
    Ini().SetPreVisualizarCFeNFCe(false);
  }
  void TearDown() override {
    // The variable belongs to the whole process, so it is removed here to keep one test's record
    // path from reaching the next.
    unsetenv("VELMORA_UNIDANFE_REGISTRO");
    TEmissorTeste::TearDown();
  }

  static TConfigIni& Ini() { return TConfigIni::GetInstance(); }
  std::string Logo(const char* nome) const { return (programa_ / "Imagens" / nome).string(); }
  // Only tests that call this have logo files; in the others the logo lookup finds nothing.
  void CriarLogos() const {
    fs::create_directories(programa_ / "Imagens");
    report::TBitmap(40, 30).SaveToBmpFile(Logo("logoprn.bmp"));
    report::TBitmap(40, 30).SaveToBmpFile(Logo("logoMini.bmp"));
  }
  // An authorised NF-e of number nNF as a stored file.
  std::string ArquivoNFe(int nNF = 77, const std::string& nome = "") const {
    // The access key is derived from the number, so the same nNF gives the same key here and in
    // ArquivoEvento. A given nome changes only the file's name, not the key inside it.
    const std::string chave = printingtest::ChaveNota(nNF);
    const fs::path arquivo = pasta_ / "notas" / (nome.empty() ? chave + "-nfe.xml" : nome);
    GravarArquivoTexto(arquivo, printingtest::XMLNota(chave, nNF, "JOSE DAS COUVES"));
    return arquivo.string();
  }
  // The event refers to the note that ArquivoNFe writes for the same number. The file name is
  // fixed, so a later call overwrites the file and returns the same path.
  std::string ArquivoEvento(int nNF = 77) const {
    const fs::path arquivo = pasta_ / "notas" / "evento.xml";
    GravarArquivoTexto(arquivo, printingtest::XMLEvento(printingtest::ChaveNota(nNF)));
    return arquivo.string();
  }
  // Takes a complete key, for an NFC-e whose key comes from its TNFCeXML and not from a note
  // number.
  std::string ArquivoEventoDe(const std::string& chave) const {
    const fs::path arquivo = pasta_ / "notas" / (chave + "-eve-canc.xml");
    GravarArquivoTexto(arquivo, printingtest::XMLEvento(chave));
    return arquivo.string();
  }
  std::string ArquivoNFCe(const nfcexml::TNFCeXML& nota = {}) const {
    const fs::path arquivo = pasta_ / "notas" / (nota.Chave() + "-nfe.xml");
    GravarArquivoTexto(arquivo, nota.XML());
    return arquivo.string();
  }
  // Uses EXPECT because ASSERT can only be used in functions returning void. An empty arquivo
  // skips loading, which gives the tests an emitter without a note.
  TEmissorNFe& Carregado(nfe::TTipoVendaXML tipo, const std::string& arquivo) {
    TEmissorNFe* emissor = Emissor(tipo);
    EXPECT_NE(emissor, nullptr) << (Mensagens().empty() ? "" : Mensagens()[0]);
    if (!arquivo.empty()) {
      EXPECT_FALSE(emissor->LerArquivoXML(arquivo).HasError);
    }
    return *emissor;
  }
  std::vector<TDialogCall> Caixas() const { return dialogos_.CallsOf(TDialogCallKind::Mensagem); }
  std::vector<TDialogCall> Escolhas() const { return dialogos_.CallsOf(TDialogCallKind::EscolherArquivo); }
  // The banded DANFE previews (its own default); the DANFC-e prints.
  size_t Impressos() const { return seams_.Prints.size() + seams_.Previews.size(); }

  // Prints and previews land in separate lists, so a test can tell which way a report went by the
  // list that grew.
  testsupport::TRecordingReportSeams seams_;
};

// The same emitter prints three times, and the logo is worked out anew for each print: empty
// without the file, the full path once it exists, and empty again when logos are switched off.
TEST_F(ImpressaoEmissor, ANFePrintsOnTheBandedDANFEWithTheLogoOnlyWhenTheFileIsThereAndLogosAreOn) {
  TEmissorNFe& emissor = Carregado(nfe::toNFe, ArquivoNFe());
  emissor.Imprimir();
  ASSERT_EQ(Impressos(), 1u);
  EXPECT_EQ(Componente().DANFE(), TEmissorNFe::DANFE());
  EXPECT_EQ(TEmissorNFe::DANFE()->Logo, "");

  CriarLogos();
  emissor.Imprimir();
  EXPECT_EQ(TEmissorNFe::DANFE()->Logo, Logo("logoprn.bmp"));
  emissor.bCarregarLogo = false;
  emissor.Imprimir();
  EXPECT_EQ(TEmissorNFe::DANFE()->Logo, "");
  EXPECT_EQ(Impressos(), 3u);
  EXPECT_TRUE(Caixas().empty());
}

// Codes 0 and 3 preview the banded receipt, 2 and 6 print it on the named printer, and 1, 4, 5, 7
// and 8 write ESC/POS to the port. Code 9 is unknown and keeps whatever was linked before.
TEST_F(ImpressaoEmissor, AnNFCeFollowsTheReceiptPrinterModel) {
  CriarLogos();
  // The port is a plain file path, so the bytes meant for the receipt printer can be read back.
  const std::string captura = (pasta_ / "bobina.prn").string();
  Ini().MiniImpressora().SetPorta(captura);
  Ini().MiniImpressora().SetImpressora("Caixa Frente");
  TEmissorNFe& emissor = Carregado(nfe::toNFCe, ArquivoNFCe());
  // No receipt printer for the DANFC-e: the banded receipt in the preview, whatever its setting says, with no
  // printer named; the setting is back afterwards.
  for (int fabricante : {0, 3}) {
    SCOPED_TRACE(fabricante);
    Ini().MiniImpressora().SetFabricante(fabricante);
    const size_t antes = seams_.Previews.size();
    emissor.Imprimir();
    ASSERT_EQ(seams_.Previews.size(), antes + 1);
    EXPECT_EQ(seams_.Previews.back().Request.Job.PrinterName, "");
    EXPECT_EQ(Componente().DANFE(), TEmissorNFe::DANFCeFortes());
    EXPECT_FALSE(TEmissorNFe::DANFCeFortes()->MostraPreview);
  }
  // The two previewed codes neither printed a report nor wrote to the port, although both a
  // printer and a port are configured.
  EXPECT_TRUE(seams_.Prints.empty());
  EXPECT_FALSE(fs::exists(captura));

  for (int fabricante : {2, 6}) {
    SCOPED_TRACE(fabricante);
    Ini().MiniImpressora().SetFabricante(fabricante);
    const size_t antes = seams_.Prints.size();
    emissor.Imprimir();
    ASSERT_EQ(seams_.Prints.size(), antes + 1);
    EXPECT_EQ(seams_.Prints.back().Job.PrinterName, "Caixa Frente");
    EXPECT_EQ(Componente().DANFE(), TEmissorNFe::DANFCeFortes());
    EXPECT_EQ(TEmissorNFe::DANFCeFortes()->Logo, Logo("logoMini.bmp"));
  }

  for (int fabricante : {1, 4, 5, 7, 8}) {
    SCOPED_TRACE(fabricante);
    // Removing the capture first ensures that the product text found below was written by this
    // code's print and not by the one before.
    fs::remove(captura);
    Ini().MiniImpressora().SetFabricante(fabricante);
    emissor.Imprimir();
    EXPECT_EQ(Componente().DANFE(), TEmissorNFe::DANFCeESCPOS());
    // The receipt printer of the print is gone, and the link with it.
    EXPECT_EQ(TEmissorNFe::DANFCeESCPOS()->PosPrinter(), nullptr);
    EXPECT_NE(ReadFileBytes(captura).find("CAFE TORRADO 500G"), std::string::npos);
  }
  // Still the two prints of codes 2 and 6: the ESC/POS receipts go straight to the port and do not
  // pass through the report seams.
  EXPECT_EQ(seams_.Prints.size(), 2u);
  EXPECT_TRUE(Caixas().empty());
  // Four lines fed before the cut (ESC/POS, the last model printed).
  EXPECT_NE(ReadFileBytes(captura).find(" \n \n \n \n\x1DV"), std::string::npos);
  // Five blank lines would also contain four, so the search above only proves a minimum. This one
  // rules out a longer feed.
  EXPECT_EQ(ReadFileBytes(captura).find(" \n \n \n \n \n\x1DV"), std::string::npos);

  // An unknown code prints on the component linked last.
  Ini().MiniImpressora().SetFabricante(2);
  // The loop above left the ESC/POS component linked, so code 2 links the banded one again first.
  // Code 9 then prints on it too, giving 2 + 1 + 1 = 4 prints.
  emissor.Imprimir();
  Ini().MiniImpressora().SetFabricante(9);
  emissor.Imprimir();
  EXPECT_EQ(seams_.Prints.size(), 4u);
  EXPECT_EQ(Componente().DANFE(), TEmissorNFe::DANFCeFortes());
}

TEST_F(ImpressaoEmissor, WithoutAReceiptPrinterTheDANFCeAndItsCancellationCanBeSavedFromThePreview) {
  Ini().MiniImpressora().SetFabricante(3);
  const nfcexml::TNFCeXML nota;
  TEmissorNFe& emissor = Carregado(nfe::toNFCe, ArquivoNFCe(nota));
  const std::string pdf = (pasta_ / "danfce.pdf").string();
  // The hook runs while the preview is open and saves through the function the preview itself
  // offers, as an operator would. It stays set, so it also serves the cancellation's preview
  // further down.
  seams_.WhilePreviewing = [&pdf](const report::TPreparedReport&, const report::TPreviewRequest& pedido) {
    ASSERT_TRUE(pedido.SavePdf);
    pedido.SavePdf(pdf);
  };
  emissor.Imprimir();
  ASSERT_EQ(seams_.Previews.size(), 1u);
  std::string texto = testsupport::PdfText(pdf);
  EXPECT_NE(texto.find("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR"), std::string::npos) << texto;
  EXPECT_NE(texto.find("CAFE TORRADO 500G"), std::string::npos) << texto;

  // Without this removal the text read after the second preview could still be that of the first
  // PDF.
  fs::remove(pdf);
  // The event is written for the loaded receipt's own key, so the cancellation belongs to this
  // note.
  ASSERT_FALSE(emissor.LerArquivoEvento(ArquivoEventoDe(nota.Chave())).HasError);
  emissor.ImprimirCancelado();
  ASSERT_EQ(seams_.Previews.size(), 2u);
  texto = testsupport::PdfText(pdf);
  EXPECT_NE(texto.find("CANCELAD"), std::string::npos) << texto;
  EXPECT_TRUE(Caixas().empty());
}

TEST_F(ImpressaoEmissor, TheDANFCeComponentsTakeTheMachinesReceiptSettings) {
  // The system name is global report data. It is set before the components are created, and
  // cleared after the loop so that it does not leak into other tests.
  DFeReportIdentificacao().Sistema = "Velmora Gestão";
  for (const bool ligado : {true, false}) {
    SCOPED_TRACE(ligado);
    Ini().SetPreVisualizarCFeNFCe(ligado);
    // The two side-by-side options get opposite values, so a mix-up between logo and QR code would
    // show in both rounds.
    Ini().MiniImpressora().SetLogoLateral(ligado);
    Ini().MiniImpressora().SetQRCodeLateral(!ligado);
    // The components take these settings when the emitter is created, so the old instance has to
    // go before the new values can be seen.
    TEmissorNFe::DeleteInstance();
    ASSERT_NE(Emissor(nfe::toNFCe), nullptr);
    const nfe::TDAZoNFeDANFCeFortes& fortes = *TEmissorNFe::DANFCeFortes();
    EXPECT_EQ(fortes.ImprimeTributos, trbSeparadamente);
    EXPECT_EQ(fortes.LarguraBobina, 275);
    EXPECT_EQ(fortes.MostraPreview, ligado);
    EXPECT_EQ(fortes.ImprimeLogoLateral, ligado);
    EXPECT_EQ(fortes.ImprimeQRCodeLateral, !ligado);
    EXPECT_EQ(fortes.Sistema, "Velmora Gestão");
    const nfe::TDAZoNFeDANFeESCPOS& escpos = *TEmissorNFe::DANFCeESCPOS();
    EXPECT_EQ(escpos.ImprimeTributos, trbSeparadamente);
    EXPECT_EQ(escpos.ImprimeLogoLateral, ligado);
    EXPECT_EQ(escpos.ImprimeQRCodeLateral, !ligado);
    EXPECT_EQ(escpos.Sistema, "Velmora Gestão");
  }
  DFeReportIdentificacao().Sistema.clear();

  // The roll receipt is 73 mm wide and as long as its content.
  Ini().MiniImpressora().SetFabricante(2);
  TEmissorNFe& emissor = Carregado(nfe::toNFCe, ArquivoNFCe());
  emissor.Imprimir();
  ASSERT_EQ(seams_.Prints.size(), 1u);
  ASSERT_EQ(seams_.Prints[0].Pages.Pages.size(), 1u);
  const report::TPreparedPage& pagina = seams_.Prints[0].Pages.Pages[0];
  EXPECT_DOUBLE_EQ(pagina.PaperWidthMm, 73);
  const report::TPlacedBand* rodape = pagina.FindBand("rlbRodape");
  ASSERT_NE(rodape, nullptr);
  // The page ends at the bottom of the footer band plus the lower margin, converted from
  // millimetres to pixels.
  EXPECT_EQ(pagina.Height, rodape->Rect.Bottom() + report::MmToPixels(TEmissorNFe::DANFCeFortes()->MargemInferior));
}

TEST_F(ImpressaoEmissor, EveryPrintFailureEndsInOneErrorBox) {
  TEmissorNFe& emissor = Carregado(nfe::toNFCe, ArquivoNFCe());
  // A receipt printer whose port cannot be opened.
  Ini().MiniImpressora().SetFabricante(4);
  // The folders in this path do not exist, so the port file cannot be created and opening it
  // fails.
  Ini().MiniImpressora().SetPorta((pasta_ / "nao" / "existe" / "bobina.prn").string());
  emissor.Imprimir();
  // Nothing linked yet prints with code 9: the note component has no DANFC-e.
  TEmissorNFe::GetDAZoNFe().SetDANFE(nullptr);
  // An unknown code links nothing itself, and the component was just unlinked, so there is nothing
  // left to print with.
  Ini().MiniImpressora().SetFabricante(9);
  emissor.Imprimir();
  ASSERT_EQ(Caixas().size(), 2u);
  for (const TDialogCall& caixa : Caixas()) {
    EXPECT_EQ(caixa.Texto, kFalhaImpressao);
    EXPECT_EQ(caixa.Titulo, "NFe");
    // 16 is the value of MB_ICONERROR; the file prompts further down use 64, MB_ICONINFORMATION.
    EXPECT_EQ(caixa.Flags, 16);
  }
  // The temporary receipt printer is unlinked even when its port failed to open.
  EXPECT_EQ(TEmissorNFe::DANFCeESCPOS()->PosPrinter(), nullptr);
}

TEST_F(ImpressaoEmissor, WithoutANoteTheOperatorIsAskedForTheFile) {
  TEmissorNFe& emissor = Carregado(nfe::toNFe, "");
  // Cancelled: nothing more.
  dialogos_.QueueArquivo(std::nullopt);
  emissor.Imprimir();
  // The prompt comes before the file dialog, and cancelling that dialog adds no further box.
  ASSERT_EQ(Caixas().size(), 1u);
  EXPECT_EQ(Caixas()[0].Texto, "O arquivo XML não foi encontrado.\rPor favor localize o arquivo manualmente.");
  EXPECT_EQ(Caixas()[0].Titulo, "DANFE");
  EXPECT_EQ(Caixas()[0].Flags, 64);
  ASSERT_EQ(Escolhas().size(), 1u);
  EXPECT_EQ(Escolhas()[0].Titulo, "Selecione a NFE");
  EXPECT_EQ(Escolhas()[0].Filtro, kFiltroNFe);
  EXPECT_EQ(Escolhas()[0].Extensao, "*-nfe.XML");
  EXPECT_EQ(Impressos(), 0u);

  // A file that is missing or is not a note shows the loader's message, and prints nothing.
  const std::string invalido = (pasta_ / "notas" / "lixo-nfe.xml").string();
  GravarArquivoTexto(invalido, "<nada/>");
  // The first pair names its type so that the list's element type can be deduced; the second is
  // converted to it.
  for (const auto& [arquivo, mensagem] : {std::pair<std::string, std::string>{invalido, "Arquivo não é válido."},
                                          {(pasta_ / "sumiu-nfe.xml").string(), "Arquivo não encontrado."}}) {
    dialogos_.Clear();
    dialogos_.QueueArquivo(arquivo);
    emissor.Imprimir();
    // The calls were cleared at the start of the round, so the two boxes are the prompt and then
    // the loader's message.
    ASSERT_EQ(Caixas().size(), 2u);
    EXPECT_EQ(Caixas()[1].Texto, mensagem);
    EXPECT_EQ(Caixas()[1].Titulo, "DANFE");
    EXPECT_EQ(Caixas()[1].Flags, 64);
  }
  EXPECT_EQ(Impressos(), 0u);

  dialogos_.Clear();
  dialogos_.QueueArquivo(ArquivoNFe());
  emissor.Imprimir();
  EXPECT_EQ(Impressos(), 1u);
  // With a valid file only the prompt is shown before the note prints.
  EXPECT_EQ(Caixas().size(), 1u);
}

TEST_F(ImpressaoEmissor, EventPrintsAskOnlyForTheEventWhenTheNoteIsLoaded) {
  TEmissorNFe& emissor = Carregado(nfe::toNFe, ArquivoNFe());
  dialogos_.QueueArquivo(std::nullopt);
  emissor.ImprimirCCE();
  // With the note already loaded there is no prompt box; the event's file dialog opens directly,
  // and cancelling it ends the print silently.
  EXPECT_TRUE(Caixas().empty());
  ASSERT_EQ(Escolhas().size(), 1u);
  EXPECT_EQ(Escolhas()[0].Titulo, "Selecione o Evento");
  EXPECT_EQ(Escolhas()[0].Filtro, "Arquivos XML (*.XML)|*.XML|Todos os Arquivos (*.*)|*.*");
  EXPECT_EQ(Escolhas()[0].Extensao, "*.XML");
  EXPECT_EQ(Impressos(), 0u);

  dialogos_.QueueArquivo(ArquivoEvento());
  emissor.ImprimirCancelado();
  EXPECT_EQ(Impressos(), 1u);
  // The event stays loaded: no second question.
  emissor.ImprimirCCE();
  EXPECT_EQ(Impressos(), 2u);
  // Three event prints were requested but only two dialogs opened, the cancelled one and the one
  // that supplied the file.
  EXPECT_EQ(Escolhas().size(), 2u);
  EXPECT_TRUE(Caixas().empty());

  // Cancelling the note's dialog ends silently too.
  Componente().NotasFiscais().Clear();
  // With the notes cleared, the prompt for the note returns. Cancelling its dialog stops there:
  // one box, one dialog, and the print count stays at 2.
  dialogos_.Clear();
  dialogos_.QueueArquivo(std::nullopt);
  emissor.ImprimirCancelado();
  EXPECT_EQ(Caixas().size(), 1u);
  EXPECT_EQ(Escolhas().size(), 1u);
  EXPECT_EQ(Impressos(), 2u);
}

// Waits for the fake program's record, which it moves into place whole; without a deadline of our own.
std::optional<std::string> RegistroDoDANFEExterno(const fs::path& registro) {
  // Checks every 10 ms, at most 6000 times, so about a minute. If the record never appears the
  // result is nullopt, which fails the caller's comparison instead of hanging the test.
  for (int i = 0; i < 6000 && !fs::exists(registro); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!fs::exists(registro)) return std::nullopt;
  return ReadFileBytes(registro);
}

TEST_F(ImpressaoEmissor, TheExternalDANFEProgramGetsTheFileAsOneArgument) {
  // The space in the folder name checks that the program's path is not split at blanks.
  const fs::path pastaPrograma = pasta_ / "Uni DANFE";
  fs::create_directories(pastaPrograma);
  const fs::path programa = pastaPrograma / "unidanfe.sh";
  fs::copy_file(VELMORA_FAKE_UNIDANFE, programa);
  // The copy must be executable by its owner, or it could not be started.
  fs::permissions(programa, fs::perms::owner_all);
  Ini().NFE().SetUsarUniDANFE(true);
  Ini().NFE().SetCaminhoUniDANFE(programa.string());

  // Nothing loaded since the last GetInstance: the file name is empty and nothing starts.
  const fs::path nada = pasta_ / "nada.txt";
  // This print must start nothing, so it gets a record path of its own. The path is checked only
  // after a later run has finished, which gives a wrongly started program time to leave its trace.
  setenv("VELMORA_UNIDANFE_REGISTRO", nada.c_str(), 1);
  TEmissorNFe& emissor = Carregado(nfe::toNFe, ArquivoNFe());
  // Fetching the instance again makes the emitter forget the file name of the note just loaded.
  ASSERT_NE(Emissor(), nullptr);
  emissor.Imprimir();

  // The name holds blanks, quotes, a semicolon and a command substitution. A shell would split or
  // run it; the expected record is one argument, a= followed by the unchanged path.
  const std::string arquivo = ArquivoNFe(78, "nota \"78\"; $(rm -rf x) b-nfe.xml");
  ASSERT_FALSE(emissor.LerArquivoXML(arquivo).HasError);
  const fs::path registro = pasta_ / "registro.txt";
  setenv("VELMORA_UNIDANFE_REGISTRO", registro.c_str(), 1);
  emissor.Imprimir();
  EXPECT_EQ(RegistroDoDANFEExterno(registro), "a=" + arquivo + "\n");
  EXPECT_FALSE(fs::exists(nada));

  // The event prints hand over the event file.
  const fs::path registroEvento = pasta_ / "registro-evento.txt";
  setenv("VELMORA_UNIDANFE_REGISTRO", registroEvento.c_str(), 1);
  ASSERT_FALSE(emissor.LerArquivoEvento(ArquivoEvento(78)).HasError);
  emissor.ImprimirCancelado();
  // Calling ArquivoEvento again only rewrites the same file and returns its path, so it can serve
  // as the expected value.
  EXPECT_EQ(RegistroDoDANFEExterno(registroEvento), "a=" + ArquivoEvento(78) + "\n");
  // The external program takes the place of the built-in report, so nothing was printed or
  // previewed.
  EXPECT_EQ(Impressos(), 0u);
  EXPECT_TRUE(Caixas().empty());
  EXPECT_TRUE(Escolhas().empty());
}

// The file names of a message's leaves, in order.
void NomesDosAnexos(const fakes::TMimeNode& no, std::vector<std::string>& nomes) {
  // A node's own name comes before those of its parts, which keeps the names in message order.
  if (!no.filename.empty()) nomes.push_back(no.filename);
  for (const fakes::TMimeNode& parte : no.parts) NomesDosAnexos(parte, nomes);
}
// Searches depth first for the first plain text part that is not empty. Parts with a file name are
// attachments and are skipped; without a match the result is empty.
std::string TextoSimples(const fakes::TMimeNode& no) {
  if (no.type == "text/plain" && no.filename.empty()) return no.content;
  for (const fakes::TMimeNode& parte : no.parts)
    if (std::string texto = TextoSimples(parte); !texto.empty()) return texto;
  return "";
}

class EmailEmissor : public ImpressaoEmissor {
 protected:
  void SetUp() override {
    ImpressaoEmissor::SetUp();
    Set("Email", "ServidorSMTP", "127.0.0.1");
    // The stub is a member, so it already exists and has its port when the set-up runs.
    Set("Email", "PortaEmail", std::to_string(smtp_.Port()));
    Set("Email", "UsuarioEmail", "loja");
    Set("Email", "SenhaEmail", "senha-do-smtp");
    Set("Email", "EmailRemetente", "nfe@loja.example.com");
    Set("Email", "NomeRemetente", "Loja Exemplo");
  }
  // Asks for the emitter in mailing mode and then gives its mailer the stub's CA file, so that the
  // stub's certificate can be verified during STARTTLS.
  TEmissorNFe& ParaEmail(nfe::TTipoVendaXML tipo) {
    TEmissorNFe* emissor = Emissor(tipo, nfe::toEnvioEmail);
    EXPECT_NE(emissor, nullptr) << (Mensagens().empty() ? "" : Mensagens()[0]);
    TEmissorNFe::Mail()->SMTP().Settings().caFile = smtp_.CaFile();
    return *emissor;
  }
  // Static, because it is called while the fixture's members are still being constructed.
  static fakes::TSmtpStubOptions Opcoes() {
    return fakes::TSmtpStubOptions::StartTlsComLogin("loja", "senha-do-smtp");
  }
  fakes::TSmtpStub smtp_{Opcoes()};
};

TEST_F(EmailEmissor, ArgumentAndServerProblemsAreReportedInTheResult) {
  TEmissorNFe& emissor = ParaEmail(nfe::toNFe);
  const std::string nota = ArquivoNFe();
  // Each row spoils a single argument and keeps the other one valid, so the message can only come
  // from that one.
  const struct {
    std::string xml, email, mensagem;
  } casos[] = {
      {"", "cliente@example.com", "Informe a xml."},
      {(pasta_ / "sumiu-nfe.xml").string(), "cliente@example.com", "Arquivo não encontrado."},
      {nota, "", "Informe o Email."},
      {nota, "cliente arroba example", "Email inválido."},
  };
  for (const auto& c : casos) {
    const TReturnBoolean r = emissor.EnviarEmail(c.xml, c.email);
    EXPECT_TRUE(r.HasError) << c.mensagem;
    EXPECT_FALSE(r.Value) << c.mensagem;
    EXPECT_EQ(r.Mensage, c.mensagem);
  }
  // A loaded note and a server without password.
  Set("Email", "SenhaEmail", "");
  // The emitter is fetched again after the password was emptied, so that the mailer works with the
  // changed settings.
  ParaEmail(nfe::toNFe);
  ASSERT_FALSE(emissor.LerArquivoXML(nota).HasError);
  // The XML argument is empty, but a note is loaded, so the call gets past that check and fails on
  // the server data.
  EXPECT_EQ(emissor.EnviarEmail("", "cliente@example.com").Mensage, "Dados do servidor de email inválido.");
  EXPECT_TRUE(smtp_.Messages().empty());
}

TEST_F(EmailEmissor, ANoteIsMailedOverTLSWithItsXMLAndDANFE) {
  CriarLogos();
  TEmissorNFe& emissor = ParaEmail(nfe::toNFe);
  const std::string chave = printingtest::ChaveNota(77);
  const TReturnBoolean r = emissor.EnviarEmail(ArquivoNFe(), "cliente@example.com");
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(TEmissorNFe::DANFE()->Logo, Logo("logoprn.bmp"));
  ASSERT_EQ(smtp_.Messages().size(), 1u);
  const fakes::TSmtpReceived recebida = smtp_.Messages()[0];
  EXPECT_EQ(recebida.rcptTo, std::vector<std::string>{"<cliente@example.com>"});
  const fakes::TMimeNode mensagem = fakes::ParseMime(recebida.data);
  EXPECT_EQ(mensagem.Header("Subject"), "Loja Exemplo Ltda - Nota Fiscal NF: 77");
  EXPECT_NE(TextoSimples(mensagem).find("Segue em anexo a nota fiscal eletrônica NF: 77 Chave de Acesso: " + chave),
            std::string::npos)
      << TextoSimples(mensagem);
  std::vector<std::string> anexos;
  NomesDosAnexos(mensagem, anexos);
  // The XML comes first and the PDF second, both named after the access key.
  EXPECT_EQ(anexos, (std::vector<std::string>{chave + "-nfe.xml", chave + "-nfe.pdf"}));
  // The login went over TLS only.
  ASSERT_EQ(smtp_.Sessions().size(), 1u);
  const auto credenciais = smtp_.Sessions()[0].credentials;
  // Without this check the loop below would pass even if no login had taken place.
  ASSERT_FALSE(credenciais.empty());
  for (const auto& [texto, tls] : credenciais) EXPECT_TRUE(tls) << texto;
}

TEST_F(EmailEmissor, AnNFCeAttachesTheBandedDANFCeAlsoWhereTheShopPrintsOnAReceiptPrinter) {
  // Code 4 prints on the ESC/POS component, but the mail needs a PDF, so the banded component must
  // be linked whatever the printer setting says.
  Ini().MiniImpressora().SetFabricante(4);
  TEmissorNFe& emissor = ParaEmail(nfe::toNFCe);
  const nfcexml::TNFCeXML nota;
  ASSERT_FALSE(emissor.LerArquivoXML(ArquivoNFCe(nota)).HasError);
  const TReturnBoolean r = emissor.EnviarEmail("", "cliente@example.com");
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(Componente().DANFE(), TEmissorNFe::DANFCeFortes());
  ASSERT_EQ(smtp_.Messages().size(), 1u);
  std::vector<std::string> anexos;
  NomesDosAnexos(fakes::ParseMime(smtp_.Messages()[0].data), anexos);
  EXPECT_EQ(anexos, (std::vector<std::string>{nota.Chave() + "-nfe.xml", nota.Chave() + "-nfe.pdf"}));
  EXPECT_NE(testsupport::PdfText(TEmissorNFe::DANFCeFortes()->ArquivoPDF()).find("DOCUMENTO AUXILIAR DA NOTA FISCAL"),
            std::string::npos);
}

TEST_F(EmailEmissor, ASendingFailureRaisesTheMailersException) {
  TEmissorNFe& emissor = ParaEmail(nfe::toNFe);
  // Five refusals are queued, so up to five RCPT commands are turned down. Unlike the argument
  // problems, which come back in the result, this failure leaves EnviarEmail as an exception.
  smtp_.Script("RCPT", std::vector<std::string>(5, "550 5.1.1 Caixa inexistente"));
  EXPECT_THROW(emissor.EnviarEmail(ArquivoNFe(), "cliente@example.com"), Exception);
}

}  // namespace
