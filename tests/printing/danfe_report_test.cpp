// The DANFE report base: the links to the NF-e component, the not-implemented entry points, the per-document
// PDF folder and the text formatters; and the DANFE and DANFC-e options and text builders.
#include <gtest/gtest.h>

#include <memory>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "printing/dfe_danfe_report.h"
#include "printing/nfe_danfe_class.h"
#include "printing/printing_fixture.h"
#include "support/format_settings_scope.h"

using namespace nfe;

namespace {

// A printer whose DANFE always fails, to see Cancelada cleared after a failure.
class DANFEQueFalha : public TDAZoDFeDANFeReport {
 public:
  std::string ClassName() const override { return "DANFEQueFalha"; }
  bool CanceladaDuranteImpressao = false;
  void ImprimirDANFE(const TNFe*) override {
    // Copied before the throw, because the flag is already false again when the test regains
    // control.
    CanceladaDuranteImpressao = Cancelada;
    throw EDAZoNFeException("falhou");
  }
};

class DANFEBaseTest : public printingtest::TPrintingTest {};

// The message must carry the class of the object called, so it is checked on the base and on a
// derived class.
TEST_F(DANFEBaseTest, EntradasNaoImplementadasNomeiamAClasse) {
  TDAZoDFeDANFeReport base;
  try {
    base.ImprimirEVENTO(nullptr);
    // Without this a call that returned normally would skip the handler and the test would pass.
    FAIL();
  } catch (const EDAZoNFeException& e) {
    EXPECT_STREQ(e.what(), "ImprimirEVENTO não implementado em: TDAZoDFeDANFeReport");
  }
  TDAZoNFeDANFEClass danfe;
  try {
    danfe.ImprimirDANFEResumidoPDF(nullptr);
    FAIL();
  } catch (const EDAZoNFeException& e) {
    EXPECT_STREQ(e.what(), "ImprimirDANFEResumidoPDF não implementado em: TDAZoNFeDANFEClass");
  }
  EXPECT_THROW(base.ImprimirINUTILIZACAOPDF(nullptr), EDAZoNFeException);
}

TEST_F(DANFEBaseTest, CanceladaVoltaAFalsoTambemNaFalha) {
  DANFEQueFalha danfe;
  // A null note is enough, as the overriding print method ignores its argument and throws.
  EXPECT_THROW(danfe.ImprimirDANFECancelado(nullptr), EDAZoNFeException);
  EXPECT_TRUE(danfe.CanceladaDuranteImpressao);
  EXPECT_FALSE(danfe.Cancelada);
}

// The link is held on both sides, and setting it from either side must update the other. The steps
// run on one report, so each one starts from the link the step before it left.
TEST_F(DANFEBaseTest, LigacaoNosDoisSentidos) {
  TDAZoDFeDANFeReport danfe;
  danfe.SetDAZoNFe(&NFe);
  EXPECT_EQ(danfe.DAZoNFe(), &NFe);
  EXPECT_EQ(NFe.DANFE(), &danfe);

  TDAZoNFe outro;
  // Linking from the component's side moves the report: the report now points to the new
  // component, and the former one must let go of it.
  outro.SetDANFE(&danfe);
  EXPECT_EQ(danfe.DAZoNFe(), &outro);
  EXPECT_EQ(NFe.DANFE(), nullptr);

  // A component of another type compiles as an argument and is refused at run time.
  TDAZoComponent qualquer;
  try {
    danfe.SetDAZoNFe(&qualquer);
    FAIL();
  } catch (const EDAZoNFeException& e) {
    EXPECT_STREQ(e.what(), "DAZoDANFE.NFE deve ser do tipo TDAZoNFe");
  }
  // The refusal must leave the earlier link whole.
  EXPECT_EQ(danfe.DAZoNFe(), &outro);
  // A null component unlinks, and the component that was linked forgets the report too.
  danfe.SetDAZoNFe(static_cast<TDAZoComponent*>(nullptr));
  EXPECT_EQ(outro.DANFE(), nullptr);
}

// Both orders of destruction are tried, since each side keeps a plain pointer that would dangle if
// the other died without clearing it.
TEST_F(DANFEBaseTest, DestruirUmLadoLimpaOOutro) {
  auto danfe = std::make_unique<TDAZoDFeDANFeReport>();
  {
    // The inner scope makes the component die while the report still lives.
    auto componente = std::make_unique<TDAZoNFe>();
    danfe->SetDAZoNFe(componente.get());
  }
  EXPECT_EQ(danfe->DAZoNFe(), nullptr);
  danfe->SetDAZoNFe(&NFe);
  // Now the report dies first, while the fixture's component lives on.
  danfe.reset();
  EXPECT_EQ(NFe.DANFE(), nullptr);
}

TEST_F(DANFEBaseTest, PastaDoPDFPelasConfiguracoesDeArquivos) {
  TDAZoDFeDANFeReport danfe;
  danfe.SetPathPDF((Pasta / "pdf").string());
  danfe.UsaSeparadorPathPDF = true;
  danfe.SetDAZoNFe(&NFe);
  // With the separator rule on but no monthly split configured, the folder only gains its trailing
  // slash.
  EXPECT_EQ(danfe.PathPDF(), (Pasta / "pdf").string() + "/");

  CarregarNota(1234);
  auto& arquivos = NFe.Configuracoes().Arquivos();
  arquivos.SetSepararPorMes(true);
  // Adds the NFe folder below the month. The second component leaves this off, so its path ends at
  // the month.
  arquivos.AdicionarLiteral = true;
  // The current date (May 2024) without EmissaoPathNFe; the note's emission date (April 2024) with it.
  EXPECT_EQ(danfe.PathPDF(), (Pasta / "pdf" / "202405" / "NFe").string() + "/");
  TDAZoNFe outro;
  outro.Configuracoes().Arquivos().SetSepararPorMes(true);
  outro.Configuracoes().Arquivos().EmissaoPathNFe = true;
  // The loaded note is what supplies the April emission date; the fixture's clock stays in May.
  outro.NotasFiscais().LoadFromString(printingtest::XMLNota(printingtest::ChaveNota(7), 7, "X"));
  danfe.SetDAZoNFe(&outro);
  EXPECT_EQ(danfe.PathPDF(), (Pasta / "pdf" / "202404").string() + "/");
}

TEST(FormatadoresTest, CodigoNomeUnidadesEQuantidades) {
  TDAZoDFeDANFeReport d;
  // By default the product's own code is printed, trimmed, even when there is a bar code.
  EXPECT_EQ(d.ManterCodigo(" 7891234567895 ", " P1 "), "P1");
  d.ImprimeCodigoEan = true;
  EXPECT_EQ(d.ManterCodigo(" 7891234567895 ", " P1 "), "7891234567895");
  // The text SEM GTIN and an empty bar code both fall back to the product code, so the column is
  // not left without one.
  EXPECT_EQ(d.ManterCodigo("SEM GTIN", "P1"), "P1");
  EXPECT_EQ(d.ManterCodigo("", "P1"), "P1");
  EXPECT_EQ(d.ManterNomeImpresso("RAZAO", "FANTASIA"), "RAZAO");
  d.ImprimeNomeFantasia = true;
  EXPECT_EQ(d.ManterNomeImpresso("RAZAO", "FANTASIA"), "FANTASIA");
  // An empty trade name falls back to the legal name even with the option on.
  EXPECT_EQ(d.ManterNomeImpresso("RAZAO", ""), "RAZAO");
  EXPECT_EQ(d.ManterUnidades(" UN ", " CX "), "UN\r\nCX");
  // A blank second unit counts as absent and adds no second line.
  EXPECT_EQ(d.ManterUnidades("UN", " "), "UN");
  // A second quantity of zero is left out, as is a second unit price of zero below.
  EXPECT_EQ(d.ManterQuantidades(2, 0), "2,00");
  EXPECT_EQ(d.ManterQuantidades(2, 24), "2,00\r\n24,00");
  EXPECT_EQ(d.ManterValoresUnitarios(1.5, 0), "1,50");
  EXPECT_EQ(d.ManterValoresUnitarios(1.5, 3), "1,50\r\n3,00");
  EXPECT_EQ(d.SeparadorDetalhamentos(), "\r\n");
  d.QuebraLinhaEmDetalhamentos = false;
  EXPECT_EQ(d.SeparadorDetalhamentos(), " - ");
}

TEST(FormatadoresTest, DocumentoValoresECst) {
  TDAZoDFeDANFeReport d;
  // The number of digits decides the label, 14 for CNPJ and 11 for CPF, and the result starts with
  // a space so it can follow other text.
  EXPECT_EQ(d.TrataDocumento("11222333000181"), " CNPJ: 11.222.333/0001-81");
  EXPECT_EQ(d.TrataDocumento("12345678909"), " CPF: 123.456.789-09");
  EXPECT_EQ(d.TrataDocumento(""), "");
  // The net total is on by default, so the discount is taken off: 100 - 10 = 90.
  EXPECT_EQ(d.ManterVprod(100, 10), "90,00");
  d.ImprimeTotalLiquido = false;
  EXPECT_EQ(d.ManterVprod(100, 10), "100,00");
  // Simples Nacional prints the CSOSN and the normal regime the CST; the code of the other regime
  // is passed too and ignored.
  EXPECT_EQ(d.ManterCst(crtSimplesNacional, csosn102, cst00), "102");
  EXPECT_EQ(d.ManterCst(crtRegimeNormal, csosn102, cst20), "20");
  // With the option off the tax reads as zero, not as empty text.
  EXPECT_EQ(d.ManterdvTotTrib(12.5), "0,00");
  d.ExibeTotalTributosItem = true;
  EXPECT_EQ(d.ManterdvTotTrib(12.5), "12,50");
}

TEST(FormatadoresTest, InformacoesAdicionaisDaNota) {
  TDAZoDFeDANFeReport d;
  TNFe nota;
  EXPECT_EQ(d.ManterInfAdFisco(nota), "");
  nota.InfAdic.infAdFisco = "FISCO";
  EXPECT_EQ(d.ManterInfAdFisco(nota), "FISCO");
  nota.InfAdic.infCpl = "COMPL";
  // The separator is added only when complementary text follows, and its own words are not part of
  // this result.
  EXPECT_EQ(d.ManterInfAdFisco(nota), "FISCO; ");
  nota.InfAdic.infAdFisco = "FISCO;";
  // Text that already ends in a semicolon gets no second one.
  EXPECT_EQ(d.ManterInfAdFisco(nota), "FISCO;");
  EXPECT_EQ(d.ManterInfCompl(nota), "COMPL");

  EXPECT_EQ(d.ManterInfContr(nota), "");
  auto* o1 = nota.InfAdic.obsCont.New();
  o1->xCampo = "Pedido";
  o1->xTexto = "123";
  auto* o2 = nota.InfAdic.obsCont.New();
  o2->xCampo = "Vendedor";
  o2->xTexto = "Ana";
  // Entries are joined by a semicolon with no space, and the last one is followed by a semicolon
  // and a space.
  EXPECT_EQ(d.ManterInfContr(nota), "Pedido: 123;Vendedor: Ana; ");
  d.ImprimeInfContr = false;
  EXPECT_EQ(d.ManterInfContr(nota), "");
  auto* f = nota.InfAdic.obsFisco.New();
  f->xCampo = "Fisco";
  f->xTexto = "X";
  // ImprimeInfContr is still off here, which shows that it governs the taxpayer's notes and not
  // those of the tax authority.
  EXPECT_EQ(d.ManterObsFisco(nota), "Fisco: X; ");

  auto* p1 = nota.InfAdic.procRef.New();
  p1->nProc = "P1";
  p1->indProc = ipSEFAZ;
  auto* p2 = nota.InfAdic.procRef.New();
  p2->nProc = "P2";
  p2->indProc = ipJusticaFederal;
  // The origins come from the same description function the program has, so the test fixes the
  // layout and not their wording.
  EXPECT_EQ(d.ManterProcreferenciado(nota), "PROCESSO OU ATO CONCESSÓRIO Nº: P1 - ORIGEM: " +
                                                IndicadorProcessoParaDescricao(ipSEFAZ) +
                                                ";PROCESSO OU ATO CONCESSÓRIO Nº: P2 - ORIGEM: " +
                                                IndicadorProcessoParaDescricao(ipJusticaFederal) + "; ");
}

TEST(FormatadoresTest, DescricaoDoItemComInformacaoAdicional) {
  TDAZoDFeDANFeReport d;
  TNFe nota;
  auto* item = nota.Det.New();
  item->Prod.xProd = "CANETA";
  item->infAdProd = " AZUL;PONTA FINA ";
  // The additional text is trimmed and each semicolon in it becomes a line break.
  EXPECT_EQ(d.ManterXProd(nota, 0), "CANETA\r\nAZUL\r\nPONTA FINA");
  // An index past the last item gives empty text instead of failing.
  EXPECT_EQ(d.ManterXProd(nota, 1), "");
  d.ExibeInforAdicProduto = infSeparadamente;
  EXPECT_EQ(d.ManterXProd(nota, 0), "CANETA");
}

// ---- DANFE and DANFC-e options and builders ----

TEST(OpcoesDANFETest, PadroesEPercentualPersonalizado) {
  TDAZoNFeDANFEClass d;
  const std::set<TDetVeiculo> veiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab};
  EXPECT_EQ(d.DetVeiculos, veiculos);
  EXPECT_EQ(d.DetCombustiveis.size(), 8u);
  d.SetTributosPercentual(ptValorNF);
  // Ignored, because the custom percentage is accepted only while the type is ptPersonalizado; the
  // type has to be set first.
  d.SetTributosPercentualPersonalizado(5);
  EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);
  d.SetTributosPercentual(ptPersonalizado);
  d.SetTributosPercentualPersonalizado(5);
  EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 5);
  EXPECT_DOUBLE_EQ(d.ManterVTribPerc(1, 10, 20), 5);
  d.SetTributosPercentual(ptValorProdutos);
  // Leaving the custom type also clears the percentage stored for it.
  EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);
  // The base is now the products value, the second argument: 1 / 10 is 10%.
  EXPECT_DOUBLE_EQ(d.ManterVTribPerc(1, 10, 20), 10);
  // A base of zero gives zero and avoids the division.
  EXPECT_DOUBLE_EQ(d.ManterVTribPerc(1, 0, 20), 0);
}

TEST(OpcoesDANFETest, DescontoEColunaDeDesconto) {
  TDAZoNFeDANFEClass d;
  EXPECT_DOUBLE_EQ(d.ManterVDesc(10, 25, 2), 10);
  d.ImprimeDescPorPercentual = true;
  // As a percentage the discount is measured against price times quantity: 10 / (25 x 2) = 20%.
  EXPECT_DOUBLE_EQ(d.ManterVDesc(10, 25, 2), 20);
  EXPECT_DOUBLE_EQ(d.ManterVDesc(10, 0, 2), 0);
  // By default the column shows even without a discount; idaiComValor asks for a value above zero,
  // and idaiNunca hides the column whatever the value.
  EXPECT_TRUE(d.ManterColunaDesconto(0));
  d.ImprimeDescAcrescItem = idaiComValor;
  EXPECT_FALSE(d.ManterColunaDesconto(0));
  EXPECT_TRUE(d.ManterColunaDesconto(0.01));
  d.ImprimeDescAcrescItem = idaiNunca;
  EXPECT_FALSE(d.ManterColunaDesconto(5));
}

TEST(OpcoesDANFETest, PagamentosNasInformacoesAdicionais) {
  TDAZoNFeDANFEClass d;
  TNFe nota;
  auto* p1 = nota.pag.New();
  p1->tPag = fpDinheiro;
  p1->vPag = Currency::FromDouble(10);
  auto* p2 = nota.pag.New();
  p2->tPag = fpCartaoCredito;
  p2->vPag = Currency::FromDouble(5.5);
  // Payments stay out of the additional information until the option places them there.
  EXPECT_EQ(d.ManterPagamentos(nota), "");
  d.ExibeCampoDePagamento = eipAdicionais;
  EXPECT_EQ(d.ManterPagamentos(nota), "Pagamento(s): (" + FormaPagamentoParaDescricao(fpDinheiro, "") + " R$10,00, " +
                                          FormaPagamentoParaDescricao(fpCartaoCredito, "") + " R$5,50)\r\n");
}

TEST(OpcoesDANFETest, DocumentosReferenciados) {
  TDAZoNFeDANFEClass d;
  TNFe nota;
  const std::string k1 = printingtest::ChaveNota(1), k2 = printingtest::ChaveNota(2);
  nota.Ide.NFref.New()->refNFe = k1;
  nota.Ide.NFref.New()->refNFe = k2;
  // References of the same kind share one label, each key formatted in its own parentheses.
  EXPECT_EQ(d.ManterDocreferenciados(nota),
            "NFe Ref.:(" + FormatarChaveAcesso(k1) + "), (" + FormatarChaveAcesso(k2) + ")\r\n");
  TNFe sat;
  // Model 59 inside the key, in place of the default 55, is what selects the CFe-SAT label.
  sat.Ide.NFref.New()->refNFe = printingtest::ChaveNota(3, "59");
  EXPECT_EQ(d.ManterDocreferenciados(sat).rfind("CFe-SAT Ref.:(", 0), 0u);
  d.ExibeDadosDocReferenciados = false;
  EXPECT_EQ(d.ManterDocreferenciados(nota), "");
}

TEST(OpcoesDANFETest, ContingenciaEDadosAdicionais) {
  TDAZoNFeDANFEClass d;
  TNFe nota;
  EXPECT_EQ(d.ManterContingencia(nota), "");
  nota.Ide.tpEmis = teDPEC;
  // An unset start date and an empty reason leave blanks after their labels; the labels stay.
  EXPECT_EQ(d.ManterContingencia(nota),
            "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL;"
            "DATA/HORA INÍCIO:  ;MOTIVO CONTINGÊNCIA:  ;");
  nota.Ide.tpEmis = teFSDA;
  EXPECT_EQ(d.ManterContingencia(nota), "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;");
  nota.procNFe.cStat = 100;
  nota.procNFe.nProt = "135";
  nota.procNFe.dhRecbto = EncodeDateTime(2024, 4, 5, 10, 0, 0);
  nota.Dest.ISUF = "999";
  nota.InfAdic.infCpl = "LINHA 1;LINHA 2";
  // The order is protocol, SUFRAMA registration, complementary text and contingency text, with the
  // semicolons inside the texts turned into line breaks.
  EXPECT_EQ(d.ManterInformacoesDadosAdicionais(nota),
            "PROTOCOLO DE AUTORIZAÇÃO DE USO: 135 05/04/2024 10:00:00\r\nINSCRIÇÃO SUFRAMA: 999\r\nLINHA 1\r\nLINHA 2"
            "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS\r\n");
}

TEST(OpcoesDANFETest, DatasDaContingenciaEDosMedicamentosNoFormatoDoSistema) {
  // Must be in place before any date is formatted, and holds until the test ends. The dates below
  // follow its hyphens.
  testformat::Scoped formato(testformat::Brazilian());
  TDAZoNFeDANFEClass d;
  TNFe nota;
  nota.Ide.tpEmis = teDPEC;
  nota.Ide.dhCont = EncodeDateTime(2024, 4, 5, 10, 20, 30);
  nota.Ide.xJust = "SEM REDE";
  EXPECT_NE(d.ManterContingencia(nota).find("DATA/HORA INÍCIO: 05-04-2024 10:20:30;MOTIVO CONTINGÊNCIA: SEM REDE;"),
            std::string::npos);
  // Batch dates are printed for layout 3.10; for version 4 the ANVISA code takes the place of the
  // batch data.
  nota.infNFe.SetVersao(3.10);
  auto* med = nota.Det.New()->Prod.med.New();
  med->dFab = EncodeDate(2024, 1, 2);
  med->dVal = EncodeDate(2025, 1, 2);
  med->vPMC = Currency::FromDouble(9.9);
  EXPECT_NE(d.ManterMedicamentos(nota, 0).find("FAB: 02-01-2024\r\nVAL: 02-01-2025\r\nPMC: R$9,90\r\n"),
            std::string::npos);
}

TEST(OpcoesDANFETest, CombustivelMedicamentosEVeiculo) {
  TDAZoNFeDANFEClass d;
  d.QuebraLinhaEmDetalhamentos = false;
  TNFe nota;
  nota.infNFe.SetVersao(4);
  auto* item = nota.Det.New();
  item->Prod.xProd = "GASOLINA";
  item->Prod.comb.cProdANP = 320102001;
  item->Prod.comb.UFcons = "SP";
  // Only the fields that were filled appear, and with line breaks off each part is closed by a
  // hyphen separator.
  EXPECT_EQ(d.ManterCombustivel(nota, 0), " - CÓD. PRODUTO ANP: 320102001 - UF DE CONSUMO: SP - ");
  item->Prod.comb.encerrante.nBico = 2;
  item->Prod.comb.encerrante.nTanque = 1;
  const std::string comBico = d.ManterCombustivel(nota, 0);
  EXPECT_NE(comBico.find("ENCERRANTE - BICO: 2 - TANQUE: 1 - NO INÍCIO: 0,000 - NO FINAL: 0,000 - "),
            std::string::npos);
  // The pump number is optional: at zero its label is omitted, while the nozzle, tank and zero
  // readings are still printed.
  EXPECT_EQ(comBico.find("BOMBA: "), std::string::npos);
  item->Prod.comb.encerrante.nBomba = 3;
  EXPECT_NE(d.ManterCombustivel(nota, 0).find("BICO: 2 - BOMBA: 3 - "), std::string::npos);

  auto* med = item->Prod.med.New();
  med->cProdANVISA = "1234567890123";
  med->nLote = "L1";
  EXPECT_EQ(d.ManterMedicamentos(nota, 0), " - C.P. ANVISA 1234567890123 - ");
  nota.infNFe.SetVersao(3.10);
  EXPECT_EQ(d.ManterMedicamentos(nota, 0).find(" - LOTE: L1 - QTD: 0,000 - "), 0u);

  // With no vehicle data filled in, nothing is printed, not even labels.
  EXPECT_EQ(d.ManterVeiculos(nota, 0), "");
  item->Prod.veicProd.chassi = "9BWZZZ377VT004251";
  item->Prod.veicProd.xCor = "PRATA";
  item->Prod.veicProd.anoMod = 2024;
  const std::string veiculo = d.ManterVeiculos(nota, 0);
  // A selected field keeps its label even when empty, as the serial number does here. The colour
  // code is not among the default DetVeiculos, so its label must be missing.
  EXPECT_EQ(veiculo.find(" - CHASSI: 9BWZZZ377VT004251 - NOME DA COR: PRATA - NÚMERO DE SÉRIE: "), 0u);
  EXPECT_NE(veiculo.find("ANO DO MODELO: 2024 - "), std::string::npos);
  EXPECT_EQ(veiculo.find("CÓDIGO DA COR"), std::string::npos);
  // The item's description carries every detail; without the option none.
  EXPECT_NE(d.ManterXProd(nota, 0).find("CHASSI: "), std::string::npos);
  d.ImprimeDetalhamentoEspecifico = false;
  EXPECT_EQ(d.ManterXProd(nota, 0), "GASOLINA");
}

TEST(OpcoesDANFETest, ValorAproximadoDosTributos) {
  TDAZoNFeDANFEClass d;
  TNFe nota;
  auto* item = nota.Det.New();
  item->Prod.vProd = Currency::FromDouble(200);
  item->Imposto.vTotTrib = Currency::FromDouble(30);
  EXPECT_EQ(d.ManterValAprox(nota, 0), "");
  d.ExibeTotalTributosItem = true;
  // The percentage is of the product value: 30 / 200 = 15%.
  EXPECT_EQ(d.ManterValAprox(nota, 0), "\r\nVal Aprox Tributos: 30,00 (15,00%)");
  d.SetTributosPercentual(ptValorNF);
  item->Prod.vFrete = Currency::FromDouble(100);
  // Measured against the note value the freight joins the base: 30 / (200 + 100) = 10%.
  EXPECT_EQ(d.ManterValAprox(nota, 0), "\r\nVal Aprox Tributos: 30,00 (10,00%)");
}

TEST(OpcoesDANFCeTest, LinhasEDescricaoDePagamentos) {
  TDAZoNFeDANFCEClass d;
  d.SetImprimeEmUmaLinha(true);
  // The two layouts exclude each other and the last one set wins, so this turns the single line
  // off.
  d.SetImprimeEmDuasLinhas(true);
  EXPECT_TRUE(d.ImprimeEmDuasLinhas());
  EXPECT_FALSE(d.ImprimeEmUmaLinha());

  d.DescricaoPagamentos = {icaTipo, icaBandeira, icaAutorizacao};
  TpagCollectionItem debito;
  debito.tPag = fpCartaoDebito;
  debito.tBand = bcVisa;
  debito.cAut = "A123";
  EXPECT_EQ(d.ManterDescricaoPagamentos(debito), FormaPagamentoParaDescricao(fpCartaoDebito, "") + " " +
                                                     BandeiraCartaoParaDescricao(bcVisa) + " - Aut: A123");
  TpagCollectionItem dinheiro;
  // A new payment item counts as cash. It has no brand and no authorisation code, so two spaces
  // remain after the description and the Aut label is dropped.
  EXPECT_EQ(d.ManterDescricaoPagamentos(dinheiro), FormaPagamentoParaDescricao(fpDinheiro, "") + "  ");
}

}  // namespace
