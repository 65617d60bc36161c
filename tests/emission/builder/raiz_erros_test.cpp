// The builder's failures: each wrapped as "TRaizXML.Salvar" + CR + the reason, with no file left and no row
// changed.
#include <filesystem>

#include "database/data_module.h"
#include "platform/rtl/app_paths.h"
#include "raiz_fixture.h"

namespace {

using namespace raiztest;
using namespace nfe;

class RaizErros : public RaizXMLBase {};

// An ID of zero or below is refused up front. 777 passes that check but has no row, so the build
// stops at the model, the field named in the error.
TEST_F(RaizErros, MovementWithoutIdOrRow) {
  EXPECT_EQ(ErroAoConstruir(0), "TRaizXML.Salvar\rInforme a ID da movimentação.");
  EXPECT_EQ(ErroAoConstruir(-5), "TRaizXML.Salvar\rInforme a ID da movimentação.");
  EXPECT_EQ(ErroAoConstruir(777), "TRaizXML.Salvar\r Modelo inválido");
}

TEST_F(RaizErros, EveryReasonIsWrappedAndLeavesNothingBehind) {
  const struct {
    // The reason alone; the wrapper's prefix and CR are joined to it when compared. A leading
    // space belongs to the message and must stay.
    const char* esperado;
    // Columns replaced in the fixture's default row, with Variant() as null. An empty list leaves
    // the row as the fixture makes it.
    Colunas mov;
    Colunas item;
    bool nfce = false;
  } casos[] = {
      {"Informe o destinatário/Remetente.", {{"nomePessoa", Variant()}}, {}},
      {"Informe o AIDF.", {{"idAidf", Variant()}}, {}},
      {"Informe CFOP do item 1", {}, {{"codCfop", ""}}},
      {"Informe o nome do produto ANP do código 999999999", {}, {{"tipo", "C"}, {"comb_cProdANP", "999999999"}}},
      {"Informe o peso líquido do produto 2 - GAS LIQUEFEITO P13",
       {},
       {{"idProduto", int64_t{2}}, {"tipo", "G"}, {"comb_cProdANP", "210203001"}, {"pesoLiquido", Currency()}}},
      {"Informe os dados do Transportador", {{"modFrete", int32_t{1}}}, {}},
      {" qtdeVolumes inválido", {{"modFrete", int32_t{1}}, {"IdTransportador", int32_t{50}}}, {}},
      {" Série inválido", {{"serie", "A"}}, {}},
      {" Número NF inválido", {{"numNF", Variant()}}, {}},
      {" Finalidade inválido", {{"finNFe", Variant()}}, {}},
      {" Tipo de emissão inválido", {{"tpEmissao", "X"}}, {}},
      {" Código da cidade do destinatário inválido", {{"codcidade", Variant()}}, {}},
      {" tpViaTransp inválido", {{"nDI", "2601234567"}, {"tpIntermedio", "1"}}, {}},
      {" nAdicao inválido", {{"nDI", "2601234567"}, {"tpViaTransp", "1"}, {"tpIntermedio", "1"}}, {}},
      {" CstICMS inválido", {}, {{"cstICMS", ""}}},
      {" CstICMS inválido", {}, {{"cstICMS", "099"}}},
      {" Orig inválido", {}, {{"orig", Variant()}}},
      {" CstIPI inválido", {}, {{"cstIPI", ""}}},
      {" cstIPI inválido", {}, {{"cstIPI", "07"}}},
      {" cstPIS inválido", {}, {{"cstPIS", "10"}}},
      {" cstCOFINS inválido", {}, {{"cstCOFINS", "10"}}},
      {" veic_anoModelo inválido", {}, {{"tipo", "V"}, {"veic_tpOperacao", int32_t{1}}}},
      {" veic_tpOperacao inválido", {}, {{"tipo", "V"}, {"veic_tpOperacao", int32_t{7}}}},
  };
  // Incremented before use, so the first case gets movement 101 and no case sees another's broken
  // rows.
  int64_t id = 100;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.esperado);
    Movimento(++id, caso.mov);
    Item(id, 1, caso.item);
    Conn().Commit();
    // Taken after the case's own rows are in, so a later difference can only come from the build.
    const std::string antes = Retrato();
    EXPECT_EQ(ErroAoConstruir(id, caso.nfce), std::string("TRaizXML.Salvar\r") + caso.esperado);
    EXPECT_EQ(raiz->FileName(), "");
    // The folder is shared by the whole loop, so a file left by an earlier case would show up here
    // too.
    EXPECT_TRUE(std::filesystem::is_empty(pastaTemp.Path()));
    EXPECT_EQ(Retrato(), antes);
  }
}

TEST_F(RaizErros, AnNFCeNeedsNoRecipientButTheCompanyNeedsItsCity) {
  Movimento(1, {{"especie", "NFCE"}, {"nomePessoa", Variant()}, {"cpfCnpj", Variant()}, {"codcidade", Variant()}});
  Item(1, 1);
  EXPECT_TRUE(Construir(1, true));
  // The movement that has just built is reused unchanged, which leaves the company's city as the
  // only cause of the failure.
  DadosEmpresa.CodCidade = "";
  EXPECT_EQ(ErroAoConstruir(1, true), "TRaizXML.Salvar\rInforme a cidade do emitente.");
}

TEST_F(RaizErros, AFailedBuildKeepsWhatWasFilledAndDropsTheEarlierFile) {
  Movimento(1);
  Item(1, 1);
  Item(1, 2);
  Conta(1, {{"valor", Currency(100)}});
  ASSERT_TRUE(Construir(1));
  // Proves that a file existed, otherwise the empty folder checked after the failure would say
  // nothing.
  ASSERT_FALSE(std::filesystem::is_empty(pastaTemp.Path()));
  // The same builder on a movement whose second item fails.
  db::TQuery q(Conn(), "UPDATE itens SET cstPIS = '10' WHERE idMovimentacao = 1 AND idItem = 2");
  q.ExecSQL();
  Conn().Commit();
  // Called on the same object rather than through Construir, because the file to be dropped is the
  // one this builder wrote before.
  EXPECT_THROW(raiz->Salvar(), Exception);
  EXPECT_EQ(raiz->FileName(), "");
  EXPECT_TRUE(std::filesystem::is_empty(pastaTemp.Path()));
  // The failing item stays with its product group filled, its PIS not.
  ASSERT_EQ(Nota().Det.Count(), 2);
  // Items counts from 0 while nItem counts from 1, so index 1 is the item whose cstPIS was
  // spoiled.
  EXPECT_EQ(Nota().Det.Items(1)->Prod.nItem, 2);
  EXPECT_EQ(Nota().Det.Items(1)->Imposto.PIS.vPIS, Currency());
  EXPECT_EQ(Nota().Dest.xNome, "CLIENTE COMPRADOR LTDA");
}

// Blanks around the digits are accepted and the result is wider than 32 bits: 9000000000 is above
// 2147483647 yet converts. Twenty nines exceed even 64 bits and must throw instead of wrapping.
TEST(RaizConverterInteiro, TextsThatAreAndAreNotIntegers) {
  EXPECT_EQ(TRaizXML::ConverterInteiro("42", "x"), 42);
  EXPECT_EQ(TRaizXML::ConverterInteiro(" -1 ", "x"), -1);
  EXPECT_EQ(TRaizXML::ConverterInteiro("9000000000", "x"), 9000000000LL);
  for (const char* texto : {"", " ", "1.5", "12a", "-", "99999999999999999999"}) {
    SCOPED_TRACE(texto);
    try {
      TRaizXML::ConverterInteiro(texto, "Série");
      // Reached only when nothing was thrown. It doesn't end the test, so the remaining texts are
      // still tried.
      ADD_FAILURE() << "converted";
    } catch (const Exception& e) {
      // The second argument is only the label put into the message, after a space, which explains
      // the leading space in the builder's field errors.
      EXPECT_STREQ(e.what(), " Série inválido");
    }
  }
}

}  // namespace

namespace {

using namespace raiztest;
using namespace nfe;

class RaizConexaoPrograma : public RaizXMLBase {};

TEST_F(RaizConexaoPrograma, TheSecondFormReadsThroughTheProgramsConnection) {
  DM1 = nullptr;
  // This constructor takes no connection and depends on DM1, so without the module it throws at
  // once rather than at Salvar.
  EXPECT_THROW(TRaizXML semModulo(&componente), Exception);

  testsupport::TempDir pasta;
  SetApplicationFolder(pasta.Path().string());
  auto dm = std::make_unique<TDM1>();
  dm->FDConnection.SetParams(Params());
  dm->FDConnection.Open();
  // DM1 only borrows the module; dm keeps ownership until the end of the test.
  DM1 = dm.get();
  Movimento(1);
  Item(1, 1);
  // The rows are written on the fixture's connection and read on the module's own, which can't see
  // them until they are committed.
  Conn().Commit();
  {
    // The inner block destroys the builder before the module whose connection it uses.
    TRaizXML programa(&componente);
    programa.SetMovimentacao(1);
    EXPECT_TRUE(programa.Salvar());
    EXPECT_EQ(programa.ChaveNfe().size(), 44u);
  }
  // Cleared before the module is destroyed, so the global never points to a dead object.
  DM1 = nullptr;
  dm.reset();
  SetApplicationFolder("");
}

TEST_F(RaizConexaoPrograma, APaymentMeansOutsideTheListStopsTheBuild) {
  // The payment type exists in the table, so the lookup succeeds and it is the tPag value 7 that
  // gets refused.
  Inserir(Conn(), "tipo_pg", {{"codTipoPg", "Z7"}, {"descricao", "OUTRO"}, {"tPag", int32_t{7}}});
  Movimento(2);
  Item(2, 1);
  Conta(2, {{"codTipoPg", "Z7"}});
  EXPECT_EQ(ErroAoConstruir(2), "TRaizXML.Salvar\r tPag inválido");
  Movimento(3);
  Item(3, 1);
  // Here the account's own CodigoBandeira, 42, is what stops the build, on a fresh movement that
  // the first failure can't affect.
  Conta(3, {{"codTipoPg", "Z4"}, {"CodigoBandeira", int32_t{42}}});
  EXPECT_EQ(ErroAoConstruir(3), "TRaizXML.Salvar\r CodigoBandeira inválido");
}

}  // namespace
