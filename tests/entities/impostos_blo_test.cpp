/*
 * Runs the tax rule selections of TImpostosBlo against a database whose impostos table is seeded
 * before each test. Selection by CFOP demands exactly one row, while selection by product group or
 * NCM accepts none to two. Failures come back in the result's HasError and Mensage instead of as
 * exceptions. The tests take ownership of the returned rule or list through unique_ptr.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/impostos_blo.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/currency_text.h"

namespace {

const char* const kDivergeUm = "A quantidade de registros de impostos encontrada diverge de um.";
const char* const kDivergeDois = "A quantidade de registros de impostos encontrada diverge de dois.";

class TImpostosBloTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it is checked here
    // before the connection is used.
    if (HasFatalFailure()) return;
    Exec("SET FOREIGN_KEY_CHECKS = 0");  // rules only; no CFOP, group or NCM rows behind them
    Exec("INSERT INTO impostos (codCfop, cstICMS, pICMS, pAgrICMSST, cstPIS, pPIS, cstCOFINS, pCOFINS, natReceitaPIS, "
         "cstIPI, pIPI, cfopCupom, origem) "
         "VALUES ('5102', '00', 18.00, 40.00, '01', 1.65, '01', 7.60, '101', '50', 10.00, '5405', '0')");
    // Two rows share 5405 to give the duplicate case, and the doubled quote in the last value
    // stores 5'02.
    Exec("INSERT INTO impostos (codCfop) VALUES ('5405'), ('5405'), ('5''02')");
    // The value is bound as a parameter because a backslash inside an SQL literal would itself act
    // as an escape; this stores the three characters 5, backslash and quote.
    db::TQuery barra(Conn(), "INSERT INTO impostos (codCfop) VALUES (:cfop)");
    barra.ParamByName("cfop") = Variant("5\\'");  // a backslash before the quote
    barra.ExecSQL();
    // Group 4 gets its exit rule before its entry rule, so a result with "E" first comes from the
    // selection's ordering and not from insertion order.
    Exec("INSERT INTO impostos (idgrupoProduto, operacao, cstICMS) VALUES (3, 'S', '60'), (4, 'S', '40'), "
         "(4, 'E', '90')");
    Exec("INSERT INTO impostos (codNcm, operacao) VALUES ('1006', 'E'), ('1006', 'S'), ('1006', 'S'), "
         "('10''06', 'S')");
  }
};

TEST_F(TImpostosBloTest, SelectByCfop) {
  TImpostosBlo blo(Conn());
  TReturnCustom<TImpostosDto*> r = blo.SelectByCfop("5102");
  ASSERT_FALSE(r.HasError) << r.Mensage;
  std::unique_ptr<TImpostosDto> regra(r.Value);
  ASSERT_NE(regra, nullptr);
  EXPECT_EQ(regra->CodCfop->Value(), "5102");
  EXPECT_EQ(regra->CstICMS->Value(), "00");
  EXPECT_EQ(regra->PICMS->Value(), C("18"));
  EXPECT_EQ(regra->PAgrICMSST->Value(), C("40"));
  EXPECT_EQ(regra->PPIS->Value(), C("1.65"));
  EXPECT_EQ(regra->PCOFINS->Value(), C("7.6"));
  EXPECT_EQ(regra->NatReceitaPIS->Value(), "101");
  EXPECT_EQ(regra->CstIPI->Value(), "50");
  EXPECT_EQ(regra->PIPI->Value(), C("10"));
  EXPECT_EQ(regra->CfopCupom->Value(), "5405");
  EXPECT_EQ(regra->Origem->Value(), "0");
  EXPECT_GT(regra->IdImposto->Value(), 0);

  // No row, two rows and an empty code: both too few and too many give the same message, and Value
  // is null, so there is nothing to free.
  for (const char* cfop : {"6102", "5405", ""}) {
    r = blo.SelectByCfop(cfop);
    EXPECT_TRUE(r.HasError) << cfop;
    EXPECT_EQ(r.Value, nullptr);
    EXPECT_EQ(r.Mensage, kDivergeUm) << cfop;
  }
}

TEST_F(TImpostosBloTest, QuotesAreDataOnly) {
  TImpostosBlo blo(Conn());
  for (const char* cfop : {"5'02", "5\\'"}) {
    TReturnCustom<TImpostosDto*> r = blo.SelectByCfop(cfop);
    ASSERT_FALSE(r.HasError) << cfop << ": " << r.Mensage;
    std::unique_ptr<TImpostosDto> regra(r.Value);
    EXPECT_EQ(regra->CodCfop->Value(), cfop);
  }
  // Taken as plain data, this text equals no stored codCfop, so the selection finds no row and
  // reports an error.
  EXPECT_TRUE(blo.SelectByCfop("' OR ''='").HasError);

  TReturnObjLstDto<TImpostosDto> n = blo.SelectByNcm("10'06");
  std::unique_ptr<TObjLstDto<TImpostosDto>> lista(n.Value);
  ASSERT_FALSE(n.HasError) << n.Mensage;
  ASSERT_EQ(lista->Count(), 1);
  EXPECT_EQ(lista->Items(0)->CodNcm->Value(), "10'06");
}

TEST_F(TImpostosBloTest, PairSelections) {
  TImpostosBlo blo(Conn());
  struct Case {
    const char* name;
    TReturnObjLstDto<TImpostosDto> result;
    bool failed;
    std::vector<std::string> operacoes;
  };
  // The selections run while the array is built, and the loop then takes over the lists. No rules
  // at all is a success with an empty list; three rules set the error but still deliver all three.
  Case cases[] = {
      {"group with only an exit rule", blo.SelectByGrupo(3), false, {"S"}},
      {"group with both, entry first", blo.SelectByGrupo(4), false, {"E", "S"}},
      {"group without rules", blo.SelectByGrupo(99), false, {}},
      {"NCM with three rules", blo.SelectByNcm("1006"), true, {"E", "S", "S"}},
      {"NCM without rules", blo.SelectByNcm("9999"), false, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TObjLstDto<TImpostosDto>> lista(c.result.Value);
    EXPECT_EQ(c.result.HasError, c.failed);
    EXPECT_EQ(c.result.Mensage, c.failed ? kDivergeDois : "");
    ASSERT_NE(lista, nullptr);  // the list comes along also when there are too many
    std::vector<std::string> operacoes;
    for (const TImpostosDto* r : *lista) operacoes.push_back(r->Operacao->Value());
    EXPECT_EQ(operacoes, c.operacoes);
  }
}

TEST_F(TImpostosBloTest, ReadFailureComesBackInTheResult) {
  // Without the table the query itself fails. The message must name the table and not speak of a
  // diverging count, so that a read failure is not mistaken for a missing rule.
  Exec("DROP TABLE impostos");
  TImpostosBlo blo(Conn());
  TReturnCustom<TImpostosDto*> r = blo.SelectByCfop("5102");
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Value, nullptr);
  EXPECT_NE(r.Mensage.find("impostos"), std::string::npos) << r.Mensage;
  EXPECT_EQ(r.Mensage.find("diverge"), std::string::npos) << r.Mensage;
  TReturnObjLstDto<TImpostosDto> g = blo.SelectByGrupo(3);
  std::unique_ptr<TObjLstDto<TImpostosDto>> lista(g.Value);
  EXPECT_TRUE(g.HasError);
  EXPECT_EQ(g.Mensage.find("diverge"), std::string::npos) << g.Mensage;
}

TEST_F(TImpostosBloTest, RuleIsWrittenThroughTheGenericOperations) {
  TImpostosBlo blo(Conn());
  auto dto = std::make_unique<TImpostosDto>();
  dto->CodCfop->SetValue("1102");
  dto->PICMS->SetValue(C("12"));
  // The object gets a raw pointer and the test keeps ownership, so dto has to outlive Post.
  blo.SetDto(dto.get());
  ASSERT_FALSE(blo.Post().HasError);
  TReturnCustom<TImpostosDto*> r = blo.SelectByCfop("1102");
  ASSERT_FALSE(r.HasError) << r.Mensage;
  std::unique_ptr<TImpostosDto> lido(r.Value);
  // Post must leave the generated key in the caller's dto, which is compared with the key read
  // back. 1102 is not among the seeded codes, so the insert makes it the single match SelectByCfop
  // needs.
  EXPECT_EQ(lido->IdImposto->Value(), dto->IdImposto->Value());
  EXPECT_EQ(lido->PICMS->Value(), C("12"));
}

}  // namespace
