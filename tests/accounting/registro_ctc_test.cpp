// The transport-note writer on the whole schema, run on its own.
#include <gtest/gtest.h>

#include "accounting/registros_familias.h"
#include "accounting_fixture.h"
#include "registry/correcoes.h"

namespace fortestest {
namespace {

// Three freight notes differ in entry date and in one amount, and Gerar runs a fresh writer over
// them so that each test can compare its lines and notices. A fresh writer matters because notices
// pile up on a writer that is run twice. SetUp must come first, since the tests count on exactly
// these three rows.
class FortesCtc : public FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    // A fatal failure in the base SetUp ends just that function, so without this check the inserts
    // would run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    // The period is March 2024 and goes by entry date: 901 was issued in February but entered on 1
    // March, so it counts, while 903 was issued in March and entered on 1 April, so it does not.
    Nota(901, "2024-02-20", "2024-03-01", "10");
    Nota(902, "2024-03-30", "2024-03-31", "5");
    Nota(903, "2024-03-30", "2024-04-01", "10");
  }
  // With a total of 100, a base of 60 and 30 exempt, outras decides the value check: 10 makes the
  // sum 100, 5 makes it 95.
  void Nota(int id, const char* emissao, const char* entrada, const char* outras) {
    Exec(
        "INSERT INTO conhecimento_transporte (idConhecimentoTransporte, operacao, especie, serie, subserie, numero, "
        "dtEmissao, dtEntrada, frete, remetente, cfop, valorTotal, cstICMS, bCalcICMS, pAliquICMS, vICMS, vIsentas, "
        "vOutras, ufColeta, codCidadeColeta, difAliquotas, bCalcDifAliq, aliqOrigem, aliqInterna, obs, fatura, "
        "chaveAcesso, codInfComplementar, bCalcCOFINSPISNCum, cstPIS, idNatReceitaPIS, natReceitaPIS, cstCOFINS, "
        "idNatReceitaCOFINS, natReceitaCOFINS, cstCredCOFINSPIS, natFrete, natCredito, codIndContPrev) VALUES (" +
        std::to_string(id) + ", 'E', 'CTE', '1', '', '" + std::to_string(id) + "', '" + emissao + "', '" + entrada +
        "', '1', '10', '1352', 100, '060', 60, 12, 7.2, 30, " + outras +
        ", 'CE', '2304400', 'N', 0, 7, 18, NULL, 'N', '23240301', '', 100, '50', '101', '', '51', '102', '', '50', "
        "'2', '03', '')");
  }
  std::unique_ptr<fortes::TCTC> Gerar(TDateTime inicio = Inicio(), TDateTime fim = Fim()) {
    auto ctc = std::make_unique<fortes::TCTC>(Conn());
    ctc->DtInicio = inicio;
    ctc->DataFim = fim;
    ctc->Estabelecimento = "1";
    ctc->Gerar();
    ConferirCampos(ctc->Linhas());
    return ctc;
  }
};

TEST_F(FortesCtc, TheNotesEnteredInThePeriodWithTheValueCheck) {
  // The notes stay the same and the regime code alone changes, so a field that differs between the
  // passes depends on CRT.
  for (int crt : {3, 1}) {
    SCOPED_TRACE(crt);
    DadosEmpresa.CRT = crt;
    const auto ctc = Gerar();
    ASSERT_EQ(ctc->Linhas().size(), 2u) << "entered on the first and on the last day";
    // Note 902 adds up to 60 + 30 + 5 = 95 against a total of 100; 901 matches and gives no
    // notice.
    EXPECT_EQ(ctc->GetStrErros(), std::vector<std::string>{TCorrecao::GetMsg(
                                      "CTC", "Valor Total difere da Base de Cálculo, Isentas e Outras",
                                      TTelas::conhecimentoTransportes, TCampos::valorTotal, "902", "")});
    // Dates come out as yyyymmdd, and the city code 2304400 loses its two state digits to become
    // 04400.
    const auto f = Campos(ctc->Linhas()[0]);
    const std::vector<std::string> inicio = {
        "CTC", "1",  "E", "CTE",  "",       "1",     "",      "901",  "",      "20240220", "",   "20240301",
        "1",   "10", "",  "1352", "100.00", "60.00", "12.00", "7.20", "30.00", "10.00",    "CE", "04400"};
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 24), inicio);
    // The ids 101 (PIS) and 102 (COFINS) differ so that a swap would show: the COFINS one is
    // written first.
    EXPECT_EQ((std::vector<std::string>{f[36], f[37], f[38], f[39], f[52], f[53], f[55], f[59], f[60], f[61], f[62],
                                        f[64], f[65], f[69]}),
              (std::vector<std::string>{"N", "0.00", "7.00", "18.00", "", "N", "23240301", "50", "2", "03", "100.00",
                                        "102", "101", ""}));
    const bool normal = crt == 3;
    // Under CRT 3 the last two digits of 060 go to field 54; under CRT 1 that field is empty and
    // the full 060 goes to field 70.
    EXPECT_EQ(f[54], normal ? "60" : "");
    EXPECT_EQ(f[57], normal ? "50" : "");
    EXPECT_EQ(f[58], normal ? "51" : "");
    EXPECT_EQ(f[70], normal ? "" : "060");
    EXPECT_EQ(Campos(ctc->Linhas()[1])[7], "902") << "the line is written all the same";
  }
  const auto vazio = Gerar(EncodeDate(2023, 2, 1), EncodeDate(2023, 2, 28));
  EXPECT_TRUE(vazio->Linhas().empty());
  EXPECT_TRUE(vazio->GetStrErros().empty());
}

TEST_F(FortesCtc, AMissingTableIsOneErrorLine) {
  // The query now fails inside Gerar, which must turn the failure into a notice starting with the
  // record code instead of letting it escape.
  Exec("RENAME TABLE conhecimento_transporte TO conhecimento_fora");
  const auto ctc = Gerar();
  EXPECT_TRUE(ctc->Linhas().empty());
  ASSERT_EQ(ctc->GetStrErros().size(), 1u);
  EXPECT_EQ(ctc->GetStrErros()[0].rfind("CTC: ", 0), 0u);
}

}  // namespace
}  // namespace fortestest
