// The event print on the real engine, one fixture per event type: the boxes each type shows, the title and
// texts, the note's identification taken from the key, the emitter and recipient only with a loaded note,
// the footer, the font rules, logo and watermark; the PDF read back with pdftotext and zbarimg.
#include <gtest/gtest.h>

#include <algorithm>

#include "printing/danfe/danfe_evento_rl.h"
#include "printing/danfe/documentos_xml.h"
#include "printing/danfe/danfe_layout_fixture.h"
#include "support/pdf_tools.h"

using namespace nfe;

namespace {

// The ";" marks a line break: the print shows this text on two lines, split between "5102" and
// "leia-se".
const char* const kCorrecaoEvento = "Onde se le CFOP 5102;leia-se CFOP 5405";
// 21 at positions 3-4, 05 at 5-6, model 55, series 001, number 000001234.
const char* const kChaveMaio21 = "35210511222333000181550010000012341123456706";

// Adds to the layout fixture the registration of the event layout and a helper that goes from
// event type to printed page. Tests compare the placed bands and items by name, so a band or
// control renamed in the layout must be renamed here too.
class DANFeEventoTest : public layoutteste::TLayoutTest {
 protected:
  // The base prepares the environment first; the layout must be registered before the first
  // ImprimirEVENTO.
  void SetUp() override {
    TLayoutTest::SetUp();
    RegistrarLayoutEventoDANFeRetrato();
  }
  // Loads the note of the key (unless none) and one event, prints it and returns its one page.
  const report::TPreparedPage& Imprimir(const std::string& tpEvento, const std::string& detalhe,
                                        bool comNota = true) {
    // A test calls this several times. Without clearing, earlier notes and events would remain and
    // the single page expected below could become several.
    NFe.NotasFiscais().Clear();
    NFe.EventoNFe().Evento.Clear();
    documentosxml::TNotaXML nota;
    if (comNota) NFe.NotasFiscais().LoadFromString(nota.XML());
    // The event carries the key of the default note even when that note is not loaded, so comNota
    // changes just what the print can find beyond the key.
    EXPECT_TRUE(NFe.EventoNFe().LerXMLFromString(documentosxml::EventoXML(nota.Chave(), tpEvento, detalhe)));
    danfe.ImprimirEVENTO(nullptr);
    // Takes the latest print, as earlier ones stay in the list. The page belongs to that list; the
    // tests here finish reading one page before they print the next. When there is no page, at(0)
    // throws and ends the test.
    EXPECT_EQ(seams.Prints.back().Pages.Pages.size(), 1u);
    return seams.Prints.back().Pages.Pages.at(0);
  }
  // A band that was not printed is absent from the prepared page, and FindBand gives null for it.
  static bool Tem(const report::TPreparedPage& p, const std::string& banda) { return p.FindBand(banda) != nullptr; }
};

TEST_F(DANFeEventoTest, CartaDeCorrecaoComCondicoesECorrecao) {
  const report::TPreparedPage& p =
      Imprimir("110110", "<descEvento>Carta de Correcao</descEvento><xCorrecao>" + std::string(kCorrecaoEvento) +
                             "</xCorrecao>");
  EXPECT_EQ(Texto(p, "rllTitulo"), "CARTA DE CORREÇÃO ELETRÔNICA");
  EXPECT_EQ(Texto(p, "rllNomeEvento"), "CARTA DE CORREÇÃO ELETRÔNICA");
  EXPECT_EQ(Texto(p, "RLLabel21"), "CONDIÇÕES DE USO");
  EXPECT_EQ(Texto(p, "RLLabel6"), "CORREÇÃO");
  EXPECT_FALSE(Tem(p, "rlbJustificativa"));
  ASSERT_TRUE(Tem(p, "rlbCondUso"));
  ASSERT_TRUE(Tem(p, "rlbCorrecao"));
  // Each numbered clause of the legal text starts its own line (after the blank that followed its ";").
  const std::string condicoes = Texto(p, "rlmCondUso");
  for (const char* clausula : {"com:\nI - as variaveis", "\n II - a correcao", "\n III - a data de emissao"})
    EXPECT_NE(condicoes.find(clausula), std::string::npos) << clausula << "\n" << condicoes;
  EXPECT_EQ(Texto(p, "rlmCorrecao"), "Onde se le CFOP 5102\nleia-se CFOP 5405");
  // The correction's box is framed on four sides around its text, under the conditions.
  const report::TPlacedBand& correcao = *p.FindBand("rlbCorrecao");
  // Counts the line items alone, since the band also holds its text: one line per side of the
  // frame.
  EXPECT_EQ(std::count_if(correcao.Items.begin(), correcao.Items.end(),
                          [](const report::TPlacedItem& i) { return i.Kind == report::TItemKind::Line; }),
            4);
  // Guards against overlapping boxes; the loop below checks that no text or frame line passes the
  // bottom of its own band.
  EXPECT_GE(correcao.Rect.Top, p.FindBand("rlbCondUso")->Rect.Bottom());
  for (const report::TPlacedBand* banda : {&correcao, p.FindBand("rlbCondUso")})
    for (const report::TPlacedItem& item : banda->Items) EXPECT_LE(item.Rect.Bottom(), banda->Rect.Bottom());

  // These four come from digits of the key: model 55, series 001, number 000001234 shown in groups
  // of three, and the year and month 2404 shown as "04/24".
  EXPECT_EQ(Texto(p, "rllModeloNF"), "55");
  EXPECT_EQ(Texto(p, "rllSerieNF"), "001");
  EXPECT_EQ(Texto(p, "rllNumNF"), "000.001.234");
  EXPECT_EQ(Texto(p, "rllMesAnoEmissaoNF"), "04/24");
  EXPECT_EQ(Texto(p, "rllOrgao"), "35");
  EXPECT_EQ(Texto(p, "rllAmbiente"), "PRODUÇÃO");
  EXPECT_EQ(Texto(p, "rllDataHoraEvento"), "06/04/2024 09:00:00");
  EXPECT_EQ(Texto(p, "rllEvento"), "110110");
  EXPECT_EQ(Texto(p, "rllDescrEvento"), "Carta de Correcao");
  EXPECT_EQ(Texto(p, "rllSeqEvento"), "1");
  EXPECT_EQ(Texto(p, "rllVersaoEvento"), "1");
  // Joins the status code and its reason in one text.
  EXPECT_EQ(Texto(p, "rllStatusEvento"), "135 - Evento registrado e vinculado a NF-e");
  EXPECT_EQ(Texto(p, "rllProtocoloEvento"), "135240000000002");
  EXPECT_EQ(Texto(p, "rllDataHoraRegistro"), "06/04/2024 09:00:05");
  // From here on the values come from the loaded note; by the key alone these two boxes are not
  // printed.
  EXPECT_EQ(Texto(p, "rllEmitNome"), "LOJA EXEMPLO LTDA");
  EXPECT_EQ(Texto(p, "rllEmitCNPJ"), "11.222.333/0001-81");
  EXPECT_EQ(Texto(p, "rllEmitEndereco"), "RUA DAS FLORES, 100");
  EXPECT_EQ(Texto(p, "rllEmitCEP"), "01310-100");
  EXPECT_EQ(Texto(p, "rllEmitFone"), "(11)3333-4444");
  EXPECT_EQ(Texto(p, "rllDestNome"), "MARIA DA SILVA");
  // The recipient is a person: the same field takes a CPF and formats it with the CPF mask.
  EXPECT_EQ(Texto(p, "rllDestCNPJ"), "123.456.789-09");
  EXPECT_EQ(Texto(p, "rllDestEndereco"), "AVENIDA BRASIL, 200 APTO 5");
  EXPECT_EQ(Texto(p, "rllDestUF"), "SP");

  // Prints the same event again, this time to a file, to show that the page survives the PDF
  // writer and that its accented text can be read back.
  danfe.ImprimirEVENTOPDF(nullptr);
  const std::string arquivo = danfe.ArquivoPDF();
  const std::string texto = testsupport::PdfText(arquivo);
  for (const char* esperado : {"CARTA DE CORREÇÃO ELETRÔNICA", "NOTA FISCAL ELETRÔNICA", "CONDIÇÕES DE USO",
                               "leia-se CFOP 5405", "DESTINATÁRIO / REMETENTE", "CONSULTE A AUTENTICIDADE"})
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado;
  // Comparing the whole list requires exactly one symbol on the page, holding the bare key without
  // the blanks of the printed one.
  EXPECT_EQ(testsupport::DecodeSymbols(arquivo), std::vector<std::string>{documentosxml::TNotaXML{}.Chave()});
}

TEST_F(DANFeEventoTest, CaixasPorTipoDeEvento) {
  documentosxml::TNotaXML substituta;
  // Another note number gives another key, so the replacing note cannot be mistaken for the
  // cancelled one.
  substituta.nNF = 1300;
  const std::string chaveSubstituta = substituta.Chave();
  // The four flags tell which parts must be on the page, in the order justification box,
  // conditions box, correction label and correction box. The label has its own flag because it is
  // checked by its text and not by a band.
  struct Caso {
    const char* tipo;
    std::string detalhe;
    const char* titulo;
    bool justificativa, condUso, rotuloCorrecao, correcao;
    std::string textoJustificativa;
  };
  // The confirmation, awareness and unknown operation events have no xJust: their justification
  // box still prints, with empty text. Cancellation by substitution shows all the boxes, and its
  // justification gains a second line with the key of the replacing note.
  const Caso casos[] = {
      {"110111", "<descEvento>Cancelamento</descEvento><nProt>1</nProt><xJust>Pedido cancelado pelo cliente</xJust>",
       "CANCELAMENTO DE NF-E", true, false, false, false, "Pedido cancelado pelo cliente"},
      {"210200", "<descEvento>Confirmacao da Operacao</descEvento>", "CONFIRMAÇÃO DA OPERAÇÃO", true, false, false,
       false, ""},
      {"210210", "<descEvento>Ciencia da Operacao</descEvento>", "CIÊNCIA DA EMISSÃO/OPERAÇÃO", true, false, false,
       false, ""},
      {"210220", "<descEvento>Desconhecimento da Operacao</descEvento>", "DESCONHECIMENTO DA OPERAÇÃO", true, false,
       false, false, ""},
      {"210240", "<descEvento>Operacao nao Realizada</descEvento><xJust>Mercadoria devolvida na portaria</xJust>",
       "OPERAÇÃO NÃO REALIZADA", true, false, false, false, "Mercadoria devolvida na portaria"},
      {"110112",
       "<descEvento>Cancelamento por substituicao</descEvento><xJust>Emitida em duplicidade pelo caixa</xJust>"
       "<chNFeRef>" + chaveSubstituta + "</chNFeRef>",
       "CANCELAMENTO DE NF-E POR SUBSTITUIÇÃO", true, true, true, true,
       "Emitida em duplicidade pelo caixa\n" + chaveSubstituta},
  };
  for (const Caso& caso : casos) {
    const report::TPreparedPage& p = Imprimir(caso.tipo, caso.detalhe);
    EXPECT_EQ(Texto(p, "rllTitulo"), caso.titulo) << caso.tipo;
    EXPECT_EQ(Tem(p, "rlbJustificativa"), caso.justificativa) << caso.tipo;
    EXPECT_EQ(Tem(p, "rlbCondUso"), caso.condUso) << caso.tipo;
    // The label counts as shown when it has text, so a label left on the page but blanked counts
    // as hidden.
    EXPECT_EQ(!Texto(p, "RLLabel6").empty(), caso.rotuloCorrecao) << caso.tipo;
    EXPECT_EQ(Tem(p, "rlbCorrecao"), caso.correcao) << caso.tipo;
    EXPECT_EQ(Texto(p, "rlmJustificativa"), caso.textoJustificativa) << caso.tipo;
    if (caso.justificativa) {
      EXPECT_EQ(Texto(p, "rllJustificativa"), "JUSTIFICATIVA") << caso.tipo;
    }
  }

  // A long justification grows its box, which still holds every line.
  std::string longa;
  while (longa.size() < 500) longa += "Cliente desistiu da compra apos a emissao ";
  const report::TPreparedPage& longo =
      Imprimir("110111", "<descEvento>Cancelamento</descEvento><xJust>" + longa + "</xJust>");
  const report::TPlacedBand& caixa = *longo.FindBand("rlbJustificativa");
  // Growth alone is not enough: the loop after it catches a text or frame line left below the new
  // bottom.
  EXPECT_GT(caixa.Rect.Height, 56);
  for (const report::TPlacedItem& item : caixa.Items) EXPECT_LE(item.Rect.Bottom(), caixa.Rect.Bottom());

  // EPEC: the four description lines under "DESCRIÇÃO", no correction.
  const report::TPreparedPage& epec =
      Imprimir("110140",
               "<descEvento>EPEC</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>1</verAplic>"
               "<dhEmi>2024-04-05T10:20:30-03:00</dhEmi><tpNF>1</tpNF><IE>123456789110</IE><dest><UF>SP</UF>"
               "<CPF>12345678909</CPF><vNF>1234567.89</vNF><vICMS>222.22</vICMS><vST>0.00</vST></dest>");
  EXPECT_EQ(Texto(epec, "rllTitulo"), "EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC");
  EXPECT_EQ(Texto(epec, "RLLabel21"), "DESCRIÇÃO");
  // Reuses the box that holds the conditions of use in a correction letter. The recipient is
  // printed as bare digits, the amounts in Brazilian format, 1234567.89 as "1.234.567,89", and the
  // zero ICMS ST keeps its line.
  EXPECT_EQ(Texto(epec, "rlmCondUso"),
            "Destinatário    : 12345678909\nValor da Nota   : 1.234.567,89\nValor do ICMS   : 222,22\n"
            "Valor do ICMS ST: 0,00");
  EXPECT_EQ(Texto(epec, "RLLabel6"), "");
  EXPECT_FALSE(Tem(epec, "rlbCorrecao"));
  EXPECT_FALSE(Tem(epec, "rlbJustificativa"));
}

TEST_F(DANFeEventoTest, SemNotaPelaChaveETipoDesconhecido) {
  // Does not go through Imprimir, which would load the note: here the print has just the event and
  // its key.
  NFe.EventoNFe().Evento.Clear();
  // The last argument is the environment: 2 gives the homologation text expected below, while the
  // other events in these tests print as production.
  ASSERT_TRUE(NFe.EventoNFe().LerXMLFromString(documentosxml::EventoXML(
      kChaveMaio21, "110111", "<descEvento>Cancelamento</descEvento><xJust>Cancelada por erro de digitacao</xJust>",
      "2")));
  danfe.ImprimirEVENTO(nullptr);
  const report::TPreparedPage& p = seams.Prints.back().Pages.Pages.at(0);
  EXPECT_EQ(Texto(p, "rllModeloNF"), "55");
  EXPECT_EQ(Texto(p, "rllSerieNF"), "001");
  EXPECT_EQ(Texto(p, "rllNumNF"), "000.001.234");
  // Positions 3 to 6 of the key hold 2105, shown as "05/21". The event itself is from April 2024,
  // so this value can come from nowhere but the key.
  EXPECT_EQ(Texto(p, "rllMesAnoEmissaoNF"), "05/21");
  // The 44 digits are printed in eleven groups of four.
  EXPECT_EQ(Texto(p, "rllChaveNFe"), "3521 0511 2223 3300 0181 5500 1000 0012 3411 2345 6706");
  EXPECT_EQ(Texto(p, "rllAmbiente"), "HOMOLOGAÇÃO - SEM VALOR FISCAL");
  EXPECT_FALSE(Tem(p, "rlbEmitente"));
  EXPECT_FALSE(Tem(p, "rlbDestinatario"));

  // A type the print does not know keeps the design texts and every box.
  const report::TPreparedPage& outro = Imprimir("111500", "<descEvento>Pedido de Prorrogacao</descEvento>");
  EXPECT_EQ(Texto(outro, "rllTitulo"), "NOME DO EVENTO");
  EXPECT_EQ(Texto(outro, "rllNomeEvento"), "NOME DO EVENTO");
  for (const char* banda : {"rlbJustificativa", "rlbCondUso", "rlbCorrecao", "rlbEmitente"})
    EXPECT_TRUE(Tem(outro, banda)) << banda;
}

TEST_F(DANFeEventoTest, RodapeFontesLogoEMarcaDagua) {
  const std::string cancelamento = "<descEvento>Cancelamento</descEvento><xJust>Pedido cancelado pelo cliente</xJust>";
  // Printed before any option is set, to hold the defaults the second half of the test is compared
  // with.
  const report::TPreparedPage& semRodape = Imprimir("110111", cancelamento);
  // The band itself must be there, as it is read directly; it is the two items that are left out
  // when Usuario and Sistema are empty.
  EXPECT_EQ(semRodape.FindBand("rlbUsuario")->FindItem("rllUsuario"), nullptr);
  EXPECT_EQ(semRodape.FindBand("rlbUsuario")->FindItem("rllSistema"), nullptr);
  // Times New Roman by default, captions 8 pixels plain and values 12 pixels, plain without Negrito.
  const report::TPlacedItem& legenda = *semRodape.FindBand("rlbEvento")->FindItem("rllStatusEvento_Legenda");
  const report::TPlacedItem& valor = *semRodape.FindBand("rlbEvento")->FindItem("rllStatusEvento");
  EXPECT_EQ(legenda.Font.Name, "Times New Roman");
  // Font sizes are in points: at 96 pixels per inch, 8 pixels are 8 x 72 / 96 = 6 points and 12
  // pixels are 9.
  EXPECT_DOUBLE_EQ(legenda.Font.Size, 6);
  EXPECT_DOUBLE_EQ(valor.Font.Size, 9);
  EXPECT_FALSE(valor.Font.Bold);
  // Without a logo the title starts 8 from the band's left edge; the same measure is taken again
  // below with the logo in place.
  EXPECT_EQ(semRodape.FindBand("rlbCabecalho")->FindItem("rllTitulo")->Rect.Left,
            semRodape.FindBand("rlbCabecalho")->Rect.Left + 8);
  EXPECT_TRUE(semRodape.Background.empty());

  // All the options change at once, followed by a single print, so each expectation below concerns
  // a different part of the same page.
  danfe.Usuario = "JOAO";
  danfe.Sistema = "Gestão da Loja";
  danfe.Fonte.Nome = nfCourierNew;
  danfe.Fonte.Negrito = true;
  const std::string logo = (Pasta / "logo.bmp").string();
  // The test writes its own small image and uses it both as logo and as watermark, so it depends
  // on no outside file.
  report::TBitmap(50, 40).SaveToBmpFile(logo);
  danfe.Logo = logo;
  danfe.MarcadAgua = logo;
  const report::TPreparedPage& p = Imprimir("110111", cancelamento);
  // The date is a fixed text, so the test holds only while the print reads a clock stopped at this
  // moment and not the system's.
  EXPECT_EQ(Texto(p, "rllUsuario"), "DATA / HORA DA IMPRESSÃO: 01/05/2024 12:00:00 - JOAO");
  EXPECT_EQ(Texto(p, "rllSistema"), "Gestão da Loja");
  // Courier New one point smaller than designed, values bold with Negrito.
  const report::TPlacedItem& legendaCourier = *p.FindBand("rlbEvento")->FindItem("rllStatusEvento_Legenda");
  const report::TPlacedItem& valorCourier = *p.FindBand("rlbEvento")->FindItem("rllStatusEvento");
  EXPECT_EQ(legendaCourier.Font.Name, "Courier New");
  // One less than the 6 and 9 points measured with Times New Roman above.
  EXPECT_DOUBLE_EQ(legendaCourier.Font.Size, 5);
  EXPECT_DOUBLE_EQ(valorCourier.Font.Size, 8);
  EXPECT_TRUE(valorCourier.Font.Bold);
  EXPECT_EQ(p.FindBand("rlbCabecalho")->FindItem("rllTitulo")->Font.Name, "Courier New");
  // The logo moves the title; the watermark lies centred across the printable width.
  EXPECT_EQ(p.FindBand("rlbCabecalho")->FindItem("rllTitulo")->Rect.Left, p.FindBand("rlbCabecalho")->Rect.Left + 88);
  // The watermark is placed in the page's background and not in a band, so FindBand would not
  // reach it. The ASSERT protects the read of element 0.
  ASSERT_EQ(p.Background.size(), 1u);
  const report::TPlacedItem& marca = p.Background[0];
  const int esquerda = p.FindBand("rlbCabecalho")->Rect.Left;
  const int largura = p.FindBand("rlbCabecalho")->Rect.Width;
  // Both halves are whole divisions, 353 / 2 being 176: a width of 700 would give 350 - 176 = 174.
  // Dividing the difference once instead, 347 / 2 = 173, can be one off.
  EXPECT_EQ(marca.Clip.Left - esquerda, largura / 2 - 353 / 2);

  // A watermark file that does not exist is skipped.
  danfe.MarcadAgua = (Pasta / "nao-existe.png").string();
  // The event still prints: Imprimir checks for its one page, and the background alone is empty.
  EXPECT_TRUE(Imprimir("110111", cancelamento).Background.empty());
}

}  // namespace
