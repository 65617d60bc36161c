// The DANFC-e, event and voiding receipts on a receipt printer: the tagged text that reaches a capture port
// (tags kept as text) against golden files, the layout choices of the printer's widths and tags, the links
// each print needs, and that a failed print leaves nothing behind for the next receipt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "devices/posprinter/capture_port.h"
#include "printing/danfce/danfe_escpos.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "printing/danfce/nfce_xml.h"
#include "printing/printing_fixture.h"
#include "dfe/dfe_exception.h"
#include "dfe/text_number.h"
#include "support/currency_text.h"
#include "support/file_bytes.h"

namespace {

using nfcexml::TConsumidor;
using nfcexml::TNFCeXML;

// Set by the build through a macro. ConferirGolden joins the folder and the file name with its own
// "/".
const std::string kPastaGolden = VELMORA_DANFCE_DATA_DIR;

// One capture printer and one DANFC-e component per test, both joined to the NFe component of the
// base fixture. A test loads a note with Carregar, prints with danfce and reads the result with
// Impresso. NovaImpressora swaps the printer between prints but leaves the options of danfce as
// they were, so a test that prints more than once must set back the options it changed.
class DANFeESCPOS : public printingtest::TPrintingTest {
 protected:
  void SetUp() override {
    TPrintingTest::SetUp();
    NovaImpressora(TDAZoPosPrinterModelo::ppEscPosEpson);
    danfce.SetDAZoNFe(&NFe);
  }
  // Takes the printer off danfce before the assignment to captura destroys the old one, then links
  // the new one. The capture starts empty, so Impresso returns only what is printed from here on.
  // Tags stay as text and the code page is UTF-8, which lets the accented literals and the golden
  // files be compared byte by byte. References into the old printer are dead after this call.
  void NovaImpressora(TDAZoPosPrinterModelo modelo) {
    danfce.SetPosPrinter(nullptr);
    captura = std::make_unique<TCaptura>(modelo);
    captura->impressora.SetTraduzirTags(false);
    captura->impressora.PaginaDeCodigo = TDAZoPosPaginaCodigo::pcUTF8;
    danfce.SetPosPrinter(&captura->impressora);
  }
  // Clearing first makes the loaded note number 0 of the list, the one the tests read back with
  // Items(0), and keeps an earlier note from being printed with it.
  void Carregar(const TNFCeXML& nota) {
    NFe.NotasFiscais().Clear();
    NFe.NotasFiscais().LoadFromString(nota.XML());
  }
  // What reached the port, each line break one "\n".
  std::string Impresso() {
    // The pairs must be replaced before the single returns: "a\r\nb\rc" gives "a\nb\nc", while the
    // other order would turn the pair into two line breaks.
    std::string texto = captura->Capturado();
    texto = SubstituirTextoRapido(texto, "\r\n", "\n", true, false);
    return SubstituirTextoRapido(texto, "\r", "\n", true, false);
  }
  // The golden file of the name; VELMORA_ATUALIZAR_GOLDEN=1 writes it instead.
  static void ConferirGolden(const std::string& nome, const std::string& texto) {
    const std::string arquivo = kPastaGolden + "/" + nome + ".txt";
    // It is the presence of the variable that counts, so a value of "0" also writes. After
    // writing, the comparison reads back the same text and passes; a run without the variable is
    // what really tests the receipt.
    if (std::getenv("VELMORA_ATUALIZAR_GOLDEN")) WriteFileBytes(arquivo, texto);
    EXPECT_EQ(texto, ReadFileBytes(arquivo)) << nome;
  }

  // Declared before danfce so that it is destroyed after it: the component goes away while its
  // printer still exists.
  std::unique_ptr<TCaptura> captura;
  nfe::TDAZoNFeDANFeESCPOS danfce;
};

TEST_F(DANFeESCPOS, ReceiptsOfEveryKindOfNoteMatchTheirGoldenFiles) {
  // The name of a case is also the name of its golden file. The preparing function receives a note
  // with its default values and the component already reset by the loop below.
  const struct {
    const char* nome;
    std::function<void(TNFCeXML&, nfe::TDAZoNFeDANFeESCPOS&)> preparar;
  } casos[] = {
      {"cpf_autorizada_troco_da_nota",
       [](TNFCeXML& n, nfe::TDAZoNFeDANFeESCPOS&) {
         // Agrees with the note's defaults: 30.00 paid less 25.00 due is 5.00.
         n.vTroco = "5.00";
         n.infCpl = "Volte sempre;Obrigado";
       }},
      {"cnpj_homologacao_ajustes_troco_do_componente",
       [](TNFCeXML& n, nfe::TDAZoNFeDANFeESCPOS& d) {
         n.consumidor = TConsumidor::CNPJ;
         n.tpAmb = 2;
         // The adjustments appear in the item and again in the totals because TNFCeXML adds
         // nothing up: 25.00 - 1.00 + 2.00 + 0.50 = 26.50. The payment equals the total and the
         // note has no vTroco, so the 2.50 of change set on the component below is the single
         // source of change in this case.
         n.itens[0].vDesc = "1.00";
         n.itens[0].vFrete = "2.00";
         n.itens[0].vOutro = "0.50";
         n.vDesc = "1.00";
         n.vFrete = "2.00";
         n.vOutro = "0.50";
         n.vNF = "26.50";
         n.vPag = "26.50";
         d.vTroco = C("2.50");
         d.ImprimeTributos = nfe::trbSeparadamente;
         d.vTribFed = C("1.10");
         d.vTribEst = C("2.20");
         d.vTribMun = C("0.30");
       }},
      {"estrangeiro_contingencia_offline",
       [](TNFCeXML& n, nfe::TDAZoNFeDANFeESCPOS& d) {
         n.consumidor = TConsumidor::Estrangeiro;
         // The emission type is also a digit of the access key, so the key changes with it.
         n.tpEmis = 9;
         n.comProtocolo = false;
         d.ViaConsumidor = true;
       }},
      {"nao_identificado_contingencia",
       [](TNFCeXML& n, nfe::TDAZoNFeDANFeESCPOS&) {
         n.consumidor = TConsumidor::Nenhum;
         n.tpEmis = 5;
         n.comProtocolo = false;
         // An empty phone drops the fone element from the emitter's address.
         n.foneEmit = "";
       }},
  };
  for (const auto& c : casos) {
    // A new printer for each case keeps the receipts apart; without it a golden file would also
    // have to hold the receipts of the cases before it.
    NovaImpressora(TDAZoPosPrinterModelo::ppEscPosEpson);
    // A component fresh from its constructor supplies the default vTroco, so the test needs no
    // copy of that value. These resets matter because the second case sets the change and the
    // taxes and the third sets ViaConsumidor, which would otherwise show up in the cases after
    // them.
    nfe::TDAZoNFeDANFeESCPOS padrao;
    danfce.vTroco = padrao.vTroco;
    danfce.ViaConsumidor = false;
    danfce.ImprimeTributos = nfe::trbNormal;
    danfce.vTribFed = danfce.vTribEst = danfce.vTribMun = Currency();
    TNFCeXML nota;
    c.preparar(nota, danfce);
    Carregar(nota);
    danfce.ImprimirDANFE(nullptr);
    // The whole receipt has gone to the port and nothing waits in the printer's buffer.
    EXPECT_TRUE(captura->impressora.Buffer().empty()) << c.nome;
    ConferirGolden(c.nome, Impresso());
  }
}

TEST_F(DANFeESCPOS, TheTaxTextFollowsImprimeTributos) {
  TNFCeXML nota;
  Carregar(nota);
  const std::string total = "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 3,75";
  const std::string separado = "Tributos Incidentes Lei Federal 12.741/12";
  // A null esperado means no tax text at all. The third row asks for separate taxes with a federal
  // value of zero, and the state and municipal values are not set either: the print then falls
  // back to the total, the note's vTotTrib of 3.75.
  const struct {
    nfe::TfscTributos opcao;
    const char* federal;
    const std::string* esperado;
  } casos[] = {{nfe::trbNenhum, "1.00", nullptr},
               {nfe::trbNormal, "1.00", &total},
               {nfe::trbSeparadamente, "0", &total},
               {nfe::trbSeparadamente, "1.00", &separado}};
  for (const auto& c : casos) {
    NovaImpressora(TDAZoPosPrinterModelo::ppEscPosEpson);
    danfce.ImprimeTributos = c.opcao;
    danfce.vTribFed = C(c.federal);
    danfce.ImprimirDANFE(nullptr);
    const std::string impresso = Impresso();
    // Each expected text holds the word once, so a count of 1 also proves that the total and the
    // separate heading do not print together.
    EXPECT_EQ(ContarOcorrencias(impresso, "Tributos"), c.esperado ? 1 : 0) << c.opcao;
    if (c.esperado) {
      EXPECT_NE(impresso.find(*c.esperado), std::string::npos) << c.opcao;
    }
  }
}

TEST_F(DANFeESCPOS, MarkupInsideTheNotePrintsAsTextAndCutsNothing) {
  TNFCeXML nota;
  // The entities are for the XML reader: the product name becomes "<n>TV</n> </corte>" in the
  // loaded note. Sistema, further down, does not pass through XML and is given with its plain "<"
  // and ">".
  nota.itens[0].xProd = "&lt;n&gt;TV&lt;/n&gt; &lt;/corte&gt;";
  nota.xNomeDest = "JOAO &lt;e&gt;";
  Carregar(nota);
  // With the tags translated: the characters reach the paper, the receipt's own cut is the only one.
  captura->impressora.SetTraduzirTags(true);
  danfce.Sistema = "Caixa <1>";
  danfce.ImprimirDANFE(nullptr);
  const std::string impresso = Impresso();
  EXPECT_NE(impresso.find("<n>TV</n> </corte>"), std::string::npos);
  EXPECT_NE(impresso.find("JOAO <e>"), std::string::npos);
  EXPECT_NE(impresso.find("Caixa <1>"), std::string::npos);
  // GS V is the ESC/POS command that cuts the paper. Were the "</corte>" of the product name taken
  // as a tag, the count would be 2.
  EXPECT_EQ(ContarOcorrencias(impresso, "\x1d" "V"), 1);
}

TEST_F(DANFeESCPOS, WithoutCondensedFontTheNormalWidthIsUsedAndNothingSideBySide) {
  TNFCeXML nota;
  Carregar(nota);
  // Both side by side options are on, so the absence of "<mp>" below comes from the lack of
  // condensed font and not from the options.
  danfce.SuportaCondensado = false;
  danfce.ImprimeQRCodeLateral = true;
  danfce.ImprimeLogoLateral = true;
  danfce.ImprimirDANFE(nullptr);
  const std::string impresso = Impresso();
  EXPECT_EQ(impresso.find("<c>"), std::string::npos);
  EXPECT_EQ(impresso.find("<mp>"), std::string::npos);
  const int W = captura->impressora.ColunasFonteNormal;
  // The two parts are pushed to the edges of a line of W columns. The line breaks on both sides
  // make the find fail if the line has any other width or carries a tag.
  EXPECT_NE(impresso.find("\n" + JustificarNoSeparador("Qtde. total de itens|001", W, U'|', U' ', false) + "\n"),
            std::string::npos);
}

TEST_F(DANFeESCPOS, SideBySideNeedsMoreThan47ColumnsAndPageMode) {
  TNFCeXML nota;
  Carregar(nota);
  danfce.ImprimeQRCodeLateral = true;
  danfce.ImprimeLogoLateral = true;
  danfce.ImprimirDANFE(nullptr);
  std::string impresso = Impresso();
  ASSERT_NE(impresso.find("<mp>"), std::string::npos);
  // Valid until NovaImpressora replaces the printer in the loop below; after that the test goes
  // through captura again.
  TDAZoPosPrinter& p = captura->impressora;
  const int alturaQR = p.CalcularAlturaQRCodeAlfaNumM(nota.qrCode);
  // Half the QR height is taken from 270 dots and the rest is split in two. A height of 300 gives
  // (270 - 150) / 2 = 60, and the region is 210 wide, ending at 270 where the data begins. From a
  // height of 540 on, the edge is 0 and the region takes the full 270.
  const int esquerda = std::max(0, 270 - alturaQR / 2) / 2;
  const std::string regiaoQR = p.ConfigurarRegiaoModoPagina(esquerda, 0, 0, 270 - esquerda);
  // The left region starts at the edge the QR's height gives, the data region at 270 dots, 325 wide.
  const std::string inicio = regiaoQR.substr(0, regiaoQR.find(">") + 1);
  EXPECT_NE(impresso.find("<mp>" + inicio), std::string::npos) << impresso;
  EXPECT_NE(impresso.find("</zera><mp>"), std::string::npos);
  EXPECT_NE(impresso.find("</logo>"), std::string::npos);

  // 47 columns or a printer without page mode: stacked.
  for (int caso = 0; caso < 2; ++caso) {
    // The two side by side options stay on in danfce. Case 0 keeps the model that has just printed
    // side by side and lowers the columns to 47, the largest width that still stacks; case 1
    // leaves the columns alone and changes the model, so each cause is tested by itself.
    NovaImpressora(caso == 0 ? TDAZoPosPrinterModelo::ppEscPosEpson : TDAZoPosPrinterModelo::ppEscBematech);
    if (caso == 0) captura->impressora.ColunasFonteNormal = 47;
    danfce.ImprimirDANFE(nullptr);
    impresso = Impresso();
    EXPECT_EQ(impresso.find("<mp>"), std::string::npos) << caso;
    EXPECT_NE(impresso.find("<qrcode>"), std::string::npos) << caso;
  }
}

TEST_F(DANFeESCPOS, NarrowPrintersDropExpandedTotalsAndFixedItemColumns) {
  TNFCeXML nota;
  Carregar(nota);
  danfce.SuportaCondensado = false;
  // With condensed font off the normal columns rule the layout, so the expected lines are built
  // for 40 columns. The item prints as one line of three parts, quantity, unit price and total,
  // spread over that width.
  captura->impressora.ColunasFonteNormal = 40;
  danfce.ImprimirDANFE(nullptr);
  const std::string impresso = Impresso();
  EXPECT_EQ(impresso.find("<e>Valor total"), std::string::npos);
  EXPECT_NE(impresso.find("</ae>" + JustificarNoSeparador("Valor total R$|25,00", 40, U'|', U' ', false)),
            std::string::npos);
  EXPECT_NE(impresso.find("</ae>" + JustificarNoSeparador("2,00|UN X 12,50|25,00", 40, U'|', U' ', false)),
            std::string::npos)
      << impresso;
  // No adjustments: one expanded total line on a wide printer, no amount to pay.
  NovaImpressora(TDAZoPosPrinterModelo::ppEscPosEpson);
  // The new printer does not bring the option back, as it belongs to danfce.
  danfce.SuportaCondensado = true;
  danfce.ImprimirDANFE(nullptr);
  const std::string largo = Impresso();
  // Without discount, freight or other charges the total and the amount to pay are the same 25.00,
  // so one line is enough.
  EXPECT_EQ(ContarOcorrencias(largo, "Valor total R$"), 1);
  EXPECT_NE(largo.find("<e>Valor total R$"), std::string::npos);
  EXPECT_EQ(largo.find("Valor a Pagar R$"), std::string::npos);
}

TEST_F(DANFeESCPOS, OneLineLayoutCutsTheDescriptionAndAlignsItsContinuation) {
  TNFCeXML nota;
  // 61 characters: with the 8 of number and code before it and the 22 of quantity, price and total
  // after it, the uncut line would need 91 columns.
  nota.itens[0].xProd = "CAFE TORRADO E MOIDO EXTRA FORTE EMBALAGEM A VACUO 500 GRAMAS";
  nota.itens[0].infAdProd = "LOTE 42";
  Carregar(nota);
  danfce.SetImprimeEmUmaLinha(true);
  danfce.ImprimirDANFE(nullptr);
  const std::string impresso = Impresso();
  const int W = captura->impressora.ColunasFonteCondensada();
  // The item number in three digits and the product code, which TNFCeXML makes from 100 plus the
  // item number.
  const std::string antes = "001 101 ";
  const size_t pos = impresso.find("</ae><c>" + antes);
  ASSERT_NE(pos, std::string::npos) << impresso;
  const size_t fim = impresso.find('\n', pos);
  // The 8 skips the tags "</ae><c>", which take no room on the paper. That antes is also 8
  // characters long is a coincidence; it stays in linha and counts for the width.
  const std::string linha = impresso.substr(pos + 8, fim - pos - 8);
  EXPECT_EQ(TamanhoTexto(linha), W) << linha;
  // 22 is the length of this text with its leading blank, so the line must end with it exactly.
  EXPECT_EQ(linha.substr(linha.size() - 22), " 2,00 UN X 12,50 25,00");
  const size_t fim2 = impresso.find('\n', fim + 1);
  // The additional information starts under the description, past the 8 columns of number and
  // code.
  EXPECT_EQ(impresso.substr(fim + 1, fim2 - fim - 1), std::string(antes.size(), ' ') + "LOTE 42");
}

TEST_F(DANFeESCPOS, QRTextAndAddressComeFromTheNoteOrFromTheURLBuilders) {
  // A note that carries both needs no builder (this component has no CSC: a call would fail).
  TNFCeXML propria;
  Carregar(propria);
  danfce.ImprimirDANFE(nullptr);
  std::string impresso = Impresso();
  EXPECT_NE(impresso.find("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>" +
                          std::to_string(captura->impressora.ConfigQRCode.LarguraModulo) + "</qrcode_largura><qrcode>" +
                          propria.qrCode + "</qrcode>"),
            std::string::npos);
  EXPECT_NE(impresso.find(propria.urlChave), std::string::npos);

  TNFCeXML semTextos;
  // With both texts empty the note has no infNFeSupl element, and the print has to ask the
  // component for the two addresses.
  semTextos.qrCode.clear();
  semTextos.urlChave.clear();
  Carregar(semTextos);
  NovaImpressora(TDAZoPosPrinterModelo::ppEscPosEpson);
  // The component has no CSC yet, so the builder refuses. The same component and printer then
  // succeed once the table and the CSC are set, with no need to load the note again.
  EXPECT_EQ(nfcexml::MensagemDe([&] { danfce.ImprimirDANFE(nullptr); }), "CSC não informado (Configuracoes.Geral.CSC)");
  nfcexml::ConfigurarURLs(NFe, Pasta.Path());
  danfce.ImprimirDANFE(nullptr);
  impresso = Impresso();
  const nfe::TNFe& n = NFe.NotasFiscais().Items(0).NFe();
  // The expected text comes from the same builder, so what is tested is the arguments the print
  // passes: the state 35, the environment, the key, the consumer's CPF, and the issue date, totals
  // and digest read from the loaded note.
  const std::string qr = NFe.GetURLQRCode(35, taProducao, semTextos.Chave(), "12345678909", n.Ide.dEmi,
                                          n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS, n.signature.DigestValue, 4.00);
  EXPECT_NE(impresso.find("<qrcode>" + qr + "</qrcode>"), std::string::npos) << impresso;
  EXPECT_NE(impresso.find("</ce><c>" + NFe.GetURLConsultaNFCe(35, taProducao, 4.00) + "\n"), std::string::npos);
}

TEST_F(DANFeESCPOS, SummaryKeepsTheItemCountAndRestoresImprimeItens) {
  TNFCeXML nota;
  Carregar(nota);
  danfce.ImprimirDANFEResumido(nullptr);
  const std::string impresso = Impresso();
  EXPECT_EQ(impresso.find("CAFE TORRADO"), std::string::npos);
  EXPECT_EQ(impresso.find("#"), std::string::npos);
  EXPECT_NE(impresso.find("Qtde. total de itens"), std::string::npos);
  // The summary leaves the items out, yet the caller's option must read as it did before the call.
  EXPECT_TRUE(danfce.ImprimeItens);

  // Also after a failure while building (no QR text and no CSC).
  TNFCeXML semQR;
  // Only the QR text goes; the consultation address stays, so the failure comes from the QR
  // builder.
  semQR.qrCode.clear();
  Carregar(semQR);
  EXPECT_THROW(danfce.ImprimirDANFEResumido(nullptr), std::exception);
  EXPECT_TRUE(danfce.ImprimeItens);
}

TEST_F(DANFeESCPOS, AFailedBuildLeavesNothingForTheNextReceipt) {
  TNFCeXML semQR;
  semQR.qrCode.clear();
  Carregar(semQR);
  // Stands for a caller's line still waiting in the buffer when the DANFC-e is asked for.
  captura->impressora.AdicionarLinhaBuffer("linha de outro recibo");
  EXPECT_THROW(danfce.ImprimirDANFE(nullptr), std::exception);
  // One line left means that the failed build added nothing of its own and did not discard the
  // caller's line.
  ASSERT_EQ(captura->impressora.Buffer().size(), 1u);
  // Sends the waiting line to the port, so that it comes out before the good receipt.
  captura->impressora.Imprimir("");
  TNFCeXML boa;
  Carregar(boa);
  danfce.ImprimirDANFE(nullptr);
  const std::string impresso = Impresso();
  // Lines kept from the failed build would print the consumer's name a second time, and its first
  // and last positions would then differ.
  EXPECT_EQ(impresso.find("MARIA DA SILVA"), impresso.rfind("MARIA DA SILVA"));
  // The other receipt's line printed alone, before this receipt's reset.
  EXPECT_EQ(ContarOcorrencias(impresso, "linha de outro recibo"), 1);
  EXPECT_LT(impresso.find("linha de outro recibo"), impresso.find("</zera>"));
}

TEST_F(DANFeESCPOS, EventAndVoidingReceiptsMatchTheirGoldenFiles) {
  TNFCeXML nota;
  Carregar(nota);
  // The event is read for the key of the note just loaded.
  NFe.EventoNFe().LerXMLFromString(printingtest::XMLEvento(nota.Chave()));
  danfce.ImprimirEVENTO(nullptr);
  ConferirGolden("evento_cancelamento", Impresso());

  // A cancelled note's DANFC-e is its event receipt.
  NovaImpressora(TDAZoPosPrinterModelo::ppEscPosEpson);
  // Compared with the same golden file as the event print above. While golden files are being
  // rewritten this second call writes that file again, so it takes a normal run to compare the two
  // prints.
  danfce.Cancelada = true;
  danfce.ImprimirDANFE(nullptr);
  danfce.Cancelada = false;
  ConferirGolden("evento_cancelamento", Impresso());

  NovaImpressora(TDAZoPosPrinterModelo::ppEscPosEpson);
  ASSERT_TRUE(NFe.InutNFe().LerXMLFromString(printingtest::XMLInutilizacao()));
  danfce.ImprimirINUTILIZACAO(nullptr);
  ConferirGolden("inutilizacao", Impresso());
}

TEST_F(DANFeESCPOS, ACorrectionLetterPrintsItsCorrection) {
  TNFCeXML nota;
  Carregar(nota);
  std::string evento = printingtest::XMLEvento(nota.Chave());
  // Turns the cancellation event into a correction letter by replacing its text. The searched
  // pieces must match what XMLEvento writes character by character, or the event stays a
  // cancellation and the expectations below fail.
  evento = SubstituirTextoRapido(evento, "<tpEvento>110111</tpEvento>", "<tpEvento>110110</tpEvento>", true, false);
  evento = SubstituirTextoRapido(evento, "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
                                         "<xJust>Pedido cancelado pelo cliente</xJust>",
                                 "<descEvento>Carta de Correcao</descEvento><xCorrecao>Endereco &lt;n&gt; certo"
                                 "</xCorrecao>",
                                 true, false);
  NFe.EventoNFe().LerXMLFromString(evento);
  danfce.ImprimirDANFECancelado(nullptr);
  const std::string impresso = Impresso();
  // A "<" inside the correction reaches the printer as the tag "</lt>" while ">" stays as it is.
  // Thus "<n>" shows as "</lt>n>" here, where tags are kept as text, and does not switch on bold.
  EXPECT_NE(impresso.find("</fn></ce><n>CORREÇÃO</n>\n</fn></ae>Endereco </lt>n> certo"), std::string::npos)
      << impresso;
  EXPECT_EQ(impresso.find("JUSTIFICATIVA"), std::string::npos);
  EXPECT_NE(impresso.find("</fn></ae>Evento:    110110\n"), std::string::npos);
}

TEST_F(DANFeESCPOS, MissingLinksRaiseTheirMessages) {
  TNFCeXML nota;
  Carregar(nota);
  const nfe::TNFe& n = NFe.NotasFiscais().Items(0).NFe();
  // Starts with no links and gains just the printer, so each call below stops at the next thing it
  // needs.
  nfe::TDAZoNFeDANFeESCPOS solto;
  EXPECT_EQ(nfcexml::MensagemDe([&] { solto.ImprimirDANFE(&n); }), "Componente PosPrinter não associado");
  solto.SetPosPrinter(&captura->impressora);
  // With a null note the print has to take its notes from the component, which is not linked; the
  // calls given &n get past that point and fail on the event or on the voiding object.
  EXPECT_EQ(nfcexml::MensagemDe([&] { solto.ImprimirDANFE(nullptr); }), "Componente DAZoNFe não atribuído");
  EXPECT_EQ(nfcexml::MensagemDe([&] { solto.ImprimirDANFECancelado(&n); }), "Arquivo de Evento não informado!");
  EXPECT_EQ(nfcexml::MensagemDe([&] { solto.ImprimirINUTILIZACAO(&n); }), "Objeto de inutilização não atribuído.");
  EXPECT_EQ(nfcexml::MensagemDe([&] { solto.ImprimirINUTILIZACAO(nullptr); }), "Componente DAZoNFe não atribuído");
  // From here on n refers to a note that no longer exists and must not be used.
  NFe.NotasFiscais().Clear();
  EXPECT_EQ(nfcexml::MensagemDe([&] { danfce.ImprimirEVENTO(nullptr); }),
            "XML da NFe não informado, obrigatório para o modelo ESCPOS");
  // A printer that goes away clears the link.
  captura.reset();
  EXPECT_EQ(danfce.PosPrinter(), nullptr);
  EXPECT_EQ(solto.PosPrinter(), nullptr);
}

}  // namespace
