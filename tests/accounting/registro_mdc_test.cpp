// The fuel book on the whole schema: one station day with two tanks of one fuel, and a fuel dispensed only for
// calibration.
#include <gtest/gtest.h>

#include "accounting/registros_familias.h"
#include "accounting_fixture.h"

namespace fortestest {
namespace {

// One day of station data is built so that tanks, fills, counters and a counter break each feed a
// different part of the fuel book. The writer nests its output: a fuel line, then a line for a
// tank, then the lines of that tank's nozzles. Tank sales come from the fills, nozzle figures from
// the counters, so the two need not agree.
class FortesLmc : public FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    if (HasFatalFailure()) return;
    Exec(
        "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, valVenda) VALUES (40, 'GASOLINA', 1, 'L', 5.99), "
        "(41, 'DIESEL', 1, 'L', 6.10)");
    // Tank 4 holds the same fuel but has no reading on the day.
    Exec("INSERT INTO tanques (idTanque, idProduto) VALUES (1, 40), (2, 40), (3, 41), (4, 40)");
    // Tank 2 closes at 90 after opening at 100, although 150 litres were sold from it, which
    // drives its book stock below zero. The 1 April reading lies after the period and must give no
    // day.
    Exec(
        "INSERT INTO tanque_leitura (idTanque, dtLeitura, inicioDia, fimDia) VALUES (1, '2024-03-05', 1000, 1195), "
        "(2, '2024-03-05', 100, 90), (3, '2024-03-05', 500, 500), (1, '2024-04-01', 1, 1)");
    Exec("INSERT INTO bombas (idBomba) VALUES (1), (2)");
    Exec(
        "INSERT INTO bicos (idBico, idBomba, idTanque) VALUES (7, 1, 1), (8, 1, 1), (9, 2, 2), (10, 2, 2), "
        "(11, 2, 2), (12, 2, 3)");
    // Fuel received into tank 1.
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao) VALUES "
        "(901, 'E', 'NFe', 'E', '2024-03-05', '2024-03-05')");
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, idTanque, cancelado) VALUES (901, 1, 40, 500, 1, "
        "'N')");
    // Status V is a sale and A a calibration. Tank 1 sells 290 + 10 = 300 through nozzles 7 and 8.
    // Their calibration rows carry zero counters, which must not pull the opening counter down to
    // 0. Nozzle 9 runs backwards, from 1000 to 990.
    Exec(
        "INSERT INTO abastecimentos (idBico, idProduto, dtAbastecimento, qtde, status, encerranteInicial, "
        "encerranteFinal) VALUES "
        "(7, 40, '2024-03-05', 290, 'V', 1000, 1100), (7, 40, '2024-03-05', 120, 'A', 0, 0), "
        "(8, 40, '2024-03-05', 10, 'V', 2000, 2050), (8, 40, '2024-03-05', 5, 'A', 0, 0), "
        "(9, 40, '2024-03-05', 5, 'A', 1000, 990), "
        "(10, 40, '2024-03-05', 150, 'V', 500, 650), "
        "(12, 41, '2024-03-05', 20, 'A', 10, 30)");
    // Nozzle 11 has no fills: its shift counters stand in.
    Exec("INSERT INTO entrada_operadores (idEntradaOperador, dtHrEntrada) VALUES (1, '2024-03-05 06:30:00')");
    // Two shifts that join at 310 must come out as one span from 300 to 320, that is 20 litres.
    Exec(
        "INSERT INTO encerrantes (idBico, idEntradaOperador, encerranteInicial, encerranteFinal) VALUES "
        "(11, 1, 300, 310), (11, 1, 310, 320)");
    Exec(
        "INSERT INTO descontinuidade_encerrante (idBico, dtDescontinuidade, numero, motivo, nomeTecnico, "
        "CNPJEmpresa, CPFTecnico) VALUES (9, '2024-03-05', 3, 'troca', 'JOAO', '01234567000189', '01234567890')");
  }
};

TEST_F(FortesLmc, ADayOfTwoTanksWithTheirNozzles) {
  fortes::TMDC mdc(Conn());
  mdc.DtInicio = Inicio();
  mdc.DtFim = Fim();
  mdc.Estabelecimento = "1";
  mdc.Gerar();
  ConferirCampos(mdc.Linhas());
  // Tank 1: 1000 + 500 - 300 = 1200 in the book against 1195 measured, a loss of 5. Tank 2: 100 -
  // 150 = -50 against 90, a gain of 140. Nozzle 7 moved 100 but has 120 of calibration, so
  // calibration is held to 100 and sales to 0. Nozzle 8 moved 50, of which 5 is calibration and 45
  // sales.
  EXPECT_EQ(mdc.Linhas(), (std::vector<std::string>{
                              "MDC|1|20240305|40|5.99",
                              "MDT|1|1000.00|500.00|1500.00|300.00|1200.00|5.00|0.00|1195.00",
                              "VDT|1|007||||||1000.000|1100.000|100.000|0.000",
                              "VDT|1|008||||||2000.000|2050.000|5.000|45.000",
                              "MDT|2|100.00|0.00|100.00|150.00|-50.00|0.00|140.00|90.00",
                              "VDT|2|009|3|troca|JOAO|01234567000189|01234567890|1000.000|990.000|5.000|0.000",
                              "VDT|2|010||||||500.000|650.000|0.000|150.000",
                              "VDT|2|011||||||300.000|320.000|0.000|20.000",
                          }))
      << "no lines for the diesel, dispensed only for calibration, nor for tank 4 without a reading";
  EXPECT_EQ(mdc.GetStrErros(),
            std::vector<std::string>{"MDT: Estoque Escritural negativo no dia 05/03/2024 do Tanque 2"});
}

TEST_F(FortesLmc, AFailingLevelEndsOnlyItsOwnPart) {
  // This table is needed for the nozzle lines alone, so the fuel and tank levels can still be
  // written.
  Exec("RENAME TABLE descontinuidade_encerrante TO descontinuidade_fora");
  fortes::TMDC mdc(Conn());
  mdc.DtInicio = Inicio();
  mdc.DtFim = Fim();
  mdc.Gerar();
  EXPECT_EQ(Registros(mdc.Linhas(), "MDT").size(), 2u) << "both tanks, without their nozzles";
  EXPECT_TRUE(Registros(mdc.Linhas(), "VDT").empty());
  // The count fits one failed nozzle query for each of the two tanks plus the negative stock
  // notice of tank 2. The first is tank 1's failure, as tank 1 has no notice of its own.
  ASSERT_EQ(mdc.GetStrErros().size(), 3u);
  EXPECT_EQ(mdc.GetStrErros()[0].rfind("VDT: ", 0), 0u);
}

}  // namespace
}  // namespace fortestest
