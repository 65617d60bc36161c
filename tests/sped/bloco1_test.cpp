/*
 * Tests of the fuel and card-sale records of block 1, run against rows inserted into a database.
 * The fixture builds one station; `Bloco` sets the period and the fuel option, calls GetStrings
 * and hands the block back, and the tests compare its lines or errors with literal text. Some
 * tests add or change rows between blocks, so the order of Exec and `Bloco` inside a test matters.
 * The last two carry the same data into a whole file withheld because of an error, and into the
 * product list of block 0.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "files_fixture.h"
#include "sped/bloco0.h"
#include "sped/bloco1.h"

namespace {

// One station: tank 1 of gasoline (40) with nozzles 11 and 12 on pump 1, tank 2 of diesel (41) with nozzle 21 on
// pump 2, and tank 3 of ethanol (42) without a nozzle. January 2024: on the 10th a purchase into tank 1, fills,
// a counter intervention on nozzle 11 and nozzle 21 read by its counters only; on the 11th and 12th calibrations
// of nozzle 21 beyond its counters; on the 13th tank 1 empty.
class EfdPosto : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    // A fatal gtest assertion leaves only the function it stands in, so without this check the
    // inserts below would still run after a failed base SetUp.
    if (HasFatalFailure()) return;
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (95, 'COMBUSTIVEIS', 'C', '00')");
    Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto) VALUES (40, 'GASOLINA', 'L', 95), "
         "(41, 'DIESEL', 'L', 95), (42, 'ETANOL', 'L', 95)");
    Exec("INSERT INTO tanques (idTanque, idProduto, capacidade) VALUES (1, 40, 15000), (2, 41, NULL), (3, 42, 5000)");
    Exec("INSERT INTO bombas (idBomba, fabricante, modelo, numSerie, tipoMedicao) VALUES "
         "(1, 'BOMBAS SA', 'X1', 'S-001', '1'), (2, 'BOMBAS SA', 'X2', 'S-002', '0')");
    Exec("INSERT INTO bicos (idBico, idBomba, idTanque) VALUES (11, 1, 1), (12, 1, 1), (21, 2, 2)");
    // L009 is dated after the end of January, so the January book lists only L001 and L002.
    Exec("INSERT INTO bombas_lacres (lacre, idBomba, descricao, dtAplicacao) VALUES "
         "('L001', 1, 'LACRE', '2023-12-01'), ('L002', 2, 'LACRE', '2023-12-15'), ('L009', 2, 'LACRE', '2024-02-03')");
    // Each reading with stock yields a 1300 and a 1310 even on a day without fills. The zero
    // reading of tank 1 on the 13th must yield nothing.
    Exec("INSERT INTO tanque_leitura (idTanque, dtLeitura, inicioDia, fimDia) VALUES "
         "(1, '2024-01-10', 1000, 1480), (2, '2024-01-10', 500, 500), (2, '2024-01-11', 500, 495), "
         "(2, '2024-01-12', 500, 500), (1, '2024-01-13', 0, 0)");
    // The second purchase has state C, so its 300 litres must stay out: tank 1 receives 500, not
    // 800.
    Exec("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao, "
         "serie, numNF) VALUES (1, 'E', 'N', 'NFe', 'E', '2024-01-10', '2024-01-10', '1', 1), "
         "(2, 'E', 'N', 'NFe', 'C', '2024-01-10', '2024-01-10', '1', 2)");
    Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, idTanque, cancelado) VALUES "
         "(1, 1, 40, 500, 5, 2500, 1, 'N'), (2, 1, 40, 300, 5, 1500, 1, 'N')");
    // Status A marks a calibration, which is kept apart from sales; N and NULL both count as
    // sales. Tank 1 therefore gives out 15 + 10 = 25 litres on the 10th, and the 5 litres of
    // status A appear only on nozzle 11.
    Exec("INSERT INTO abastecimentos (idBico, idProduto, dtAbastecimento, qtde, status, encerranteInicial, "
         "encerranteFinal) VALUES "
         "(11, 40, '2024-01-10', 15, 'N', 100, 115), (11, 40, '2024-01-10', 5, 'A', 115, 120), "
         "(12, 40, '2024-01-10', 10, NULL, 200, 210), "
         "(21, 41, '2024-01-11', 5, 'A', 1000, 1003), (21, 41, '2024-01-12', 1, 'A', 2000, 1999)");
    Exec("INSERT INTO entrada_operadores (idEntradaOperador, dtHrEntrada) VALUES (1, '2024-01-10 08:00:00'), "
         "(2, '2024-01-10 14:00:00'), (3, '2024-01-11 08:00:00')");
    // The two shifts of the 10th join into one span, 5000 to 5060. On the 11th nozzle 21 also has
    // a fill, and the fill's counters (1000 to 1003) are expected instead of 7000 to 7100.
    Exec("INSERT INTO encerrantes (idBico, idEntradaOperador, encerranteInicial, encerranteFinal) VALUES "
         "(21, 1, 5000, 5040), (21, 2, 5040, 5060), (21, 3, 7000, 7100)");
    // Number 7 fills the five intervention fields of nozzle 11. The row with number 0 must leave
    // those fields of nozzle 12 blank.
    Exec("INSERT INTO descontinuidade_encerrante (idBico, dtDescontinuidade, numero, motivo, nomeTecnico, "
         "CNPJEmpresa, CPFTecnico) VALUES (11, '2024-01-10', 7, 'TROCA DE PLACA', 'JOSE', '01234567000189', "
         "'01234567890'), (12, '2024-01-10', 0, 'NADA', 'X', '1', '2')");
  }

  std::unique_ptr<efd::TBloco1> Bloco(bool lmc, TDateTime inicio = EncodeDate(2024, 1, 1),
                                      TDateTime fim = EncodeDate(2024, 1, 31)) {
    auto b = std::make_unique<efd::TBloco1>(&Conn());
    b->DataInicio = inicio;
    b->DataFim = fim;
    b->GravarDadosLMC = lmc;
    b->GetStrings();
    // Record 1310 has one more field from 2026 on, so the field check is told which layout
    // applies.
    efdtest::ConferirCampos(b->Linhas(), DecodeDate(inicio).year >= 2026);
    return b;
  }
};

TEST_F(EfdPosto, TheFuelBookPerProductTankAndNozzle) {
  auto b = Bloco(true);
  // Tank 1 on the 10th: 1000 + 500 = 1500, less 25 sold is 1475; the measured 1480 gives a gain of
  // 5, in the field after the loss. Nozzle 11: 120 - 100 = 20, less 5 calibrated leaves 15. Nozzle
  // 21 on the 11th calibrates 5 but its counter moves 3, so 3 is written and the sale stays at
  // zero rather than negative; on the 12th the counter runs backwards and the sale is again zero.
  // The closing 1990 counts itself among the 23 lines.
  EXPECT_EQ(b->Linhas(), (efd::TLinhas{
                             "|1001|0|",
                             "|1010|N|N|S|N|N|N|N|N|N|N|N|N|N|",
                             "|1300|40|10012024|1000,000|500,000|1500,000|25,000|1475,000|0,000|5,000|1480,000|",
                             "|1310|1|1000,000|500,000|1500,000|25,000|1475,000|0,000|5,000|1480,000|",
                             "|1320|11|7|TROCA DE PLACA|JOSE|01234567000189|01234567890|120,000|100,000|5,000|15,000|",
                             "|1320|12||||||210,000|200,000|0,000|10,000|",
                             "|1300|41|10012024|500,000|0,000|500,000|0,000|500,000|0,000|0,000|500,000|",
                             "|1310|2|500,000|0,000|500,000|0,000|500,000|0,000|0,000|500,000|",
                             "|1320|21||||||5060,000|5000,000|0,000|60,000|",
                             "|1300|41|11012024|500,000|0,000|500,000|0,000|500,000|5,000|0,000|495,000|",
                             "|1310|2|500,000|0,000|500,000|0,000|500,000|5,000|0,000|495,000|",
                             "|1320|21||||||1003,000|1000,000|3,000|0,000|",
                             "|1300|41|12012024|500,000|0,000|500,000|0,000|500,000|0,000|0,000|500,000|",
                             "|1310|2|500,000|0,000|500,000|0,000|500,000|0,000|0,000|500,000|",
                             "|1320|21||||||1999,000|2000,000|1,000|0,000|",
                             "|1350|S001|BOMBAS SA|X1|1|",
                             "|1360|L001|01122023|",
                             "|1370|11|40|1|",
                             "|1370|12|40|1|",
                             "|1350|S002|BOMBAS SA|X2|0|",
                             "|1360|L002|15122023|",
                             "|1370|21|41|2|",
                             "|1990|23|",
                         }));
  EXPECT_TRUE(b->GetErros().empty());
}

TEST_F(EfdPosto, WithoutTheFuelDataOnlyTheIndicatorsAndTheCardSales) {
  // This block is built before any card rows exist, so it shows that the readings, pumps and seals
  // of the fixture give no line once the option is off.
  EXPECT_EQ(Bloco(false)->Linhas(), (efd::TLinhas{"|1001|0|", "|1010|N|N|N|N|N|N|N|N|N|N|N|N|N|", "|1990|3|"}));

  Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, tpFinanceira) VALUES (9, 'REDE CARTOES', "
       "'11.222.333/0001-81', 'S'), (10, 'OUTRA REDE', '', 'S'), (11, 'CLIENTE', '', 'N')");
  // Person 9 totals 50 + 25,50 under type 03 and 20 under 04, with the state C row left out.
  // Person 10 keeps only the 7 of type 04, since type 01 and the 1st of February do not count, and
  // person 11 is not marked in tpFinanceira. The row of the 31st at 18:30 proves that the last day
  // counts in full.
  Exec("INSERT INTO contas (idCaixa, idPessoa, tipo, status, codTipoPg, valor, dtLancamento) VALUES "
       "(1, 9, 'C', 'A', '03', 50, '2024-01-31 18:30:00'), (1, 9, 'C', 'P', '03', 25.5, '2024-01-05 10:00:00'), "
       "(1, 9, 'C', 'A', '04', 20, '2024-01-02 09:00:00'), (1, 9, 'C', 'C', '04', 99, '2024-01-02 09:00:00'), "
       "(1, 10, 'C', 'A', '04', 7, '2024-01-20 09:00:00'), (1, 10, 'C', 'A', '01', 8, '2024-01-20 09:00:00'), "
       "(1, 10, 'C', 'A', '03', 9, '2024-02-01 00:00:00'), (1, 11, 'C', 'A', '03', 6, '2024-01-20 09:00:00')");
  EXPECT_EQ(Bloco(false)->Linhas(), (efd::TLinhas{"|1001|0|", "|1010|N|N|N|N|N|N|S|N|N|N|N|N|N|",
                                                  "|1600|9|75,50|20,00|", "|1600|10|0,00|7,00|", "|1990|5|"}));
}

TEST_F(EfdPosto, TheTankCapacityFromLayout020) {
  Exec("INSERT INTO tanque_leitura (idTanque, dtLeitura, inicioDia, fimDia) VALUES (1, '2026-01-05', 10, 10), "
       "(2, '2026-01-05', 20, 20), (1, '2025-01-05', 10, 10)");
  Exec("UPDATE bombas_lacres SET dtAplicacao = '2024-01-01'");
  // Tank 2 has a NULL capacity, so its last field is present but empty, not zero.
  EXPECT_EQ(efdtest::EfdTest::Registros(Bloco(true, EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31))->Linhas(), "1310"),
            (std::vector<std::string>{"|1310|1|10,000|0,000|10,000|0,000|10,000|0,000|0,000|10,000|15000,000|",
                                      "|1310|2|20,000|0,000|20,000|0,000|20,000|0,000|0,000|20,000||"}));
  // The same tank 1 in 2025 must end without the capacity field, although the capacity is
  // registered.
  EXPECT_EQ(efdtest::EfdTest::Registros(Bloco(true, EncodeDate(2025, 1, 1), EncodeDate(2025, 1, 31))->Linhas(), "1310"),
            (std::vector<std::string>{"|1310|1|10,000|0,000|10,000|0,000|10,000|0,000|0,000|10,000|"}));
}

TEST_F(EfdPosto, APumpWithoutASealByThePeriodsEndKeepsTheFileFromBeingWritten) {
  // This moves both seals of pump 2 past the end of January and leaves pump 1 alone, so just one
  // error is due.
  Exec("UPDATE bombas_lacres SET dtAplicacao = '2024-02-03' WHERE idBomba = 2");
  auto b = Bloco(true);
  EXPECT_EQ(b->GetErros(), (efd::TLinhas{"1360:            2 - Adicione no minimo um lacre para a bomba 2 com a data "
                                         "de aplicação igual ou inferior a 31/01/2024"}));
  EXPECT_TRUE(efdtest::EfdTest::Registros(b->Linhas(), "1360") == std::vector<std::string>{"|1360|L001|01122023|"});

  auto e = NovoEFD();
  // Salvar returns an empty string here too, so the return value does not tell that the file was
  // withheld; the absent file and the separate error file do.
  EXPECT_EQ(e->Salvar(Arquivo()), "");
  EXPECT_FALSE(std::filesystem::exists(Arquivo()));
  const std::vector<std::string> erros = Ler(efd::TEFD::NomeArquivoErros(Arquivo()));
  EXPECT_NE(std::find(erros.begin(), erros.end(), b->GetErros().front()), erros.end());
}

TEST_F(EfdPosto, BlockZeroListsTheFuelsOfTheTanksWithANozzle) {
  auto produtos = [&](bool lmc) {
    efd::TBloco0 b(&Conn());
    b.DataInicio = EncodeDate(2024, 3, 1);  // a month without movement
    b.DataFim = EncodeDate(2024, 3, 31);
    b.GravarDadosLMC = lmc;
    b.GetStrings();
    efdtest::ConferirCampos(b.Linhas());
    return std::make_pair(b.IDs(), efdtest::EfdTest::Registros(b.Linhas(), "0190"));
  };
  // Ethanol (42) is missing because tank 3 has no nozzle. The two fuels share the unit L, which is
  // listed once.
  EXPECT_EQ(produtos(true), std::make_pair(std::string("40, 41"), std::vector<std::string>{"|0190|L|LITRO|"}));
  EXPECT_EQ(produtos(false), std::make_pair(std::string(), std::vector<std::string>{}));
}

}  // namespace
