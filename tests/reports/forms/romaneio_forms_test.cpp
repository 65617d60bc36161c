// The packing list: an NF-e entry handed over as the movement list does, a damage, a transfer picked in the
// lookup, a movement without items, and the refusals.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "reports_forms_fixture.h"
#include "reports/forms/rpt_romaneio.h"

namespace {

// Drives the packing-list window over four stored movements and reads the outcome from the
// captured preview or the recorded dialogs. A test reaches the print along the movement list's
// path, which sets id and direction by hand, or through the lookup button, which fills both. The
// movement's type and direction then decide the title, the person's label, the columns and the
// page orientation. Every test depends on the rows SetUp() inserts, so changing an amount or a
// date there changes the texts expected below.
class Romaneio : public RelatoriosFormsTest {
 protected:
  void SetUp() override {
    RelatoriosFormsTest::SetUp();
    // A fatal assertion in the base SetUp() only leaves that function; without this check the
    // inserts would run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    ExecutarComitado("INSERT INTO produtos (idProduto, nome, un, pLucro, valVenda) VALUES (10, 'ARROZ TIPO 1', 'KG', 30, 7.5), "
         "(11, 'FEIJAO CARIOCA', 'KG', 25, 9.9)");
    ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, numNF, especie, "
         "idPessoa, nomePessoa, cidade, uf, chaveNFe, bcICMS, valFrete, totalLiquido) VALUES "
         "(40, 'NFe', 'M', 'E', '2024-03-11', '2024-03-10', '1234', 'NFe', 5, 'ATACADO DO POVO', 'SOBRAL', 'CE', "
         "'23240311222333000181550010000012341000012345', 100, 12.5, 150.4), "
         "(41, 'AVA', 'M', 'S', '2024-03-12', '2024-03-12', NULL, '', 0, '', '', '', '', 0, 0, 15), "
         "(42, 'TRA', 'M', 'S', '2024-03-13', '2024-03-13', NULL, '', 0, 'FILIAL TRANSFERIDA', '', '', '', 0, 0, 7.5), "
         "(43, 'NFe', 'M', 'E', '2024-03-14', '2024-03-14', '99', 'NFe', 5, 'ATACADO DO POVO', '', '', '', 0, 0, 0)");
    // The items of movement 40 add up to its header total: 10 x 7.25 = 72.50 plus 8 x 9.7375 =
    // 77.90 gives 150.40. Movement 43 gets no item on purpose, for the zero count.
    ExecutarComitado("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, vICMS, valDesconto, valUn, subTotal, "
         "infAdicionais) VALUES (40, 1, 10, 10, 9, 1, 7.25, 72.5, ''), (40, 2, 11, 8, 7, 0, 9.7375, 77.9, ''), "
         "(41, 1, 10, 2, 0, 0, 7.5, 15, 'EMBALAGEM RASGADA'), (42, 1, 10, 1, 0, 0, 7.5, 7.5, '')");
  }
  TrptRomaneio* Abrir() { return MDI->CriaForm<TrptRomaneio>(); }
  // The movement list's way: the window, the movement, its direction, then the print.
  void PelaLista(const std::string& id, const std::string& modo) {
    TrptRomaneio* r = Abrir();
    // A failed ASSERT leaves only this helper, so the calling tests check the number of previews
    // themselves.
    ASSERT_TRUE(r);
    r->IdNota = id;
    r->SetModo(modo);
    r->BtnPrintClick();
  }
  std::string Titulo() const {
    const report::TPlacedBand* b = seams.Previews.back().Pages.Pages.at(0).FindBand("ChildBand2");
    return b && b->FindItem("QRLTitulo") ? b->FindItem("QRLTitulo")->Text : "<none>";
  }
  // Non-fatal checks, so one run names each missing fragment along with the whole text. They prove
  // presence only, not order or position.
  static void Contem(const std::string& texto, std::initializer_list<const char*> esperados) {
    for (const char* e : esperados) EXPECT_NE(texto.find(e), std::string::npos) << e << "\n" << texto;
  }
};

TEST_F(Romaneio, AnNfeEntryFromTheMovementListPrintsInLandscapeWithItsFiscalDataAndCloses) {
  PelaLista("40", "E");
  ASSERT_EQ(seams.Previews.size(), 1u);
  const report::TPreparedPage& pagina = seams.Previews[0].Pages.Pages.at(0);
  EXPECT_GT(pagina.Width, pagina.Height) << "landscape";
  EXPECT_EQ(Titulo(), "ROMANEIO de ENTRADA ");
  EXPECT_EQ(seams.Previews[0].Pages.Title, "Romaneio");
  const std::string texto = TextoDaVisualizacao();
  // The formats matter as much as the values: person 5 is padded to five digits and product 10 to
  // eight, unit prices carry three decimals and totals two. The issue date is 10/03 and the
  // movement date 11/03, so swapped fields could not hide behind equal values.
  Contem(texto, {"ROMANEIO de ENTRADA", "Fornecedor:", "00005 - ATACADO DO POVO",
                 "23240311222333000181550010000012341000012345", "1234", "Especie:", "NFe", "10/03/2024",
                 "11/03/2024", "R$100,00", "R$12,50", "Produto", "Unid.", "Qtde.", "Val. ICMS", "Val. Desc.",
                 "Val. UN", "Sub. Total", "Lucro %", "Preço Atual", "00000010 - ARROZ TIPO 1", "R$7,250",
                 "R$72,50", "30,00", "R$7,500", "R$9,900", "Valor Total:", "R$150,40", "LOJA D'OESTE LTDA"});
  EXPECT_EQ(texto.find("Motivo:"), std::string::npos);
  const report::TPlacedBand* resumo = pagina.FindBand("SummaryBand1");
  ASSERT_TRUE(resumo);
  // The summary counts item lines, not quantities: two lines here, though the quantities add up to
  // 18.
  EXPECT_EQ(resumo->FindItem("qrlQtdeTotal")->Text, "2");
  std::vector<report::TColor> cores;
  for (const report::TPlacedBand& b : pagina.Bands)
    if (b.Name == "QRSubDetail1") cores.push_back(b.Items.at(0).Color);
  // The detail rows alternate their background, starting with white; the page's band order gives
  // the row order.
  EXPECT_EQ(cores, (std::vector<report::TColor>{report::clWhite, 0xEEEEEE}));
  Liberar();
  EXPECT_FALSE(Aberto<TrptRomaneio>()) << "closed after the preview";
}

TEST_F(Romaneio, ADamagePrintsInPortraitWithTheReasonUnderEachItem) {
  PelaLista("41", "S");
  ASSERT_EQ(seams.Previews.size(), 1u);
  const report::TPreparedPage& pagina = seams.Previews[0].Pages.Pages.at(0);
  EXPECT_LT(pagina.Width, pagina.Height) << "portrait";
  EXPECT_EQ(Titulo(), "AVARIA");
  const std::string texto = TextoDaVisualizacao();
  Contem(texto, {"AVARIA", "Destinatário:", "Motivo:", "EMBALAGEM RASGADA", "ARROZ TIPO 1"});
  for (const char* oculto : {"Chave de Acesso:", "Val. ICMS", "Lucro %", "Preço Atual", "Frete:"})
    EXPECT_EQ(texto.find(oculto), std::string::npos) << oculto;
}

TEST_F(Romaneio, ATransferChosenInTheLookupIsTitledWithItsDirection) {
  TrptRomaneio* r = Abrir();
  ASSERT_TRUE(r);
  // The lookup's answer must be set before the click, because the click itself runs the search and
  // fills the form.
  NaBusca("FILIAL", "42");
  r->Button1->click();
  EXPECT_EQ(tituloBusca, "Lista auxiliar de Cidades");
  EXPECT_EQ(r->IdNota, "42");
  EXPECT_EQ(r->Modo(), "Saída");
  // Movement 42 has a NULL note number, so the text ends right after "NF: ".
  EXPECT_EQ(r->edtNotaFiscal->text().toStdString(), "FILIAL TRANSFERIDA NF: ");
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u);
  EXPECT_EQ(Titulo(), "SAÍDA de TRANSFERENCIA");
}

TEST_F(Romaneio, AnEntryChosenInTheLookupGetsTheSupplierLabelAndAMovementWithoutItemsCountsZero) {
  TrptRomaneio* r = Abrir();
  ASSERT_TRUE(r);
  NaBusca("", "43");
  r->Button1->click();
  EXPECT_EQ(r->Modo(), "Entrada");
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u);
  EXPECT_EQ(Titulo(), "ROMANEIO de ENTRADA ");
  const report::TPlacedBand* resumo = seams.Previews[0].Pages.Pages.at(0).FindBand("SummaryBand1");
  ASSERT_TRUE(resumo);
  // No items must print as "0", not as an empty label.
  EXPECT_EQ(resumo->FindItem("qrlQtdeTotal")->Text, "0");
  Contem(TextoDaVisualizacao(), {"Fornecedor:", "Total:"});
}

TEST_F(Romaneio, NoMovementOrAnUnknownOneIsRefusedAndTheWindowStays) {
  const struct {
    const char* id;
    const char* texto;
    const char* titulo;
    int flags;
  } casos[] = {{"", "Selecione uma nota fiscal de Entrada", "Romaneio", 16},
               {"999", "Não existe dados para exibir.", "Aviso", 48},
               // The value is bound: the quote matches no movement instead of widening the statement.
               {"4%' OR '1'='1", "Não existe dados para exibir.", "Aviso", 48}};
  TrptRomaneio* r = Abrir();
  ASSERT_TRUE(r);
  // One window serves all the cases, which also shows that a refusal leaves it usable for the next
  // attempt.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    // Clearing the recorded calls lets the check for exactly one message count this case alone.
    dialogs.Clear();
    r->IdNota = c.id;
    r->BtnPrint->click();
    const auto chamadas = dialogs.CallsOf(TDialogCallKind::Mensagem);
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_EQ(chamadas[0].Texto, c.texto);
    EXPECT_EQ(chamadas[0].Titulo, c.titulo);
    EXPECT_EQ(chamadas[0].Flags, c.flags);
  }
  EXPECT_TRUE(seams.Previews.empty());
  Liberar();
  EXPECT_TRUE(Aberto<TrptRomaneio>());
}

}  // namespace
