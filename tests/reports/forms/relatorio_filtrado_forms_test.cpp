// The frame of every report window: fixed size, Enter and Esc, the base print action with its empty result and
// error, the company header with and without logo, page numbers and striped rows.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "reports_forms_fixture.h"
#include "reports/forms/rpt_estoque.h"
#include "reports/forms/rpt_ficha_cliente.h"
#include "reports/forms/rpt_filtrado.h"
#include "reports/forms/rpt_movimentacao_analitico.h"
#include "reports/forms/rpt_produtos_tributacao.h"
#include "reports/forms/rpt_relacao_simples_produto.h"
#include "reports/forms/rpt_romaneio.h"
#include "reports/forms/rpt_total_por_cfop.h"
#include "reports/forms/rpt_total_por_cst.h"
#include "reports/forms/rpt_tributacao_pis_cofins.h"

namespace {

// Checks what the report windows share, using a small report over the products table in place of a
// real one. The query is a static string handed to the base class on construction, so a test that
// wants another one changes it before calling Abrir, and TearDown puts it back. Most tests fill
// the products table, open the window, click print and read either the prepared pages in
// seams.Previews or the dialogs that were shown. The last test leaves this small report aside and
// opens the real windows one after another to check how their filter fields are named.
class TrptTeste : public TrptFiltrado {
  Q_OBJECT

 public:
  TrptTeste() : TrptFiltrado("Teste", Sql) { FixarTamanho(); }
  static inline std::string Sql = "SELECT p.idProduto, p.nome FROM produtos AS p ORDER BY p.idProduto";
};

// Runs a shell command and returns what it wrote to standard output, gathered in pieces of up to
// 511 characters. A pipe that cannot be opened gives empty text, which equals neither of the
// counts the tests compare with.
std::string Saida(const std::string& comando) {
  std::string texto;
  FILE* p = popen(comando.c_str(), "r");
  if (!p) return texto;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) texto += buf;
  pclose(p);
  return texto;
}

class RelatorioFiltrado : public RelatoriosFormsTest {
 protected:
  // Sql is static and outlives the window and the test, so the broken query set by the error test
  // would otherwise reach the next one.
  void TearDown() override {
    TrptTeste::Sql = "SELECT p.idProduto, p.nome FROM produtos AS p ORDER BY p.idProduto";
    RelatoriosFormsTest::TearDown();
  }
  // Inserts products 1 to n in a single statement; n must be at least 1, since with 0 the VALUES
  // list would be empty and the SQL invalid. For 2 it writes (1, 'PRODUTO 1'), (2, 'PRODUTO 2').
  void Produtos(int n) {
    std::string sql = "INSERT INTO produtos (idProduto, nome) VALUES ";
    for (int i = 1; i <= n; ++i) sql += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'PRODUTO " + std::to_string(i) + "')";
    ExecutarComitado(sql);
  }
  TrptTeste* Abrir() { return MDI->CriaForm<TrptTeste>(); }
};

TEST_F(RelatorioFiltrado, TheWindowHasAFixedSizeEnterPrintsAndEscCloses) {
  Produtos(2);
  TrptTeste* r = Abrir();
  ASSERT_TRUE(r);
  // Equal minimum and maximum sizes are how Qt keeps a window from being resized.
  EXPECT_EQ(r->minimumSize(), r->maximumSize());
  EXPECT_EQ(r->BtnPrint->text().toStdString(), "Imprimir");
  EXPECT_EQ(r->BtnCancel->toolTip().toStdString(), "Cancelar e Sair");
  // The keys reach the control with the focus first, as the operator's do.
  auto alvo = [r] {
    // The focus is looked up again for each key, since printing may have moved it between Enter
    // and Esc. With nothing focused the key goes to the window itself.
    QWidget* focado = form_support::ControleFocado(*r);
    return focado ? focado : static_cast<QWidget*>(r);
  };
  QTest::keyClick(alvo(), Qt::Key_Return);
  ASSERT_EQ(seams.Previews.size(), 1u);
  EXPECT_EQ(seams.Previews[0].Pages.Title, "Teste");
  QTest::keyClick(alvo(), Qt::Key_Escape);
  Liberar();
  EXPECT_FALSE(Aberto<TrptTeste>());
}

TEST_F(RelatorioFiltrado, AnEmptyResultWarnsAndOpensNoPreview) {
  // No product was inserted, so the query is valid and simply returns no rows.
  TrptTeste* r = Abrir();
  ASSERT_TRUE(r);
  r->BtnPrint->click();
  EXPECT_TRUE(seams.Previews.empty());
  const auto chamadas = dialogs.CallsOf(TDialogCallKind::Mensagem);
  // Asserted before the first call is read, and it also rules out a second message following the
  // warning.
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(chamadas[0].Texto, "Não existe dados para exibir.");
  EXPECT_EQ(chamadas[0].Titulo, "Aviso");
  EXPECT_EQ(chamadas[0].Flags, 48);
  EXPECT_TRUE(r->BtnCancel->isEnabled());
  // An empty result leaves the window open, so the filters can be changed and the report printed
  // again.
  EXPECT_TRUE(Aberto<TrptTeste>());
}

TEST_F(RelatorioFiltrado, AnErrorIsWrappedWithTheCaptionAndCancelIsEnabledAgain) {
  // Has to come before Abrir, because the constructor passes the query on to the base class.
  TrptTeste::Sql = "SELECT x FROM tabela_que_nao_existe";
  TrptTeste* r = Abrir();
  ASSERT_TRUE(r);
  r->BtnPrint->click();
  const std::vector<std::string> m = Mensagens();
  ASSERT_EQ(m.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message is the database's own wording, of which only the table name is checked.
  EXPECT_EQ(m[0].rfind("Erro ao Imprimir Relatório Teste.\r", 0), 0u) << m[0];
  EXPECT_NE(m[0].find("tabela_que_nao_existe"), std::string::npos) << m[0];
  EXPECT_TRUE(r->BtnCancel->isEnabled());
}

TEST_F(RelatorioFiltrado, TheHeaderCarriesTheCompanyTheDatePagesAndStripedRows) {
  // Seventy rows are enough to run onto a second page, which the page numbers and the header check
  // both need.
  Produtos(70);
  TrptTeste* r = Abrir();
  ASSERT_TRUE(r);
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u);
  const report::TPreparedReport& paginas = seams.Previews[0].Pages;
  // Fatal, since both pages are indexed below.
  ASSERT_EQ(paginas.Pages.size(), 2u);
  const std::string texto = TextoDaVisualizacao();
  for (const char* esperado : {"LOJA D'OESTE LTDA", "RUA DAS FLORES; 120", "CENTRO", "FORTALEZA - CE",
                               "8532221100 / loja@exemplo.com.br", "Página 1 de 2", "Página 2 de 2", "15/03/2024",
                               "09:30:00", "PRODUTO 70"})
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
  // The company once, on the first page.
  EXPECT_EQ(paginas.Pages[0].CountBands("PageHeaderBand1"), 1);
  EXPECT_EQ(paginas.Pages[1].CountBands("PageHeaderBand1"), 0);
  std::vector<report::TColor> cores;
  // Three rows are enough to see the stripe start on white, change and return. The colour is read
  // from the first item of each row's band.
  for (const report::TPlacedBand& b : paginas.Pages[0].Bands)
    if (b.Name == "DetailBand1" && cores.size() < 3) cores.push_back(b.Items.at(0).Color);
  EXPECT_EQ(cores, (std::vector<report::TColor>{report::clWhite, 0xEEEEEE, report::clWhite}));
  // The listing from pdfimages opens with two heading lines, so tail starts at the third and wc
  // counts one line per picture.
  EXPECT_EQ(Saida("pdfimages -list '" + ArquivoDaVisualizacao() + "' | tail -n +3 | wc -l"), "0\n")
      << "no logo file, no picture";
}

TEST_F(RelatorioFiltrado, TheLogoBesideTheProgramIsDrawnAndAnEmptyNumberOrEmailLeavesItsSeparatorOut) {
  Produtos(1);
  // The folder must exist before the bitmap can be saved into it, and the logo must be there
  // before the report is printed.
  std::filesystem::create_directories(pasta / "Imagens");
  report::TBitmap logo(40, 20);
  logo.SetPixel(3, 3, report::clBlack);
  logo.SaveToBmpFile((pasta / "Imagens" / "logo.bmp").string());
  // With a number the address prints as "RUA DAS FLORES; 120", so an empty one must take the
  // semicolon away with it.
  DadosEmpresa.Numero = "";
  DadosEmpresa.Email = "";
  TrptTeste* r = Abrir();
  ASSERT_TRUE(r);
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u);
  const std::string texto = TextoDaVisualizacao();
  // The line break right after the street shows that nothing trails it, not even a space.
  EXPECT_NE(texto.find("RUA DAS FLORES\n"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("RUA DAS FLORES;"), std::string::npos) << texto;
  // The spaces matter: the separator between phone and e-mail is " / ", while the slashes in the
  // printed date have none and do not match.
  EXPECT_EQ(texto.find(" / "), std::string::npos) << texto;
  EXPECT_EQ(Saida("pdfimages -list '" + ArquivoDaVisualizacao() + "' | tail -n +3 | wc -l"), "1\n");
}

// A screen reader, and the day's script, find a filter by the label beside it.
TEST_F(RelatorioFiltrado, EveryFilterFieldOfTheReportWindowsIsNamedByItsLabel) {
  // Each entry holds a function and not a window, so a window is created only when its turn comes,
  // after the one before it was cancelled.
  const std::vector<std::pair<const char*, std::function<TrptFiltrado*()>>> janelas = {
      {"TrptEstoque", [] { return MDI->CriaForm<TrptEstoque>(); }},
      {"TrptRelacaoSimplesProduto", [] { return MDI->CriaForm<TrptRelacaoSimplesProduto>(); }},
      {"TrptMovimentacaoAnalitico", [] { return MDI->CriaForm<TrptMovimentacaoAnalitico>(); }},
      {"TrptFichaCliente", [] { return MDI->CriaForm<TrptFichaCliente>(); }},
      {"TrptRomaneio", [] { return MDI->CriaForm<TrptRomaneio>(); }},
      {"TrptProdutosTributacao", [] { return MDI->CriaForm<TrptProdutosTributacao>(); }},
      {"TrptTributacaoPisCofins", [] { return MDI->CriaForm<TrptTributacaoPisCofins>(); }},
      {"TrptTotalPorCFOP", [] { return MDI->CriaForm<TrptTotalPorCFOP>(); }},
      {"TrptTotalPorCST", [] { return MDI->CriaForm<TrptTotalPorCST>(); }},
  };
  for (const auto& [classe, abrir] : janelas) {
    TrptFiltrado* r = abrir();
    ASSERT_TRUE(r) << classe;
    std::set<const QWidget*> rotulados;
    // A label names a field through its buddy, so collecting the buddies gives the set of fields
    // that have a label.
    for (const QLabel* l : r->PanelForm->findChildren<QLabel*>())
      if (l->buddy()) rotulados.insert(l->buddy());
    std::vector<QWidget*> campos;
    for (QComboBox* c : r->PanelForm->findChildren<QComboBox*>()) campos.push_back(c);
    // Qt's date and time editors derive from QAbstractSpinBox, so this search finds the date
    // filters too.
    for (QAbstractSpinBox* d : r->PanelForm->findChildren<QAbstractSpinBox*>()) campos.push_back(d);
    // The line edits inside spin boxes and combo boxes are theirs.
    for (QLineEdit* e : r->PanelForm->findChildren<QLineEdit*>())
      if (!qobject_cast<QAbstractSpinBox*>(e->parentWidget()) && !qobject_cast<QComboBox*>(e->parentWidget()))
        campos.push_back(e);
    // A field turned on by a check box carries the box's text as its name.
    for (const QWidget* campo : campos)
      EXPECT_TRUE(rotulados.count(campo) || !campo->accessibleName().isEmpty())
          << classe << " " << campo->objectName().toStdString();
    // Closes this window before the next is opened; r must not be used after this point.
    r->BtnCancel->click();
    Liberar();
  }
}

}  // namespace

#include "relatorio_filtrado_forms_test.moc"
