// The portrait DANFE on the real engine: the page model of notes read from XML (bands per page, boxes and
// their sizes, texts) and the real PDF read back with pdftotext and the bar codes with zbarimg.
#include "printing/danfe/danfe_rl_retrato.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "danfe_nota_fixture.h"
#include "dfe/dfe_util.h"
#include "platform/report/measure.h"
#include "printing/printing_fixture.h"
#include "support/format_settings_scope.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"

using namespace nfe;
using danfetest::TItemDANFe;
using danfetest::TNotaDANFe;

namespace {

// Walks the bands in page order and stops at the first one that holds the name. Null means that no
// band on the page has it, and that is how the tests below check that a control was not printed,
// so a page with two such controls only answers for the upper one.
const report::TPlacedItem* ItemRetrato(const report::TPreparedPage& APagina, const std::string& ANome) {
  for (const auto& banda : APagina.Bands)
    if (const auto* item = banda.FindItem(ANome)) return item;
  return nullptr;
}

// The placed rectangle of a control (its first item of any kind) in a band.
const report::TPlacedItem* PecaRetrato(const report::TPreparedPage& APagina, const std::string& ABanda,
                                       const std::string& ANome, size_t AOcorrencia = 0) {
  // The returned pointer points into the page passed in, so the prepared report must stay alive
  // and unchanged while it is used.
  for (const auto& banda : APagina.Bands) {
    if (banda.Name != ABanda) continue;
    // Only bands with the wanted name count down, so 0 picks the first and 1 the second. When the
    // count is already 0 the test fails but the decrement still wraps the size_t to its maximum.
    // Later bands of that name are then skipped, and a chosen band without the control gives null
    // instead of an item from another row.
    if (AOcorrencia-- > 0) continue;
    for (const auto& item : banda.Items)
      if (item.Name == ANome) return &item;
  }
  return nullptr;
}

// Puts a line end after each band's text, so a phrase searched for on the whole page cannot match
// by joining the end of one band to the start of the next.
std::string TextoPaginaRetrato(const report::TPreparedPage& APagina) {
  std::string texto;
  for (const auto& banda : APagina.Bands) texto += banda.Text() + "\n";
  return texto;
}

class DANFeRetratoTest : public danfetest::TDANFeLayoutTest {
 protected:
  // Gives the page model only, which is what positions, sizes and missing items are checked on.
  // AAuxPDF is 0 for paper; the font and width test passes 10 to get the narrower PDF fields.
  report::TPreparedReport Paginas(const TNotaDANFe& ANota, int AAuxPDF = 0) {
    return Preparar<TfrlDANFeRLRetrato>(ANota, AAuxPDF);
  }
  // Loads the note into the component, prints it to a file and returns the path the component
  // reports, ready for the text, word and bar code readers.
  std::string Pdf(const TNotaDANFe& ANota) {
    danfe.ImprimirDANFEPDF(&Carregar(ANota));
    return danfe.ArquivoPDF();
  }
};

TEST_F(DANFeRetratoTest, NotaAutorizadaNoPDF) {
  // The portal address is a setting reached through a shared reference, not part of the note. It
  // has to be set before the PDF is made, and it is cleared straight after so that it does not
  // reach later reports.
  DFeReportIdentificacao().PortalNFe = "www.nfe.fazenda.gov.br/portal";
  TNotaDANFe nota;
  const std::string arquivo = Pdf(nota);
  DFeReportIdentificacao().PortalNFe.clear();
  const std::string texto = testsupport::PdfText(arquivo);
  const std::string chave = danfetest::ChaveDANFe(nota);
  // Each expected text is looked for on its own, so the order in which pdftotext returns the page
  // does not matter and a failure names the text that is missing.
  for (const std::string& esperado :
       {std::string("PROTOCOLO DE AUTORIZAÇÃO DE USO"), std::string("135240000012345 05/04/2024 10:21:00"),
        std::string("Consulta de autenticidade no portal nacional da NF-e"),
        std::string("www.nfe.fazenda.gov.br/portal"), std::string("ou no site da Sefaz Autorizadora"),
        std::string("Nº 000001234"), std::string("SÉRIE 001"), FormatarChaveAcesso(chave), std::string("DANFE"),
        std::string("0 - ENTRADA"), std::string("1 - SAÍDA"), std::string("RECEBEMOS DE LOJA EXEMPLO LTDA")})
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado;
  // The number in the stub and in the identification box.
  size_t vezes = 0;
  // Each search restarts one byte after the last hit, so every occurrence is counted once and the
  // loop ends when find returns npos. The count must be exactly two: one would mean a lost box,
  // three a repeated one.
  for (size_t p = texto.find("Nº 000001234"); p != std::string::npos; p = texto.find("Nº 000001234", p + 1)) ++vezes;
  EXPECT_EQ(vezes, 2u);
  EXPECT_EQ(texto.find("NF-e CANCELADA"), std::string::npos);
  EXPECT_EQ(texto.find("Contingência"), std::string::npos);
  const auto simbolos = testsupport::DecodeSymbols(arquivo);
  EXPECT_NE(std::find(simbolos.begin(), simbolos.end(), chave), simbolos.end());

  const auto paginas = Paginas(nota);
  ASSERT_EQ(paginas.Pages.size(), 1u);
  // The absences are checked on the page model as well as in the PDF text, because an empty grey
  // band would leave no words in the PDF but would still take up height.
  EXPECT_EQ(paginas.Pages[0].CountBands("rlbCanceladaDenegada"), 0);
  EXPECT_EQ(paginas.Pages[0].CountBands("rlbAvisoContingencia"), 0);
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rllXmotivo"), nullptr);
  // Prints the note that the calls above left loaded. The job lands in the recording seam, where
  // its title can be compared with the bare digits of the key.
  danfe.ImprimirDANFE(&NFe.NotasFiscais().Items(0).NFe());
  ASSERT_EQ(seams.Prints.size(), 1u);
  EXPECT_EQ(seams.Prints[0].Job.Title, ApenasDigitos(chave));
}

// Status of the document: what the key box, the protocol cell and the grey bands show.
TEST_F(DANFeRetratoTest, CanceladaPeloComponenteEmTodasAsPaginas) {
  TNotaDANFe nota;
  // Eighty items are enough to run past one page, which the page count below confirms; with a
  // single page the test would say nothing about the following ones.
  nota.Itens = Itens(80);
  danfe.ImprimirDANFECancelado(&Carregar(nota));
  // The cancelled print must not leave the flag set on the component, or the next ordinary note
  // printed with it would come out as cancelled too.
  EXPECT_FALSE(danfe.Cancelada);
  ASSERT_EQ(seams.Prints.size(), 1u);
  const auto& paginas = seams.Prints[0].Pages.Pages;
  ASSERT_GE(paginas.size(), 2u);
  for (const auto& pagina : paginas) {
    // A page without the item heading, such as one holding only continued text, is not required to
    // carry the grey band.
    if (pagina.CountBands("rlbCabecalhoItens") == 0) continue;
    EXPECT_EQ(danfetest::TextoControle(pagina, "rllCanceladaDenegada"), "NF-e CANCELADA") << pagina.PageNumber;
  }
}

TEST_F(DANFeRetratoTest, ChaveMalFormadaSemCodigoDeBarras) {
  // This layout gives the stub a bar code of its own, so both places that draw the key can be
  // checked with one short key.
  danfe.PosCanhotoLayout = prlBarra;
  Carregar(TNotaDANFe{});
  TNFe& nota = NFe.NotasFiscais().Items(0).NFe();
  // The note is loaded with a good key first and the ID is then changed in place. That is why the
  // form is driven by hand here: the short ID exists only in the loaded note, not in the fixture's
  // description of it.
  nota.infNFe.ID = "NFe123";
  TfrlDANFeRLRetrato form;
  // The form keeps plain pointers to the note and the component. Both must be set before Prepare
  // and must outlive the form.
  form.fpNFe = &nota;
  form.fpDANFe = &danfe;
  const auto paginas = form.RLNFe.Prepare();
  EXPECT_EQ(danfetest::Peca(paginas.Pages[0], "rlbCodigoBarras"), nullptr);
  EXPECT_EQ(danfetest::Peca(paginas.Pages[0], "rlbCodigoBarrasCanhoto"), nullptr);
  // The key text still prints when the bar codes are dropped, without its prefix: "NFe123" gives
  // "123".
  EXPECT_EQ(danfetest::TextoControle(paginas.Pages[0], "rllChave"), "123");
}

TEST_F(DANFeRetratoTest, MarcaDaguaEntreOsItensEOsDadosAdicionais) {
  TNotaDANFe nota;
  // A path with no file behind it must leave the page without a background and must not stop the
  // report.
  danfe.MarcadAgua = (Pasta / "nao_existe.bmp").string();
  EXPECT_TRUE(Paginas(nota).Pages[0].Background.empty());
  const std::string arquivo = (Pasta / "marca.bmp").string();
  report::TBitmap(40, 30).SaveToBmpFile(arquivo);
  danfe.MarcadAgua = arquivo;
  const auto paginas = Paginas(nota);
  const auto& p1 = paginas.Pages[0];
  ASSERT_EQ(p1.Background.size(), 1u);
  const auto* cabecalho = p1.FindBand("rlbCabecalhoItens");
  const auto* dados = p1.FindBand("rlbDadosAdicionais");
  const report::TRect& caixa = p1.Background[0].Clip;
  // The picture is centred between the top of the item heading and the top of the additional data.
  // With tops at 400 and 900 the middle is 400 + 500 / 2 = 650.
  const int meio = cabecalho->Rect.Top + (dados->Rect.Top - cabecalho->Rect.Top) / 2;
  // Both halvings are whole-number divisions, so each can lose half a pixel; the tolerance of 2
  // takes up that rounding.
  EXPECT_NEAR(caixa.Top + caixa.Height / 2, meio, 2);
  EXPECT_NEAR(caixa.Left + caixa.Width / 2, cabecalho->Rect.Left + 370, 2);
}

TEST_F(DANFeRetratoTest, SituacaoDoDocumento) {
  struct TCaso {
    std::string Nome;
    // Receives both the note and the component, because a situation can come from the document
    // (status, emission type) or from a setting of the component (cancelled flag, given protocol).
    std::function<void(TNotaDANFe&, TDAZoNFeDANFeRL&)> Preparar;
    std::string Status;     // the status label, empty: hidden
    std::string Titulo;     // the protocol title, empty: hidden
    std::string Protocolo;  // a text the protocol value holds
    std::string Faixa;      // the cancelled/denied band's text, empty: no band
    std::string Aviso;      // the contingency notice, empty: no band
  };
  const std::string normal = "DANFE em Contingência - Impresso em decorrência de problemas técnicos";
  const std::string dpec = "DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil";
  const TCaso casos[] = {
      {"cancelada",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL& d) {
         // The long item list makes this case span pages, so the grey band is checked on a
         // following page and not only on the first.
         n.Itens = Itens(80);
         d.Cancelada = true;
       },
       "NF-e CANCELADA", "PROTOCOLO DE AUTORIZAÇÃO DE USO", "135240000012345", "NF-e CANCELADA", ""},
      {"denegada",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL&) {
         n.cStat = 302;
         n.xMotivo = "Uso Denegado";
       },
       "NF-e DENEGADA", "PROTOCOLO DE AUTORIZAÇÃO DE USO", "135240000012345", "NF-e DENEGADA", ""},
      {"nao enviada", [](TNotaDANFe& n, TDAZoNFeDANFeRL&) { n.cStat = 0; }, "NF-E NÃO ENVIADA PARA SEFAZ", "", "", "",
       ""},
      {"FS-DA",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL&) {
         n.tpEmis = 5;
         n.Itens = Itens(80);
       },
       "", "DADOS DA NF-E", "*", "", normal},
      {"DPEC",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL& d) {
         n.tpEmis = 4;
         // With the note's own protocol number removed, "EPEC 991" can only come from the
         // component's setting.
         n.nProt.clear();
         d.Protocolo = "EPEC 991";
       },
       "", "NÚMERO DE REGISTRO DO EPEC", "EPEC 991", "", dpec},
      {"protocolo dado", [](TNotaDANFe&, TDAZoNFeDANFeRL& d) { d.Protocolo = "PROTOCOLO MANUAL"; }, "",
       "PROTOCOLO DE AUTORIZAÇÃO DE USO", "PROTOCOLO MANUAL", "", ""},
      {"fora de prazo",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL&) {
         // This status still counts as authorised: the reason text is not shown as a status label,
         // and the protocol prints with its date and time as usual.
         n.cStat = 150;
         n.xMotivo = "Autorizado o uso da NF-e, autorizacao fora de prazo";
       },
       "", "PROTOCOLO DE AUTORIZAÇÃO DE USO", "135240000012345 05/04/2024 10:21:00", "", ""},
      {"outro status",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL&) {
         // A status that is neither authorised nor denied shows the note's own reason as the
         // label, and both the protocol title and its value disappear.
         n.cStat = 204;
         n.xMotivo = "Duplicidade de NF-e";
       },
       "Duplicidade de NF-e", "", "", "", ""},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TNotaDANFe nota;
    // The component is shared by all the cases while the note is new in each one. Without this
    // reset, the cancelled flag of the first case and the protocol of the EPEC case would carry
    // over into the cases after them.
    danfe.Cancelada = false;
    danfe.Protocolo.clear();
    caso.Preparar(nota, danfe);
    const auto paginas = Paginas(nota);
    ASSERT_FALSE(paginas.Pages.empty());
    const auto& p1 = paginas.Pages[0];
    EXPECT_EQ(danfetest::TextoControle(p1, "rllXmotivo"), caso.Status);
    EXPECT_EQ(danfetest::TextoControle(p1, "rllDadosVariaveis3_Descricao"), caso.Titulo);
    if (caso.Protocolo == "*") {
      // FS-DA: the contingency key, read back from the PDF below.
    } else if (caso.Protocolo.empty()) {
      // Asks for no item at all rather than an empty text, since the value must be hidden together
      // with its title.
      EXPECT_EQ(ItemRetrato(p1, "rllDadosVariaveis3"), nullptr);
    } else {
      EXPECT_NE(danfetest::TextoControle(p1, "rllDadosVariaveis3").find(caso.Protocolo), std::string::npos);
    }
    // The grey bands on every page that carries items.
    for (const auto& pagina : paginas.Pages) {
      if (pagina.CountBands("rlbCabecalhoItens") == 0) continue;
      // An empty expected text covers the cases without a band, so every case also proves that the
      // other situation's band did not appear.
      EXPECT_EQ(danfetest::TextoControle(pagina, "rllCanceladaDenegada"), caso.Faixa) << pagina.PageNumber;
      EXPECT_EQ(danfetest::TextoControle(pagina, "rllContingencia"), caso.Aviso) << pagina.PageNumber;
    }
    // Makes sure the two long cases really have a second page; otherwise the loop above would pass
    // after looking at page one alone.
    if (caso.Nome == "cancelada" || caso.Nome == "FS-DA") {
      EXPECT_GE(paginas.Pages.size(), 2u);
    }
    // The key's bar code always; the portal lines only for a normal note with a status.
    EXPECT_NE(PecaRetrato(p1, "rlbEmitente", "rlbCodigoBarras"), nullptr);
    // Checked in both directions. FS-DA and DPEC fail on the emission type and the unsent note
    // fails on its zero status, so the lines must be missing there; where both conditions hold
    // they must be present.
    EXPECT_EQ(ItemRetrato(p1, "rllDadosVariaveis2") != nullptr, nota.tpEmis == 1 && nota.cStat > 0);
  }
  danfe.Cancelada = false;
  danfe.Protocolo.clear();
}

TEST_F(DANFeRetratoTest, ContingenciaFSDANoPDF) {
  TNotaDANFe nota;
  nota.tpEmis = 5;
  nota.dhCont = "2024-04-05T09:00:00-03:00";
  nota.xJust = "Falha de comunicacao com a SEFAZ";
  const TNFe& nfe = Carregar(nota);
  // Takes the contingency key as a string before Pdf loads the note again, so nothing further down
  // depends on the first loaded note.
  const std::string contingencia = TDAZoNFe::GerarChaveContingencia(nfe);
  ASSERT_EQ(contingencia.size(), 36u);
  const std::string arquivo = Pdf(nota);
  const std::string texto = testsupport::PdfText(arquivo);
  EXPECT_NE(texto.find("DADOS DA NF-E"), std::string::npos);
  EXPECT_NE(texto.find(FormatarChaveAcesso(contingencia)), std::string::npos);
  EXPECT_NE(texto.find("DANFE em Contingência - Impresso em decorrência de problemas técnicos"), std::string::npos);
  // The entry time prints as written in the note, day first and without its offset:
  // 2024-04-05T09:00:00-03:00 becomes 05/04/2024 09:00:00.
  EXPECT_NE(texto.find("Data / Hora da entrada em contingência: 05/04/2024 09:00:00 Motivo contingência: Falha de "
                       "comunicacao com a SEFAZ"),
            std::string::npos);
  const auto simbolos = testsupport::DecodeSymbols(arquivo);
  // Contingency adds a second bar code and does not replace the first, so both the contingency key
  // and the access key must be readable from the same file.
  EXPECT_NE(std::find(simbolos.begin(), simbolos.end(), contingencia), simbolos.end());
  EXPECT_NE(std::find(simbolos.begin(), simbolos.end(), danfetest::ChaveDANFe(nota)), simbolos.end());

  // Without the entry time or reason the designed placeholder stays.
  TNotaDANFe semMotivo;
  semMotivo.tpEmis = 5;
  const auto paginas = Paginas(semMotivo);
  EXPECT_EQ(danfetest::TextoControle(paginas.Pages[0], "rllContingencia2"),
            "Data / Hora da entrada em contingência: 00/00/0000 00:00:00  Motivo: ");
}

TEST_F(DANFeRetratoTest, RodapeHomologacaoUsuarioSistema) {
  TNotaDANFe nota;
  nota.tpAmb = 2;
  danfe.Usuario = "JOSE";
  danfe.Sistema = "SISTEMA DA LOJA";
  // A fixed clock makes the print time in the footer predictable: 7 June 2024, 08:09:10 must come
  // out as 07/06/2024 08:09:10.
  SetNowSource([] { return EncodeDateTime(2024, 6, 7, 8, 9, 10); });
  auto paginas = Paginas(nota);
  const auto& p1 = paginas.Pages[0];
  EXPECT_EQ(danfetest::TextoControle(p1, "rllHomologacao"), "AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL");
  EXPECT_EQ(danfetest::TextoControle(p1, "rllUsuario"), "DATA / HORA DA IMPRESSÃO: 07/06/2024 08:09:10 - JOSE");
  EXPECT_EQ(danfetest::TextoControle(p1, "rllSistema"), "SISTEMA DA LOJA");
  danfe.Usuario.clear();
  danfe.Sistema.clear();
  nota.tpAmb = 1;
  // Assigning new pages ends the life of the ones p1 refers to, so from here on the page is
  // reached through paginas again.
  paginas = Paginas(nota);
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rllHomologacao"), nullptr);
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rllUsuario"), nullptr);
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rllSistema"), nullptr);
  // Searching the whole page also catches a print time that has moved to a control with another
  // name.
  EXPECT_EQ(TextoPaginaRetrato(paginas.Pages[0]).find("DATA / HORA DA IMPRESSÃO"), std::string::npos);
}

// The item table's columns, headings and row values by the settings.
TEST_F(DANFeRetratoTest, TabelaDeItens) {
  struct TCaso {
    std::string Nome;
    std::function<void(TNotaDANFe&, TDAZoNFeDANFeRL&)> Preparar;
    std::vector<std::pair<std::string, std::string>> Textos;  // control, text (heading or first row)
  };
  auto comDesconto = [](TNotaDANFe& n) {
    // The discount goes on the item and on the note's total so that the two agree. The item is 2 x
    // 10,00 = 20,00, which leaves 18,00 net, and the discount is 10 percent; the expected texts
    // below come from these figures.
    n.Itens[0].vDesc = "2.00";
    n.vDescTotal = "2.00";
  };
  // The control names do not always match what they show. With the net total on, txtValorTotal
  // holds the discount (2,00) and txtDesconto the net value (18,00); with it off they hold the
  // gross total (20,00) and the discount (2,00).
  const TCaso casos[] = {
      {"padrao",
       [&](TNotaDANFe& n, TDAZoNFeDANFeRL&) { comDesconto(n); },
       {{"lblValorTotalSup", "VALOR"},
        {"lblValorTotalInf", "DESCONTO"},
        {"lblDescontoSup", "VALOR"},
        {"lblDescontoInf", "LÍQUIDO"},
        {"txtValorTotal", "2,00"},
        {"txtDesconto", "18,00"},
        {"lblCST", "CST"},
        {"txtCST", "000"},
        {"txtQuantidade", "2,00"},
        {"txtValorUnitario", "10,00"}}},
      {"sem total liquido",
       [&](TNotaDANFe& n, TDAZoNFeDANFeRL& d) {
         comDesconto(n);
         d.ImprimeTotalLiquido = false;
       },
       {{"lblValorTotalSup", "VALOR"},
        {"lblValorTotalInf", "TOTAL"},
        {"lblDescontoSup", "VALOR"},
        {"lblDescontoInf", "DESCONTO"},
        {"txtValorTotal", "20,00"},
        {"txtDesconto", "2,00"}}},
      {"percentual",
       [&](TNotaDANFe& n, TDAZoNFeDANFeRL& d) {
         comDesconto(n);
         // The same column now shows a rate: 2,00 of 20,00 is 10,00 percent, and the total beside
         // it goes back to the gross value.
         d.ImprimeDescPorPercentual = true;
       },
       {{"lblDescontoSup", "PERC.(%)"},
        {"lblDescontoInf", "DESCONTO"},
        {"txtValorTotal", "20,00"},
        {"txtDesconto", "10,00"}}},
      {"sem desconto com valor",
       [](TNotaDANFe&, TDAZoNFeDANFeRL& d) { d.ImprimeDescAcrescItem = idaiComValor; },
       {{"lblQuantidade", "QUANTIDADE"},
        {"lblValorUnitarioSup", "VALOR"},
        {"lblValorUnitarioInf", "UNITÁRIO"},
        {"lblValorTotalSup", "VALOR TOTAL"},
        {"txtValorTotal", "20,00"}}},
      {"simples nacional",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL&) { n.CRT = 1; },
       {{"lblCST", "CSOSN"}, {"txtCST", "0102"}}},
      {"servico", [](TNotaDANFe& n, TDAZoNFeDANFeRL&) { n.Itens[0].cListServ = "01.01"; }, {{"lblCST", "CST"}}},
      {"unidades diferentes",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL& d) {
         // With both units asked for and different from each other, each cell gets two lines,
         // commercial above taxable. The two agree on the total: 2 x 10,00 and 5 x 4,00 are both
         // 20,00.
         d.ImprimeValor = iuComercialETributavel;
         n.Itens[0].uTrib = "KG";
         n.Itens[0].qTrib = "5.0000";
         n.Itens[0].vUnTrib = "4.00";
       },
       {{"txtUnidade", "UN\nKG"}, {"txtQuantidade", "2,00\n5,00"}, {"txtValorUnitario", "10,00\n4,00"}}},
      {"informacao separada",
       [](TNotaDANFe& n, TDAZoNFeDANFeRL& d) {
         d.ExibeInforAdicProduto = infSeparadamente;
         // The semicolon in the note's text becomes a line break in print. Because the text has
         // its own band here, the description must stay as the bare product name.
         n.Itens[0].infAdProd = "LOTE 12;VALIDADE 2025";
       },
       {{"rlmInfAd", "LOTE 12\nVALIDADE 2025"}, {"txtDescricao", "PRODUTO DE TESTE"}}},
      {"codigo largo",
       [](TNotaDANFe&, TDAZoNFeDANFeRL& d) { d.LarguraCodProd = 100; },
       {{"lblCodigo", "CÓDIGO DO PROD. / SERV."}}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // A freshly built component supplies the default for the net total, so the test does not
    // repeat that value. The other settings the cases change are put back by hand, as danfe is
    // kept from one case to the next.
    TDAZoNFeDANFeRL limpo;
    danfe.ImprimeTotalLiquido = limpo.ImprimeTotalLiquido;
    danfe.ImprimeDescPorPercentual = false;
    danfe.ImprimeDescAcrescItem = idaiSempre;
    danfe.ImprimeValor = iuComercial;
    danfe.ExibeInforAdicProduto = infDescricao;
    danfe.LarguraCodProd = 54;
    TNotaDANFe nota;
    caso.Preparar(nota, danfe);
    const auto paginas = Paginas(nota);
    const auto& p1 = paginas.Pages[0];
    for (const auto& [controle, texto] : caso.Textos)
      EXPECT_EQ(danfetest::TextoControle(p1, controle), texto) << controle;
    if (caso.Nome == "percentual") {
      // Printing with percentages switches the net total off on the component itself, not just for
      // that report. This is why the setting has to be restored at the top of every case.
      EXPECT_FALSE(danfe.ImprimeTotalLiquido);
    }
    if (caso.Nome == "servico") {
      // A service item keeps the CST heading, but its row has no tax code, so the item is missing
      // altogether.
      EXPECT_EQ(ItemRetrato(p1, "txtCST"), nullptr);
    }
    if (caso.Nome == "sem desconto com valor") {
      // Without a discount both discount cells go, and the three columns that remain must have
      // exactly these widths.
      EXPECT_EQ(ItemRetrato(p1, "lblDescontoSup"), nullptr);
      EXPECT_EQ(ItemRetrato(p1, "txtDesconto"), nullptr);
      EXPECT_EQ(ItemRetrato(p1, "txtQuantidade")->Clip.Width, 61);
      EXPECT_EQ(ItemRetrato(p1, "txtValorUnitario")->Clip.Width, 61);
      EXPECT_EQ(ItemRetrato(p1, "txtValorTotal")->Clip.Width, 64);
    }
    if (caso.Nome == "codigo largo") {
      const int esquerda = p1.FindBand("rlbCabecalhoItens")->Rect.Left;
      // A code column of 100 puts the next separator at 102 from the band's left. The heading and
      // the rows are separate bands, so both are measured; if only one moved, the vertical line
      // would break between them.
      EXPECT_EQ(PecaRetrato(p1, "rlbCabecalhoItens", "sepCabDescricao")->X1 - esquerda, 102);
      EXPECT_EQ(PecaRetrato(p1, "rlbItens", "sepItemDescricao")->X1 - esquerda, 102);
      // The wider column must hold the heading on one line.
      EXPECT_EQ(danfetest::TextoControle(p1, "lblCodigo").find('\n'), std::string::npos);
    }
    if (caso.Nome == "informacao separada") {
      EXPECT_EQ(p1.CountBands("RLBandInfAd"), 1);
    }
  }
}

TEST_F(DANFeRetratoTest, ColunasDoImpostoComTributosAproximados) {
  struct TCaso {
    std::string vTotTrib;
    std::vector<int> Separadores;  // from the box's left
  };
  // With the tax total there are five separators, the first four 116 pixels apart (112, 228, 344,
  // 460). Without it one column goes and the rest spread out to 144 apart (141, 285, 429, 573).
  // The last separator stays at 573 in both.
  for (const TCaso& caso : {TCaso{"30.00", {112, 228, 344, 460, 573}}, TCaso{"", {141, 285, 429, 573}}}) {
    SCOPED_TRACE(caso.vTotTrib);
    TNotaDANFe nota;
    nota.vTotTrib = caso.vTotTrib;
    const auto paginas = Paginas(nota);
    const auto& p1 = paginas.Pages[0];
    const int esquerda = danfetest::Extensao(p1, "rlbImposto", "rliImposto").Left;
    std::vector<int> separadores;
    // The names are listed from left to right and a hidden separator is skipped, so comparing the
    // whole list checks which lines exist and where they stand in one step.
    for (const char* nome : {"sepValorICMS", "sepBaseICMSST", "sepValorICMSST", "sepTotalTributos", "sepTotalProdutos"})
      if (const auto* linha = PecaRetrato(p1, "rlbImposto", nome)) separadores.push_back(linha->X1 - esquerda);
    EXPECT_EQ(separadores, caso.Separadores);
    EXPECT_EQ(danfetest::TextoControle(p1, "rllTotalTributos"), caso.vTotTrib.empty() ? "" : "30,00");
  }
}

TEST_F(DANFeRetratoTest, CoresAlternadasNosItens) {
  danfe.AlternaCoresProdutos = true;
  TNotaDANFe nota;
  nota.Itens = Itens(6);
  const auto paginas = Paginas(nota);
  int linha = 0;
  for (const auto& banda : paginas.Pages[0].Bands) {
    if (banda.Name != "rlbItens") continue;
    const bool sombra = std::any_of(banda.Items.begin(), banda.Items.end(), [](const report::TPlacedItem& i) {
      return i.Kind == report::TItemKind::Fill && i.Color == report::ColorRGB(0xE5, 0xE5, 0xE5);
    });
    // Rows count from zero, so the first is plain and the second, fourth and sixth are shaded.
    EXPECT_EQ(sombra, linha % 2 == 1) << linha;
    ++linha;
  }
  // Confirms that all six rows were on this page, since the loop would also pass if it met no item
  // band.
  EXPECT_EQ(linha, 6);
}

// Each instalment's due date prints whole, inside its own field, left of the value.
TEST_F(DANFeRetratoTest, OVencimentoDeCadaDuplicataSaiInteiro) {
  TNotaDANFe nota;
  nota.Duplicatas = 3;
  const std::string arquivo = Pdf(nota);
  const auto palavras = testsupport::PdfWords(arquivo);
  std::vector<testsupport::TPdfWord> datas, valores;
  for (const auto& w : palavras) {
    // Matches only the start of the date, so one cut short in print is still collected and then
    // fails the full comparison below instead of vanishing from the list.
    if (w.Text.rfind("05/05/2", 0) == 0) datas.push_back(w);
    if (w.Text == "1,00") valores.push_back(w);
  }
  ASSERT_EQ(datas.size(), 3u);
  for (const auto& d : datas) {
    EXPECT_EQ(d.Text, "05/05/2024");
    // The value of the same instalment starts right of the date.
    bool aDireita = false;
    // Two words count as being on the same line when their tops differ by less than 2. Other
    // amounts of 1,00 may stand elsewhere on the page, so one match to the right on that line is
    // enough.
    for (const auto& v : valores) aDireita = aDireita || (std::abs(v.YMin - d.YMin) < 2 && v.XMin > d.XMax);
    EXPECT_TRUE(aDireita) << d.XMax;
  }
  const auto paginas = Paginas(nota);
  const report::TPlacedItem* data = ItemRetrato(paginas.Pages[0], "rllFatData1");
  ASSERT_TRUE(data);
  EXPECT_GE(data->Rect.Width, report::TextWidth(data->Font, "31/12/2018"));
}

TEST_F(DANFeRetratoTest, UmNumeroDeDuplicataDe60CaracteresSaiInteiroEASuaLinhaCresce) {
  TNotaDANFe nota;
  nota.Duplicatas = 6;
  // Measures the box with short numbers first; the same six instalments with a long first number
  // must make it taller.
  const int curta = danfetest::Extensao(Paginas(nota).Pages[0], "rlbFatura", "rliFatura").Height;
  nota.PrimeiraDuplicata = "NF000123456-SERIE001-PARCELA01DE12-VENCIMENTO20240505-ABCDEF";
  ASSERT_EQ(nota.PrimeiraDuplicata.size(), 60u);
  // Copies the page, because the report it comes from is a temporary that is gone at the end of
  // this statement.
  const auto p1 = Paginas(nota).Pages[0];
  std::string impresso, linhas;
  int fundo = 0;
  for (const auto& banda : p1.Bands)
    for (const auto& item : banda.Items)
      if (item.Kind == report::TItemKind::Text && item.Name == "rllFatNum1") {
        // A wrapped number leaves one text item per line, all with the same name. Joining them
        // must give back the number exactly, so a character lost or added at a break would show
        // up.
        impresso += item.Text;
        fundo = std::max(fundo, item.Rect.Top + item.Rect.Height);
        // Each line within its field, none cut by the next column.
        EXPECT_LE(report::TextWidth(item.Font, item.Text), danfetest::Peca(p1, "rllFatData1")->Rect.Left -
                                                               item.Rect.Left)
            << item.Text;
      }
  EXPECT_EQ(impresso, nota.PrimeiraDuplicata);
  // The second row starts below the number's last line, and the box holds it.
  EXPECT_GT(danfetest::Peca(p1, "rllFatNum5")->Rect.Top, fundo - 2);
  EXPECT_GT(danfetest::Extensao(p1, "rlbFatura", "rliFatura").Height, curta);
  EXPECT_EQ(danfetest::TextoControle(p1, "rllFatNum2"), "002");
}

TEST_F(DANFeRetratoTest, QuadrosDeDuplicatasPagamentosEVolumes) {
  danfe.ExibeCampoDePagamento = eipQuadro;
  TNotaDANFe nota;
  // One instalment more than the 60 the box prints, and likewise more payments than its 15 slots,
  // so both the last entry shown and the first one left out can be checked.
  nota.Duplicatas = 61;
  nota.Pagamentos = 17;
  // A street number of "0" counts as no number: the recipient's address prints as the street
  // alone.
  nota.destNro = "0";
  auto paginas = Paginas(nota);
  auto p1 = paginas.Pages[0];
  EXPECT_EQ(danfetest::TextoControle(p1, "rllFatNum60"), "060");
  EXPECT_EQ(ItemRetrato(p1, "rllFatNum61"), nullptr);
  // Sixty entries at four to a row make fifteen rows, and the box must have grown to exactly this
  // height.
  EXPECT_EQ(danfetest::Extensao(p1, "rlbFatura", "rliFatura").Height, 209);
  EXPECT_EQ(danfetest::TextoControle(p1, "RLPagValor15"), "1,00");
  EXPECT_EQ(ItemRetrato(p1, "RLPagValor16"), nullptr);
  // Three volumes: two more data-field heights and the labels repeated.
  nota.Duplicatas = 0;
  nota.Volumes = 3;
  p1 = Paginas(nota).Pages[0];
  const int tresVolumes = danfetest::Extensao(p1, "rlbTransp", "rliTransp").Height;
  // The first volume uses the designed controls and the added ones count from 1, so the third
  // volume is found under the suffix 2.
  EXPECT_EQ(danfetest::TextoControle(p1, "rllTransMarca2"), "MARCA3");
  EXPECT_EQ(danfetest::TextoControle(p1, "rllTransPesoLiquido1"), "1.234,500");
  EXPECT_EQ(danfetest::TextoControle(p1, "rllDestEndereco"), "AVENIDA BRASIL");
  EXPECT_EQ(p1.CountBands("rlbRetirada"), 0);
  // Finding the text at position 0 means that the address starts with it; whatever follows is left
  // open.
  EXPECT_EQ(danfetest::TextoControle(p1, "rlmEndereco").find("RUA DAS FLORES - CENTRO - CEP:01310-100"), 0u)
      << danfetest::TextoControle(p1, "rlmEndereco");
  nota.Volumes = 1;
  nota.Retirada = true;
  paginas = Paginas(nota);
  EXPECT_EQ(paginas.Pages[0].CountBands("rlbRetirada"), 1);
  EXPECT_EQ(danfetest::TextoControle(paginas.Pages[0], "rllRetEndereco"), "RUA DA COLETA - SALA 2");
  EXPECT_EQ(danfetest::TextoControle(paginas.Pages[0], "rllRetNome"), "DEPOSITO CENTRAL");
  EXPECT_EQ(paginas.Pages[0].CountBands("rlbEntrega"), 0);
  const int umVolume = danfetest::Extensao(paginas.Pages[0], "rlbTransp", "rliTransp").Height;
  report::TFont campo;
  campo.Name = "Times New Roman";
  campo.Size = danfe.Fonte.TamanhoFonteDemaisCampos;
  campo.Bold = false;
  // Going from one volume to three adds two lines, each as high as a line of the data font. The
  // font built above must match the one the form uses for these fields, or the difference will not
  // fit.
  EXPECT_EQ(tresVolumes - umVolume, 2 * report::LineHeight(campo));
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rllTransMarca1"), nullptr);
  // Payments go to the box only with eipQuadro.
  danfe.ExibeCampoDePagamento = eipAdicionais;
  paginas = Paginas(nota);
  EXPECT_EQ(paginas.Pages[0].CountBands("rlbPagamentoReal"), 0);
}

TEST_F(DANFeRetratoTest, InformacoesComplementaresContinuam) {
  std::string longo;
  // The words are numbered so that the place where the text is split can be worked out from the
  // last word in the box, and FIM marks the true end.
  for (int i = 1; i <= 400; ++i) longo += "palavra" + std::to_string(i) + " ";
  longo += "FIM";
  struct TCaso {
    std::string Nome;
    std::string Texto;
    bool PrimeiraPagina;
    bool Expandir;
  };
  // The third text has no space to break at, and the last is shorter because it has to fit on one
  // page once the box may grow.
  const TCaso casos[] = {{"palavras", longo, false, false},
                         {"primeira pagina", longo, true, false},
                         {"sem espacos", std::string(3000, 'X'), false, false},
                         {"expandir", longo.substr(0, 1500) + " FIM", false, true}};
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    danfe.ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = caso.PrimeiraPagina;
    danfe.ExpandirDadosAdicionaisAuto = caso.Expandir;
    TNotaDANFe nota;
    nota.infCpl = caso.Texto;
    const auto paginas = Paginas(nota);
    const auto& p1 = paginas.Pages[0];
    const std::string caixa = danfetest::TextoControle(p1, "rlmDadosAdicionais");
    // A box that grows replaces the continuation: everything down to FIM stays on the single page,
    // so the checks on the split below do not apply.
    if (caso.Expandir) {
      EXPECT_EQ(paginas.Pages.size(), 1u);
      EXPECT_NE(caixa.find("FIM"), std::string::npos);
      EXPECT_GT(danfetest::Extensao(p1, "rlbDadosAdicionais", "rliDadosAdicionais").Height, 135);
      continue;
    }
    int pagina = 0;
    for (const auto& p : paginas.Pages)
      if (p.CountBands("rlbContinuacaoInformacoesComplementares")) pagina = p.PageNumber;
    // Page numbers start at 1, so the 0 set above stands for no continuation found, and the page
    // is fetched below with one less as its index.
    EXPECT_EQ(pagina, caso.PrimeiraPagina ? 1 : 2);
    const auto& pc = paginas.Pages[pagina - 1];
    EXPECT_NE(TextoPaginaRetrato(pc).find("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"), std::string::npos);
    std::string continuacao = danfetest::TextoControle(pc, "rlmContinuacaoDadosAdicionais");
    if (caso.Nome == "sem espacos") {
      // With nowhere to break, nothing stays in the first box and the whole text moves to the
      // continuation.
      EXPECT_EQ(ItemRetrato(p1, "rlmDadosAdicionais"), nullptr);
      EXPECT_EQ(continuacao.substr(0, 5), "XXXXX");
      continue;
    }
    // Whole words: the box ends with a word and the continuation starts with the next one.
    ASSERT_FALSE(caixa.empty());
    // Takes what follows the last space or line end. If that is "palavra210", dropping the seven
    // letters gives 210, and the continuation must open with "palavra211": no word lost, repeated
    // or cut in two.
    const std::string ultima = caixa.substr(caixa.find_last_of(" \n") + 1);
    const int n = std::stoi(ultima.substr(7));
    EXPECT_EQ(continuacao.substr(0, continuacao.find(' ')), "palavra" + std::to_string(n + 1));
    EXPECT_NE(continuacao.find("FIM"), std::string::npos);
    if (!caso.PrimeiraPagina) {
      const auto& p2 = paginas.Pages[1];
      EXPECT_EQ(p2.CountBands("rlbDadosAdicionais"), 0);
      EXPECT_EQ(p2.CountBands("rlbISSQN"), 0);
    }
  }
}

TEST_F(DANFeRetratoTest, PaginasSeguintesEFontes) {
  TNotaDANFe nota;
  nota.Itens = Itens(80);
  auto paginas = Paginas(nota);
  ASSERT_GE(paginas.Pages.size(), 2u);
  EXPECT_EQ(danfetest::TextoControle(paginas.Pages[0], "rllTituloItens"), "DADOS DO PRODUTO / SERVIÇOS");
  // The title changes on the following pages, which repeat the issuer box but leave out the
  // recipient, the additional data and the stub.
  EXPECT_EQ(danfetest::TextoControle(paginas.Pages[1], "rllTituloItens"),
            "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS");
  EXPECT_EQ(paginas.Pages[1].CountBands("rlbDadosAdicionais"), 0);
  EXPECT_EQ(paginas.Pages[1].CountBands("rlbDestinatario"), 0);
  EXPECT_EQ(paginas.Pages[1].CountBands("rlbEmitente"), 1);
  EXPECT_EQ(paginas.Pages[1].CountBands("rlbReciboHeader"), 0);

  danfe.Fonte.Nome = nfCourierNew;
  nota.Itens = Itens(1);
  paginas = Paginas(nota);
  for (const auto& banda : paginas.Pages[0].Bands) {
    // Bands that belong to a sub-detail are left out, so the font check covers the page's own
    // bands only.
    if (!banda.SubDetail.empty()) continue;
    for (const auto& item : banda.Items)
      if (item.Kind == report::TItemKind::Text) {
        EXPECT_EQ(item.Font.Name, "Courier New") << item.Name;
      }
  }
  // The recipient's name prints one point smaller than the size set for the other fields.
  EXPECT_DOUBLE_EQ(ItemRetrato(paginas.Pages[0], "rllDestNome")->Font.Size, danfe.Fonte.TamanhoFonteDemaisCampos - 1);
  danfe.Fonte.Nome = nfTimesNewRoman;

  // In a PDF the left-aligned data fields are 10 pixels narrower.
  const int papel = ItemRetrato(Paginas(nota).Pages[0], "rllDestNome")->Clip.Width;
  // The report is a temporary that lives until the end of the statement, so the width can be read
  // through the pointer here, but the pointer itself must not be kept.
  const int pdf = ItemRetrato(Paginas(nota, 10).Pages[0], "rllDestNome")->Clip.Width;
  EXPECT_EQ(papel - pdf, 10);
  // The total is not one of the narrowed fields, so its width must be equal on paper and in the
  // PDF.
  EXPECT_EQ(ItemRetrato(Paginas(nota).Pages[0], "rllTotalNF")->Clip.Width,
            ItemRetrato(Paginas(nota, 10).Pages[0], "rllTotalNF")->Clip.Width);
}

TEST_F(DANFeRetratoTest, CanhotoComCodigoDeBarrasEResumo) {
  danfe.PosCanhotoLayout = prlBarra;
  TNotaDANFe nota;
  auto paginas = Paginas(nota);
  const auto* barra = paginas.Pages[0].FindBand("rlbReciboHeaderBarra");
  ASSERT_NE(barra, nullptr);
  // The stub with its summary line is 85 high and drops to 65 without it, so the band must give
  // back the 20 pixels of the hidden line.
  EXPECT_EQ(barra->Rect.Height, 85);
  EXPECT_EQ(paginas.Pages[0].CountBands("rlbReciboHeader"), 0);
  EXPECT_EQ(danfetest::TextoControle(paginas.Pages[0], "rllResumo"),
            "EMISSÃO: 05/04/2024  -  DEST. / REM.: MARIA DA SILVA  -  VALOR TOTAL: R$ 1.234,50");
  // The stub's own bar code of the key (zbarimg reports a symbol found twice on a page once).
  const auto* barras = PecaRetrato(paginas.Pages[0], "rlbReciboHeaderBarra", "rlbCodigoBarrasCanhoto");
  ASSERT_NE(barras, nullptr);
  EXPECT_EQ(barras->Text, danfetest::ChaveDANFe(nota));
  // The bar code has to lie wholly inside the stub, or it would run into the band below.
  EXPECT_TRUE(barra->Rect.Contains(barras->Rect));
  const std::string arquivo = Pdf(nota);
  const auto simbolos = testsupport::DecodeSymbols(arquivo);
  EXPECT_EQ(std::count(simbolos.begin(), simbolos.end(), danfetest::ChaveDANFe(nota)), 1);

  danfe.ExibeResumoCanhoto = false;
  // The earlier pointers into the old pages end with this assignment, so the band is looked up
  // again.
  paginas = Paginas(nota);
  EXPECT_EQ(paginas.Pages[0].FindBand("rlbReciboHeaderBarra")->Rect.Height, 65);
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rllResumo"), nullptr);

  danfe.ExibeResumoCanhoto = true;
  danfe.TextoResumoCanhoto = "RESUMO DA LOJA";
  danfe.PosCanhotoLayout = prlPadrao;
  paginas = Paginas(nota);
  // A text given by the shop replaces the composed summary entirely.
  EXPECT_EQ(danfetest::TextoControle(paginas.Pages[0], "rllResumo"), "RESUMO DA LOJA");
  EXPECT_EQ(paginas.Pages[0].BandNames().front(), "rlbReciboHeader");
}

TEST_F(DANFeRetratoTest, CanhotoNoRodape) {
  danfe.PosCanhoto = prRodape;
  TNotaDANFe nota;
  // A second page is needed to show that the stub at the foot belongs to the first page only.
  nota.Itens = Itens(80);
  const auto paginas = Paginas(nota);
  const auto nomes = paginas.Pages[0].BandNames();
  ASSERT_GE(nomes.size(), 3u);
  // Counted from the end, the first page must close with the additional data, the dividing line
  // and then the stub. The issuer comes first because nothing is left above it.
  EXPECT_EQ(nomes[nomes.size() - 3], "rlbDadosAdicionais");
  EXPECT_EQ(nomes[nomes.size() - 2], "rlbDivisaoReciboRodape");
  EXPECT_EQ(nomes.back(), "rlbReciboRodape");
  EXPECT_EQ(nomes.front(), "rlbEmitente");
  const auto* canhoto = paginas.Pages[0].FindBand("rlbReciboRodape");
  // The margin is set in millimetres and the page is measured in pixels, so it is converted before
  // checking that the stub ends above it.
  EXPECT_LE(canhoto->Rect.Bottom(), paginas.Pages[0].Height - report::MmToPixels(danfe.MargemInferior));
  EXPECT_GT(canhoto->Rect.Top, paginas.Pages[0].Height / 2);
  EXPECT_EQ(paginas.Pages[1].CountBands("rlbReciboRodape"), 0);
}

TEST_F(DANFeRetratoTest, FormularioContinuoELogo) {
  danfe.FormularioContinuo = true;
  TNotaDANFe nota;
  auto paginas = Paginas(nota);
  const auto& p1 = paginas.Pages[0];
  // For continuous forms the headings, captions and the issuer's text are left out, while the
  // values and the bar code still print.
  for (const char* oculto : {"rllDANFE", "rllTextoEntrada", "rllTextoSaida", "capEmitente", "capChave",
                             "rllRecebemosDe", "rlmEmitente", "capDataRecebimento"})
    EXPECT_EQ(ItemRetrato(p1, oculto), nullptr) << oculto;
  EXPECT_EQ(PecaRetrato(p1, "rlbEmitente", "rliEmitente"), nullptr);
  for (const char* visivel : {"rllNumNF1", "rllNumNF0", "rllChave", "rllEntradaSaida", "rllDestNome", "rllTotalNF"})
    EXPECT_NE(ItemRetrato(p1, visivel), nullptr) << visivel;
  EXPECT_NE(PecaRetrato(p1, "rlbEmitente", "rlbCodigoBarras"), nullptr);
  danfe.FormularioContinuo = false;

  // A logo file: beside the address by design, above the name with LogoemCima, the whole box when expanded.
  const std::string logo = (Pasta / "logo.bmp").string();
  {
    report::TBitmap figura(20, 10);
    figura.SaveToBmpFile(logo);
  }
  danfe.Logo = logo;
  paginas = Paginas(nota);
  // The band's left edge is read once as a plain number, so it stays usable after the pages are
  // prepared again for each logo setting.
  const int esquerda = paginas.Pages[0].FindBand("rlbEmitente")->Rect.Left;
  EXPECT_NE(PecaRetrato(paginas.Pages[0], "rlbEmitente", "rliLogo"), nullptr);
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rlmEndereco")->Clip.Left - esquerda, 80);
  danfe.LogoemCima = true;
  paginas = Paginas(nota);
  // With the logo on top, the name starts 58 below the top of the band.
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rlmEmitente")->Clip.Top - paginas.Pages[0].FindBand("rlbEmitente")->Rect.Top,
            58);
  danfe.LogoemCima = false;
  danfe.ExpandeLogoMarca = true;
  paginas = Paginas(nota);
  // The expanded logo takes the place of the issuer's name, so the name must be missing and the
  // picture 268 wide.
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rlmEmitente"), nullptr);
  const auto* figura = PecaRetrato(paginas.Pages[0], "rlbEmitente", "rliLogo");
  ASSERT_NE(figura, nullptr);
  EXPECT_EQ(figura->Clip.Width, 268);
  danfe.ExpandeLogoMarca = false;
  // A text that is no picture: no logo, the address takes the name's place.
  danfe.Logo = "isto nao e uma figura";
  paginas = Paginas(nota);
  EXPECT_EQ(PecaRetrato(paginas.Pages[0], "rlbEmitente", "rliLogo"), nullptr);
  // Without a picture the address starts at 8 instead of 80, taking back the room the logo had.
  EXPECT_EQ(ItemRetrato(paginas.Pages[0], "rlmEndereco")->Clip.Left - esquerda, 8);
}

}  // namespace
