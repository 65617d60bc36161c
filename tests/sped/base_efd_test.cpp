#include <gtest/gtest.h>

#include "files_fixture.h"
#include "platform/db/connection.h"
#include "platform/rtl/exception.h"
#include "sped/base_efd.h"
#include "sped/bloco9.h"
#include "sped/blocos.h"
#include "sped/efd.h"
#include "sped/leiaute_efd.h"
#include "support/format_settings_scope.h"

namespace {

using efd::TBaseEFD;

Currency C(const char* texto) { return Currency::Parse(texto); }

// A writer that only records errors.
class TErros : public TBaseEFD {};

TEST(EfdFieldWriters, EachOverloadWritesItsFieldAsTheLayoutWants) {
  for (bool pontoDecimal : {false, true}) {
    SCOPED_TRACE(pontoDecimal ? "decimal point" : "decimal comma");
    testformat::Scoped formato(pontoDecimal ? testformat::American() : testformat::Brazilian());
    const struct {
      std::string escrito, esperado;
    } casos[] = {
        {TBaseEFD::GetStrEFD("  Rua A, 12 - Centro  "), "Rua A 12  Centro|"},
        {TBaseEFD::GetStrEFD("12.345.678/0001-90"), "12345678000190|"},
        {TBaseEFD::GetStrEFD("A|B"), "A B|"},
        {TBaseEFD::GetStrEFD("- ABC"), " ABC|"},
        {TBaseEFD::GetStrEFD("AÇÚCAR"), "AÇÚCAR|"},
        {TBaseEFD::GetStrEFD("   "), "|"},
        {TBaseEFD::GetStrEFD(""), "|"},
        {TBaseEFD::GetStrEFD("Rua\r\nA\tB"), "Rua  A B|"},
        {TBaseEFD::GetStrEFD("(¹²³£¢¬§ªº.,-/\\(){}[])"), "|"},
        {TBaseEFD::GetStrEFD(C("0.125"), 2), "0,12|"},
        {TBaseEFD::GetStrEFD(C("0.135"), 2), "0,14|"},
        {TBaseEFD::GetStrEFD(C("2.345"), 2), "2,34|"},
        {TBaseEFD::GetStrEFD(C("2.355"), 2), "2,36|"},
        {TBaseEFD::GetStrEFD(C("-1.5"), 2), "-1,50|"},
        {TBaseEFD::GetStrEFD(C("-0.005"), 2), "0,00|"},
        {TBaseEFD::GetStrEFD(C("-0.015"), 2), "-0,02|"},
        {TBaseEFD::GetStrEFD(C("0"), 2), "0,00|"},
        {TBaseEFD::GetStrEFD(C("2"), 3), "2,000|"},
        {TBaseEFD::GetStrEFD(C("3.5"), 6), "3,500000|"},
        {TBaseEFD::GetStrEFD(C("1234567.891"), 2), "1234567,89|"},
        {TBaseEFD::GetStrEFD(C("2.5"), 0), "2|"},
        {TBaseEFD::GetStrEFD(C("3.5"), 0), "4|"},
        {TBaseEFD::GetStrEFD(C("-0.0001"), 4), "-0,0001|"},
        {TBaseEFD::GetStrEFD(C("-1234567.891"), 2), "-1234567,89|"},
        {TBaseEFD::GetStrEFD(C("0.0049"), 2), "0,00|"},
        {TBaseEFD::GetStrEFD(C("0"), 0), "0|"},
        {TBaseEFD::GetStrEFD(C("7.5"), -1), "8|"},
        {TBaseEFD::GetStrEFD(C("922337203685477.5807"), 4), "922337203685477,5807|"},
        {TBaseEFD::GetStrEFD(C("-922337203685477.5808"), 2), "-922337203685477,58|"},
        {TBaseEFD::GetStrEFD("5102"), "5102|"},
        {TBaseEFD::GetStrEFD("PRODUTO 12"), "PRODUTO 12|"},
        {TBaseEFD::GetStrEFD(" 5102"), "5102|"},
        {TBaseEFD::GetStrEFD("5102 "), "5102|"},
        {TBaseEFD::GetStrEFD("CAIXA[12]"), "CAIXA12|"},
        {TBaseEFD::GetStrEFD("A"), "A|"},
        {TBaseEFD::GetStrEFD(int64_t{-7}), "-7|"},
        {TBaseEFD::GetStrEFD(int64_t{40000}), "40000|"},
        {TBaseEFD::GetStrEFD(Variant("1.5 |x")), "1.5 |x|"},
        {TBaseEFD::GetStrEFD(Variant()), "|"},
        {TBaseEFD::GetStrEFD(Variant(int64_t{12})), "12|"},
        {TBaseEFD::GetStrEFD(EncodeDate(2024, 3, 15), "ddmmyyyy"), "15032024|"},
        {TBaseEFD::GetStrEFD(EncodeDate(2024, 3, 15), "mmyyyy"), "032024|"},
        {TBaseEFD::GetStrEFD(TDateTime{0}, "ddmmyyyy"), "30121899|"},
        {TBaseEFD::GetStrEFD("ABC", false), "|"},
        {TBaseEFD::GetStrEFD(C("1.5"), 2, false), "|"},
        {TBaseEFD::GetStrEFD(int64_t{7}, false), "|"},
        {TBaseEFD::GetStrEFD(Variant("X"), false), "|"},
        {TBaseEFD::GetStrEFD(EncodeDate(2024, 3, 15), "ddmmyyyy", false), "|"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.escrito, c.esperado);
  }
}

TEST(EfdFieldWriters, AnErrorLinePadsRecordAndFieldAndCutsNothing) {
  TErros w;
  w.AddErro("K200", "", "Informe as IDs dos produtos no registro 0200");
  w.AddErro("1360", "3", "Adicione um lacre");
  w.AddErro("C170", "1234567890123", "Longo");
  w.AddErro("ABCDE", "1", "X");
  EXPECT_EQ(w.GetErros(), (efd::TLinhas{"K200:              - Informe as IDs dos produtos no registro 0200",
                                        "1360:            3 - Adicione um lacre", "C170: 1234567890123 - Longo",
                                        "ABCDE:            1 - X"}));
}

TEST(EfdLayout, ThePeriodsStartGivesTheLayoutVersionAndOutsideTheTableIsRefused) {
  const struct {
    int ano, mes;
    const char* codigo;
  } casos[] = {{2013, 1, "007"}, {2020, 12, "014"}, {2021, 6, "015"}, {2023, 1, "017"},
               {2024, 1, "018"}, {2025, 2, "019"}, {2026, 12, "020"}};
  for (const auto& c : casos) EXPECT_EQ(efd::CodigoLeiaute(EncodeDate(c.ano, c.mes, 1)), c.codigo) << c.ano;
  for (int ano : {2012, 2027}) {
    try {
      efd::CodigoLeiaute(EncodeDate(ano, 1, 1));
      ADD_FAILURE() << ano << " accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Versão do leiaute da EFD não definida para o período informado.");
    }
  }
  EXPECT_FALSE(efd::LeiauteComK010(EncodeDate(2022, 12, 1)));
  EXPECT_TRUE(efd::LeiauteComK010(EncodeDate(2023, 1, 1)));
  EXPECT_FALSE(efd::LeiauteComCapacidadeTanque(EncodeDate(2025, 12, 1)));
  EXPECT_TRUE(efd::LeiauteComCapacidadeTanque(EncodeDate(2026, 1, 1)));
}

TEST(EfdWriters, EveryWriterNeedsAConnection) {
  auto recusa = [](auto criar, const char* nome) {
    try {
      criar();
      ADD_FAILURE() << nome << " accepted no connection";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Informe um conector.") << nome;
    }
  };
  recusa([] { efd::TEFD x(nullptr); }, "TEFD");
  recusa([] { efd::TBloco0 x(nullptr); }, "TBloco0");
  recusa([] { efd::TBlocoB x(nullptr); }, "TBlocoB");
  recusa([] { efd::TBlocoC x(nullptr); }, "TBlocoC");
  recusa([] { efd::TBlocoD x(nullptr); }, "TBlocoD");
  recusa([] { efd::TBlocoE x(nullptr); }, "TBlocoE");
  recusa([] { efd::TBlocoG x(nullptr); }, "TBlocoG");
  recusa([] { efd::TBlocoH x(nullptr); }, "TBlocoH");
  recusa([] { efd::TBlocoK x(nullptr); }, "TBlocoK");
  recusa([] { efd::TBloco1 x(nullptr); }, "TBloco1");
  recusa([] { efd::TBloco9 x(nullptr); }, "TBloco9");
  recusa([] { efd::TReg9900 x(nullptr, "0000", 1); }, "TReg9900");
}

TEST(EfdWriters, FrameOnlyBlocksAndTheOpeningRule) {
  db::TConnection conexao;  // never opened: these writers read nothing
  EXPECT_EQ(efd::TBlocoB(&conexao).GetStrings().Linhas(), (efd::TLinhas{"|B001|1|", "|B990|2|"}));
  EXPECT_EQ(efd::TBlocoD(&conexao).GetStrings().Linhas(), (efd::TLinhas{"|D001|1|", "|D990|2|"}));
  EXPECT_EQ(efd::TBlocoG(&conexao).GetStrings().Linhas(), (efd::TLinhas{"|G001|1|", "|G990|2|"}));
  EXPECT_EQ(efd::TBlocoH(&conexao).GetStrings().Linhas(), (efd::TLinhas{"|H001|1|", "|H990|2|"}));
  // A second generation starts afresh.
  efd::TBlocoB b(&conexao);
  b.GetStrings();
  EXPECT_EQ(b.GetStrings().Linhas().size(), 2u);
}

TEST(EfdBloco9, CountsFollowFirstAppearanceAndTheTotalsCloseTheFile) {
  db::TConnection conexao;
  efd::TBloco9 b(&conexao);
  const efd::TLinhas blocos = {"|0000|x|", "|0001|0|", "|0150|7|", "|0150|8|", "|0990|4|", "|C001|1|", "|C990|2|"};
  b.SetBlocos(blocos);
  const efd::TLinhas esperado = {"|9001|0|",          "|9900|0000|1|", "|9900|0001|1|", "|9900|0150|2|",
                                 "|9900|0990|1|",     "|9900|C001|1|", "|9900|C990|1|", "|9900|9001|1|",
                                 "|9900|9900|10|",    "|9900|9990|1|", "|9900|9999|1|", "|9990|13|",
                                 "|9999|20|"};
  EXPECT_EQ(b.GetStrings().Linhas(), esperado);
  // D distinct codes and N lines: D + 7 lines, 9990 D + 7, 9999 N + D + 7.
  EXPECT_EQ(esperado.size(), 6u + 7u);
  efdtest::ConferirCampos(b.Linhas());
}

TEST(EfdBloco9, ACodeCountsPastSixteenBits) {
  db::TConnection conexao;
  efd::TBloco9 b(&conexao);
  efd::TLinhas blocos(40000, "|C190|000|5102|18,00|");
  blocos.insert(blocos.begin(), "|C001|0|");
  b.SetBlocos(blocos);
  const efd::TLinhas& linhas = b.GetStrings().Linhas();
  EXPECT_EQ(linhas[2], "|9900|C190|40000|");
  EXPECT_EQ(linhas.back(), "|9999|40010|");
}

TEST(EfdFileNames, TheErrorFileTakesErrosBeforeTheExtension) {
  EXPECT_EQ(efd::TEFD::NomeArquivoErros("/tmp/Fiscal/EFD_20240101_20240131.txt"),
            "/tmp/Fiscal/EFD_20240101_20240131_Erros.txt");
  EXPECT_EQ(efd::TEFD::NomeArquivoErros("/tmp/Fiscal/EFD"), "/tmp/Fiscal/EFD_Erros");
}

}  // namespace
