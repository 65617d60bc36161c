// The CF-e extract on the receipt printer: golden tag lists of the whole extracts, the details of the item,
// total and footer lines, tag injection through the document's texts and the plain-text extract.
#include <gtest/gtest.h>

#include <algorithm>

#include "sat/extrato_fixture.h"
#include "sat/sat_class.h"
#include "sat/sat_extrato_escpos.h"

namespace {

using extratoteste::ConferirGolden;
using extratoteste::TImpressoraCapturada;

// Prints extracts on a captured text-model printer and checks the tag lines that reached its port,
// against golden lists or one line at a time. A test links the fixture's extract to a local
// printer, loads a reference sale, changes the fields it studies, prints and then reads the lines.
// Reading shuts the printer down, so it comes after printing. The extract outlives the printers,
// so a test that builds a new one has to link it again before the next print. The last tests cover
// the plain-text form and a missing printer.
bool TemLinha(const std::vector<std::string>& linhas, const std::string& linha) {
  return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
}

// Looks for a fragment inside a line, where the helper above needs the whole line to match, tags
// included.
bool AlgumaLinhaContem(const std::vector<std::string>& linhas, const std::string& trecho) {
  return std::any_of(linhas.begin(), linhas.end(),
                     [&](const std::string& l) { return l.find(trecho) != std::string::npos; });
}

class ExtratoESCPOSTeste : public ::testing::Test {
 protected:
  void Ligar(TImpressoraCapturada& impressora) {
    extrato.SetPosPrinter(&impressora.impressora);
    extrato.Sistema = "Velmora";
    extrato.Site = "www.velmora.com.br";
  }
  // Outlives the printers that tests create on the stack; its link is cleared when a printer goes.
  TDAZoSATExtratoESCPOS extrato;
  cfe::TCFe venda;
  cfecanc::TCFeCanc cancelamento;
};

TEST_F(ExtratoESCPOSTeste, ListasDeTagsDosExtratos) {
  struct TCaso {
    const char* nome;
    // When false, the printer lists the <mp> tag as unsupported, which leads to the stacked form.
    bool modoPagina;
    int layout;  // 0 full, 1 summary, 2 cancellation
    bool homologacao;
  };
  const TCaso casos[] = {
      {"venda_lateral", true, 0, false},     {"venda_empilhada", false, 0, false},
      {"resumido", true, 1, false},          {"homologacao", false, 0, true},
      {"cancelamento", true, 2, false},      {"cancelamento_empilhado", false, 2, false},
  };
  // Six cases at two widths give twelve golden lists, named like venda_lateral_48.
  for (int colunas : {48, 42}) {
    for (const TCaso& caso : casos) {
      const std::string nome = std::string(caso.nome) + "_" + std::to_string(colunas);
      SCOPED_TRACE(nome);
      TImpressoraCapturada impressora(colunas, caso.modoPagina);
      Ligar(impressora);
      // The document is loaded again for each case because the environment it carries differs
      // between them.
      if (caso.homologacao)
        extratoteste::VendaHomologacao(venda);
      else
        extratoteste::VendaProducao(venda);
      extratoteste::Cancelamento(cancelamento);
      if (caso.layout == 0) extrato.ImprimirExtrato(&venda);
      if (caso.layout == 1) extrato.ImprimirExtratoResumido(&venda);
      if (caso.layout == 2) extrato.ImprimirExtratoCancelamento(&venda, &cancelamento);
      // An empty buffer shows that printing sent everything on, so the captured file is complete
      // when it is read.
      EXPECT_TRUE(impressora.impressora.Buffer().empty());
      // A fatal check inside the helper ends just the helper, so the remaining cases still run.
      // With VELMORA_GRAVAR_GOLDEN set it rewrites the lists instead of comparing.
      ConferirGolden(impressora.Linhas(), nome);
    }
  }
}

TEST_F(ExtratoESCPOSTeste, SemModoPaginaLogoEQRCodeEmpilhados) {
  TImpressoraCapturada impressora(48, false);
  Ligar(impressora);
  extratoteste::VendaProducao(venda);
  // Both side-by-side options are on, yet without page mode they have to give way: no <mp> line,
  // the logo first and the consumer on a line of its own.
  extrato.ImprimeLogoLateral = true;
  extrato.ImprimeQRCodeLateral = true;
  extrato.ImprimirExtrato(&venda);
  const std::vector<std::string> linhas = impressora.Linhas();
  EXPECT_FALSE(AlgumaLinhaContem(linhas, "<mp>"));
  EXPECT_EQ(linhas.front(), "</zera></ce></logo>");
  EXPECT_TRUE(AlgumaLinhaContem(linhas, "CPF/CNPJ do Consumidor: 111.444.777-35"));
  EXPECT_TRUE(TemLinha(linhas, "</ce></fn>SAT No. <n>900.004.019</n>"));
}

TEST_F(ExtratoESCPOSTeste, LinhasDosItens) {
  struct TCaso {
    int colunas;
    std::string qCom;
    bool tributos;
    std::string esperada;  // the second line of item 1
  };
  // The third row changes the quantity to 2,50 but still expects 25,00, because the total is the
  // document's and is not worked out again. In the last row the fixed fields take 38 columns with
  // their separators and "(3,08) 25,00" another 12; those 50 do not fit in 48, so the free form is
  // used.
  const TCaso casos[] = {
      // Fewer than 48 condensed columns: the fields only spread at "|".
      {40, "2", true, "</ae><c>2        UN X 12,50         (3,08) 25,00"},
      // 48 or more: quantity, unit and unit value in 15, 6 and 13 characters.
      {48, "2", false, "</ae><c>2               UN     X 12,50             25,00"},
      {64, "2.5", true, "</ae><c>2,50            UN     X 12,50                      (3,08) 25,00"},
      // Where the fixed fields would push the total off the line, the free form keeps it whole.
      {48, "2", true, "</ae><c>2            UN X 12,50             (3,08) 25,00"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.esperada);
    // Condensed columns straight from the normal ones.
    TImpressoraCapturada impressora(caso.colunas, false);
    // A ratio of 1 makes the condensed width equal to the case's column count; with the fixture's
    // 0.75, 48 columns would become 64.
    impressora.impressora.PosPrinter().RazaoColunaFonte.Condensada = 1;
    Ligar(impressora);
    extratoteste::VendaProducao(venda);
    venda.Det[0]->Prod.qCom = Currency::Parse(caso.qCom);
    // A zero tax amount removes the parenthesised value from the line.
    if (!caso.tributos) venda.Det[0]->Imposto.vItem12741 = Currency();
    extrato.ImprimeEmUmaLinha = false;
    extrato.ImprimirExtrato(&venda);
    const std::vector<std::string> linhas = impressora.Linhas();
    // Must be fatal: the code below reads the line after this one, which would be past the end if
    // it were not found.
    ASSERT_TRUE(TemLinha(linhas, "</ae><c>001 7891234 Cafe torrado 500g"));
    const auto item = std::find(linhas.begin(), linhas.end(), "</ae><c>001 7891234 Cafe torrado 500g");
    EXPECT_EQ(*(item + 1), caso.esperada);
    // Skips the eight characters of "</ae><c>", which take no room on paper, and counts the
    // visible text.
    EXPECT_EQ(TamanhoTexto((item + 1)->substr(8)), caso.colunas);
  }
}

TEST_F(ExtratoESCPOSTeste, FormaDeUmaLinhaEnchAsColunasCondensadas) {
  for (int colunas : {42, 48}) {
    TImpressoraCapturada impressora(colunas, true);
    Ligar(impressora);
    extratoteste::VendaProducao(venda);
    extrato.ImprimirExtrato(&venda);
    const std::vector<std::string> linhas = impressora.Linhas();
    int itens = 0;
    // Item lines are recognised by the condensed tag followed by a number starting with 00, such
    // as 001.
    for (const std::string& l : linhas)
      if (l.rfind("</ae><c>00", 0) == 0) {
        ++itens;
        EXPECT_EQ(TamanhoTexto(l.substr(8)), impressora.impressora.ColunasFonteCondensada()) << l;
      }
    // Guards the loop: if no line matched the prefix, the width check would never have run.
    EXPECT_EQ(itens, 2);
    // The fuel's unit value keeps three decimals.
    EXPECT_TRUE(AlgumaLinhaContem(linhas, "10,50 L X 5,899 (6,92) 61,93"));
  }
}

TEST_F(ExtratoESCPOSTeste, ConsumidorNaoIdentificadoSoComImprimeCPFNaoInformado) {
  for (bool imprime : {true, false}) {
    TImpressoraCapturada impressora(48, false);
    Ligar(impressora);
    extratoteste::VendaProducao(venda);
    // Both fields go, since the name has a line of its own that must vanish with the document
    // number.
    venda.Dest.CNPJCPF.clear();
    venda.Dest.xNome.clear();
    extrato.ImprimeCPFNaoInformado = imprime;
    extrato.ImprimirExtrato(&venda);
    const std::vector<std::string> linhas = impressora.Linhas();
    // The line is expected exactly when the switch is on; with it off, nothing takes its place.
    EXPECT_EQ(TemLinha(linhas, "CPF/CNPJ do Consumidor: CONSUMIDOR NÃO IDENTIFICADO"), imprime);
    EXPECT_FALSE(AlgumaLinhaContem(linhas, "Razão Social/Nome"));
  }
}

TEST_F(ExtratoESCPOSTeste, ChaveEmDoisCodigosNaVendaEUmNoCancelamento) {
  TImpressoraCapturada impressora(42, false);
  Ligar(impressora);
  extratoteste::VendaProducao(venda);
  extratoteste::Cancelamento(cancelamento);
  extrato.ImprimirExtratoCancelamento(&venda, &cancelamento);
  const std::vector<std::string> linhas = impressora.Linhas();
  const std::string chave = venda.infCFe.ID;
  // The 44 digits split into 22 and 22. Code 128 C packs digits in pairs, so both halves need an
  // even count.
  EXPECT_TRUE(TemLinha(linhas, "<code128c>" + chave.substr(0, 22) + "</code128c>"));
  EXPECT_TRUE(TemLinha(linhas, "<code128c>" + chave.substr(22) + "</code128c>"));
  EXPECT_TRUE(TemLinha(linhas, "<code128c>" + cancelamento.infCFe.ID + "</code128c>"));

  // Without Code 128 C the halves go as Code 128; rSim forces one barcode.
  TImpressoraCapturada semC(42, false, false);
  // The extract still points to the first printer, so it has to be linked to the new one before
  // printing.
  Ligar(semC);
  extrato.ImprimeChaveEmUmaLinha = rSim;
  extrato.ImprimirExtrato(&venda);
  EXPECT_TRUE(TemLinha(semC.Linhas(), "<code128>" + chave + "</code128>"));
}

TEST_F(ExtratoESCPOSTeste, ObservacoesDoFiscoEEntregaForaDoSimples) {
  TImpressoraCapturada impressora(48, false);
  Ligar(impressora);
  extratoteste::VendaComEntrega(venda);
  extrato.ImprimirExtrato(&venda);
  const std::vector<std::string> linhas = impressora.Linhas();
  const auto obs = std::find(linhas.begin(), linhas.end(), "xCampo1-xTexto1");
  ASSERT_NE(obs, linhas.end());
  // A blank condensed line separates these observations from what comes before.
  EXPECT_EQ(*(obs - 1), "</ae><c> ");
  // This sale's issuer is under the regular tax regime, so the note must be absent.
  EXPECT_FALSE(AlgumaLinhaContem(linhas, "Simples Nacional"));
  // The address wraps between words. The first line shows 59 characters without its tags, and
  // "Paulo-SP" would bring it to 67, more than the 64 condensed columns.
  const auto entrega = std::find_if(linhas.begin(), linhas.end(), [](const std::string& l) {
    return l == "<n>ENDEREÇO DE ENTREGA:</n> Av. Brasil , 1500 Apto 12 Jardins Sao ";
  });
  ASSERT_NE(entrega, linhas.end());
  EXPECT_EQ(*(entrega + 1), "Paulo-SP");
}

TEST_F(ExtratoESCPOSTeste, TotaisDescontosEAcrescimos) {
  TImpressoraCapturada impressora(48, false);
  Ligar(impressora);
  extratoteste::VendaProducao(venda);
  // A surcharge of 2 and a discount of 5 print as one net figure, -3,00.
  venda.Total.ICMSTot.vOutro = Currency::Parse("2");
  venda.Total.ICMSTot.vDesc = Currency::Parse("5");
  venda.Total.DescAcrEntr.vDescSubtot = Currency::Parse("1.5");
  extrato.ImprimirExtrato(&venda);
  const std::vector<std::string> linhas = impressora.Linhas();
  EXPECT_TRUE(TemLinha(linhas, JustificarNoSeparador("Total Bruto de Itens|86,93", 64, U'|', U' ', true)));
  EXPECT_TRUE(TemLinha(linhas, JustificarNoSeparador("Total de descontos/acréscimos sobre item|-3,00", 64, U'|',
                                                     U' ', true)));
  EXPECT_TRUE(TemLinha(linhas, JustificarNoSeparador("Desconto sobre subtotal|-1,50", 64, U'|', U' ', true)));
  // The grand total stays 85,93 although the edited discounts no longer add up to it: it is read
  // from the document. It is printed in expanded type, 48 / 2 = 24 columns.
  EXPECT_TRUE(TemLinha(linhas, "</ae></fn><e>" + JustificarNoSeparador("TOTAL R$|85,93", 24, U'|', U' ', true) +
                                   "</e>"));
  // This discount belongs to an item of the reference sale and is untouched by the edits above.
  EXPECT_TRUE(TemLinha(linhas, "</ae><c>" + JustificarNoSeparador("desconto sobre item|-1,00", 64, U'|', U' ', true)));
}

TEST_F(ExtratoESCPOSTeste, FechamentoCortaOuPulaLinhas) {
  for (bool corta : {true, false}) {
    TImpressoraCapturada impressora(48, true);
    Ligar(impressora);
    impressora.impressora.CortaPapel = corta;
    extratoteste::VendaProducao(venda);
    extrato.ImprimirExtrato(&venda);
    const std::vector<std::string> linhas = impressora.Linhas();
    ASSERT_GE(linhas.size(), 2u);
    // The cut or the line feed comes next to last; the reset closes the output either way.
    EXPECT_EQ(linhas[linhas.size() - 2], corta ? "</corte>" : "</pular_linhas>");
    EXPECT_EQ(linhas.back(), "</reset>");
  }
}

TEST_F(ExtratoESCPOSTeste, TextosDoDocumentoNaoViramTags) {
  TImpressoraCapturada impressora(48, true);
  Ligar(impressora);
  extratoteste::VendaProducao(venda);
  // Document text that looks like printer commands. The opening bracket goes out as the tag </lt>,
  // so the printer shows the characters instead of obeying them.
  venda.Det[0]->Prod.xProd = "<n>TV</n> </corte>";
  venda.Emit.xFant = "Loja <e>";
  venda.InfAdic.infCpl = "Volte <logo> sempre";
  extrato.ImprimirExtrato(&venda);
  const std::vector<std::string> linhas = impressora.Linhas();
  // One cut only: the closing one.
  EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                          [](const std::string& l) { return l.find("</corte>") != std::string::npos; }),
            1);
  EXPECT_TRUE(AlgumaLinhaContem(linhas, "</lt>n>TV</lt>/n> </lt>/corte>"));
  EXPECT_TRUE(AlgumaLinhaContem(linhas, "Loja </lt>e>"));
  EXPECT_TRUE(AlgumaLinhaContem(linhas, "Volte </lt>logo> sempre"));

  // The plain text gives the characters back as they stand.
  const std::string texto = extrato.GerarImpressaoFiscalMFe(&venda);
  EXPECT_NE(texto.find("<n>TV</n> </corte>"), std::string::npos);
  EXPECT_NE(texto.find("Volte <logo> sempre"), std::string::npos);
}

TEST_F(ExtratoESCPOSTeste, ImpressaoFiscalMFeEmTextoSemTagsNemQRCode) {
  TImpressoraCapturada impressora(48, false);
  Ligar(impressora);
  extratoteste::VendaProducao(venda);
  const std::string texto = extrato.GerarImpressaoFiscalMFe(&venda);
  EXPECT_NE(texto.find("EXTRATO No. 000123 do CUPOM FISCAL ELETRÔNICO - SAT"), std::string::npos);
  EXPECT_NE(texto.find("OBSERVAÇÕES DO CONTRIBUINTE"), std::string::npos);
  // The reference sale's texts hold no such character, so one found here would be a leftover tag.
  EXPECT_EQ(texto.find('<'), std::string::npos);
  EXPECT_EQ(texto.find(venda.ide.assinaturaQRCODE), std::string::npos);
  // The text is returned to the caller, and nothing may stay behind for the next print.
  EXPECT_TRUE(impressora.impressora.Buffer().empty());
  EXPECT_TRUE(extrato.ImprimeQRCode);

  // A failing section (a buffer limit that prints on an inactive printer) restores the switch.
  impressora.impressora.Desativar();
  impressora.impressora.LinhasBuffer = 3;
  // The limit of three lines forces a flush halfway through, which fails because the printer is
  // off.
  EXPECT_THROW(extrato.GerarImpressaoFiscalMFe(&venda), EPosPrinterException);
  EXPECT_TRUE(extrato.ImprimeQRCode);
  // The partial lines are discarded as well, otherwise they would head the next receipt.
  EXPECT_TRUE(impressora.impressora.Buffer().empty());

  cfe::TCFe vazio;
  try {
    // The printer is still off with its limit of three, yet the error is about the document: that
    // check comes first.
    extrato.GerarImpressaoFiscalMFe(&vazio);
    ADD_FAILURE() << "sem erro";
  } catch (const EDAZoSATErro& e) {
    EXPECT_STREQ(e.what(), "Nenhum CFe carregado na memória");
  }
  TDAZoSATExtratoESCPOS semSat;
  // Neither a document nor a component is given, so there is nowhere to take a sale from.
  EXPECT_THROW(semSat.GerarImpressaoFiscalMFe(), EDAZoSATErro);
  EXPECT_TRUE(extrato.ImprimeQRCode);
}

TEST_F(ExtratoESCPOSTeste, SemPosPrinterFalha) {
  extratoteste::VendaProducao(venda);
  try {
    extrato.ImprimirExtrato(&venda);
    ADD_FAILURE() << "sem erro";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Componente PosPrinter não associado");
  }
  // The link clears itself when the component goes.
  auto impressora = std::make_unique<TDAZoPosPrinter>();
  extrato.SetPosPrinter(impressora.get());
  // Destroys the printer while the extract is still alive; a link left in place would dangle.
  impressora.reset();
  EXPECT_EQ(extrato.PosPrinter(), nullptr);
}

}  // namespace
