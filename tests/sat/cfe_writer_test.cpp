/*
 * Checks the XML that TCFeW writes for a sale: which elements appear, in what order, in what
 * format, and which alerts are raised. Nearly every test starts from VendaReferencia or a full
 * fixture, changes a few fields, writes, and parses the result with TXmlLido. GerarXML on the
 * document returns the text. The tests that need alerts or options make a TCFeW themselves, call
 * GerarXml, and then look at its Gerador for the text and the list of alerts. A breach makes
 * GerarXml return false but does not stop the writing.
 */
#include "sat/cfe_w.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cfe_fixture.h"
#include "support/xml_lido.h"

using namespace cfe;

namespace {

using Nomes = std::vector<std::string>;

// Looks for a fragment anywhere in an alert, so the text around it can change without breaking the
// tests.
bool TemAlerta(const TCFeW& w, const std::string& trecho) {
  for (const std::string& a : w.Gerador.ListaDeAlertas)
    if (a.find(trecho) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(TCFeWTest, ApplicationPartEqualsTheGoldenFile) {
  TCFe c;
  cfeteste::VendaReferencia(c);
  const std::string xml = c.GerarXML(true);
  EXPECT_EQ(xml, cfeteste::LerDados("cfe_aplicacao.xml"));
  // Generating also replaces the kept text, so a later read of XMLOriginal gives the new XML.
  EXPECT_EQ(c.XMLOriginal(), xml);

  TXmlLido lido(xml);
  ASSERT_TRUE(lido.BemFormado());
  EXPECT_EQ(lido.Filhos("/CFe/infCFe"), (Nomes{"ide", "emit", "dest", "det", "total", "pgto"}));
  // The application part leaves out what the full form adds to ide, such as the key's parts, the
  // date and the QR code signature.
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/ide"), (Nomes{"CNPJ", "signAC", "numeroCaixa"}));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/emit"), (Nomes{"CNPJ", "IE", "indRatISSQN"}));
  // dest must be present even without a buyer, as an empty element.
  EXPECT_EQ(lido.Contar("/CFe/infCFe/dest/*"), 0);
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/det/prod"),
            (Nomes{"cProd", "xProd", "NCM", "CFOP", "uCom", "qCom", "vUnCom", "indRegra"}));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/det/imposto/ICMS/ICMSSN102"), (Nomes{"Orig", "CSOSN"}));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/total"), (Nomes{"vCFeLei12741"}));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/pgto/MP"), (Nomes{"cMP", "vMP"}));
  EXPECT_EQ(lido.Contar("//vTroco"), 0);
}

TEST(TCFeWTest, OptionalEmitterFieldsAndSubtotalAdjustment) {
  TCFe c;
  cfeteste::VendaReferencia(c);
  c.Emit.IM = "12345";
  // The regime is written as code 6, and only because IM is filled. Once IM is emptied below, the
  // same regime is left out.
  c.Emit.cRegTribISSQN = RTISSMEEPP;
  c.Total.DescAcrEntr.vDescSubtot = Currency::Parse("0.50");
  TXmlLido lido(c.GerarXML(true));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/emit"), (Nomes{"CNPJ", "IE", "IM", "cRegTribISSQN", "indRatISSQN"}));
  EXPECT_EQ(lido.Texto("//cRegTribISSQN"), "6");
  // The subtotal adjustment comes before vCFeLei12741, whatever order the fields were set in.
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/total"), (Nomes{"DescAcrEntr", "vCFeLei12741"}));
  EXPECT_EQ(lido.Texto("//DescAcrEntr/vDescSubtot"), "0.50");

  c.Emit.IM = "";
  TXmlLido semIM(c.GerarXML(true));
  EXPECT_EQ(semIM.Contar("//cRegTribISSQN"), 0);
}

TEST(TCFeWTest, FieldRules) {
  // aplicacao is the argument for GerarXML. Rows about the device's fields or the emitter's
  // address need false, as the application part does not hold them.
  struct Caso {
    const char* nome;
    std::function<void(TCFe&)> preparar;
    bool aplicacao;
    const char* xpath;
    const char* esperado;
  };
  const Caso casos[] = {
      {"numeroCaixa padded", [](TCFe&) {}, true, "//numeroCaixa", "001"},
      {"nserieSAT padded", [](TCFe& c) { c.ide.nserieSAT = 12345; }, false, "//nserieSAT", "000012345"},
      {"nro adjusted", [](TCFe& c) { c.Emit.EnderEmit.nro = '7'; }, false, "//enderEmit/nro", "007"},
      {"nro kept without the option", [](TCFe& c) { c.Emit.EnderEmit.nro = '7'; c.AjustarTagNro = false; }, false,
       "//enderEmit/nro", "7"},
      {"nro with a letter", [](TCFe& c) { c.Emit.EnderEmit.nro = "7A"; }, false, "//enderEmit/nro", "7A"},
      {"fuel price three decimals",
       [](TCFe& c) {
         c.Det[0]->Prod.EhCombustivel = true;
         // Fuel prices are rounded to three decimals, so 5.8999 becomes 5.900 with its trailing
         // zeros kept.
         c.Det[0]->Prod.vUnCom = 5.8999;
       },
       true, "//vUnCom", "5.900"},
      {"fuel rule is T", [](TCFe& c) { c.Det[0]->Prod.EhCombustivel = true; }, true, "//indRegra", "T"},
      {"non-fuel rule is A", [](TCFe& c) { c.Det[0]->Prod.indRegra = irTruncamento; }, true, "//indRegra", "A"},
      {"buyer CPF", [](TCFe& c) { c.Dest.CNPJCPF = "111.444.777-35"; }, true, "//dest/CPF", "11144477735"},
      {"buyer CNPJ", [](TCFe& c) { c.Dest.CNPJCPF = "14200166000166"; }, true, "//dest/CNPJ", "14200166000166"},
      {"emission time", [](TCFe& c) { c.ide.SethEmi(EncodeTime(14, 30, 5)); }, false, "//ide/hEmi", "143005"},
      {"ISSQN rate padded",
       [](TCFe& c) {
         c.Det[0]->Imposto.ISSQN.cNatOp = 1;
         // The rate has three digits before the point: 5 is written as 005.00.
         c.Det[0]->Imposto.ISSQN.vAliq = Currency(5);
       },
       true, "//ISSQN/vAliq", "005.00"},
  };
  for (const Caso& caso : casos) {
    TCFe c;
    // Each row starts from a new reference sale, so a change in one row cannot reach the next.
    cfeteste::VendaReferencia(c);
    caso.preparar(c);
    TXmlLido lido(c.GerarXML(caso.aplicacao));
    ASSERT_TRUE(lido.BemFormado()) << caso.nome;
    EXPECT_EQ(lido.Texto(caso.xpath), caso.esperado) << caso.nome;
  }

  TCFe c;
  cfeteste::VendaReferencia(c);
  // A time of zero counts as not set, so a sale at exactly midnight is written without hEmi.
  c.ide.SethEmi(0);
  TXmlLido meiaNoite(c.GerarXML(false));
  EXPECT_EQ(meiaNoite.Contar("//ide/hEmi"), 0);
  EXPECT_EQ(meiaNoite.Contar("//dest/*"), 0);
}

TEST(TCFeWTest, BreachesAreAlertsAndTheElementIsWritten) {
  TCFe c;
  cfeteste::VendaReferencia(c);
  c.Entrega.xLgr = "Rua A";
  c.Entrega.nro = "1";
  c.Entrega.xBairro = "Centro";
  c.Entrega.xMun = "Campinas";
  // XX is not a state and 121 characters are too many for xProd. Each must give its own alert, and
  // both values must still be written in full.
  c.Entrega.UF = "XX";
  c.Det[0]->Prod.xProd = std::string(121, 'x');
  TCFeW w(c);
  EXPECT_FALSE(w.GerarXml(true));
  EXPECT_TRUE(TemAlerta(w, "Conteúdo inválido"));
  EXPECT_TRUE(TemAlerta(w, "Tamanho maior que o máximo permitido [" + std::string(121, 'x') + "]"));
  TXmlLido lido(w.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(lido.Texto("//entrega/UF"), "XX");
  EXPECT_EQ(lido.Filhos("//entrega"), (Nomes{"xLgr", "nro", "xCpl", "xBairro", "xMun", "UF"}).size() == 6
                                          ? (Nomes{"xLgr", "nro", "xBairro", "xMun", "UF"})
                                          : Nomes{});
  EXPECT_EQ(lido.Texto("//xProd").size(), 121u);
}

TEST(TCFeWTest, TaxGroups) {
  struct Caso {
    const char* nome;
    std::function<void(TCFe&, TImposto&)> preparar;
    const char* grupo;
    Nomes filhos;
  };
  // Makes a preparation step for one CST. It also changes the regime, because the reference sale
  // is Simples Nacional, where the CSOSN chooses the group.
  auto normal = [](TfscCSTIcms cst) {
    return [cst](TCFe& c, TImposto& i) {
      c.Emit.cRegTrib = RTRegimeNormal;
      i.ICMS.CST = cst;
    };
  };
  auto simples = [](TfscCSOSNIcms csosn) { return [csosn](TCFe&, TImposto& i) { i.ICMS.CSOSN = csosn; }; };
  const Caso casos[] = {
      {"cst00", normal(cst00), "//ICMS/*", {"ICMS00"}},
      {"cst20 fields", normal(cst20), "//ICMS00", {"Orig", "CST", "pICMS", "vICMS"}},
      {"cst90", normal(cst90), "//ICMS/*", {"ICMS00"}},
      {"cst60", normal(cst60), "//ICMS40", {"Orig", "CST"}},
      {"cst10 gives an empty group", normal(cst10), "//ICMS", {}},
      {"csosn300", simples(csosn300), "//ICMSSN102", {"Orig", "CSOSN"}},
      {"csosn500", simples(csosn500), "//ICMS/*", {"ICMSSN102"}},
      {"csosn900", simples(csosn900), "//ICMSSN900", {"Orig", "CSOSN", "pICMS", "vICMS"}},
      {"csosn101 gives an empty group", simples(csosn101), "//ICMS", {}},
      {"PISAliq", [](TCFe&, TImposto& i) { i.PIS.CST = pis01; }, "//PISAliq", {"CST", "vBC", "pPIS", "vPIS"}},
      {"PISQtde", [](TCFe&, TImposto& i) { i.PIS.CST = pis03; }, "//PISQtde", {"CST", "qBCProd", "vAliqProd", "vPIS"}},
      {"PISNT", [](TCFe&, TImposto& i) { i.PIS.CST = pis07; }, "//PISNT", {"CST"}},
      {"PISSN", [](TCFe&, TImposto& i) { i.PIS.CST = pis49; }, "//PISSN", {"CST"}},
      {"PISOutr by value", [](TCFe&, TImposto& i) { i.PIS.CST = pis99; }, "//PISOutr", {"CST", "vBC", "pPIS", "vPIS"}},
      {"PISOutr by quantity",
       [](TCFe&, TImposto& i) {
         i.PIS.CST = pis99;
         // One of the two quantity fields is enough to choose the quantity form. This row sets the
         // quantity, the COFINS row below only the rate, and both expect all four elements.
         i.PIS.qBCProd = Currency(2);
       },
       "//PISOutr", {"CST", "qBCProd", "vAliqProd", "vPIS"}},
      {"COFINSOutr by quantity",
       [](TCFe&, TImposto& i) {
         i.COFINS.CST = cof50;
         i.COFINS.vAliqProd = Currency(1);
       },
       "//COFINSOutr", {"CST", "qBCProd", "vAliqProd", "vCOFINS"}},
      {"PISST by value",
       [](TCFe&, TImposto& i) {
         i.PISST.vBc = Currency(10);
         // PISST is written only when it has values, and a zero rate is left out, as the next row
         // shows with a base alone.
         i.PISST.pPis = Currency(1);
       },
       "//PISST", {"vBC", "pPIS", "vPIS"}},
      {"PISST zero rate left out", [](TCFe&, TImposto& i) { i.PISST.vBc = Currency(10); }, "//PISST", {"vBC", "vPIS"}},
      {"COFINSST by quantity without value",
       [](TCFe&, TImposto& i) { i.COFINSST.qBCProd = Currency(1); }, "//COFINSST", {"qBCProd"}},
      {"COFINSST by quantity with value",
       [](TCFe&, TImposto& i) {
         // With the quantity alone the group holds just qBCProd. Here all three values are set and
         // all three elements appear.
         i.COFINSST.qBCProd = Currency(1);
         i.COFINSST.vAliqProd = Currency(2);
         i.COFINSST.vCOFINS = Currency(2);
       },
       "//COFINSST", {"qBCProd", "vAliqProd", "vCOFINS"}},
      {"no PISST nor COFINSST without values", [](TCFe&, TImposto&) {}, "//imposto",
       {"vItem12741", "ICMS", "PIS", "COFINS"}},
      {"ISSQN instead of ICMS",
       [](TCFe&, TImposto& i) {
         i.ISSQN.cNatOp = 1;
         // cNatOp alone is not enough to write the ISSQN group, yet it already removes ICMS. The
         // row after this one shows an item with neither.
         i.ISSQN.vBC = Currency(10);
         i.ISSQN.cMunFG = 3550308;
       },
       "//imposto", {"vItem12741", "ISSQN", "PIS", "COFINS"}},
      {"ISSQN with no value writes neither", [](TCFe&, TImposto& i) { i.ISSQN.cNatOp = 1; }, "//imposto",
       {"vItem12741", "PIS", "COFINS"}},
      {"ISSQN fields",
       [](TCFe&, TImposto& i) {
         i.ISSQN.cNatOp = 1;
         // Only the rate has an amount here, and the group still contains vDeducISSQN, vBC and
         // vISSQN.
         i.ISSQN.vAliq = Currency(2);
         i.ISSQN.cMunFG = 3550308;
         i.ISSQN.cListServ = "01.01";
       },
       "//ISSQN", {"vDeducISSQN", "vBC", "vAliq", "vISSQN", "cMunFG", "cListServ", "cNatOp", "indIncFisc"}},
  };
  for (const Caso& caso : casos) {
    TCFe c;
    cfeteste::VendaReferencia(c);
    caso.preparar(c, c.Det[0]->Imposto);
    TXmlLido lido(c.GerarXML(false));
    ASSERT_TRUE(lido.BemFormado()) << caso.nome;
    Nomes filhos = lido.Filhos(caso.grupo);
    if (std::string(caso.grupo).ends_with("/*")) filhos = {lido.Filhos(std::string(caso.grupo).substr(0, std::string(caso.grupo).size() - 2)).front()};
    EXPECT_EQ(filhos, caso.filhos) << caso.nome;
  }

  TCFe c;
  cfeteste::VendaReferencia(c);
  c.Emit.cRegTrib = RTRegimeNormal;
  c.Det[0]->Imposto.ICMS.CST = cst00;
  TXmlLido aplicacao(c.GerarXML(true));
  // The application part gives the rate but not vICMS, which the full form adds.
  EXPECT_EQ(aplicacao.Filhos("//ICMS00"), (Nomes{"Orig", "CST", "pICMS"}));
}

TEST(TCFeWTest, BothFormsOfOtherPisAndCofinsGiveAnAlertAndTheQuantityForm) {
  TCFe c;
  cfeteste::VendaReferencia(c);
  TImposto& i = c.Det[0]->Imposto;
  i.PIS.CST = pis99;
  // PIS mixes the base with the quantity, COFINS below mixes the two rates. Either pair is enough
  // to count as both forms at once.
  i.PIS.vBC = Currency(10);
  i.PIS.qBCProd = Currency(1);
  i.COFINS.CST = cof99;
  i.COFINS.pCOFINS = Currency(3);
  i.COFINS.vAliqProd = Currency(1);
  TCFeW w(c);
  EXPECT_FALSE(w.GerarXml(false));
  EXPECT_TRUE(TemAlerta(w, "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
  EXPECT_TRUE(
      TemAlerta(w, "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
  TXmlLido lido(w.Gerador.ArquivoFormatoXML);
  // The quantity form wins for both taxes, and the base and percentage are dropped from the XML.
  EXPECT_EQ(lido.Filhos("//PISOutr"), (Nomes{"CST", "qBCProd", "vAliqProd", "vPIS"}));
  EXPECT_EQ(lido.Filhos("//COFINSOutr"), (Nomes{"CST", "qBCProd", "vAliqProd", "vCOFINS"}));
}

TEST(TCFeWTest, VersionsPlaceTheObservationsAndTheCest) {
  for (const char* versao : {"0.07", "0.08"}) {
    TCFe c;
    cfeteste::VendaReferencia(c);
    // versaoDadosEnt alone changes between the rounds, so it decides the layout even in the full
    // form.
    c.infCFe.versaoDadosEnt = Currency::Parse(versao);
    c.Det[0]->Prod.CEST = "1709600";
    c.InfAdic.infCpl = "Volte sempre";
    // Both lists are filled in each round, with different texts, so the checks can tell which one
    // was written and that the other was left out.
    TobsFiscoCollectionItem* obs = c.InfAdic.obsFisco.New();
    obs->xCampo = "xCampoA";
    obs->xTexto = "na infAdic";
    obs = c.obsFisco.New();
    obs->xCampo = "xCampoB";
    obs->xTexto = "no documento";
    TXmlLido lido(c.GerarXML(false));
    ASSERT_TRUE(lido.BemFormado()) << versao;
    const bool nova = std::string(versao) == "0.08";
    EXPECT_EQ(lido.Contar("//prod/CEST"), nova ? 1 : 0) << versao;
    EXPECT_EQ(lido.Filhos("/CFe/infCFe/infAdic"), nova ? Nomes{"infCpl"} : (Nomes{"infCpl", "obsFisco"})) << versao;
    // A path that finds nothing gives empty text, so the empty string here means the element is
    // absent.
    EXPECT_EQ(lido.Texto("/CFe/infCFe/infAdic/obsFisco/@xCampo"), nova ? "" : "xCampoA");
    EXPECT_EQ(lido.Texto("/CFe/infCFe/obsFisco/xTexto"), nova ? "no documento" : "");
    // The observations of 0.08 come last in infCFe, after infAdic. Under 0.07 infAdic is the last
    // element.
    EXPECT_EQ(lido.Filhos("/CFe/infCFe").back(), nova ? "obsFisco" : "infAdic");
  }
}

TEST(TCFeWTest, CountsOverTheLimitsAreAlertsAndEverythingIsWritten) {
  TCFe c;
  cfeteste::VendaReferencia(c);
  // The reference sale already has item 1, so 500 more make 501, one over the limit. The payments
  // go from one to 11 in the same way.
  for (int n = 2; n <= 501; ++n) {
    TDetCollectionItem* item = c.Det.New();
    item->nItem = n;
    item->Prod.cProd = 'P';
    item->Prod.xProd = "Produto";
    item->Prod.CFOP = "5102";
    item->Prod.uCom = "UN";
  }
  for (int n = 2; n <= 11; ++n) c.Pagto.New()->vMP = Currency(1);
  TCFeW w(c);
  EXPECT_FALSE(w.GerarXml(true));
  int itens = 0, pagamentos = 0;
  for (const std::string& a : w.Gerador.ListaDeAlertas) {
    if (a.find("Número de ocorrências maior que o máximo permitido - Máximo 500") != std::string::npos) ++itens;
    // Máximo 10 would also match a limit of 100, so the code WA02 narrows the search to the
    // payments.
    if (a.find("WA02") != std::string::npos && a.find("Máximo 10") != std::string::npos) ++pagamentos;
  }
  // The alert is raised once for the whole list, not once for each entry over the limit.
  EXPECT_EQ(itens, 1);
  EXPECT_EQ(pagamentos, 1);
  TXmlLido lido(w.Gerador.ArquivoFormatoXML);
  // Nothing is cut off at the limit.
  EXPECT_EQ(lido.Contar("//det"), 501);
  EXPECT_EQ(lido.Contar("//MP"), 11);
}

TEST(TCFeWTest, ComplementKeepsItsBlanksAndTheCollapseSettingIsRestored) {
  TCFe c;
  cfeteste::VendaReferencia(c);
  c.InfAdic.infCpl = "Troca  em   7 dias";
  c.Det[0]->infAdProd = "Lote  12";
  TCFeW w(c);
  w.GerarXml(true);
  TXmlLido lido(w.Gerador.ArquivoFormatoXML);
  // infCpl keeps its runs of blanks, while infAdProd, written by the same call, has its two blanks
  // reduced to one.
  EXPECT_EQ(lido.Texto("//infCpl"), "Troca  em   7 dias");
  EXPECT_EQ(lido.Texto("//infAdProd"), "Lote 12");
  // The option must be on again after writing, or a second document from this writer would keep
  // blanks in its other fields.
  EXPECT_TRUE(w.Gerador.Opcoes.RetirarEspacos);
}

TEST(TCFeWTest, FullFixtureSurvivesReadingAndWriting) {
  const std::string fixture = cfeteste::LerDados("cfe_completo.xml");
  TCFe c;
  c.SetXMLString(fixture);
  EXPECT_EQ(c.XMLOriginal(), fixture);
  // The key is held without its prefix, so only the Id attribute differs from what the device wrote.
  std::string esperado = fixture;
  esperado.replace(esperado.find("Id=\"CFe"), 7, "Id=\"");
  const std::string escrito = c.GerarXML(false);
  EXPECT_EQ(escrito, esperado);
  TCFe relido;
  relido.SetXMLString(escrito);
  // From the second pass on the text no longer changes: a key read without its prefix is written
  // the same way.
  EXPECT_EQ(relido.GerarXML(false), escrito);

  TXmlLido lido(fixture);
  ASSERT_TRUE(lido.BemFormado());
  // Cuts out the opening tag up to its first closing bracket, since parsed attributes would not
  // show their order. The equals sign in each search keeps versao= from matching versaoDadosEnt=.
  const std::string abertura = fixture.substr(fixture.find("<infCFe"), fixture.find('>', fixture.find("<infCFe")) -
                                                                          fixture.find("<infCFe"));
  EXPECT_LT(abertura.find("versao="), abertura.find("versaoDadosEnt="));
  EXPECT_LT(abertura.find("versaoDadosEnt="), abertura.find("versaoSB="));
  EXPECT_LT(abertura.find("versaoSB="), abertura.find("Id="));
  // These checks look at the fixture, and hold for the written text too, as the two were just
  // found equal apart from the Id.
  EXPECT_EQ(lido.Texto("/CFe/infCFe/@versaoSB"), "010000");
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/ide"),
            (Nomes{"cUF", "cNF", "mod", "nserieSAT", "nCFe", "dEmi", "hEmi", "cDV", "tpAmb", "CNPJ", "signAC",
                   "assinaturaQRCODE", "numeroCaixa"}));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/emit"),
            (Nomes{"CNPJ", "xNome", "xFant", "enderEmit", "IE", "cRegTrib", "indRatISSQN"}));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/det[1]/prod"),
            (Nomes{"cProd", "cEAN", "xProd", "NCM", "CEST", "CFOP", "uCom", "qCom", "vUnCom", "vProd", "indRegra",
                   "vDesc", "vItem", "obsFiscoDet"}));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/total"), (Nomes{"ICMSTot", "vCFe", "vCFeLei12741"}));
  EXPECT_EQ(lido.Filhos("/CFe/infCFe/pgto"), (Nomes{"MP", "MP", "vTroco"}));
  // The signature refers to the key without the CFe prefix, exactly as infCFe.ID holds it.
  EXPECT_EQ(lido.Texto("//ds:Reference/@URI"), c.infCFe.ID);
  EXPECT_EQ(lido.Texto("//ide/assinaturaQRCODE").size(), 344u);

  TCFeW w(c);
  EXPECT_EQ(w.ObterNomeArquivo(), "35220314200166000166599000040190001231234566-cfe.xml");
}

TEST(TCFeWTest, SignatureOnlyWhenSigned) {
  TCFe c;
  c.SetXMLString(cfeteste::LerDados("cfe_completo.xml"));
  // Removing the certificate alone is enough to drop the whole Signature, although the digest and
  // signature values are still there.
  c.signature.X509Certificate.clear();
  TXmlLido semCertificado(c.GerarXML(false));
  EXPECT_EQ(semCertificado.Contar("//ds:Signature"), 0);

  TCFeW w(c);
  // With this option the group is written for a document that is not signed. The digest and
  // signature value are cleared as well, so that no part of the old signature is left.
  w.Opcoes.GerarTagAssinatura = taSomenteParaNaoAssinada;
  c.signature.DigestValue.clear();
  c.signature.SignatureValue.clear();
  w.GerarXml(false);
  TXmlLido naoAssinada(w.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(naoAssinada.Contar("//ds:Signature"), 1);
  // The reference is still filled in for the unsigned group, and is the bare key.
  EXPECT_EQ(naoAssinada.Texto("//ds:Reference/@URI"), "35220314200166000166599000040190001231234566");
}
