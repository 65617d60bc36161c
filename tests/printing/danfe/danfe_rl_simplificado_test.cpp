// The simplified DANFE on the real engine: the key band with its protocol and bar code, the general data, the
// status and contingency messages, the items, the invoice and duplicates, the approximate taxes, and the
// page model across pages; the PDF read back with pdftotext and zbarimg.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "printing/danfe/danfe_rl_simplificado.h"
#include "printing/danfe/documentos_xml.h"
#include "printing/danfe/danfe_layout_fixture.h"
#include "support/pdf_tools.h"

using namespace nfe;

namespace {

// Runs the real simplified layout over the shared layout fixture. A test fills the fields of a
// TNotaXML, passes it to Imprimir and reads single cells by band and control name through Texto.
// The note is built afresh or edited by the test, but danfe lives for the whole test, so a setting
// such as Logo or Protocolo stays in force for later prints until it is put back.
class DANFeSimplificadoTest : public layoutteste::TLayoutTest {
 protected:
  // The layout must be registered before the first print, because the type set on danfe only
  // selects among registered layouts.
  void SetUp() override {
    TLayoutTest::SetUp();
    RegistrarLayoutDANFeSimplificado();
    danfe.SetTipoDANFE(tiSimplificado);
  }
  // Prints the note alone and returns its pages.
  const report::TPreparedReport& Imprimir(const documentosxml::TNotaXML& nota) {
    // ImprimirDANFE(nullptr) prints every loaded note. Without the Clear, a second call in the
    // same test would print the earlier note too, and page 0 would still be the old one.
    NFe.NotasFiscais().Clear();
    NFe.NotasFiscais().LoadFromString(nota.XML());
    danfe.ImprimirDANFE(nullptr);
    // The reference points into the newest recorded print, so the tests finish reading a page
    // before they print again.
    return seams.Prints.back().Pages;
  }
  // Takes the band first and the control second, the reverse of the base method it hides. Both are
  // strings, so swapped arguments compile and simply look up the wrong names.
  static std::string Texto(const report::TPreparedPage& pagina, const std::string& banda,
                           const std::string& controle) {
    return TLayoutTest::Texto(pagina, controle, banda);
  }
};

TEST_F(DANFeSimplificadoTest, NotaAutorizadaNoPapelEstreito) {
  documentosxml::TNotaXML nota;
  const auto& paginas = Imprimir(nota);
  ASSERT_EQ(paginas.Pages.size(), 1u);
  const report::TPreparedPage& p = paginas.Pages[0];
  EXPECT_DOUBLE_EQ(p.PaperWidthMm, 90);
  EXPECT_DOUBLE_EQ(p.PaperHeightMm, 280);
  // The comparison is ordered: the line band rlb05c_Lin_Itens is expected last, after the totals
  // and taxes, although its name groups it with the items.
  EXPECT_EQ(p.BandNames(), (std::vector<std::string>{"rlb01_Chave", "rlb02_Emitente", "rlb03_DadosGerais",
                                                     "rlb04_Destinatario", "rlb05a_Cab_Itens", "rlb05b_Desc_Itens",
                                                     "rlb06a_Totais", "rlb06b_Tributos", "rlb05c_Lin_Itens"}));
  EXPECT_EQ(Texto(p, "rlb03_DadosGerais", "lblNumero"), "Número: 000.001.234 - Série: 001");
  EXPECT_EQ(Texto(p, "rlb03_DadosGerais", "rllEntradaSaida"), "1");
  EXPECT_EQ(Texto(p, "rlb03_DadosGerais", "rllTipoEmissao"), "EMISSÃO NORMAL");
  EXPECT_EQ(Texto(p, "rlb03_DadosGerais", "rllEmissao"), "Emissão: 05/04/2024 10:20:30");
  EXPECT_EQ(Texto(p, "rlb01_Chave", "rllDescricao"), "Protocolo de Autorização");
  // The time here is 10:21:00 and the emission time is 10:20:30, so a layout that mixed up the two
  // dates would fail.
  EXPECT_EQ(Texto(p, "rlb01_Chave", "rllProtocolo"), "135240000000001 05/04/2024 10:21:00");
  EXPECT_EQ(Texto(p, "rlb02_Emitente", "rlmEmitente"),
            "LOJA EXEMPLO LTDA\nRUA DAS FLORES, 100, CENTRO, SAO PAULO/ SP\nCNPJ: 11.222.333/0001-81 IE: "
            "123456789110");
  // The IE label keeps its trailing blank when no value follows it, and the comparison counts that
  // blank.
  EXPECT_EQ(Texto(p, "rlb04_Destinatario", "rlmDestinatario"),
            "MARIA DA SILVA\nAVENIDA BRASIL, 200, APTO 5, JARDIM, SAO PAULO/ SP\nCPF/CNPJ: 123.456.789-09 IE: ");
  EXPECT_EQ(Texto(p, "rlb04_Destinatario", "rllMsgTipoEmissao"), "");
  // One cell carries two lines: the number of items, then the total of the note.
  EXPECT_EQ(Texto(p, "rlb06a_Totais", "rlmPagValor"), "1\n200,00");
  // No logo: the emitter's band shrinks to 80 pixels with the text at the top.
  EXPECT_EQ(p.FindBand("rlb02_Emitente")->Rect.Height, 80);
  EXPECT_EQ(seams.Prints.back().Job.Title, "NF-e: 000.001.234");

  // The note left in the list by Imprimir is printed again, this time to a real file. With a
  // single note loaded, ArquivoPDF holds a single path that can be opened as it stands.
  danfe.ImprimirDANFEPDF(nullptr);
  const std::string arquivo = danfe.ArquivoPDF();
  const std::string texto = testsupport::PdfText(arquivo);
  for (const char* esperado : {"DANFE Simplificado da NF-e", "CHAVE DE ACESSO", "Número: 000.001.234 - Série: 001",
                               "0 - ENTRADA / 1 - SAÍDA", "DESTINATÁRIO", "PRODUTO NUMERO 1",
                               "Valor aprox. dos tributos: 30,00(15,00%)(Fonte: IBPT)"})
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
  // The whole list is compared, so the PDF must hold exactly one readable symbol and it must
  // decode to the access key.
  EXPECT_EQ(testsupport::DecodeSymbols(arquivo), std::vector<std::string>{nota.Chave()});
}

TEST_F(DANFeSimplificadoTest, SituacaoDaNotaNaChaveENoDestinatario) {
  // Each row gives the inputs first and the three expected texts last. The status, emission type
  // and environment go into the note, while cancelada goes into the component; nome only labels a
  // failure.
  struct Caso {
    const char* nome;
    int cStat;
    int tpEmis;
    int tpAmb;
    bool cancelada;
    const char* descricao;
    const char* mensagem;
    const char* tipoEmissao;
  };
  // The description follows the status of the note, so a cancellation flagged on the component
  // changes the message but leaves "Protocolo de Autorização". Rows that meet two conditions fix
  // the precedence: SCAN with status 101 shows the cancellation, and FS-DA with status 100 shows
  // the contingency text and the description that ends in a colon.
  const Caso casos[] = {
      {"autorizada", 100, 1, 1, false, "Protocolo de Autorização", "", "EMISSÃO NORMAL"},
      // An authorisation out of time prints as 100.
      {"fora do prazo", 150, 1, 1, false, "Protocolo de Autorização", "", "EMISSÃO NORMAL"},
      {"cancelada", 101, 1, 1, false, "Protocolo de Homologação de Cancelamento", "NF-e CANCELADA",
       "EMISSÃO NORMAL"},
      {"cancelada pelo componente", 100, 1, 1, true, "Protocolo de Autorização", "NF-e CANCELADA", "EMISSÃO NORMAL"},
      {"denegada", 110, 1, 1, false, "Protocolo de Denegação de Uso", "NF-e DENEGADA", "EMISSÃO NORMAL"},
      // The later message wins over homologation.
      {"denegada em homologação", 110, 1, 2, false, "Protocolo de Denegação de Uso", "NF-e DENEGADA",
       "EMISSÃO NORMAL"},
      {"homologação", 100, 1, 2, false, "Protocolo de Autorização", "HOMOLOGAÇÂO - SEM VALOR FISCAL",
       "EMISSÃO NORMAL"},
      {"rejeitada", 204, 1, 1, false, "Protocolo de Autorização:", "Rejeicao: Duplicidade de NF-e", "EMISSÃO NORMAL"},
      {"FS-DA", 100, 5, 1, false, "Protocolo de Autorização:",
       "DANFE em Contingencia - impresso em decorrencia de problemas tecnicos", "CONTINGENCIA FS-DA"},
      {"SCAN", 101, 3, 1, false, "Protocolo de Homologação de Cancelamento", "NF-e CANCELADA", "EMISSÃO NORMAL"},
  };
  for (const Caso& caso : casos) {
    documentosxml::TNotaXML nota;
    nota.cStat = caso.cStat;
    nota.tpEmis = caso.tpEmis;
    nota.tpAmb = caso.tpAmb;
    // The rejected row expects the reason itself as its message, so the text must be in the note;
    // the other rows keep the reason the note starts with.
    if (caso.cStat == 204) nota.xMotivo = "Rejeicao: Duplicidade de NF-e";
    // Assigned on every pass because danfe is shared by the rows: the true of one row would
    // otherwise mark the next ones as cancelled.
    danfe.Cancelada = caso.cancelada;
    const report::TPreparedPage& p = Imprimir(nota).Pages.at(0);
    EXPECT_EQ(Texto(p, "rlb01_Chave", "rllDescricao"), caso.descricao) << caso.nome;
    std::string mensagem = Texto(p, "rlb04_Destinatario", "rllMsgTipoEmissao");
    // The message may be broken over several lines. Turning the breaks into blanks keeps the table
    // independent of where they fall.
    std::replace(mensagem.begin(), mensagem.end(), '\n', ' ');
    EXPECT_EQ(mensagem, caso.mensagem) << caso.nome;
    EXPECT_EQ(Texto(p, "rlb03_DadosGerais", "rllTipoEmissao"), caso.tipoEmissao) << caso.nome;
  }
  danfe.Cancelada = false;

  // A protocol set by the caller replaces the note's.
  danfe.Protocolo = "999 - PROTOCOLO MANUAL";
  EXPECT_EQ(Texto(Imprimir(documentosxml::TNotaXML{}).Pages.at(0), "rlb01_Chave", "rllProtocolo"),
            "999 - PROTOCOLO MANUAL");
  // Left set, the manual text would also replace the protocol of the unsent note below.
  danfe.Protocolo.clear();
  // A note never sent: no protocol number and nothing after the blank.
  documentosxml::TNotaXML naoEnviada;
  naoEnviada.comProtocolo = false;
  const report::TPreparedPage& p = Imprimir(naoEnviada).Pages.at(0);
  EXPECT_EQ(Texto(p, "rlb01_Chave", "rllProtocolo"), " ");
  EXPECT_EQ(Texto(p, "rlb01_Chave", "rllDescricao"), "Protocolo de Autorização:");
  // In production with normal emission, a missing protocol alone brings up no message; only the
  // description changes, to the form with the colon.
  EXPECT_EQ(Texto(p, "rlb04_Destinatario", "rllMsgTipoEmissao"), "");
}

TEST_F(DANFeSimplificadoTest, ItensComInformacaoAdicionalESimplesNacional) {
  documentosxml::TNotaXML nota;
  // CRT selects the heading and the code together, though they sit in different bands: 1 gives
  // "Csosn" with "0102", and 3 gives "Cst" with "000" further down.
  nota.CRT = 1;
  nota.infAdProd = "LOTE 42";
  const report::TPreparedPage& p = Imprimir(nota).Pages.at(0);
  EXPECT_EQ(Texto(p, "rlb05b_Desc_Itens", "rlmProdutoDescricao"), "PRODUTO NUMERO 1\n\nInfAd: LOTE 42");
  EXPECT_EQ(Texto(p, "rlb05a_Cab_Itens", "rlCST"), "Csosn");
  EXPECT_EQ(Texto(p, "rlb05b_Desc_Itens", "rlmProdutoCST"), "0102");
  EXPECT_EQ(Texto(p, "rlb05b_Desc_Itens", "rlmProdutoItem"), "001");
  EXPECT_EQ(Texto(p, "rlb05b_Desc_Itens", "rlmProdutoCodigo"), "P1");
  EXPECT_EQ(Texto(p, "rlb05b_Desc_Itens", "rlmProdutoQTDE"), "2,00");
  EXPECT_EQ(Texto(p, "rlb05b_Desc_Itens", "rlmProdutoValor"), "100,00");
  EXPECT_EQ(Texto(p, "rlb05b_Desc_Itens", "rlmProdutoTotal"), "200,00");
  EXPECT_EQ(Texto(p, "rlb05b_Desc_Itens", "rlmProdutoCFOP"), "5102");
  // The second line of the item stays under all three lines of the description.
  const report::TPlacedBand& item = *p.FindBand("rlb05b_Desc_Itens");
  // The description may be placed as several items of the same name, so the lowest bottom is kept.
  // If the CFOP cell were missing, its top would stay 0 and the comparison below would fail.
  int fimDescricao = 0, topoCFOP = 0;
  for (const report::TPlacedItem& i : item.Items) {
    if (i.Name == "rlmProdutoDescricao") fimDescricao = std::max(fimDescricao, i.Rect.Bottom());
    if (i.Name == "rlmProdutoCFOP") topoCFOP = i.Rect.Top;
  }
  EXPECT_GE(topoCFOP, fimDescricao);
  // The band has to grow with the description: it must reach at least 11 pixels below the top of
  // the CFOP cell.
  EXPECT_GE(item.Rect.Bottom(), topoCFOP + 11);

  nota.CRT = 3;
  // The note is reused, so the additional information is emptied to show that the "InfAd:" part
  // and its blank line disappear with it.
  nota.infAdProd.clear();
  const report::TPreparedPage& normal = Imprimir(nota).Pages.at(0);
  EXPECT_EQ(Texto(normal, "rlb05a_Cab_Itens", "rlCST"), "Cst");
  EXPECT_EQ(Texto(normal, "rlb05b_Desc_Itens", "rlmProdutoCST"), "000");
  EXPECT_EQ(Texto(normal, "rlb05b_Desc_Itens", "rlmProdutoDescricao"), "PRODUTO NUMERO 1");
}

TEST_F(DANFeSimplificadoTest, FaturaEQuinzeDuplicatas) {
  documentosxml::TNotaXML nota;
  nota.duplicatas = 20;
  nota.nFat = "FAT-1234";
  const report::TPreparedReport& paginas = Imprimir(nota);
  const report::TPlacedBand* duplicatas = nullptr;
  const report::TPlacedBand* fatura = nullptr;
  // The bands may fall on any page, so the search runs through them all and keeps the first match
  // of each; a pointer still null afterwards means the band was not printed.
  for (const auto& pagina : paginas.Pages) {
    if (!duplicatas) duplicatas = pagina.FindBand("rlbFatura");
    if (!fatura) fatura = pagina.FindBand("rlbFaturaReal");
  }
  ASSERT_NE(duplicatas, nullptr);
  ASSERT_NE(fatura, nullptr);
  // 330 is 15 times the 22 pixels of the single duplicate below, so the height follows the fifteen
  // that are printed and not the twenty in the note.
  EXPECT_EQ(duplicatas->Rect.Height, 330);
  const std::string texto = duplicatas->Text();
  // The number, date and amount of the fifteenth duplicate are present, and the sixteenth is
  // absent: the cut comes exactly after 15.
  EXPECT_NE(texto.find("015"), std::string::npos);
  EXPECT_NE(texto.find("15/05/2024"), std::string::npos);
  EXPECT_NE(texto.find("15,00"), std::string::npos);
  EXPECT_EQ(texto.find("016"), std::string::npos);
  // Every row of cells lies inside the band.
  for (const report::TPlacedItem& item : duplicatas->Items) EXPECT_LE(item.Rect.Bottom(), duplicatas->Rect.Bottom());
  const std::string dadosFatura = fatura->Text();
  EXPECT_NE(dadosFatura.find("Fatura"), std::string::npos);
  EXPECT_NE(dadosFatura.find("FAT-1234"), std::string::npos);
  // The note's default total is 200,00, so 190,00 can only come from the invoice data.
  EXPECT_NE(dadosFatura.find("190,00"), std::string::npos);

  // One duplicate: a band of 22 pixels that holds its heading and its row.
  nota.duplicatas = 1;
  const report::TPlacedBand& uma = *Imprimir(nota).Pages.at(0).FindBand("rlbFatura");
  EXPECT_EQ(uma.Rect.Height, 22);
  for (const report::TPlacedItem& item : uma.Items) EXPECT_LE(item.Rect.Bottom(), uma.Rect.Bottom());

  // From layout 4.00 the invoice box needs an invoice number; without duplicates there is no duplicates band.
  nota.duplicatas = 0;
  nota.nFat.clear();
  const report::TPreparedPage& sem = Imprimir(nota).Pages.at(0);
  EXPECT_EQ(sem.FindBand("rlbFaturaReal"), nullptr);
  EXPECT_EQ(sem.FindBand("rlbFatura"), nullptr);
  // With the number back in the note, only the switch is left to hide the box.
  nota.nFat = "F1";
  danfe.ExibeCampoFatura = false;
  EXPECT_EQ(Imprimir(nota).Pages.at(0).FindBand("rlbFaturaReal"), nullptr);
}

TEST_F(DANFeSimplificadoTest, TributosAproximados) {
  // Each row pairs the note total and the tax total with the printed line. 30.00 over 200.00 gives
  // 15,00%. The last row has a total of zero, where the division is impossible: the tax is still
  // shown and the percentage is 0,00%.
  const std::pair<std::pair<const char*, const char*>, const char*> casos[] = {
      {{"200.00", "30.00"}, "Valor aprox. dos tributos: 30,00(15,00%)(Fonte: IBPT)"},
      {{"1234.50", "0.00"}, "Valor aprox. dos tributos: 0,00(0,00%)(Fonte: IBPT)"},
      {{"0.00", "5.00"}, "Valor aprox. dos tributos: 5,00(0,00%)(Fonte: IBPT)"},
  };
  for (const auto& [valores, esperado] : casos) {
    documentosxml::TNotaXML nota;
    nota.vNF = valores.first;
    nota.vTotTrib = valores.second;
    EXPECT_EQ(Texto(Imprimir(nota).Pages.at(0), "rlb06b_Tributos", "rllTributos"), esperado);
  }
}

TEST_F(DANFeSimplificadoTest, ChaveSoNaPrimeiraPaginaECabecalhosEmTodas) {
  documentosxml::TNotaXML nota;
  nota.itens = 60;
  nota.nroEmitente = "0";
  const report::TPreparedReport& paginas = Imprimir(nota);
  // The exact number of pages depends on the band heights, so the test asks only for a second
  // page, without which the loop would prove nothing about later pages.
  ASSERT_GE(paginas.Pages.size(), 2u);
  EXPECT_EQ(paginas.Pages[0].CountBands("rlb01_Chave"), 1);
  int itens = 0;
  for (size_t i = 0; i < paginas.Pages.size(); ++i) {
    const report::TPreparedPage& p = paginas.Pages[i];
    if (i > 0) {
      EXPECT_EQ(p.FindBand("rlb01_Chave"), nullptr) << i;
      EXPECT_EQ(p.FindBand("rlb02_Emitente"), nullptr) << i;
    }
    EXPECT_EQ(p.CountBands("rlb05a_Cab_Itens"), 1) << i;
    EXPECT_EQ(p.CountBands("rlb03_DadosGerais"), 1) << i;
    EXPECT_EQ(p.CountBands("rlb05c_Lin_Itens"), 1) << i;
    // Summed over the pages, the count must come to 60, so no item is lost or repeated at a page
    // break.
    itens += p.CountBands("rlb05b_Desc_Itens");
  }
  EXPECT_EQ(itens, 60);
  // Sixty items of 200,00 would add up to 12.000,00; the cell still shows 200,00 because it prints
  // the total stored in the note.
  EXPECT_EQ(Texto(paginas.Pages.back(), "rlb06a_Totais", "rlmPagValor"), "60\n200,00");
  // A number "0" is left out of the address.
  EXPECT_NE(Texto(paginas.Pages[0], "rlb02_Emitente", "rlmEmitente").find("RUA DAS FLORES, CENTRO, SAO PAULO/ SP"),
            std::string::npos);
}

TEST_F(DANFeSimplificadoTest, LogoNoCentroOuExpandido) {
  // A logo file: the band keeps its design with the memo under the logo.
  const std::string logo = (Pasta / "logo.bmp").string();
  report::TBitmap(40, 30).SaveToBmpFile(logo);
  danfe.Logo = logo;
  documentosxml::TNotaXML nota;
  const report::TPlacedBand& comLogo = *Imprimir(nota).Pages.at(0).FindBand("rlb02_Emitente");
  // The same band is 80 pixels high without a logo.
  EXPECT_GE(comLogo.Rect.Height, 112);
  const report::TPlacedItem* imagem = nullptr;
  for (const auto& item : comLogo.Items)
    if (item.Kind == report::TItemKind::Image) imagem = &item;
  ASSERT_NE(imagem, nullptr);
  const report::TPlacedItem* memo = comLogo.FindItem("rlmEmitente");
  ASSERT_NE(memo, nullptr);
  EXPECT_GT(memo->Rect.Top, imagem->Clip.Bottom());

  danfe.ExpandeLogoMarca = true;
  const report::TPlacedBand& expandido = *Imprimir(nota).Pages.at(0).FindBand("rlb02_Emitente");
  EXPECT_EQ(expandido.Rect.Height, 188);
  // Placed items use page coordinates, so the top of the band is subtracted. The memo starts 124
  // pixels down, which leaves 64 of the 188 below its top.
  EXPECT_EQ(expandido.FindItem("rlmEmitente")->Rect.Top - expandido.Rect.Top, 13 + 108 + 3);

  // A logo text that is no picture prints without it.
  danfe.ExpandeLogoMarca = false;
  // Expansion is switched off first, so the 80 pixels show the plain fallback, the same height as
  // with no logo at all.
  danfe.Logo = "isto nao e uma figura";
  EXPECT_EQ(Imprimir(nota).Pages.at(0).FindBand("rlb02_Emitente")->Rect.Height, 80);
}

}  // namespace
