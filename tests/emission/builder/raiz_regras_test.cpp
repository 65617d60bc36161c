// The builder's rules on the recipient, identification, products and items, as case tables over movements.
#include "base/file_routines.h"
#include "database/sql_helpers.h"
#include "platform/rtl/app_paths.h"
#include "raiz_fixture.h"

namespace {

using namespace raiztest;
using namespace nfe;

// Checks how movement rows become note fields. A test stores rows with Movimento and Item, calls
// Construir for that movement id and then reads the result through Nota(), which shows the note
// built last, so assertions must come before the next Construir. Column lists hold just the values
// that differ from the fixture's row. Construir gets true as second argument where the row's
// especie is NFCE. A second fixture further down builds through a TRaizXML that the test creates
// itself.
class RaizRegras : public RaizXMLBase {};

// One row of the recipient table: mov overrides columns of the fixture's movement, so an empty
// list means the default recipient, a registered company. A null Variant() in rgIe stands for no
// registration, which the builder treats differently from the text ISENTO.
struct TCasoDestinatario {
  const char* nome;
  Colunas mov;
  TfscindIEDest indIEDest;
  TfscConsumidorFinal indFinal;
};

TEST_F(RaizRegras, RecipientRegistrationAndFinalConsumer) {
  const char* cnpj = "11.222.333/0001-81";
  const char* cpf = "111.444.777-35";
  const TCasoDestinatario casos[] = {
      {"registered company", {}, inContribuinte, cfNao},
      {"ISENTO, listed other state", {{"rgIe", "ISENTO"}, {"uf", "BA"}, {"codcidade", "2927408"}}, inNaoContribuinte, cfNao},
      {"ISENTO, unlisted other state", {{"rgIe", "ISENTO"}, {"uf", "RJ"}, {"codcidade", "3304557"}}, inIsento, cfNao},
      {"ISENTO with ST",
       {{"rgIe", "ISENTO"}, {"uf", "BA"}, {"codcidade", "2927408"}, {"valICMSST", Currency(5)}}, inIsento, cfNao},
      {"ISENTO in the company's state", {{"rgIe", "ISENTO"}}, inNaoContribuinte, cfNao},
      {"company without registration", {{"rgIe", Variant()}, {"cpfCnpj", cnpj}}, inNaoContribuinte, cfConsumidorFinal},
      {"person with a valid registration", {{"cpfCnpj", cpf}}, inContribuinte, cfNao},
      {"person with an invalid registration", {{"cpfCnpj", cpf}, {"rgIe", "110.042.490.115"}}, inContribuinte,
       cfConsumidorFinal},
      {"person ISENTO", {{"cpfCnpj", cpf}, {"rgIe", "ISENTO"}}, inNaoContribuinte, cfNao},
      {"person without registration", {{"cpfCnpj", cpf}, {"rgIe", Variant()}}, inNaoContribuinte, cfConsumidorFinal},
  };
  // Incremented before use, so the first case is movement 101 and no two cases share rows.
  int64_t id = 100;
  for (const TCasoDestinatario& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Movimento(++id, caso.mov);
    Item(id, 1);
    ASSERT_TRUE(Construir(id));
    EXPECT_EQ(Nota().Dest.indIEDest, caso.indIEDest);
    EXPECT_EQ(Nota().Ide.indFinal, caso.indFinal);
    // Pins the non-contributor cases: neither ISENTO nor a null registration may leave text in
    // Dest.IE.
    EXPECT_EQ(Nota().Dest.IE, caso.indIEDest == inContribuinte ? Nota().Dest.IE : "");
  }
  // Still the note of the last case, the person without registration: 111.444.777-35 must arrive
  // as digits alone.
  EXPECT_EQ(Nota().Dest.CNPJCPF, "11144477735");
}

TEST_F(RaizRegras, OperationDestinationByTheRecipientsState) {
  // The last two rows differ just in the case of EX, so the foreign state has to be recognised in
  // lower case too.
  const struct {
    const char* codcidade;
    const char* uf;
    TfscDestinoOperacao idDest;
  } casos[] = {{"3550308", "SP", doInterna}, {"2927408", "BA", doInterestadual}, {"9999999", "EX", doExterior},
               {"9999999", "ex", doExterior}};
  int64_t id = 200;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.uf);
    Movimento(++id, {{"codcidade", caso.codcidade}, {"uf", caso.uf}, {"rgIe", Variant()}});
    Item(id, 1);
    ASSERT_TRUE(Construir(id));
    EXPECT_EQ(Nota().Ide.idDest, caso.idDest);
  }
  // An NFC-e is always internal.
  Movimento(210, {{"especie", "NFCE"}, {"codcidade", "2927408"}, {"uf", "BA"}});
  Item(210, 1);
  ASSERT_TRUE(Construir(210, true));
  EXPECT_EQ(Nota().Ide.idDest, doInterna);
}

TEST_F(RaizRegras, AnNFCeRecipientGetsAnAddressOnlyWithASevenCharacterCityCode) {
  // 355030 has six characters, one short. The recipient's document is still written, but street
  // and city code stay at their empty values and the note must pass the schema without them.
  Movimento(301, {{"especie", "NFCE"}, {"cpfCnpj", "111.444.777-35"}, {"rgIe", Variant()}, {"codcidade", "355030"}});
  Item(301, 1);
  ASSERT_TRUE(Construir(301, true));
  EXPECT_EQ(Nota().Dest.CNPJCPF, "11144477735");
  EXPECT_EQ(Nota().Dest.EnderDest.xLgr, "");
  EXPECT_EQ(Nota().Dest.EnderDest.cMun, 0);
  EXPECT_EQ(ErrosSchema(), "");

  // No codcidade here, so the fixture's seven-character 3550308 applies and the address is filled.
  Movimento(302, {{"especie", "NFCE"}, {"cpfCnpj", "111.444.777-35"}, {"rgIe", Variant()}, {"codPais", "0160"}});
  Item(302, 1);
  ASSERT_TRUE(Construir(302, true));
  EXPECT_EQ(Nota().Dest.EnderDest.xLgr, "RUA B");
  EXPECT_EQ(Nota().Dest.EnderDest.cMun, 3550308);
  // CEP is held as a number, so a leading zero is not kept.
  EXPECT_EQ(Nota().Dest.EnderDest.CEP, 1002000);
  EXPECT_EQ(Nota().Dest.EnderDest.fone, "1122221111");
  // An NFC-e's recipient is in Brazil whatever the row says.
  EXPECT_EQ(Nota().Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(Nota().Dest.EnderDest.xPais, "BRASIL");
}

TEST_F(RaizRegras, OfflineEmissionTakesTheContingencyFromTheSettings) {
  Movimento(401, {{"especie", "NFCE"}, {"tpEmissao", "9"}});
  Item(401, 1);
  ASSERT_TRUE(Construir(401, true));
  EXPECT_EQ(Nota().Ide.tpEmis, teOffLine);
  EXPECT_EQ(Nota().Ide.xJust, "SEFAZ indisponível");
  EXPECT_DOUBLE_EQ(Nota().Ide.dhCont, EncodeDateTime(2026, 12, 10, 15, 30, 0));
  EXPECT_EQ(ErrosSchema(), "");

  // The same movement is built again after the settings change. The new reason and time must
  // appear, which shows that they are read at build time and not stored with the movement.
  SetConfig("InfoGeral", "motivoContingencia", Variant("Queda da internet no estabelecimento"), Conn(), false);
  // The text is day first: 10/12/2026 is 10 December.
  SetConfig("InfoGeral", "dhEntradaContingencia", Variant("10/12/2026 09:15:00"), Conn(), false);
  ASSERT_TRUE(Construir(401, true));
  EXPECT_EQ(Nota().Ide.xJust, "Queda da internet no estabelecimento");
  EXPECT_DOUBLE_EQ(Nota().Ide.dhCont, EncodeDateTime(2026, 12, 10, 9, 15, 0));

  // The contingency settings are still in place, yet a movement with normal emission must leave
  // reason and time empty.
  Movimento(402);
  Item(402, 1);
  ASSERT_TRUE(Construir(402));
  EXPECT_EQ(Nota().Ide.tpEmis, teNormal);
  EXPECT_EQ(Nota().Ide.xJust, "");
  EXPECT_DOUBLE_EQ(Nota().Ide.dhCont, 0);
}

TEST_F(RaizRegras, ProductCodesQuantitiesAndApproximateTaxes) {
  // Product 4 has the barcode 123, which is no valid GTIN, so both EAN fields must read SEM GTIN.
  Inserir(Conn(), "produtos", {{"idProduto", int64_t{4}}, {"nome", "ITEM SEM GTIN"}, {"un", "KG"}, {"ncm", "84713012"}, {"codBarras", "123"}},
          "REPLACE");
  // The null registration makes the company a final consumer, the condition for the approximate
  // taxes checked below.
  Movimento(501, {{"rgIe", Variant()}});
  Item(501, 1);
  // 2.5 x 10.124 = 25.31. The third decimal of the unit price has to survive into vUnCom.
  Item(501, 2, {{"idProduto", int64_t{4}}, {"qtde", Currency::Parse("2.5")}, {"valUn", Currency::Parse("10.124")},
                {"subTotal", Currency::Parse("25.31")}, {"infAdicionais", "LOTE 7"}});
  ASSERT_TRUE(Construir(501));
  // Both product references point into the current note and are read before movement 502 is built.
  const TProd& comGtin = Nota().Det.Items(0)->Prod;
  EXPECT_EQ(comGtin.cEAN, "7891234567895");
  EXPECT_EQ(comGtin.cEANTrib, "7891234567895");
  EXPECT_EQ(comGtin.cProd, "1");
  EXPECT_EQ(comGtin.NCM, "22030000");
  const TProd& semGtin = Nota().Det.Items(1)->Prod;
  EXPECT_EQ(semGtin.nItem, 2);
  EXPECT_EQ(semGtin.cEAN, "SEM GTIN");
  EXPECT_EQ(semGtin.cEANTrib, "SEM GTIN");
  EXPECT_EQ(semGtin.qCom, Currency::Parse("2.5"));
  EXPECT_DOUBLE_EQ(semGtin.vUnCom, 10.124);
  EXPECT_EQ(semGtin.uTrib, "KG");
  EXPECT_EQ(Nota().Det.Items(1)->infAdProd, "LOTE 7");
  // A consumer-final exit: 10 % + 18 % of 100.00; the product without an NCM row has none.
  EXPECT_EQ(Nota().Det.Items(0)->Imposto.vTotTrib, Currency(28));
  EXPECT_EQ(Nota().Det.Items(1)->Imposto.vTotTrib, Currency());
  EXPECT_EQ(Nota().Total.ICMSTot.vTotTrib, Currency(28));
  EXPECT_EQ(ErrosSchema(), "");

  // A sale to a company is not consumer final: no approximate taxes.
  Movimento(502);
  Item(502, 1);
  ASSERT_TRUE(Construir(502));
  EXPECT_EQ(Nota().Det.Items(0)->Imposto.vTotTrib, Currency());
}

TEST_F(RaizRegras, TheBusinessRulesAnswerThroughValidar) {
  Movimento(601);
  Item(601, 1);
  ASSERT_TRUE(Construir(601));
  // Rule texts come back in Value while Mensage stays empty. Only the absence of rule 228 is
  // asserted, so other texts in Value do not fail the test.
  const TReturnString atual = raiz->Validar();
  EXPECT_EQ(atual.Mensage, "");
  EXPECT_EQ(atual.Value.find("228-"), std::string::npos) << atual.Value;

  Movimento(602, {{"dtEmissao", "2026-10-01"}});
  Item(602, 1);
  ASSERT_TRUE(Construir(602));
  // HasError is set although Mensage is empty: a broken rule is found by looking in Value.
  const TReturnString atrasada = raiz->Validar();
  EXPECT_TRUE(atrasada.HasError);
  EXPECT_NE(atrasada.Value.find("228-Rejeição: Data de Emissão muito atrasada"), std::string::npos) << atrasada.Value;
  EXPECT_EQ(atrasada.Mensage, "");
}

}  // namespace

namespace {

using namespace raiztest;
using namespace nfe;

// Separate fixture for a builder that is given no component, unlike the fixture's own raiz.
class RaizComponente : public RaizXMLBase {};

TEST_F(RaizComponente, WithoutAComponentTheBuilderConfiguresItsOwnFromTheSettings) {
  // The settings are stored before the builder is constructed, because its component is checked
  // straight after construction: "0" gives ve310, "9" gives teOffLine, and the schema folder gains
  // a trailing slash.
  SetConfig("NFe", "VersaoNFe", Variant("0"), Conn(), false);
  SetConfig("InfoGeral", "tpEmissao", Variant("9"), Conn(), false);
  SetConfig("NFe", "pastaSchemas", Variant("/opt/schemas"), Conn(), false);
  TRaizXML proprio(Conn(), nullptr);
  TConfiguracoesNFe& cfg = proprio.DAZoNFe().Configuracoes();
  EXPECT_NE(&proprio.DAZoNFe(), &componente);
  EXPECT_EQ(cfg.Geral().VersaoDF, ve310);
  EXPECT_EQ(cfg.Geral().FormaEmissao, teOffLine);
  EXPECT_EQ(cfg.Geral().ModeloDF(), moNFe);
  EXPECT_FALSE(cfg.Geral().Salvar);
  EXPECT_FALSE(cfg.Arquivos().Salvar);
  EXPECT_EQ(cfg.Arquivos().PathSchemas(), "/opt/schemas/");
  EXPECT_EQ(cfg.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_EQ(cfg.WebServices().UF(), "SP");
  EXPECT_EQ(cfg.WebServices().Ambiente, taHomologacao);
  // The key is empty until Salvar has built a note; afterwards it has 44 characters.
  EXPECT_EQ(proprio.ChaveNfe(), "");

  // Layout 3.10 marks the payment as on credit when the movement has accounts; the version comes from the build.
  Movimento(1);
  Item(1, 1);
  Conta(1);
  Conn().Commit();
  proprio.SetMovimentacao(1);
  ASSERT_TRUE(proprio.Salvar());
  const TNFe& n = proprio.DAZoNFe().NotasFiscais().Items(0).NFe();
  EXPECT_EQ(n.Ide.indPag, ipPrazo);
  EXPECT_EQ(n.Ide.verProc, GetFileVersion(ApplicationFile()));
  // Without this check the comparison above would also pass if both versions were empty.
  EXPECT_FALSE(n.Ide.verProc.empty());
  EXPECT_EQ(proprio.ChaveNfe().size(), 44u);
}

}  // namespace
