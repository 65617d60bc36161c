/*
 * Checks the XML written for the items of a note, from numbering and product data to the tax
 * groups, by layout version, document model and tax situation. A test fills a note with
 * PreencherNota, adds items with NovoItem, runs the writer and reads the result back by path
 * through TXmlLido, comparing child names in order. Loops over cases build a new TNFe and TNFeW
 * each time, so nothing carries over from one row to the next. Invalid values do not stop the
 * output: GerarXml returns false and the messages go to ListaDeAlertas, so XML and alerts can be
 * checked side by side.
 */
#include <gtest/gtest.h>

#include "dfe/date_encoding.h"
#include "dfe/validator.h"
#include "nfe_fixture.h"
#include "support/xml_lido.h"

using NFeItems = TNFeEscritaTeste;

TEST_F(NFeItems, ItemsAreNumberedByTheirOwnNumberAndAllWritten) {
  PreencherNota(nota);
  // The numbers go in out of order to show that nItem comes from the item and not from its place
  // in the list, and that the items are not sorted.
  NovoItem(nota, 7);
  NovoItem(nota, 3);
  TXmlLido lido(Gerar());
  EXPECT_EQ(lido.Texto("//n:det[1]/@nItem"), "7");
  EXPECT_EQ(lido.Texto("//n:det[2]/@nItem"), "3");
  EXPECT_EQ(lido.Filhos("//n:det[1]"), (std::vector<std::string>{"prod", "imposto"}));
  EXPECT_EQ(lido.Filhos("/n:NFe/n:infNFe").at(3), "det");

  TNFe n;
  PreencherNota(n);
  // One more than the 990 allowed. The limit does not cut the output: all 991 items are written,
  // and a single alert covers the excess.
  for (int i = 1; i <= 991; ++i) NovoItem(n, i);
  TNFeW w(&n);
  EXPECT_FALSE(w.GerarXml());
  EXPECT_EQ(TXmlLido(w.Gerador.ArquivoFormatoXML).Contar("//n:det"), 991);
  ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(w.Gerador.ListaDeAlertas[0].find("ID:H02/nItem(Numero do item) - Número de ocorrências maior que o "
                                             "máximo permitido - Máximo 990."),
            std::string::npos)
      << w.Gerador.ListaDeAlertas[0];
}

TEST_F(NFeItems, GtinOfTheItem) {
  PreencherNota(nota);
  TProd& semGtin = NovoItem(nota).Prod;
  semGtin.cEAN = "";
  semGtin.cEANTrib = "  ";
  TXmlLido lido(Gerar());
  EXPECT_EQ(lido.Texto("//n:cEAN"), "SEM GTIN");
  EXPECT_EQ(lido.Texto("//n:cEANTrib"), "SEM GTIN");
  // The writer also stores the replacement text in the note, so generating the XML changes the
  // caller's object.
  EXPECT_EQ(semGtin.cEAN, "SEM GTIN");
  EXPECT_EQ(semGtin.cEANTrib, "SEM GTIN");

  // The first twelve digits weighted 1, 3, 1, 3 and so on sum to 36 + 99 = 135, and 140 - 135 = 5,
  // so the final 0 does not fit. cEANTrib still holds the SEM GTIN stored by the first run, which
  // leaves one alert.
  semGtin.cEAN = "7891234567890";  // check digit 5 would be right
  Gerar(false);
  ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  // The expected text comes from the validator itself, so the test follows its wording. It must
  // not be empty, or the search below would match on the field's label alone.
  const std::string mensagem = TextoCompativelAnsi(ValidaGTIN("7891234567890"));
  ASSERT_FALSE(mensagem.empty());
  EXPECT_NE(escritor.Gerador.ListaDeAlertas[0].find("ID:I03/cEAN(Código de Barra do Item) - " + mensagem),
            std::string::npos)
      << escritor.Gerador.ListaDeAlertas[0];

  TNFe n;
  // Under 3.10 an empty code stays empty: the tag is written without text and the note is left as
  // it was.
  PreencherNota(n, 3.10);
  NovoItem(n).Prod.cEAN = "";
  TNFeW w(&n);
  w.GerarXml();
  TXmlLido antigo(w.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(antigo.Contar("//n:cEAN[.='']"), 1);
  EXPECT_EQ(n.Det.Items(0)->Prod.cEAN, "");
}

// The fixed text needs three things together: the homologation environment, model 65 and the first
// item. Model 55 goes through the same steps and keeps both descriptions, and item 2 keeps its own
// in either model.
TEST_F(NFeItems, HomologationDescriptionOnlyForTheFirstItemOfAnNFCe) {
  const std::string texto = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
  for (int modelo : {55, 65}) {
    TNFe n;
    PreencherNota(n, 4, modelo);
    n.Ide.tpAmb = taHomologacao;
    NovoItem(n, 1);
    NovoItem(n, 2);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Texto("//n:det[1]/n:prod/n:xProd"), modelo == 65 ? texto : "CAMISETA ALGODAO 1");
    EXPECT_EQ(lido.Texto("//n:det[2]/n:prod/n:xProd"), "CAMISETA ALGODAO 2");
  }
}

// CEST acts as the switch for indEscala and CNPJFab: without it the two are dropped although both
// are filled, while cBenef depends on the version alone. Under 3.10 only CEST itself can appear
// here.
TEST_F(NFeItems, CestScaleManufacturerAndBenefitByVersion) {
  struct TCaso {
    double versao;
    std::string cest;
    std::vector<std::string> campos;  // prod children between NCM and CFOP
  };
  const TCaso casos[] = {
      {4, "28.038.00", {"CEST", "indEscala", "CNPJFab", "cBenef"}},
      {4, "", {"cBenef"}},
      {3.10, "28.038.00", {"CEST"}},
      {3.10, "", {}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.versao) + " " + caso.cest);
    TNFe n;
    PreencherNota(n, caso.versao);
    TProd& prod = NovoItem(n).Prod;
    prod.CEST = caso.cest;
    prod.indEscala = ieRelevante;
    prod.CNPJFab = "11222333000181";
    prod.cBenef = "SP123456";
    TNFeW w(&n);
    EXPECT_TRUE(w.GerarXml());
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    std::vector<std::string> filhos = lido.Filhos("//n:prod");
    // Cuts out the children strictly between the two tags, so fields before NCM and after CFOP do
    // not matter. It relies on both tags being present and in that order, since std::find returns
    // end() for a missing one.
    auto ncm = std::find(filhos.begin(), filhos.end(), "NCM");
    auto cfop = std::find(filhos.begin(), filhos.end(), "CFOP");
    EXPECT_EQ(std::vector<std::string>(ncm + 1, cfop), caso.campos);
    if (!caso.cest.empty()) {
      // Dots are dropped on writing: 28.038.00 becomes the seven digits 2803800.
      EXPECT_EQ(lido.Texto("//n:CEST"), "2803800");
    }
  }
}

TEST_F(NFeItems, NcmLengthCheck) {
  // The check counts the digits; the text itself is written as it stands.
  const std::pair<const char*, const char*> casos[] = {
      {"12345", "Conteúdo inválido."},
      {"00", ""},
      {"61091000", ""},
      {"6109.10.00", "Tamanho maior que o máximo permitido [6109.10.00]."}};
  // 6109.10.00 has eight digits and so passes the digit count, but its ten characters exceed the
  // length allowed for the field. 00 is accepted as a two-digit code, while five digits are not.
  for (const auto& [ncm, alerta] : casos) {
    TNFe n;
    PreencherNota(n);
    NovoItem(n).Prod.NCM = ncm;
    TNFeW w(&n);
    EXPECT_EQ(w.GerarXml(), std::string(alerta).empty()) << ncm;
    if (std::string(alerta).empty()) continue;
    ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 1u) << ncm;
    EXPECT_NE(w.Gerador.ListaDeAlertas[0].find(std::string("ID:I05/NCM(Código NCM) - ") + alerta), std::string::npos)
        << w.Gerador.ListaDeAlertas[0];
  }
}

TEST_F(NFeItems, QuantitiesAndUnitValuesDecimals) {
  PreencherNota(nota, 2);
  TProd& prod = NovoItem(nota).Prod;
  prod.vUnCom = 1.5;
  prod.vUnTrib = 1.5;
  prod.qCom = Currency::Parse("3.25");
  prod.qTrib = Currency::Parse("3.25");
  TXmlLido lido(Gerar());
  EXPECT_EQ(lido.Texto("//n:vUnCom"), "1.5000000000");
  EXPECT_EQ(lido.Texto("//n:vUnTrib"), "1.5000000000");
  EXPECT_EQ(lido.Texto("//n:qCom"), "3.2500");
  EXPECT_EQ(lido.Texto("//n:qTrib"), "3.2500");
  // The stored total is written as it stands: 1.5 x 3.25 would be 4.875, so the writer does not
  // work it out from price and quantity.
  EXPECT_EQ(lido.Texto("//n:vProd"), "50.00");
  EXPECT_EQ(lido.Texto("//n:indTot"), "1");
}

// Each row lists the fields expected between dDesemb and cExportador. tvMaritima adds vAFRMM, even
// at zero, and layout 2.00 drops the whole block although the same values are filled in.
TEST_F(NFeItems, ImportDeclarations) {
  struct TCaso {
    double versao;
    TfscTipoViaTransp via;
    std::vector<std::string> campos;
  };
  const std::vector<std::string> comum = {"nDI", "dDI", "xLocDesemb", "UFDesemb", "dDesemb"};
  const TCaso casos[] = {
      {4, tvMaritima, {"tpViaTransp", "vAFRMM", "tpIntermedio", "CNPJ", "UFTerceiro"}},
      {4, tvAerea, {"tpViaTransp", "tpIntermedio", "CNPJ", "UFTerceiro"}},
      {2, tvMaritima, {}},
  };
  for (const TCaso& caso : casos) {
    TNFe n;
    PreencherNota(n, caso.versao);
    TDICollectionItem& di = *NovoItem(n).Prod.DI.New();
    di.nDi = "2412345678";
    di.dDi = EncodeDate(2024, 3, 1);
    di.xLocDesemb = "SANTOS";
    di.UFDesemb = "SP";
    di.dDesemb = EncodeDate(2024, 3, 5);
    di.tpViaTransp = caso.via;
    di.tpIntermedio = tiContaOrdem;
    di.CNPJ = "11222333000181";
    di.UFTerceiro = "RJ";
    di.cExportador = "EXP1";
    TAdiCollectionItem& adi = *di.adi.New();
    adi.nAdicao = 1;
    adi.nSeqAdi = 1;
    adi.cFabricante = "FAB";
    TNFeW w(&n);
    EXPECT_TRUE(w.GerarXml()) << caso.versao;
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    std::vector<std::string> esperado = comum;
    esperado.insert(esperado.end(), caso.campos.begin(), caso.campos.end());
    esperado.push_back("cExportador");
    esperado.push_back("adi");
    EXPECT_EQ(lido.Filhos("//n:DI"), esperado) << caso.versao;
    if (caso.via == tvMaritima && caso.versao >= 3) {
      EXPECT_EQ(lido.Texto("//n:vAFRMM"), "0.00");
    }
    EXPECT_EQ(lido.Filhos("//n:adi"), (std::vector<std::string>{"nAdicao", "nSeqAdic", "cFabricante"}));
  }

  PreencherNota(nota);
  TDICollectionItem& grande = *NovoItem(nota).Prod.DI.New();
  grande.nDi = "1";
  grande.dDi = grande.dDesemb = EncodeDate(2024, 3, 1);
  grande.xLocDesemb = "SANTOS";
  grande.UFDesemb = "SP";
  grande.cExportador = "EXP";
  for (int i = 1; i <= 1000; ++i) {
    TAdiCollectionItem& adi = *grande.adi.New();
    adi.nSeqAdi = i;
    adi.cFabricante = 'F';
  }
  EXPECT_EQ(TXmlLido(Gerar(false)).Contar("//n:adi"), 1000);
  ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(escritor.Gerador.ListaDeAlertas[0].find("ID:I25/adi(Numero do item) - Número de ocorrências maior que "
                                                    "o máximo permitido - Máximo 999."),
            std::string::npos);
}

// The same fields are filled under both layouts, so the difference in children comes from the
// version alone. 4.00 takes the ANVISA code and the exemption reason, 3.10 the batch data, and
// vPMC closes both. Two entries go in each time, which only 4.00 counts as too many.
TEST_F(NFeItems, MedicinesByVersion) {
  const std::tuple<double, std::vector<std::string>, std::string> casos[] = {
      {4, {"cProdANVISA", "xMotivoIsencao", "vPMC"}, "Máximo 1."},
      {3.10, {"nLote", "qLote", "dFab", "dVal", "vPMC"}, ""},
  };
  for (const auto& [versao, campos, alerta] : casos) {
    TNFe n;
    PreencherNota(n, versao);
    TProd& prod = NovoItem(n).Prod;
    for (int i = 0; i < 2; ++i) {
      TmedCollectionItem& med = *prod.med.New();
      med.cProdANVISA = "1234567890123";
      med.xMotivoIsencao = "MOTIVO";
      med.nLote = "L1";
      med.qLote = Currency(10);
      med.dFab = EncodeDate(2024, 1, 1);
      med.dVal = EncodeDate(2026, 1, 1);
      med.vPMC = Currency(12);
    }
    TNFeW w(&n);
    EXPECT_EQ(w.GerarXml(), alerta.empty()) << versao;
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Contar("//n:med"), 2);
    // Two med elements exist, yet one set of names is expected: Filhos reads the children of a
    // single match.
    EXPECT_EQ(lido.Filhos("//n:med"), campos);
    if (!alerta.empty()) {
      ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 1u);
      EXPECT_NE(w.Gerador.ListaDeAlertas[0].find("ID:K01/med(Numero do item) - Número de ocorrências maior que o "
                                                 "máximo permitido - " + alerta),
                std::string::npos);
    }
  }
  PreencherNota(nota);
  TmedCollectionItem& med = *NovoItem(nota).Prod.med.New();
  // Six digits are refused while the equally long word ISENTO below is accepted, so that word is a
  // special case and not a matter of length. The thirteen digits used above pass too.
  med.cProdANVISA = "123456";
  Gerar(false);
  ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(escritor.Gerador.ListaDeAlertas[0].find("ID:K01a/cProdANVISA(Código de Produto da ANVISA) - Valor "
                                                    "inválido.."),
            std::string::npos)
      << escritor.Gerador.ListaDeAlertas[0];
  med.cProdANVISA = "ISENTO";
  Gerar();
}

TEST_F(NFeItems, FuelGroup) {
  PreencherNota(nota);
  TComb& semAnp = NovoItem(nota).Prod.comb;
  // cProdANP decides whether the group exists; while it is zero, a filled descANP is not enough.
  semAnp.descANP = "GLP";
  EXPECT_EQ(TXmlLido(Gerar()).Contar("//n:comb"), 0);

  // A second name for the same object: the descANP set above is still there, which is why it
  // appears among the expected children.
  TComb& glp = semAnp;
  glp.cProdANP = 210203001;
  glp.pGLP = Currency(100);
  glp.pGNn = Currency::Parse("60.5");
  glp.pGNi = Currency(0);
  glp.vPart = Currency(5);
  glp.UFcons = "SP";
  TXmlLido lido(Gerar());
  EXPECT_EQ(lido.Filhos("//n:comb"),
            (std::vector<std::string>{"cProdANP", "descANP", "pGLP", "pGNn", "pGNi", "vPart", "UFCons"}));
  EXPECT_EQ(lido.Texto("//n:pGLP"), "100.00");
  EXPECT_EQ(lido.Texto("//n:pGNn"), "60.5000");
  EXPECT_EQ(lido.Texto("//n:pGNi"), "0.0000");

  // nBomba is not set yet and stays out of the group; once it is 2, further down, it appears.
  // encerrante closes comb even when CIDE is filled as well.
  glp.encerrante.nBico = 3;
  glp.encerrante.nTanque = 1;
  glp.encerrante.vEncIni = Currency(1000);
  glp.encerrante.vEncFin = Currency(1010);
  glp.CIDE.vCIDE = Currency(1);
  TXmlLido bico(Gerar());
  EXPECT_EQ(bico.Filhos("//n:encerrante"), (std::vector<std::string>{"nBico", "nTanque", "vEncIni", "vEncFin"}));
  EXPECT_EQ(bico.Texto("//n:vEncFin"), "1010.000");
  EXPECT_EQ(bico.Filhos("//n:comb").back(), "encerrante");
  EXPECT_EQ(bico.Texto("//n:CIDE/n:vCIDE"), "1.00");
  glp.encerrante.nBomba = 2;
  EXPECT_EQ(TXmlLido(Gerar()).Texto("//n:encerrante/n:nBomba"), "2");

  // The old form of the layouts before 2.00 carries the fuel's own ICMS groups.
  TNFe antiga;
  PreencherNota(antiga, 1.10);
  TComb& comb = NovoItem(antiga).Prod.comb;
  comb.cProdANP = 320102001;
  comb.pMixGN = Currency(2);
  comb.ICMS.vICMS = Currency(3);
  comb.ICMSCons.UFcons = "RJ";
  TNFeW w(&antiga);
  w.GerarXml();
  TXmlLido velho(w.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(velho.Filhos("//n:comb"), (std::vector<std::string>{"cProdANP", "pMixGN", "ICMSComb", "ICMSCons"}));
}

namespace {

// Every value of the ICMS group positive, so that each block the sub-group can hold is written.
void PreencherICMS(TICMS& icms) {
  // Goes over pointers so that one loop can set all these amounts to 1. The specific values below
  // must come after it, or they would be overwritten.
  for (Currency* valor :
       {&icms.pRedBC, &icms.vBC, &icms.pICMS, &icms.vICMS, &icms.pMVAST, &icms.pRedBCST, &icms.vBCST, &icms.pICMSST,
        &icms.vICMSST, &icms.pBCOp, &icms.vBCSTRet, &icms.vICMSSTRet, &icms.pCredSN, &icms.vCredICMSSN,
        &icms.vBCSTDest, &icms.vICMSSTDest, &icms.vICMSDeson, &icms.vICMSOp, &icms.pDif, &icms.vICMSDif,
        &icms.vBCFCP, &icms.pFCP, &icms.vFCP, &icms.vBCFCPST, &icms.pFCPST, &icms.vFCPST, &icms.vBCFCPSTRet,
        &icms.pFCPSTRet, &icms.vFCPSTRet, &icms.pST, &icms.pRedBCEfet, &icms.vBCEfet, &icms.pICMSEfet,
        &icms.vICMSEfet, &icms.vICMSSubstituto, &icms.vICMSSTDeson, &icms.pFCPDif, &icms.vFCPDif, &icms.vFCPEfet})
    *valor = Currency(1);
  icms.pICMS = Currency(18);
  icms.pRedBC = Currency(10);
  icms.pMVAST = Currency(40);
  icms.UFST = "RJ";
  icms.modBC = dbiValorOperacao;
  icms.modBCST = dbisMargemValorAgregado;
  icms.motDesICMS = mdiOutros;
  icms.motDesICMSST = mdiOutros;
}

// One row of the ICMS table: the first four fields are the input, the rest is what the XML must
// show. grupo is the tag inside ICMS, and codigo the text of its CST or CSOSN tag.
struct TCasoICMS {
  double versao;
  TfscCRT crt;
  TfscCSTIcms cst;
  TfscCSOSNIcms csosn;
  std::string grupo;
  std::string codigo;
  std::vector<std::string> campos;  // after orig and CST or CSOSN
};

// Field names in the order in which they are written. The lists are joined into the expected
// children and compared in order, so moving a name changes what the tests demand.
const std::vector<std::string> kOwn = {"modBC", "vBC", "pICMS", "vICMS"};
const std::vector<std::string> kST = {"modBCST", "pMVAST", "pRedBCST", "vBCST", "pICMSST", "vICMSST"};
const std::vector<std::string> kFCP = {"vBCFCP", "pFCP", "vFCP"};
const std::vector<std::string> kFCPST = {"vBCFCPST", "pFCPST", "vFCPST"};
const std::vector<std::string> kDeson = {"vICMSDeson", "motDesICMS"};
const std::vector<std::string> kSTDeson = {"vICMSSTDeson", "motDesICMSST"};
const std::vector<std::string> kFCPSTRet = {"vBCFCPSTRet", "pFCPSTRet", "vFCPSTRet"};
const std::vector<std::string> kEfet = {"pRedBCEfet", "vBCEfet", "pICMSEfet", "vICMSEfet"};
const std::vector<std::string> kRed = {"modBC", "pRedBC", "vBC", "pICMS", "vICMS"};
// Same names as kRed, but with vBC ahead of pRedBC. ICMS90, ICMSPart and ICMSSN900 use this order,
// while ICMS20, ICMS51 and ICMS70 use the other.
const std::vector<std::string> kOutros = {"modBC", "vBC", "pRedBC", "pICMS", "vICMS"};

// Appends the parts in the order given and keeps repeats, so a name listed in two parts would be
// expected twice.
std::vector<std::string> Juntar(std::initializer_list<std::vector<std::string>> partes) {
  std::vector<std::string> todos;
  for (const auto& parte : partes) todos.insert(todos.end(), parte.begin(), parte.end());
  return todos;
}

// crt decides which code counts. Under crtSimplesNacional the csosn picks the group and cst stays
// at cst00; under crtSimplesExcessoReceita, csosn101 has no effect and ICMS00 is written, as for
// crtRegimeNormal. Rows that repeat a code under other layouts show what a version adds or
// removes.
std::vector<TCasoICMS> CasosICMS() {
  const TfscCRT n = crtRegimeNormal;
  const TfscCRT sn = crtSimplesNacional;
  // The retained block as 4.00 writes it; the 3.10 rows for cst60 and csosn500 expect only
  // vBCSTRet and vICMSSTRet from it.
  const std::vector<std::string> retido4 = {"vBCSTRet", "pST", "vICMSSubstituto", "vICMSSTRet"};
  const std::vector<std::string> repasse = {"vBCSTDest", "vICMSSTDest"};
  // Take the cst20 rows: 3.00 gives kRed alone, 3.10 adds kDeson, and 4 puts kFCP between the two.
  // cstRep60 changes its group too, from ICMS60 under 3.10 to ICMSST under 4. Some codes, such as
  // cst45, end up in an inner tag named just ICMS, with nothing after the code.
  return {
      {4, n, cst00, csosnVazio, "ICMS00", "00", Juntar({kOwn, {"pFCP", "vFCP"}})},
      {3.10, n, cst00, csosnVazio, "ICMS00", "00", kOwn},
      {4, n, cst10, csosnVazio, "ICMS10", "10", Juntar({kOwn, kFCP, kST, kFCPST, kSTDeson})},
      {3.10, n, cst10, csosnVazio, "ICMS10", "10", Juntar({kOwn, kST})},
      {4, n, cst20, csosnVazio, "ICMS20", "20", Juntar({kRed, kFCP, kDeson})},
      {3.10, n, cst20, csosnVazio, "ICMS20", "20", Juntar({kRed, kDeson})},
      {3.00, n, cst20, csosnVazio, "ICMS20", "20", kRed},
      {4, n, cst30, csosnVazio, "ICMS30", "30", Juntar({kST, kFCPST, kDeson})},
      {4, n, cst40, csosnVazio, "ICMS40", "40", kDeson},
      {4, n, cst41, csosnVazio, "ICMS40", "41", kDeson},
      {4, n, cst50, csosnVazio, "ICMS40", "50", kDeson},
      {2, n, cst40, csosnVazio, "ICMS40", "40", {"vICMS", "motDesICMS"}},
      {4, n, cst51, csosnVazio, "ICMS51", "51",
       Juntar({{"modBC", "pRedBC", "vBC", "pICMS", "vICMSOp", "pDif", "vICMSDif", "vICMS"}, kFCP,
               {"pFCPDif", "vFCPDif", "vFCPEfet"}})},
      {3.10, n, cst51, csosnVazio, "ICMS51", "51",
       {"modBC", "pRedBC", "vBC", "pICMS", "vICMSOp", "pDif", "vICMSDif", "vICMS"}},
      {4, n, cst60, csosnVazio, "ICMS60", "60", Juntar({retido4, kFCPSTRet, kEfet})},
      {3.10, n, cst60, csosnVazio, "ICMS60", "60", {"vBCSTRet", "vICMSSTRet"}},
      {4, n, cst70, csosnVazio, "ICMS70", "70", Juntar({kRed, kFCP, kST, kFCPST, kDeson, kSTDeson})},
      {3.00, n, cst70, csosnVazio, "ICMS70", "70", Juntar({kRed, kST, kDeson})},
      {4, n, cst80, csosnVazio, "ICMS80", "80", {}},
      {4, n, cst81, csosnVazio, "ICMS81", "81", {}},
      {4, n, cst90, csosnVazio, "ICMS90", "90", Juntar({kOutros, kFCP, kST, kFCPST, kDeson, kSTDeson})},
      {3.10, n, cst90, csosnVazio, "ICMS90", "90", Juntar({kOutros, kST, kDeson})},
      {4, n, cstPart10, csosnVazio, "ICMSPart", "10", Juntar({kOutros, kST, {"pBCOp", "UFST"}})},
      {4, n, cstPart90, csosnVazio, "ICMSPart", "90", Juntar({kOutros, kST, {"pBCOp", "UFST"}})},
      {4, n, cstRep41, csosnVazio, "ICMSST", "41", Juntar({retido4, kFCPSTRet, repasse, kEfet})},
      {4, n, cstRep60, csosnVazio, "ICMSST", "60", Juntar({retido4, kFCPSTRet, repasse, kEfet})},
      {3.10, n, cstRep60, csosnVazio, "ICMS60", "60",
       Juntar({{"vBCSTRet", "vICMSSTRet"}, kFCPSTRet, repasse, kEfet})},
      {4, n, cst45, csosnVazio, "ICMS", "45", {}},
      {4, n, cstICMSSN, csosnVazio, "ICMS", "SN", {}},
      {4, n, cstICMSOutraUF, csosnVazio, "ICMS", "90", {}},
      {4, crtSimplesExcessoReceita, cst00, csosn101, "ICMS00", "00", Juntar({kOwn, {"pFCP", "vFCP"}})},
      {4, sn, cst00, csosn101, "ICMSSN101", "101", {"pCredSN", "vCredICMSSN"}},
      {4, sn, cst00, csosn102, "ICMSSN102", "102", {}},
      {4, sn, cst00, csosn103, "ICMSSN102", "103", {}},
      {4, sn, cst00, csosn300, "ICMSSN102", "300", {}},
      {4, sn, cst00, csosn400, "ICMSSN102", "400", {}},
      {4, sn, cst00, csosn201, "ICMSSN201", "201", Juntar({kST, kFCPST, {"pCredSN", "vCredICMSSN"}})},
      {4, sn, cst00, csosn202, "ICMSSN202", "202", Juntar({kST, kFCPST})},
      {4, sn, cst00, csosn203, "ICMSSN202", "203", Juntar({kST, kFCPST})},
      {3.10, sn, cst00, csosn202, "ICMSSN202", "202", kST},
      {4, sn, cst00, csosn500, "ICMSSN500", "500", Juntar({retido4, kFCPSTRet, kEfet})},
      {3.10, sn, cst00, csosn500, "ICMSSN500", "500", {"vBCSTRet", "vICMSSTRet"}},
      {4, sn, cst00, csosn900, "ICMSSN900", "900", Juntar({kOutros, kST, kFCPST, {"pCredSN", "vCredICMSSN"}})},
  };
}

}  // namespace

// Fills the ICMS values alike for each row and lets regime, code and version decide what is
// written, so a field that slips into the wrong group or layout shows up as an extra child. For
// cst00 under 4 the children must be orig, CST, modBC, vBC, pICMS, vICMS, pFCP and vFCP.
TEST_F(NFeItems, IcmsSubGroupAndFieldsBySituationAndLayout) {
  for (const TCasoICMS& caso : CasosICMS()) {
    SCOPED_TRACE(caso.grupo + " " + caso.codigo + " v" + std::to_string(caso.versao));
    TNFe n;
    PreencherNota(n, caso.versao);
    n.Emit.CRT = caso.crt;
    TICMS& icms = NovoItem(n).Imposto.ICMS;
    PreencherICMS(icms);
    icms.CST = caso.cst;
    icms.CSOSN = caso.csosn;
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    ASSERT_TRUE(lido.BemFormado());
    // Comparing the full list also proves that just one group is written. With cst45 the inner tag
    // is called ICMS as well, so this path matches twice, and the outer element is the one meant.
    ASSERT_EQ(lido.Filhos("//n:ICMS"), std::vector<std::string>{caso.grupo});
    const std::string grupo = "//n:ICMS/n:" + caso.grupo;
    // Only crtSimplesNacional uses the CSOSN tag; crtSimplesExcessoReceita keeps CST.
    const std::string tagCodigo = caso.crt == crtSimplesNacional ? "CSOSN" : "CST";
    EXPECT_EQ(lido.Filhos(grupo), Juntar({{"orig", tagCodigo}, caso.campos}));
    EXPECT_EQ(lido.Texto(grupo + "/n:" + tagCodigo), caso.codigo);
    // Groups such as ICMS60 have no pICMS, hence the count. The decimals go from two to four at
    // 3.10, so 18 reads 18.00 under 3.00 and 18.0000 under 4.
    if (lido.Contar(grupo + "/n:pICMS") == 1) {
      EXPECT_EQ(lido.Texto(grupo + "/n:pICMS"), caso.versao >= 3.10 ? "18.0000" : "18.00");
    }
    // ICMSPart keeps two decimals for these two rates even under layout 4, and so does pMVAST in
    // ICMS90, while ICMS10 uses four from 3.10 on.
    if (caso.cst == cstPart10 || caso.cst == cstPart90) {
      EXPECT_EQ(lido.Texto(grupo + "/n:pRedBC"), "10.00");
      EXPECT_EQ(lido.Texto(grupo + "/n:pMVAST"), "40.00");
    }
    if (caso.cst == cst90 && caso.crt == crtRegimeNormal) {
      EXPECT_EQ(lido.Texto(grupo + "/n:pMVAST"), "40.00");
    }
    if (caso.cst == cst10 && caso.versao >= 3.10) {
      EXPECT_EQ(lido.Texto(grupo + "/n:pMVAST"), "40.0000");
    }
  }
}

TEST_F(NFeItems, IcmsGroupsWithoutValues) {
  struct TCaso {
    std::string nome;
    std::function<void(TICMS&)> preparar;
    std::string grupo;
    std::vector<std::string> campos;
  };
  const std::vector<TCaso> casos = {
      {"ICMS51 sem modalidade",
       [](TICMS& i) {
         i = TICMS{};
         i.CST = cst51;
         // With no modality only modBC goes missing; the rest of the group is still written from
         // the cleared values, vICMSOp as 0.00.
         i.modBC = dbiNenhum;
       },
       "ICMS51",
       {"orig", "CST", "pRedBC", "vBC", "pICMS", "vICMSOp", "pDif", "vICMSDif", "vICMS"}},
      {"ICMS90 zerado",
       [](TICMS& i) {
         i = TICMS{};
         i.CST = cst90;
       },
       "ICMS90",
       {"orig", "CST"}},
      {"ICMSPart sem UF",
       [](TICMS& i) {
         i.CST = cstPart10;
         // Without UFST and pBCOp both tags disappear from the end of the group, while the blocks
         // before them are still written.
         i.UFST = "";
         i.pBCOp = Currency(0);
       },
       "ICMSPart",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST", "vICMSST"}},
      {"ICMS00 com FCP sem valor",
       [](TICMS& i) { i.pFCP = Currency(2); },
       "ICMS00",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "pFCP", "vFCP"}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFe n;
    PreencherNota(n);
    caso.preparar(NovoItem(n).Imposto.ICMS);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:ICMS/n:" + caso.grupo), caso.campos);
    if (caso.grupo == "ICMS51") {
      EXPECT_EQ(lido.Texto("//n:ICMS51/n:vICMSOp"), "0.00");
    }
    if (caso.grupo == "ICMS00") {
      EXPECT_EQ(lido.Texto("//n:ICMS00/n:vFCP"), "0.00");
    }
  }
  TNFe n;
  PreencherNota(n, 3.10);
  // Counterpart of the last case above: the same rate of 2 without an amount writes both pFCP and
  // vFCP there, but no pFCP under 3.10.
  NovoItem(n).Imposto.ICMS.pFCP = Currency(2);
  TNFeW w(&n);
  w.GerarXml();
  EXPECT_EQ(TXmlLido(w.Gerador.ArquivoFormatoXML).Contar("//n:pFCP"), 0);
}

// The option decides whether a zeroed cst60 item still writes its retained-tax fields. The two
// Somente options follow tpAmb, so each of them is tried in both environments.
TEST_F(NFeItems, ForcingRuleOfRejection938) {
  const std::vector<std::string> nada = {"orig", "CST"};
  const std::vector<std::string> forcado = {"orig", "CST", "vBCSTRet", "pST", "vICMSSubstituto", "vICMSSTRet"};
  const std::tuple<TForcarGeracaoTag, TfscTipoAmbiente, std::vector<std::string>> casos[] = {
      {fgtNunca, taProducao, nada},
      {fgtSempre, taProducao, forcado},
      {fgtSempre, taHomologacao, forcado},
      {fgtSomenteHomologacao, taProducao, nada},
      {fgtSomenteHomologacao, taHomologacao, forcado},
      {fgtSomenteProducao, taProducao, forcado},
      {fgtSomenteProducao, taHomologacao, nada},
  };
  for (const auto& [opcao, ambiente, campos] : casos) {
    SCOPED_TRACE(std::to_string(opcao) + " " + std::to_string(ambiente));
    TNFe n;
    PreencherNota(n);
    n.Ide.tpAmb = ambiente;
    TICMS& icms = NovoItem(n).Imposto.ICMS;
    // Clears whatever NovoItem put into the group, so that the fields can only come out because of
    // the option.
    icms = TICMS{};
    icms.CST = cst60;
    TNFeW w(&n);
    w.Opcoes.ForcarGerarTagRejeicao938 = opcao;
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:ICMS60"), campos);
    if (campos.size() > 2) {
      EXPECT_EQ(lido.Texto("//n:vBCSTRet"), "0.00");
      EXPECT_EQ(lido.Texto("//n:pST"), "0.0000");
      EXPECT_EQ(lido.Texto("//n:vICMSSubstituto"), "0.00");
      EXPECT_EQ(lido.Texto("//n:vICMSSTRet"), "0.00");
    }
  }
}

TEST_F(NFeItems, SimplesNacionalRetainedRateHasItsOwnId) {
  PreencherNota(nota);
  nota.Emit.CRT = crtSimplesNacional;
  TICMS& icms = NovoItem(nota).Imposto.ICMS;
  icms.CSOSN = csosn500;
  icms.pST = Currency(123456);  // too long for the field
  Gerar(false);
  ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(escritor.Gerador.ListaDeAlertas[0].find("ID:N26.1/pST("), std::string::npos)
      << escritor.Gerador.ListaDeAlertas[0];
  // Without a code the tag name loses its number and becomes plain ICMSSN. CSOSN is still written,
  // but the oversized pST is not among the children.
  icms.CSOSN = csosnVazio;
  EXPECT_EQ(TXmlLido(Gerar(false)).Filhos("//n:ICMSSN"), (std::vector<std::string>{"orig", "CSOSN"}));
}

TEST_F(NFeItems, ServiceItems) {
  // 2.00: a service item writes ISSQN alone.
  TNFe antiga;
  PreencherNota(antiga, 2);
  TDetCollectionItem& servico = NovoItem(antiga);
  servico.Imposto.ISSQN.cSitTrib = ISSQNcSitTribNORMAL;
  servico.Imposto.ISSQN.cMunFG = 3550308;
  servico.Imposto.ISSQN.cListServ = "1401";
  // IPI is filled in on purpose: 2.00 leaves it out for a service item, whereas the 4.00 half
  // below writes it for the same ipi50.
  servico.Imposto.IPI.CST = ipi50;
  TNFeW w(&antiga);
  EXPECT_TRUE(w.GerarXml());
  TXmlLido lido2(w.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(lido2.Filhos("//n:imposto"), (std::vector<std::string>{"ISSQN", "PIS", "COFINS"}));
  EXPECT_EQ(lido2.Filhos("//n:ISSQN"),
            (std::vector<std::string>{"vBC", "vAliq", "vISSQN", "cMunFG", "cListServ", "cSitTrib"}));
  EXPECT_EQ(lido2.Texto("//n:cSitTrib"), "N");

  // 4.00: cListServ alone makes a service item, with IPI when due and never ICMS or II.
  PreencherNota(nota);
  TDetCollectionItem& item = NovoItem(nota);
  // 3102 brings out the II group for a goods item, as ImportTaxByCfop shows, so its absence here
  // is due to the service code.
  item.Prod.CFOP = "3102";
  item.Imposto.ISSQN.cListServ = "14.01";
  item.Imposto.ISSQN.cMunFG = 3550308;
  item.Imposto.IPI.CST = ipi50;
  TXmlLido lido4(Gerar());
  EXPECT_EQ(lido4.Filhos("//n:imposto"), (std::vector<std::string>{"IPI", "ISSQN", "PIS", "COFINS"}));
  EXPECT_EQ(lido4.Filhos("//n:ISSQN"), (std::vector<std::string>{"vBC", "vAliq", "vISSQN", "cMunFG", "cListServ",
                                                                  "indISS", "indIncentivo"}));

  // Only the last digit differs from the 3550308 accepted above.
  item.Imposto.ISSQN.cMunFG = 3550300;
  // Accepted without its dot under 2.00, this code is too short under 4.00, which takes 14.01.
  item.Imposto.ISSQN.cListServ = "1401";
  Gerar(false);
  EXPECT_TRUE(TemAlerta("ID:U05/cMunFG(Código do Município FG) - Conteúdo inválido."));
  EXPECT_TRUE(TemAlerta("ID:U06/cListServ(Lista Prestação de Serviços) - Tamanho menor que o mínimo permitido [1401]."));
}

// The model 65 row writes no IPI even with a base. For model 55, ipi50 writes its group with zero
// amounts while ipi00 does not, and ipi53 goes to IPINT with the code alone. When base and
// quantity are both filled, the quantity form is written and an alert is raised.
TEST_F(NFeItems, IpiGroup) {
  struct TCaso {
    std::string nome;
    int modelo;
    TfscCstIpi cst;
    Currency vBC, qUnid;
    std::vector<std::string> ipi;  // children of IPI, empty for no group
    std::vector<std::string> interno;
  };
  const std::vector<TCaso> casos = {
      {"NFC-e", 65, ipi50, Currency(10), Currency(0), {}, {}},
      {"CST 50 vazio", 55, ipi50, Currency(0), Currency(0), {"cEnq", "IPITrib"}, {"CST", "vBC", "pIPI", "vIPI"}},
      {"CST 00 vazio", 55, ipi00, Currency(0), Currency(0), {}, {}},
      {"CST 53", 55, ipi53, Currency(0), Currency(0), {"cEnq", "IPINT"}, {"CST"}},
      {"quantidade", 55, ipi50, Currency(10), Currency(2), {"cEnq", "IPITrib"}, {"CST", "qUnid", "vUnid", "vIPI"}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFe n;
    PreencherNota(n, 4, caso.modelo);
    TIPI& ipi = NovoItem(n).Imposto.IPI;
    ipi.CST = caso.cst;
    ipi.vBC = caso.vBC;
    ipi.pIPI = caso.vBC > Currency(0) ? Currency(5) : Currency(0);
    ipi.qUnid = caso.qUnid;
    ipi.vUnid = caso.qUnid > Currency(0) ? Currency(1) : Currency(0);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:imposto/n:IPI"), caso.ipi);
    if (caso.ipi.empty()) continue;
    EXPECT_EQ(lido.Filhos("//n:imposto/n:IPI/n:" + caso.ipi[1]), caso.interno);
    EXPECT_EQ(lido.Texto("//n:cEnq"), "999");
    // The default 999 is put into the note as well as into the XML.
    EXPECT_EQ(ipi.cEnq, "999");
    const bool conflito = caso.qUnid > Currency(0) && caso.vBC > Currency(0);
    bool alerta = false;
    for (const std::string& a : w.Gerador.ListaDeAlertas)
      alerta = alerta || a.find("ID:O07/IPITrib(IPI Tributável) - As TAG <vBC> e <pIPI> não podem ser informadas em "
                                "conjunto com as TAG <qUnid> e <vUnid>.") != std::string::npos;
    EXPECT_EQ(alerta, conflito);
  }
}

// The CFOP alone brings out the group, as the two rows have the same item otherwise. With 3102 it
// is written complete, down to a vIOF of zero.
TEST_F(NFeItems, ImportTaxByCfop) {
  for (const auto& [cfop, grupos] : {std::pair<std::string, int>{"3102", 1}, {"5102", 0}}) {
    TNFe n;
    PreencherNota(n);
    NovoItem(n).Prod.CFOP = cfop;
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Contar("//n:imposto/n:II"), grupos) << cfop;
    if (grupos) {
      EXPECT_EQ(lido.Filhos("//n:II"), (std::vector<std::string>{"vBC", "vDespAdu", "vII", "vIOF"}));
      EXPECT_EQ(lido.Texto("//n:II/n:vIOF"), "0.00");
    }
  }
}

// With code 01, model 65 writes neither group where model 55 writes both from the same kind of
// item. Codes 49, 99 and 07 still write theirs under model 65, so the omission depends on the code
// as well as on the model.
TEST_F(NFeItems, PisAndCofinsGroups) {
  struct TCaso {
    int modelo;
    TfscCstPis pis;
    TfscCstCofins cofins;
    std::string pisGrupo, cofinsGrupo;
    std::vector<std::string> pisCampos, cofinsCampos;
  };
  const TCaso casos[] = {
      {65, pis01, cof01, "", "", {}, {}},
      {55, pis01, cof01, "PISAliq", "COFINSAliq", {"CST", "vBC", "pPIS", "vPIS"}, {"CST", "vBC", "pCOFINS", "vCOFINS"}},
      {65, pis49, cof49, "PISOutr", "COFINSOutr", {"CST", "vBC", "pPIS", "vPIS"}, {"CST", "vBC", "pCOFINS", "vCOFINS"}},
      {65, pis99, cof99, "PISOutr", "COFINSOutr", {"CST", "vBC", "pPIS", "vPIS"}, {"CST", "vBC", "pCOFINS", "vCOFINS"}},
      {65, pis07, cof07, "PISNT", "COFINSNT", {"CST"}, {"CST"}},
      {55, pis03, cof03, "PISQtde", "COFINSQtde", {"CST", "qBCProd", "vAliqProd", "vPIS"},
       {"CST", "qBCProd", "vAliqProd", "vCOFINS"}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.pisGrupo + " " + std::to_string(caso.modelo));
    TNFe n;
    PreencherNota(n, 4, caso.modelo);
    TImposto& imp = NovoItem(n).Imposto;
    imp.PIS.CST = caso.pis;
    imp.COFINS.CST = caso.cofins;
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:imposto/n:PIS"),
              caso.pisGrupo.empty() ? std::vector<std::string>{} : std::vector<std::string>{caso.pisGrupo});
    EXPECT_EQ(lido.Filhos("//n:imposto/n:COFINS"),
              caso.cofinsGrupo.empty() ? std::vector<std::string>{} : std::vector<std::string>{caso.cofinsGrupo});
    if (caso.pisGrupo.empty()) continue;
    EXPECT_EQ(lido.Filhos("//n:PIS/n:" + caso.pisGrupo), caso.pisCampos);
    EXPECT_EQ(lido.Filhos("//n:COFINS/n:" + caso.cofinsGrupo), caso.cofinsCampos);
    if (caso.pisGrupo == "PISOutr") {
      EXPECT_EQ(lido.Texto("//n:PISOutr/n:pPIS"), "0.0000");
    }
  }
}

TEST_F(NFeItems, SubstitutionPisAndCofins) {
  const std::tuple<double, int, int> casos[] = {{4, 2, 1}, {3.10, 2, 0}};
  for (const auto& [versao, grupos, indicadores] : casos) {
    TNFe n;
    PreencherNota(n, versao);
    TImposto& imp = NovoItem(n).Imposto;
    // PISST carries a base with its rate and also a quantity with its value, so the writer emits
    // two groups, base first, and reports one alert. COFINSST has only the base and gives one
    // group.
    imp.PISST.vBc = Currency(100);
    imp.PISST.pPis = Currency(1);
    imp.PISST.qBCProd = Currency(10);
    imp.PISST.vAliqProd = Currency(1);
    imp.PISST.vPIS = Currency(1);
    imp.PISST.indSomaPISST = ispPISSTCompoe;
    imp.COFINSST.vBC = Currency(100);
    imp.COFINSST.pCOFINS = Currency(3);
    imp.COFINSST.vCOFINS = Currency(3);
    imp.COFINSST.indSomaCOFINSST = iscCOFINSSTNaoCompoe;
    TNFeW w(&n);
    EXPECT_FALSE(w.GerarXml());
    EXPECT_EQ(w.Gerador.ListaDeAlertas.size(), 1u);
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Contar("//n:imposto/n:PISST"), grupos);
    EXPECT_EQ(lido.Filhos("//n:imposto/n:PISST[1]")[0], "vBC");
    EXPECT_EQ(lido.Filhos("//n:imposto/n:PISST[2]")[0], "qBCProd");
    // Both PISST groups repeat the indicator, hence 2 under 4.00; the tag does not occur in the
    // 3.10 output.
    EXPECT_EQ(lido.Contar("//n:indSomaPISST[.='1']"), versao >= 4 ? 2 : 0);
    EXPECT_EQ(lido.Contar("//n:imposto/n:COFINSST"), 1);
    EXPECT_EQ(lido.Contar("//n:indSomaCOFINSST[.='0']"), indicadores);
    EXPECT_EQ(lido.Filhos("//n:imposto"),
              (std::vector<std::string>{"ICMS", "PIS", "PISST", "PISST", "COFINS", "COFINSST"}));
  }
  PreencherNota(nota);
  TImposto& imp = NovoItem(nota).Imposto;
  imp.PISST.vBc = Currency(100);
  TXmlLido semIndicador(Gerar());
  EXPECT_EQ(semIndicador.Contar("//n:indSomaPISST"), 0);
}

TEST_F(NFeItems, DestinationStateGroupAndReturnedGoods) {
  const std::tuple<double, Currency, std::vector<std::string>> casos[] = {
      {4, Currency(100),
       {"vBCUFDest", "vBCFCPUFDest", "pFCPUFDest", "pICMSUFDest", "pICMSInter", "pICMSInterPart", "vFCPUFDest",
        "vICMSUFDest", "vICMSUFRemet"}},
      {3.10, Currency(100),
       {"vBCUFDest", "pFCPUFDest", "pICMSUFDest", "pICMSInter", "pICMSInterPart", "vFCPUFDest", "vICMSUFDest",
        "vICMSUFRemet"}},
      {4, Currency(0), {}},
  };
  for (const auto& [versao, partilha, campos] : casos) {
    TNFe n;
    PreencherNota(n, versao);
    TDetCollectionItem& item = NovoItem(n);
    // This share is the switch: at zero the whole group disappears although pICMSInter and
    // pICMSUFDest are filled. Layout 4.00 adds vBCFCPUFDest as the second field.
    item.Imposto.ICMSUFDest.pICMSInterPart = partilha;
    item.Imposto.ICMSUFDest.pICMSInter = Currency(12);
    item.Imposto.ICMSUFDest.pICMSUFDest = Currency(18);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:ICMSUFDest"), campos);
    if (campos.empty()) continue;
    // The two rates differ in precision: pICMSInter has two decimals, pICMSUFDest four.
    EXPECT_EQ(lido.Texto("//n:pICMSInter"), "12.00");
    EXPECT_EQ(lido.Texto("//n:pICMSUFDest"), "18.0000");
  }

  PreencherNota(nota);
  TDetCollectionItem& devolvido = NovoItem(nota);
  devolvido.infAdProd = "DEVOLUCAO PARCIAL";
  EXPECT_EQ(TXmlLido(Gerar()).Filhos("//n:det"), (std::vector<std::string>{"prod", "imposto", "infAdProd"}));
  // These values bring in impostoDevol, which goes between imposto and infAdProd and not at the
  // end.
  devolvido.pDevol = Currency(50);
  devolvido.vIPIDevol = Currency(3);
  TXmlLido lido(Gerar());
  EXPECT_EQ(lido.Filhos("//n:det"), (std::vector<std::string>{"prod", "imposto", "impostoDevol", "infAdProd"}));
  EXPECT_EQ(lido.Texto("//n:impostoDevol/n:pDevol"), "50.00");
  EXPECT_EQ(lido.Texto("//n:impostoDevol/n:IPI/n:vIPIDevol"), "3.00");
}

TEST_F(NFeItems, ProductSubGroupsInOrder) {
  PreencherNota(nota);
  TProd& prod = NovoItem(nota).Prod;
  prod.NVE.New()->NVE = "AA0001";
  // Has one leading letter, unlike AA0001. It draws an alert and is written all the same, so two
  // NVE tags are counted.
  prod.NVE.New()->NVE = "A00001";
  TdetExportCollectionItem& exp = *prod.detExport.New();
  exp.nDraw = "20241234567";
  prod.xPed = "PED1";
  prod.nItemPed = "0001";
  TRastroCollectionItem& lote = *prod.rastro.New();
  lote.nLote = "L1";
  lote.qLote = Currency(1);
  lote.dFab = EncodeDate(2024, 1, 1);
  lote.dVal = EncodeDate(2025, 1, 1);
  TarmaCollectionItem& arma = *prod.arma.New();
  arma.nSerie = "S1";
  arma.nCano = "C1";
  arma.descr = "PISTOLA";
  prod.nRECOPI = "12345";
  Gerar(false);
  TXmlLido lido(escritor.Gerador.ArquivoFormatoXML);
  const std::vector<std::string> filhos = lido.Filhos("//n:prod");
  // Takes everything after indTot, which must be present, since stepping past a missing tag would
  // leave the vector. NVE is written before indTot and is therefore counted apart.
  const std::vector<std::string> depoisDoTotal(std::find(filhos.begin(), filhos.end(), "indTot") + 1, filhos.end());
  EXPECT_EQ(depoisDoTotal,
            (std::vector<std::string>{"detExport", "xPed", "nItemPed", "rastro", "arma", "nRECOPI"}));
  EXPECT_EQ(lido.Contar("//n:prod/n:NVE"), 2);
  EXPECT_TRUE(TemAlerta("ID:I05a/NVE(Nomenclatura de Valor Aduaneiro e Estatística) - Conteúdo inválido."));
  EXPECT_TRUE(TemAlerta("ID:L109/nRECOPI(Número do RECOPI) - Conteúdo inválido."));
  // Handled as text, so the leading zeros survive.
  EXPECT_EQ(lido.Texto("//n:nItemPed"), "0001");
}
