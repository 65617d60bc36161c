// The landscape DANFE on the real engine: number and series texts, the duplicate and payment boxes of five a
// row, the EAN and ICMS ST columns, the stub strip on the first page only and the wider later pages.
#include <gtest/gtest.h>

#include <climits>

#include "fiscal/printing/danfe/danfe_rl_paisagem.h"
#include "fiscal/printing/printing_fixture.h"
#include "support/format_settings_scope.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"
#include "danfe_nota_fixture.h"

using namespace nfe;
using danfetest::TItemDANFe;
using danfetest::TNotaDANFe;

namespace {

// Joins the texts of all items with this name in drawing order, one per line, so a column reads as
// its rows. An absent item and an empty one both give "", so absence has to be checked with
// PecaPaisagem.
std::string TextoPaisagem(const report::TPreparedPage& APagina, const std::string& ANome) {
  std::string texto;
  for (const auto& banda : APagina.Bands)
    for (const auto& item : banda.Items)
      if (item.Kind == report::TItemKind::Text && item.Name == ANome) texto += (texto.empty() ? "" : "\n") + item.Text;
  return texto;
}

// Returns the first match in band order, or null. The pointer leads into the page, so it must not
// be used once the prepared report has been replaced or destroyed.
const report::TPlacedItem* PecaPaisagem(const report::TPreparedPage& APagina, const std::string& ANome) {
  for (const auto& banda : APagina.Bands)
    for (const auto& item : banda.Items)
      if (item.Name == ANome) return &item;
  return nullptr;
}

// The extent of a drawn rectangle or line (its border lines): left, top, width, height.
report::TRect ExtensaoPaisagem(const report::TPreparedPage& APagina, const std::string& ABanda,
                               const std::string& ANome) {
  // The limits start inside out, so the first line found sets all four. If x1 is untouched, no
  // line matched and an empty rectangle is returned.
  int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
  for (const auto& banda : APagina.Bands)
    if (banda.Name == ABanda)
      for (const auto& item : banda.Items)
        if (item.Name == ANome && item.Kind == report::TItemKind::Line) {
          x1 = std::min({x1, item.X1, item.X2});
          x2 = std::max({x2, item.X1, item.X2});
          y1 = std::min({y1, item.Y1, item.Y2});
          y2 = std::max({y2, item.Y1, item.Y2});
        }
  if (x1 == INT_MAX) return {};
  return {x1, y1, x2 - x1, y2 - y1};
}

class DANFePaisagemTest : public printingtest::TPrintingTest {
 protected:
  // The landscape form is registered before the type is chosen, so printing through the component
  // finds it. The preview is off because the tests run unattended.
  void SetUp() override {
    TPrintingTest::SetUp();
    RegistrarLayoutDANFe(TLayoutDANFe::Paisagem, CriarDANFeRLPaisagem);
    danfe.SetDAZoNFe(&NFe);
    danfe.SetTipoDANFE(tiPaisagem);
    danfe.SetPathPDF((Pasta / "pdf").string());
    danfe.MostraPreview = false;
  }
  // Prepares the pages directly from the form, without going through a PDF. Old notes are cleared
  // first because the form is always given item 0. The form is gone on return, and only the
  // prepared report is handed back.
  report::TPreparedReport Paginas(const TNotaDANFe& ANota) {
    NFe.NotasFiscais().Clear();
    NFe.NotasFiscais().LoadFromString(danfetest::XMLNotaDANFe(ANota));
    TfrlDANFeRLPaisagem form;
    form.fpNFe = &NFe.NotasFiscais().Items(0).NFe();
    form.fpDANFe = &danfe;
    return form.RLNFe.Prepare();
  }
  static std::vector<TItemDANFe> Itens(int AQuantos) {
    std::vector<TItemDANFe> itens(AQuantos);
    // Codes L1, L2 and so on make the rows distinguishable.
    for (int i = 0; i < AQuantos; ++i) itens[i].cProd = "L" + std::to_string(i + 1);
    return itens;
  }

  // Fixes the decimal comma and the thousands point for the whole test, whatever the machine's
  // settings; the expected texts depend on it.
  testformat::Scoped formato{testformat::Brazilian()};
  testsupport::TRecordingReportSeams seams;
  TDAZoNFeDANFeRL danfe;
};

TEST_F(DANFePaisagemTest, NumeroSerieENoPDF) {
  TNotaDANFe nota;
  const auto paginas = Paginas(nota);
  ASSERT_EQ(paginas.Pages.size(), 1u);
  const auto& p1 = paginas.Pages[0];
  EXPECT_GT(p1.Width, p1.Height);
  EXPECT_EQ(TextoPaisagem(p1, "rllNumNF1"), "Nº 000.001.234");
  EXPECT_EQ(TextoPaisagem(p1, "rllSERIE1"), "SÉRIE 1");
  EXPECT_EQ(TextoPaisagem(p1, "rllNumNF0"), "Nº 000.001.234");
  // The variable-data text must come out empty for this plain note.
  EXPECT_EQ(TextoPaisagem(p1, "rllDadosVariaveis2"), "");
  EXPECT_EQ(PecaPaisagem(p1, "rllTituloDestinatario")->Angle, 90);
  // Position 0 means the address has to start with this text; what follows it is left open.
  EXPECT_EQ(TextoPaisagem(p1, "rlmEndereco").find("RUA DAS FLORES - CENTRO CEP:01310-100"), 0u);

  NFe.NotasFiscais().Clear();
  NFe.NotasFiscais().LoadFromString(danfetest::XMLNotaDANFe(nota));
  danfe.ImprimirDANFEPDF(nullptr);
  const std::string texto = testsupport::PdfText(danfe.ArquivoPDF());
  EXPECT_NE(texto.find("000.001.234"), std::string::npos);
  EXPECT_NE(texto.find("PROTOCOLO DE AUTORIZAÇÃO DE USO"), std::string::npos);
  // The barcode is read back from the finished PDF, which shows that the key can be scanned and
  // not only that some bars were drawn.
  const auto simbolos = testsupport::DecodeSymbols(danfe.ArquivoPDF());
  EXPECT_NE(std::find(simbolos.begin(), simbolos.end(), danfetest::ChaveDANFe(nota)), simbolos.end());
}

TEST_F(DANFePaisagemTest, DuplicatasEPagamentosCincoPorLinha) {
  danfe.ExibeCampoDePagamento = eipQuadro;
  struct TCaso {
    int Duplicatas;
    int Altura;
    std::string Titulo;
  };
  // Seven duplicates need two rows and three need one, so the box grows from 27 to 39. The low box
  // has room only for the short title.
  for (const TCaso& caso : {TCaso{7, 39, "DUPLICATAS"}, TCaso{3, 27, "DUPL"}}) {
    SCOPED_TRACE(caso.Duplicatas);
    TNotaDANFe nota;
    nota.Duplicatas = caso.Duplicatas;
    nota.Pagamentos = 16;
    const auto paginas = Paginas(nota);
    const auto& p1 = paginas.Pages[0];
    EXPECT_EQ(ExtensaoPaisagem(p1, "rlbFatura", "rliFatura").Height, caso.Altura);
    EXPECT_EQ(TextoPaisagem(p1, "rllTituloFatura"), caso.Titulo);
    // The numbers are padded to three digits, so the seventh duplicate reads 007.
    EXPECT_EQ(TextoPaisagem(p1, "rllFatNum" + std::to_string(caso.Duplicatas)), InteiroComZeros(caso.Duplicatas, 3));
    // The sixth duplicate starts the second row.
    if (caso.Duplicatas == 7) {
      EXPECT_EQ(PecaPaisagem(p1, "rllFatNum6")->Rect.Left, PecaPaisagem(p1, "rllFatNum1")->Rect.Left);
      EXPECT_GT(PecaPaisagem(p1, "rllFatNum6")->Rect.Top, PecaPaisagem(p1, "rllFatNum5")->Rect.Top);
    }
    // The note has 16 payments, more than the box draws: the fields end at RLPagValor14 with
    // either number of duplicates.
    EXPECT_EQ(TextoPaisagem(p1, "RLPagValor14"), "1,00");
    EXPECT_EQ(PecaPaisagem(p1, "RLPagValor15"), nullptr);
  }
}

TEST_F(DANFePaisagemTest, ColunasDeItens) {
  TNotaDANFe nota;
  nota.Itens[0].vBCST = "30.00";
  nota.Itens[0].vICMSST = "5.40";
  // The service item has no ICMS ST values, and its columns still print 0,00, so each column keeps
  // one text per row.
  TItemDANFe servico;
  servico.cListServ = "01.01";
  nota.Itens.push_back(servico);
  danfe.SetExibeEAN(true);
  auto paginas = Paginas(nota);
  const auto& p1 = paginas.Pages[0];
  EXPECT_EQ(TextoPaisagem(p1, "txtEAN"), "7891234567895\n7891234567895");
  EXPECT_EQ(TextoPaisagem(p1, "txtCodigo"), "1001\n1001");
  EXPECT_EQ(TextoPaisagem(p1, "txtBaseICMSST"), "30,00\n0,00");
  EXPECT_EQ(TextoPaisagem(p1, "txtValorICMSST"), "5,40\n0,00");
  // The service item keeps its CST code.
  EXPECT_EQ(TextoPaisagem(p1, "txtCST"), "110\n000");
  EXPECT_EQ(TextoPaisagem(p1, "lblBaseICMSSTInf"), "ICMS ST");
  // Copied as a number because p1 refers into paginas, which is replaced below; p1 must not be
  // used after that.
  const int comEAN = PecaPaisagem(p1, "txtDescricao")->Clip.Width;
  danfe.SetExibeEAN(false);
  paginas = Paginas(nota);
  EXPECT_EQ(PecaPaisagem(paginas.Pages[0], "txtEAN"), nullptr);
  EXPECT_EQ(PecaPaisagem(paginas.Pages[0], "lblEAN"), nullptr);
  // The description takes over the 80 units that the EAN column leaves free.
  EXPECT_EQ(PecaPaisagem(paginas.Pages[0], "txtDescricao")->Clip.Width, comEAN + 80);
}

TEST_F(DANFePaisagemTest, CanhotoNaPrimeiraPaginaEPaginasMaisLargas) {
  TNotaDANFe nota;
  // Forty items are enough to run over to a second page.
  nota.Itens = Itens(40);
  auto paginas = Paginas(nota);
  ASSERT_GE(paginas.Pages.size(), 2u);
  const auto& p1 = paginas.Pages[0];
  const auto& p2 = paginas.Pages[1];
  // The left edge of the band on page 1 is the reference for the stub's position in both
  // placements; being a copy, it outlives the later change of paginas.
  const int esquerda = p1.FindBand("rlbEmitente")->Rect.Left;
  EXPECT_NE(TextoPaisagem(p1, "rllRecebemosDe").find("RECEBEMOS DE LOJA EXEMPLO LTDA"), std::string::npos);
  EXPECT_EQ(PecaPaisagem(p1, "rllRecebemosDe")->Angle, 90);
  EXPECT_LT(PecaPaisagem(p1, "rllRecebemosDe")->Rect.Left - esquerda, 57);
  EXPECT_EQ(PecaPaisagem(p2, "rllRecebemosDe"), nullptr);
  EXPECT_EQ(PecaPaisagem(p2, "rliCanhoto"), nullptr);
  // The boxes of page 2 take the stub's room.
  const auto chave1 = ExtensaoPaisagem(p1, "rlbEmitente", "rliChave");
  const auto chave2 = ExtensaoPaisagem(p2, "rlbEmitente", "rliChave");
  // The key box gains the 73 units of the stub strip, and the issuer's box starts the same 73
  // further left.
  EXPECT_EQ(chave2.Width, chave1.Width + 73);
  const auto emitente1 = ExtensaoPaisagem(p1, "rlbEmitente", "rliEmitente");
  const auto emitente2 = ExtensaoPaisagem(p2, "rlbEmitente", "rliEmitente");
  EXPECT_EQ(emitente1.Left - emitente2.Left, 73);
  // Every row of page 2, also the one whose room ran out on page 1.
  const int descricao1 = PecaPaisagem(p1, "txtDescricao")->Clip.Width;
  int linhas2 = 0;
  for (const auto& banda : p2.Bands)
    for (const auto& item : banda.Items)
      if (item.Name == "txtDescricao") {
        // A row moved over from page 1 may already have been laid out at the narrow width, so
        // every row is measured and not just the first.
        EXPECT_EQ(item.Clip.Width, descricao1 + 73) << item.Text;
        ++linhas2;
      }
  // Without this the loop above would also pass on a page with no rows.
  EXPECT_GT(linhas2, 0);
  // The IPI rate column stays where it was, so the extra room is gained to the left of it, in the
  // description.
  EXPECT_EQ(PecaPaisagem(p2, "txtAliqIPI")->Clip.Left, PecaPaisagem(p1, "txtAliqIPI")->Clip.Left);
  EXPECT_EQ(TextoPaisagem(p2, "rllTituloItens"), "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS");

  // At the right edge with prRodape.
  danfe.PosCanhoto = prRodape;
  // Replaces the report that p1 and p2 refer to, so only q1 may be used from here on.
  paginas = Paginas(nota);
  const auto& q1 = paginas.Pages[0];
  EXPECT_GT(PecaPaisagem(q1, "rllRecebemosDe")->Rect.Left - esquerda, 998);
  // With the stub on the right, the issuer's box starts at the band's left edge even on the first
  // page.
  EXPECT_EQ(ExtensaoPaisagem(q1, "rlbEmitente", "rliEmitente").Left, esquerda);
}

}  // namespace
