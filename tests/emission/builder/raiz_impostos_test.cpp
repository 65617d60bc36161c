// Item taxes, totals, transport, billing, payments and the closing groups of built notes.
#include "database/sql_helpers.h"
#include "raiz_fixture.h"

namespace {

using namespace raiztest;
using namespace nfe;

class RaizImpostos : public RaizXMLBase {};

// Shows where the same stored columns pICMS and vICMS end up: with 101 they become the credit
// fields and the ordinary ICMS fields stay zero, with 102 they stay ordinary ICMS. The second half
// builds a gas item for the consumer model.
TEST_F(RaizImpostos, SimplifiedRegimeCreditAndTheGasItemOfAnNFCe) {
  Movimento(1);
  // The credit is 2.5 % of the default base of 100.00, which is 2.50.
  Item(1, 1, {{"cstICMS", "101"}, {"pICMS", Currency::Parse("2.5")}, {"vICMS", Currency::Parse("2.50")}});
  Item(1, 2, {{"cstICMS", "102"}, {"pICMS", Currency(18)}, {"vICMS", Currency(18)}});
  ASSERT_TRUE(Construir(1));
  const TICMS& credito = Nota().Det.Items(0)->Imposto.ICMS;
  EXPECT_EQ(credito.CSOSN, csosn101);
  EXPECT_EQ(credito.CST, cstVazio);
  EXPECT_EQ(credito.pICMS, Currency());
  EXPECT_EQ(credito.vICMS, Currency());
  EXPECT_EQ(credito.pCredSN, Currency::Parse("2.5"));
  EXPECT_EQ(credito.vCredICMSSN, Currency::Parse("2.50"));
  EXPECT_EQ(Nota().Det.Items(1)->Imposto.ICMS.CSOSN, csosn102);
  EXPECT_EQ(Nota().Det.Items(1)->Imposto.ICMS.vICMS, Currency(18));
  // The total takes 0.00 from the first item and 18.00 from the second; the 2.50 of credit is not
  // part of it.
  EXPECT_EQ(Nota().Total.ICMSTot.vICMS, Currency(18));

  // After the next build Nota() returns the new note, so everything read through credito has to be
  // checked before this point.
  Movimento(2, {{"especie", "NFCE"}});
  Item(2, 1, {{"idProduto", int64_t{2}}, {"tipo", "G"}, {"comb_cProdANP", "210203001"}, {"pesoLiquido", Currency(13)},
              {"cstICMS", "060"}, {"pICMSST", Currency(18)}, {"pFCPSTRet", Currency(2)}});
  ASSERT_TRUE(Construir(2, true));
  const TICMS& gas = Nota().Det.Items(0)->Imposto.ICMS;
  // The consumer model keeps the plain CST 60 for gas, whereas an NF-e with a similar item gets
  // cstRep60, as the liquefied gas test in raiz_notas_test.cpp shows.
  EXPECT_EQ(gas.CST, cst60);
  // The rate borne by the final consumer is the sum of the ST rate and the retained FCP rate: 18 +
  // 2 = 20.
  EXPECT_EQ(gas.pST, Currency(20));
  // The product's gas shares, and the company's state as the consumption state.
  EXPECT_EQ(Nota().Det.Items(0)->Prod.comb.pGLP, Currency(60));
  EXPECT_EQ(Nota().Det.Items(0)->Prod.comb.UFcons, "SP");
}

// Each case changes the origin and destination states and keeps the internal rate at 18, so the
// expected share follows from the interstate rate alone.
TEST_F(RaizImpostos, InterstateRateByTheRegionsOfBothStates) {
  // The table covers both directions where the direction matters: SP to BA is 7, BA to SP is 12.
  // ES sits in the Southeast but is treated like the lower-rate destinations when it receives (7),
  // and as an origin it gives 12. Each city code begins with the two digits of its state, so a
  // state and its code must be changed together.
  const struct {
    const char* de;
    const char* cidadeDe;
    const char* para;
    const char* cidadePara;
    int aliquota;
  } casos[] = {{"SP", "3550308", "BA", "2927408", 7},  {"BA", "2927408", "SP", "3550308", 12},
               {"SP", "3550308", "ES", "3205309", 7},  {"SP", "3550308", "DF", "5300108", 7},
               {"MG", "3106200", "GO", "5208707", 7},  {"ES", "3205309", "BA", "2927408", 12},
               {"ES", "3205309", "SP", "3550308", 12}, {"SP", "3550308", "RJ", "3304557", 12}};
  int64_t id = 10;
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.de) + " to " + caso.para);
    DadosEmpresa.UF = caso.de;
    DadosEmpresa.CodCidade = caso.cidadeDe;
    // A buyer with a CPF and no state registration is a final consumer who does not pay ICMS,
    // which is the condition for the destination state's share.
    Movimento(++id, {{"cpfCnpj", "111.444.777-35"}, {"rgIe", Variant()}, {"uf", caso.para},
                     {"codcidade", caso.cidadePara}});
    Item(id, 1, {{"codCfop", "6102"}, {"pICMSUFDest", Currency(18)}});
    ASSERT_TRUE(Construir(id));
    const TICMSUFDest& u = Nota().Det.Items(0)->Imposto.ICMSUFDest;
    EXPECT_EQ(u.pICMSInter, Currency(caso.aliquota));
    EXPECT_EQ(u.vBCUFDest, Currency(100));
    // On a base of 100.00 the amount equals the difference of the rates: 18 - 7 = 11.00, or 18 -
    // 12 = 6.00. The whole of it goes to the destination, hence the zero for the origin state
    // below.
    EXPECT_EQ(u.vICMSUFDest, Currency(18 - caso.aliquota));
    EXPECT_EQ(u.vICMSUFRemet, Currency());
  }
}

// The buyer, the state and the rate are those that would earn BA a share, so in each case the
// single changed column is what suppresses it.
TEST_F(RaizImpostos, OperationsWithoutTheDestinationStateShare) {
  const struct {
    const char* nome;
    Colunas item;
  } casos[] = {{"CFOP 6929", {{"codCfop", "6929"}}},
               {"CST 40", {{"cstICMS", "040"}}},
               {"CST 41", {{"cstICMS", "041"}}},
               {"CSOSN 400", {{"cstICMS", "400"}}}};
  int64_t id = 30;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Movimento(++id, {{"cpfCnpj", "111.444.777-35"}, {"rgIe", Variant()}, {"uf", "BA"}, {"codcidade", "2927408"}});
    Colunas item = {{"codCfop", "6102"}, {"pICMSUFDest", Currency(18)}};
    // The merge helper of the fixture is local to its own source, so the override is done here by
    // assignment; insert would leave CFOP 6102 in place for the first case.
    for (const auto& [k, v] : caso.item) item[k] = v;
    Item(id, 1, item);
    ASSERT_TRUE(Construir(id));
    // A note with the share carries 100 here, so zero shows that the group was left unfilled and
    // not merely that the amount came to nothing.
    EXPECT_EQ(Nota().Det.Items(0)->Imposto.ICMSUFDest.pICMSInterPart, Currency());
    EXPECT_EQ(Nota().Det.Items(0)->Imposto.ICMSUFDest.vICMSUFDest, Currency());
  }
}

// Sets an item without IPI beside one with IPI, ST, a discount and extra charges, and checks that
// each amount reaches the total once.
TEST_F(RaizImpostos, IPIImportTaxAndTheNoteTotal) {
  Movimento(40);
  // The 9.00 of import tax is stored on purpose with the default CFOP 5102; if it leaked into the
  // note, the total would be 214.00 and not 205.00.
  Item(40, 1, {{"cstIPI", "-1"}, {"bcII", Currency(100)}, {"vII", Currency(9)}});
  Item(40, 2, {{"cstIPI", "50"}, {"bcIPI", Currency(100)}, {"pIPI", Currency(4)}, {"vIPI", Currency(4)},
               {"bcICMSST", Currency(120)}, {"vICMSST", Currency(5)}, {"valDesconto", Currency(10)},
               {"valFrete", Currency(3)}, {"valSeguro", Currency(2)}, {"valOutrasDespesas", Currency(1)},
               {"cstPIS", "99"}, {"cstCOFINS", "70"}});
  ASSERT_TRUE(Construir(40));
  const TImposto& semIPI = Nota().Det.Items(0)->Imposto;
  EXPECT_EQ(semIPI.IPI.cEnq, "");
  EXPECT_EQ(semIPI.IPI.vIPI, Currency());
  // Not an import CFOP: the stored import tax is not written.
  EXPECT_EQ(semIPI.II.vII, Currency());
  const TImposto& comIPI = Nota().Det.Items(1)->Imposto;
  EXPECT_EQ(comIPI.IPI.CST, ipi50);
  // No framing code is stored for the item, so the builder supplies "999" when there is IPI and
  // leaves it empty when there is none.
  EXPECT_EQ(comIPI.IPI.cEnq, "999");
  EXPECT_EQ(comIPI.IPI.vIPI, Currency(4));
  EXPECT_EQ(comIPI.PIS.CST, pis99);
  EXPECT_EQ(comIPI.COFINS.CST, cof70);
  const TICMSTot& t = Nota().Total.ICMSTot;
  // 200.00 + 5.00 ST - 10.00 + 3.00 + 2.00 + 1.00 + 4.00 IPI.
  EXPECT_EQ(t.vNF, Currency(205));
  EXPECT_EQ(t.vProd, Currency(200));
  EXPECT_EQ(t.vIPI, Currency(4));
  EXPECT_EQ(t.vST, Currency(5));
  // Both items keep the default 0.65, and the sum includes the second one although its CST is 99.
  EXPECT_EQ(t.vPIS, Currency::Parse("1.30"));
  EXPECT_EQ(ErrosSchema(), "");
}

// Runs the total through the builder, its own rule check and the schema for each kind of amount
// that can enter it.
TEST_F(RaizImpostos, TheNoteTotalIsTheSumSefazChecks) {
  // vProd - vDesc - vICMSDeson + vST + vFCPST + vFrete + vSeg + vOutro + vII + vIPI + vIPIDevol.
  const Colunas st = {{"cstICMS", "010"},
                      {"pAgrICMSST", Currency(20)},
                      {"bcICMSST", Currency(120)},
                      {"pICMSST", Currency(18)},
                      {"vICMSST", Currency(3)}};
  // The new columns do not occur in st, so insert is enough here. FCP-ST is 2 % of 120.00, that is
  // 2.40, and the case totals 100.00 + 3.00 + 2.40 = 105.40.
  Colunas fcpst = st;
  fcpst.insert({{"bcFCPST", Currency(120)}, {"pFCPST", Currency(2)}, {"vFCPST", Currency::Parse("2.40")}});
  const struct {
    const char* nome;
    Colunas item;
    Currency vNF;
  } casos[] = {
      {"plain", {}, Currency(100)},
      {"ST", st, Currency(103)},
      {"ST and FCP-ST", fcpst, Currency::Parse("105.40")},
      {"IPI",
       {{"cstIPI", "50"}, {"bcIPI", Currency(100)}, {"pIPI", Currency(4)}, {"vIPI", Currency(4)}},
       Currency(104)},
      {"discount and freight", {{"valDesconto", Currency(10)}, {"valFrete", Currency(3)}}, Currency(93)},
  };
  int64_t id = 45;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Movimento(++id);
    Item(id, 1, caso.item);
    ASSERT_TRUE(Construir(id));
    const TICMSTot& t = Nota().Total.ICMSTot;
    // The fixed amount is needed beside the sum below: a value lost from both its own total field
    // and vNF would still satisfy the sum.
    EXPECT_EQ(t.vNF, caso.vNF);
    EXPECT_EQ(t.vNF, t.vProd - t.vDesc - t.vICMSDeson + t.vST + t.vFCPST + t.vFrete + t.vSeg + t.vOutro + t.vII +
                         t.vIPI + t.vIPIDevol);
    ASSERT_EQ(Nota().pag.Count(), 1);
    // With no accounts seeded, the single payment has to follow the note total with its taxes and
    // discounts, not the value of the products.
    EXPECT_EQ(Nota().pag.Items(0)->vPag, caso.vNF);
    const TReturnString regras = raiz->Validar();
    EXPECT_FALSE(regras.HasError) << regras.Value;
    EXPECT_EQ(ErrosSchema(), "");
  }
  // The builder still holds the last case of the table, discount and freight, so 100.00 - 10.00 +
  // 3.00 = 93.00. Adding or reordering cases changes this expectation.
  EXPECT_EQ(Lida().Total.ICMSTot.vNF, Currency(93));
}

// Three accounts of 33.33 add up to 99.99, one cent short of the note. The test requires the
// instalments to close at 100.00 but does not fix which of them receives the cent.
TEST_F(RaizImpostos, InstalmentsAreApportionedToTheNoteTotal) {
  Movimento(50);
  Item(50, 1);
  // The due dates run from January to March 2027; the month is built with a fixed leading zero, so
  // this holds for up to nine instalments.
  for (int i = 0; i < 3; ++i)
    Conta(50, {{"valor", Currency::Parse("33.33")}, {"dtVencimento", "2027-0" + std::to_string(i + 1) + "-10"},
               {"codTipoPg", "Z5"}});
  ASSERT_TRUE(Construir(50));
  const TCobr& cobr = Nota().Cobr;
  ASSERT_EQ(cobr.Dup.Count(), 3);
  Currency soma;
  for (int i = 0; i < 3; ++i) soma += cobr.Dup.Items(i)->vDup;
  EXPECT_EQ(soma, Currency(100));
  EXPECT_EQ(cobr.Dup.Items(2)->nDup, "003");
  EXPECT_DOUBLE_EQ(cobr.Dup.Items(1)->dVenc, EncodeDate(2027, 2, 10));
  EXPECT_EQ(cobr.Fat.vOrig, Currency(100));
  EXPECT_EQ(cobr.Fat.vLiq, Currency(100));
  ASSERT_EQ(Nota().pag.Count(), 3);
  EXPECT_EQ(Nota().pag.Items(0)->tPag, fpBoletoBancario);
  // These accounts are open and fall due after the emission date, which makes the payment a
  // deferred one.
  EXPECT_EQ(Nota().pag.Items(0)->indPag, ipPrazo);
  EXPECT_EQ(ErrosSchema(), "");

  // Without accounts: one cash payment of the total and no billing.
  Movimento(51);
  Item(51, 1);
  ASSERT_TRUE(Construir(51));
  EXPECT_EQ(Nota().Cobr.Dup.Count(), 0);
  ASSERT_EQ(Nota().pag.Count(), 1);
  EXPECT_EQ(Nota().pag.Items(0)->tPag, fpDinheiro);
  EXPECT_EQ(Nota().pag.Items(0)->vPag, Currency(100));
}

// One note paid in two ways: the card fields must appear on the card payment and stay empty on the
// cash one.
TEST_F(RaizImpostos, CardPaymentsCarryTheirBrandAndIntegration) {
  Movimento(60, {{"especie", "NFCE"}});
  Item(60, 1);
  Conta(60, {{"valor", Currency(60)}, {"codTipoPg", "Z4"}, {"CodigoBandeira", int32_t{2}}, {"TipoIntegracao", int32_t{1}},
             {"CNPJRedeAdquirente", "11222333000181"}, {"NumeroAutorizacaoRede", "AUT123"}, {"NumeroControle", "1"}});
  // The two amounts, 60.00 and 40.00, cover the note exactly, so no change is expected. The
  // remaining columns come from the defaults, including the cash code Z1.
  Conta(60, {{"valor", Currency(40)}, {"NumeroControle", "2"}});
  ASSERT_TRUE(Construir(60, true));
  ASSERT_EQ(Nota().pag.Count(), 2);
  const TpagCollectionItem& cartao = *Nota().pag.Items(0);
  EXPECT_EQ(cartao.tPag, fpCartaoDebito);
  EXPECT_EQ(cartao.tBand, bcMasterCard);
  EXPECT_EQ(cartao.tpIntegra, tiPagIntegrado);
  EXPECT_EQ(cartao.CNPJ, "11222333000181");
  EXPECT_EQ(cartao.cAut, "AUT123");
  const TpagCollectionItem& dinheiro = *Nota().pag.Items(1);
  EXPECT_EQ(dinheiro.tPag, fpDinheiro);
  EXPECT_EQ(dinheiro.tBand, kBandeiraCartaoNenhuma);
  EXPECT_EQ(dinheiro.CNPJ, "");
  EXPECT_EQ(Nota().pag.vTroco, Currency());
  EXPECT_EQ(ErrosSchema(), "");
}

// Without freight neither volumes nor carrier may appear; with freight the carrier is put together
// from two tables.
TEST_F(RaizImpostos, FreightModesAndTheCarrier) {
  const struct {
    Variant modFrete;
    // Variant() replaces the fixture's default of 9 with an empty value, so the second case covers
    // a movement that has no freight mode at all.
    TfscModalidadeFrete esperado;
  } semFrete[] = {{int32_t{9}, mfSemFrete}, {Variant(), mfSemFrete}};
  int64_t id = 70;
  for (const auto& caso : semFrete) {
    Movimento(++id, {{"modFrete", caso.modFrete}});
    Item(id, 1);
    ASSERT_TRUE(Construir(id));
    EXPECT_EQ(Nota().Transp.modFrete, caso.esperado);
    EXPECT_EQ(Nota().Transp.Vol.Count(), 0);
    EXPECT_EQ(Nota().Transp.Transporta.xNome, "");
  }

  // Person 50 supplies the name, document and registration, while the address and the volumes are
  // columns of the movement itself.
  Movimento(80, {{"modFrete", int32_t{0}}, {"IdTransportador", int32_t{50}}, {"qtdeVolumes", int32_t{2}},
                 {"especieVolumes", "CAIXA"}, {"pesoL", Currency::Parse("12.5")}, {"pesoB", Currency(13)},
                 {"enderecoTransp", "RODOVIA 1"}, {"cidadeTransp", "CAMPINAS"}, {"UfTransp", "SP"}});
  Item(80, 1);
  ASSERT_TRUE(Construir(80));
  const TTransp& t = Nota().Transp;
  EXPECT_EQ(t.modFrete, mfContaEmitente);
  // The document is stored with punctuation and written as digits alone.
  EXPECT_EQ(t.Transporta.CNPJCPF, "11222333000181");
  EXPECT_EQ(t.Transporta.xNome, "TRANSPORTES RAPIDOS");
  EXPECT_EQ(t.Transporta.IE, "ISENTO");
  ASSERT_EQ(t.Vol.Count(), 1);
  EXPECT_EQ(t.Vol.Items(0)->qVol, 2);
  EXPECT_EQ(t.Vol.Items(0)->pesoL, Currency::Parse("12.5"));
  EXPECT_EQ(ErrosSchema(), "");
}

// Builds the same movement three times, changing the company between builds, so that each
// difference in the note comes from the company data.
TEST_F(RaizImpostos, TechnicalResponsibleAndAuthorisedDownloader) {
  SetConfig("RESPTEC", "CNPJ", Variant("11222333000181"), Conn(), false);
  SetConfig("RESPTEC", "CONTATO", Variant("SUPORTE"), Conn(), false);
  SetConfig("RESPTEC", "EMAIL", Variant("suporte@exemplo.com.br"), Conn(), false);
  SetConfig("RESPTEC", "FONE", Variant("4133334444"), Conn(), false);
  DadosEmpresa.Contador.CNPJ = "11.222.333/0001-81";
  DadosEmpresa.Contador.CPF = "111.444.777-35";
  Movimento(90);
  Item(90, 1);
  ASSERT_TRUE(Construir(90));
  // The configuration is already in place, yet for a company in SP the group stays empty; the
  // change to PR below is what brings it out.
  EXPECT_EQ(Nota().infRespTec.CNPJ, "");
  ASSERT_EQ(Nota().autXML.Count(), 1);
  // Both accountant documents are filled in here, and the CNPJ takes precedence over the CPF.
  EXPECT_EQ(Nota().autXML.Items(0)->CNPJCPF, "11222333000181");

  DadosEmpresa.UF = "PR";
  // The last digit changes from 1 to 2, which breaks the check digits. The CNPJ is then passed
  // over and the CPF is used in its place.
  DadosEmpresa.Contador.CNPJ = "11.222.333/0001-82";
  ASSERT_TRUE(Construir(90));
  EXPECT_EQ(Nota().infRespTec.CNPJ, "11222333000181");
  EXPECT_EQ(Nota().infRespTec.xContato, "SUPORTE");
  EXPECT_EQ(Nota().infRespTec.email, "suporte@exemplo.com.br");
  EXPECT_EQ(Nota().infRespTec.fone, "4133334444");
  ASSERT_EQ(Nota().autXML.Count(), 1);
  EXPECT_EQ(Nota().autXML.Items(0)->CNPJCPF, "11144477735");

  // With an invalid CNPJ and no CPF there is nobody to authorise, so no entry is created, not even
  // an empty one.
  DadosEmpresa.Contador.CPF = "";
  ASSERT_TRUE(Construir(90));
  EXPECT_EQ(Nota().autXML.Count(), 0);
}

}  // namespace
