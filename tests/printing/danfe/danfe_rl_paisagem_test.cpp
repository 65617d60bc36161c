// The landscape DANFE on the real engine: number and series texts, the duplicate and payment boxes of five a
// row, the EAN and ICMS ST columns, the stub strip on the first page only and the wider later pages.
#include "printing/danfe/danfe_rl_paisagem.h"

#include <gtest/gtest.h>

#include "danfe_nota_fixture.h"
#include "printing/printing_fixture.h"
#include "support/format_settings_scope.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"

using namespace nfe;
using danfetest::TItemDANFe;
using danfetest::TNotaDANFe;

namespace {

// Page checks work on the model that Paginas prepares directly from the form; the PDF check goes
// through the component, which is why SetUp also selects the landscape type there.
class DANFePaisagemTest : public danfetest::TDANFeLayoutTest {
 protected:
  // The base must run first, because it registers the landscape form that this type selects.
  void SetUp() override {
    TDANFeLayoutTest::SetUp();
    danfe.SetTipoDANFE(tiPaisagem);
  }
  report::TPreparedReport Paginas(const TNotaDANFe& ANota) { return Preparar<TfrlDANFeRLPaisagem>(ANota); }
};

// Checks the number and series on the page model, then prints the same note to PDF and reads back
// its text and its bar code.
TEST_F(DANFePaisagemTest, NumeroSerieENoPDF) {
  TNotaDANFe nota;
  const auto paginas = Paginas(nota);
  ASSERT_EQ(paginas.Pages.size(), 1u);
  const auto& p1 = paginas.Pages[0];
  EXPECT_GT(p1.Width, p1.Height);
  EXPECT_EQ(danfetest::TextoControle(p1, "rllNumNF1"), "Nº 000.001.234");
  EXPECT_EQ(danfetest::TextoControle(p1, "rllSERIE1"), "SÉRIE 1");
  EXPECT_EQ(danfetest::TextoControle(p1, "rllNumNF0"), "Nº 000.001.234");
  EXPECT_EQ(danfetest::TextoControle(p1, "rllDadosVariaveis2"), "");
  EXPECT_EQ(danfetest::Peca(p1, "rllTituloDestinatario")->Angle, 90);
  // A position of 0 means the text starts this way. The fixture's street number is "0" and is not
  // printed, and the CEP 01310100 gains its hyphen.
  EXPECT_EQ(danfetest::TextoControle(p1, "rlmEndereco").find("RUA DAS FLORES - CENTRO CEP:01310-100"), 0u);

  Carregar(nota);
  danfe.ImprimirDANFEPDF(nullptr);
  const std::string texto = testsupport::PdfText(danfe.ArquivoPDF());
  EXPECT_NE(texto.find("000.001.234"), std::string::npos);
  EXPECT_NE(texto.find("PROTOCOLO DE AUTORIZAÇÃO DE USO"), std::string::npos);
  const auto simbolos = testsupport::DecodeSymbols(danfe.ArquivoPDF());
  // The decoded symbols must include the full 44-digit key, which proves that the bar code is
  // readable and not merely drawn.
  EXPECT_NE(std::find(simbolos.begin(), simbolos.end(), danfetest::ChaveDANFe(nota)), simbolos.end());
}

TEST_F(DANFePaisagemTest, DuplicatasEPagamentosCincoPorLinha) {
  danfe.ExibeCampoDePagamento = eipQuadro;
  struct TCaso {
    int Duplicatas;
    int Altura;
    std::string Titulo;
  };
  // Seven duplicates need two rows of five and a 39-pixel box; three fit in one row of 27, so the
  // second row adds 12 pixels. The shorter box also takes the shorter title.
  for (const TCaso& caso : {TCaso{7, 39, "DUPLICATAS"}, TCaso{3, 27, "DUPL"}}) {
    SCOPED_TRACE(caso.Duplicatas);
    TNotaDANFe nota;
    nota.Duplicatas = caso.Duplicatas;
    // Sixteen payments are more than the box shows: below, RLPagValor14 is printed and
    // RLPagValor15 is not.
    nota.Pagamentos = 16;
    const auto paginas = Paginas(nota);
    const auto& p1 = paginas.Pages[0];
    EXPECT_EQ(danfetest::Extensao(p1, "rlbFatura", "rliFatura").Height, caso.Altura);
    EXPECT_EQ(danfetest::TextoControle(p1, "rllTituloFatura"), caso.Titulo);
    // The last duplicate is checked, so "007" or "003" shows that the whole list was printed.
    EXPECT_EQ(danfetest::TextoControle(p1, "rllFatNum" + std::to_string(caso.Duplicatas)),
              InteiroComZeros(caso.Duplicatas, 3));
    // The sixth duplicate starts the second row.
    if (caso.Duplicatas == 7) {
      EXPECT_EQ(danfetest::Peca(p1, "rllFatNum6")->Rect.Left, danfetest::Peca(p1, "rllFatNum1")->Rect.Left);
      EXPECT_GT(danfetest::Peca(p1, "rllFatNum6")->Rect.Top, danfetest::Peca(p1, "rllFatNum5")->Rect.Top);
    }
    EXPECT_EQ(danfetest::TextoControle(p1, "RLPagValor14"), "1,00");
    EXPECT_EQ(danfetest::Peca(p1, "RLPagValor15"), nullptr);
  }
}

// The tax row has the same width with or without the total-taxes column: 5 * 152 = 760 and 4 * 190
// = 760. Dropping the column widens the others.
TEST_F(DANFePaisagemTest, ColunasDoImposto) {
  for (const bool tributos : {true, false}) {
    SCOPED_TRACE(tributos);
    TNotaDANFe nota;
    nota.vTotTrib = tributos ? "30.00" : "";
    const auto paginas = Paginas(nota);
    const auto& p1 = paginas.Pages[0];
    // The boxes begin 73 pixels into the band, the same room that page 2 gains below when it has
    // no stub.
    const int banda = p1.FindBand("rlbImposto")->Rect.Left + 73;
    const auto* quinta = danfetest::Peca(p1, "sepTotalTributos");
    const auto* quarta = danfetest::Peca(p1, "sepValorICMSST");
    const auto* terceira = danfetest::Peca(p1, "sepBaseICMSST");
    ASSERT_NE(quarta, nullptr);
    if (tributos) {
      ASSERT_NE(quinta, nullptr);
      EXPECT_EQ(quinta->X1 - banda, 638);
      EXPECT_EQ(quinta->X1 - quarta->X1, 152);
    } else {
      EXPECT_EQ(quinta, nullptr);
      EXPECT_EQ(danfetest::Peca(p1, "sepTotalProdutos")->X1 - quarta->X1, 190);
    }
    EXPECT_EQ(quarta->X1 - terceira->X1, tributos ? 152 : 190);
  }
}

// One item with ICMS ST and one service share the page, so each column is read as two lines, the
// goods item first.
TEST_F(DANFePaisagemTest, ColunasDeItens) {
  TNotaDANFe nota;
  nota.Itens[0].vBCST = "30.00";
  nota.Itens[0].vICMSST = "5.40";
  TItemDANFe servico;
  servico.cListServ = "01.01";
  nota.Itens.push_back(servico);
  danfe.SetExibeEAN(true);
  auto paginas = Paginas(nota);
  const auto& p1 = paginas.Pages[0];
  EXPECT_EQ(danfetest::TextoControle(p1, "txtEAN"), "7891234567895\n7891234567895");
  EXPECT_EQ(danfetest::TextoControle(p1, "txtCodigo"), "1001\n1001");
  EXPECT_EQ(danfetest::TextoControle(p1, "txtBaseICMSST"), "30,00\n0,00");
  // The service has no ST group, so its base and value print as 0,00 rather than blank, which
  // keeps the lines paired with the items.
  EXPECT_EQ(danfetest::TextoControle(p1, "txtValorICMSST"), "5,40\n0,00");
  // The service item keeps its CST code.
  EXPECT_EQ(danfetest::TextoControle(p1, "txtCST"), "110\n000");
  EXPECT_EQ(danfetest::TextoControle(p1, "lblBaseICMSSTInf"), "ICMS ST");
  // Kept as a number because p1 refers into paginas, which is replaced a few lines down.
  const int comEAN = danfetest::Peca(p1, "txtDescricao")->Clip.Width;
  danfe.SetExibeEAN(false);
  paginas = Paginas(nota);
  EXPECT_EQ(danfetest::Peca(paginas.Pages[0], "txtEAN"), nullptr);
  EXPECT_EQ(danfetest::Peca(paginas.Pages[0], "lblEAN"), nullptr);
  // The description takes over the 80 pixels that the EAN column leaves free.
  EXPECT_EQ(danfetest::Peca(paginas.Pages[0], "txtDescricao")->Clip.Width, comEAN + 80);
}

TEST_F(DANFePaisagemTest, CanhotoNaPrimeiraPaginaEPaginasMaisLargas) {
  TNotaDANFe nota;
  // Forty items are enough to overflow the first page, which the assertion on the page count
  // confirms before page 2 is touched.
  nota.Itens = Itens(40);
  auto paginas = Paginas(nota);
  ASSERT_GE(paginas.Pages.size(), 2u);
  const auto& p1 = paginas.Pages[0];
  const auto& p2 = paginas.Pages[1];
  // Copied as a number, since it is still compared after paginas has been prepared again.
  const int esquerda = p1.FindBand("rlbEmitente")->Rect.Left;
  EXPECT_NE(danfetest::TextoControle(p1, "rllRecebemosDe").find("RECEBEMOS DE LOJA EXEMPLO LTDA"), std::string::npos);
  EXPECT_EQ(danfetest::Peca(p1, "rllRecebemosDe")->Angle, 90);
  EXPECT_LT(danfetest::Peca(p1, "rllRecebemosDe")->Rect.Left - esquerda, 57);
  EXPECT_EQ(danfetest::Peca(p2, "rllRecebemosDe"), nullptr);
  EXPECT_EQ(danfetest::Peca(p2, "rliCanhoto"), nullptr);
  // The boxes of page 2 take the stub's room.
  const auto chave1 = danfetest::Extensao(p1, "rlbEmitente", "rliChave");
  const auto chave2 = danfetest::Extensao(p2, "rlbEmitente", "rliChave");
  EXPECT_EQ(chave2.Width, chave1.Width + 73);
  const auto emitente1 = danfetest::Extensao(p1, "rlbEmitente", "rliEmitente");
  const auto emitente2 = danfetest::Extensao(p2, "rlbEmitente", "rliEmitente");
  // On page 2 the emitter's box starts 73 pixels further left, where the stub was on page 1.
  EXPECT_EQ(emitente1.Left - emitente2.Left, 73);
  // Every row of page 2, also the one whose room ran out on page 1.
  const int descricao1 = danfetest::Peca(p1, "txtDescricao")->Clip.Width;
  // Counts the rows checked: without it the loop would pass on a page that has no txtDescricao at
  // all.
  int linhas2 = 0;
  for (const auto& banda : p2.Bands)
    for (const auto& item : banda.Items)
      if (item.Name == "txtDescricao") {
        EXPECT_EQ(item.Clip.Width, descricao1 + 73) << item.Text;
        ++linhas2;
      }
  EXPECT_GT(linhas2, 0);
  // The right-hand columns stay in place, so the description's extra width comes wholly from the
  // left.
  EXPECT_EQ(danfetest::Peca(p2, "txtAliqIPI")->Clip.Left, danfetest::Peca(p1, "txtAliqIPI")->Clip.Left);
  EXPECT_EQ(danfetest::TextoControle(p2, "rllTituloItens"), "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS");

  // The additional information that continues on a new page takes that page's width too.
  std::string longo;
  // Three hundred numbered words are too long for the first page's box, so a single item still
  // yields two pages.
  for (int i = 0; i < 300; ++i) longo += "texto" + std::to_string(i) + " ";
  nota.Itens = Itens(1);
  nota.infCpl = longo;
  paginas = Paginas(nota);
  ASSERT_EQ(paginas.Pages.size(), 2u);
  const auto continuacao =
      danfetest::Extensao(paginas.Pages[1], "rlbContinuacaoInformacoesComplementares", "rliContinuacao");
  EXPECT_EQ(continuacao.Left, esquerda);
  // 998 pixels is the width beside the stub, and the 73 freed ones make 1071.
  EXPECT_EQ(continuacao.Width, 998 + 73);

  // At the right edge with prRodape.
  nota.infCpl.clear();
  nota.Itens = Itens(40);
  danfe.PosCanhoto = prRodape;
  paginas = Paginas(nota);
  const auto& q1 = paginas.Pages[0];
  // With the stub on the right, its text lies beyond the 998 pixels of the boxes, and the
  // emitter's box moves to the band's left edge.
  EXPECT_GT(danfetest::Peca(q1, "rllRecebemosDe")->Rect.Left - esquerda, 998);
  EXPECT_EQ(danfetest::Extensao(q1, "rlbEmitente", "rliEmitente").Left, esquerda);
}

}  // namespace
