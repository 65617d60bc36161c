/*
 * Feeds fixed answer frames to the scale component's parser and compares the number it returns,
 * with no port opened. The table runs under both decimal separators, because a frame may carry
 * either a point or a comma whatever the program's own format is. The closing tests look at the
 * component itself: what a change of model resets or keeps, and which owner a driver accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/scales/scale.h"
#include "dfe/format_settings.h"

namespace {

using M = TDAZoBALModelo;

// Installs a decimal separator for the test and puts the previous settings back.
class TSeparador {
 public:
  // The old settings are copied before anything changes, since they are both the base of the new
  // ones and what the destructor restores.
  explicit TSeparador(char sep) : fAntes(CopiarFormatoSistema()) {
    TFormatSettings s = fAntes;
    s.DecimalSeparator = sep;
    // The thousands mark takes the other character, so the two separators can't be equal: ',' for
    // decimals gives '.' here, and '.' gives ','.
    s.ThousandSeparator = sep == ',' ? '.' : ',';
    DefinirFormatoSistema(s);
  }
  // Format settings are shared by the program, so even a test that stops at a failed ASSERT must
  // put them back; the destructor does that on every way out of the scope.
  ~TSeparador() { DefinirFormatoSistema(fAntes); }

 private:
  TFormatSettings fAntes;
};

const std::string STX = "\x02", ETX = "\x03", CR = "\r", LF = "\n";

// The expected number is a weight or a code: -1 unstable, -2 negative, -9 nothing readable, -10
// overload. Garbage is not the same for all models: Filizola's #?! gives 0, but Digitron's # gives
// -9. Scaling differs too: 001250 is 1.25 for Filizola and 1250 for Muller. Toledo 2090 can return
// a true negative weight, -1.25, which is not a code.
struct Caso {
  M modelo;
  std::string resposta;
  double esperado;
  const char* nome;
};

// One answer frame per line: a weight and the codes each model knows, and garbage.
const std::vector<Caso> kCasos = {
    {M::balFilizola, STX + "001250" + ETX, 1.25, "Filizola weight"},
    {M::balFilizola, STX + "I" + ETX, -1, "Filizola unstable"},
    {M::balFilizola, STX + "N" + ETX, -2, "Filizola negative"},
    {M::balFilizola, STX + "S" + ETX, -10, "Filizola overload"},
    {M::balFilizola, "", 0, "Filizola empty"},
    {M::balFilizola, STX + "#?!" + ETX, 0, "Filizola garbage"},
    {M::balToledo, STX + "1,250kg" + CR, 1.25, "Toledo protocol C"},
    {M::balToledo, STX + "01250" + ETX, 1.25, "Toledo protocol B"},
    {M::balToledo, STX + "I" + ETX, -1, "Toledo unstable"},
    {M::balToledo, STX + "zz" + ETX, 0, "Toledo garbage"},
    {M::balToledo2090, "header" + CR + STX + "0x" + "0" + "0001250" + "abcde", 1.25, "Toledo 2090 16 chars"},
    {M::balToledo2090, "header" + CR + STX + "0r" + "0" + "0001250" + "abcde", -1.25, "Toledo 2090 negative"},
    {M::balToledo2090, "header" + CR + STX + "0x" + "0" + "0001250" + "abcdef", 12.5, "Toledo 2090 17 chars"},
    {M::balToledo2090, "header" + CR + STX + "0s" + "0" + "0001250" + "abcde", -10, "Toledo 2090 overload"},
    {M::balToledo2090, STX + "0x00001250abcde", -9, "Toledo 2090 one line"},
    {M::balToledo2090, "h" + CR + "X0x00001250abcde", -9, "Toledo 2090 no STX"},
    {M::balToledo2090, "", -9, "Toledo 2090 empty"},
    {M::balToledoBCS21, STX + "S+001.250", 1.25, "BCS21 stable, no CR"},
    {M::balToledoBCS21, STX + "S-001.250" + CR, -2, "BCS21 negative"},
    {M::balToledoBCS21, STX + "D+001.250" + CR, -1, "BCS21 moving"},
    {M::balToledoBCS21, STX + "S+abc" + CR, -9, "BCS21 unreadable"},
    {M::balToledoBCS21, STX + "XX" + CR, 0, "BCS21 unknown state"},
    {M::balWeightechWT27R_ETH, "ST,kg,GS 999999", -10, "WT27R overload, kg"},
    {M::balWeightechWT27R_ETH, "ST,lb,GS 999999", -10, "WT27R overload, other unit"},
    {M::balWeightechWT27R_ETH, "ST,kg,GS 001250", 1250, "WT27R integer kg"},
    {M::balWeightechWT27R_ETH, "ST,g ,GS 001250", 1.25, "WT27R integer grams"},
    {M::balWeightechWT27R_ETH, "ST,kg,GS 01.250", 1.25, "WT27R decimal"},
    {M::balWeightechWT27R_ETH, "I  unstable", -1, "WT27R unstable"},
    {M::balWeightechWT27R_ETH, "ST,kg,GS-01.250", -2, "WT27R negative"},
    {M::balLibratek, "OL,GS,-  ", -2, "Libratek overload minus"},
    {M::balLibratek, "OL,GS,+  ", -10, "Libratek overload"},
    {M::balLibratek, "US,GS,001.250", -1, "Libratek unstable"},
    {M::balLibratek, "ST,GS,001.250", 1.25, "Libratek stable"},
    {M::balLibratek, "XX,GS,001.250", 0, "Libratek unknown"},
    {M::balLibratek, "ST,GS,abc", -9, "Libratek unreadable"},
    {M::balSaturno, "\xB0\xB1.\xB2\xB5\xB0" "E", 1.25, "Saturno digit bytes"},
    {M::balSaturno, "I", -1, "Saturno unstable"},
    {M::balAFTS, "x052.1  x", 1.25, "AFTS reversed"},
    {M::balToledo9091_8530_8540, STX + "AB 001250", 1250, "Toledo 9091 undivided"},
    {M::balToledo9091_8530_8540, STX + "AB001250", 1250, "Toledo 9091 no blank"},
    {M::balToledo9091_8530_8540, "AB 001250", -9, "Toledo 9091 no STX"},
    {M::balToledo9091_8530_8540, STX + "AB xxxxxx", 0, "Toledo 9091 not a number"},
    {M::balMuller, "+01.250" + ETX, 1.25, "Muller with ETX"},
    {M::balMuller, "+001250 kg", 1250, "Muller keeps the digits"},
    {M::balRinnert, "+001.250" + ETX, 1.25, "Rinnert"},
    {M::balRinnert, "+ I", -1, "Rinnert unstable"},
    {M::balLider, std::string("\x01") + "001.250E" + STX, 1.25, "Lider stable"},
    {M::balLider, std::string("\x01") + "001.250I" + STX, -1, "Lider unstable"},
    {M::balLider, "garbage", 0, "Lider garbage"},
    {M::balPrecision, "A001250" + CR, -1, "Precision moving"},
    {M::balPrecision, "H001250" + CR, -2, "Precision negative"},
    {M::balPrecision, "G001250" + CR, 0, "Precision gross"},
    {M::balPrecision, STX + "X001250" + CR, 1.25, "Precision weight"},
    {M::balLenkeLK2500, STX + "01.250 MP" + CR, -1, "Lenke moving"},
    {M::balLenkeLK2500, STX + "01.250 MN" + CR, -2, "Lenke negative"},
    {M::balLenkeLK2500, STX + "01.250 GS" + CR, 1.25, "Lenke weight"},
    {M::balUrano, "PESO L: 1,250 kg", 1.25, "Urano weight"},
    {M::balUrano, ":-1.250 PESO", -2, "Urano negative"},
    {M::balDigitron, STX + "00125" + ETX, 1.25, "Digitron weight"},
    {M::balDigitron, STX + "#" + ETX, -9, "Digitron garbage"},
    {M::balDigitron_UL, "DE00125", 1.25, "Digitron UL drops its marks"},
    {M::balDigitron_UL, "", -9, "Digitron UL empty"},
    {M::balMicheletti, "abc01.250 xx", 1.25, "Micheletti"},
    {M::balMicheletti, "abcI      ", 0, "Micheletti without letters"},
    {M::balAlfa, "abcd00125", 1.25, "Alfa divides by 100"},
    {M::balAlfa, "I  xxxxxx", -1, "Alfa letter of the whole answer"},
    {M::balWeightechWT1000, "junk" + LF + "0xxxxxxxxxxxxxxxx01.250", 0, "WT1000 short"},
    {M::balWeightechWT1000, "junk" + LF + "0xxxxxxxxxxxxxxxxx01.2500", 1.25, "WT1000 weight"},
    {M::balWeightechWT1000, "junk" + LF + "1xxxxxxxxxxxxxxxxx01.2500", -1, "WT1000 unstable"},
    {M::balWeightechWT3000_ABS, "0xxxxxx01.2500xx", 1.25, "WT3000 weight"},
    {M::balMarelCG62XL, "x" + STX + "xxxxxxxxxxxxx" + "   1250  ", 1250, "Marel integer"},
    {M::balMarelCG62XL, "", -9, "Marel empty"},
    {M::balToledo2090N, STX + "0x0" + "001250" + "000000" + ETX, -1, "2090N moving without tare"},
    {M::balToledo2090N, STX + "0 0" + "001250" + "000000" + ETX, 1.25, "2090N weight"},
    {M::balToledo2090N, STX + "0y0" + "001250" + "000100" + ETX, -1, "2090N moving with tare"},
    {M::balToledo2090N, STX + "0 0" + "001250" + "xxxxxx" + ETX, 0, "2090N tare unreadable"},
    {M::balLibratekWT3000IR, "ST,GS, 01.250  kg", 1.25, "WT3000IR weight"},
    {M::balLibratekWT3000IR, "US,GS", -1, "WT3000IR unstable"},
    {M::balLibratekWT3000IR, "??", -9, "WT3000IR garbage"},
    {M::balCapital, "xxE1.250 " + CR, 1.25, "Capital"},
    {M::balCapital, "xxE???", 0, "Capital garbage"},
    {M::balMagellan, STX + "01.250" + ETX, 1.25, "Magellan"},
};

// The parameter is the decimal separator in force while the frames are read.
class ScaleAnswers : public ::testing::TestWithParam<char> {};

TEST_P(ScaleAnswers, EachModelReadsItsFramesAndNeverRaises) {
  TSeparador sep(GetParam());
  for (const Caso& c : kCasos) {
    // A new component for each row, so neither model nor positions carry over from the row before.
    TDAZoBAL bal;
    bal.SetModelo(c.modelo);
    // Libratek needs to be told where its weight field lies. In ST,GS,001.250 the seventh
    // character is the first digit after the second comma. The positions are set after the model,
    // so they are the ones in force for the reading.
    if (c.modelo == M::balLibratek) {
      bal.SetPosIni(7);
      bal.SetPosFim(9);
    }
    double lido = 0;
    // An exception ends the test at this row, while a wrong number below lets the remaining rows
    // run; the row's name tells which frame it was.
    ASSERT_NO_THROW(lido = bal.InterpretarRepostaPeso(c.resposta)) << c.nome;
    EXPECT_DOUBLE_EQ(lido, c.esperado) << c.nome;
  }
}

TEST_P(ScaleAnswers, GenericFieldFromPositions) {
  TSeparador sep(GetParam());
  TDAZoBAL bal;
  // Positions count from 1 and include both ends. Places 2 to 6 of 001250 hold 01250, which has no
  // decimal point and is divided by 1000, giving 1.25. The same places of x1.250 hold 1.250, which
  // is taken as it stands.
  bal.SetPosIni(2);
  bal.SetPosFim(6);
  EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(std::string("001250") + CR), 1.25);
  EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(std::string("x1.250") + CR), 1.25);  // decimal, not divided
  EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(""), 0);
  EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso("xI"), -1);
  // A blank field is a read error, which the reading turns into -9.
  EXPECT_THROW(bal.InterpretarRepostaPeso("x      "), std::exception);
  // With both positions at zero there is no field to cut out, so a frame that gave 1.25 above now
  // reads as 0.
  bal.SetPosIni(0);
  bal.SetPosFim(0);
  EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso("001250"), 0);
}

// Both separators run through each parameterized test, so a conversion that only worked with the
// local format would fail in one of the two runs.
INSTANTIATE_TEST_SUITE_P(Separators, ScaleAnswers, ::testing::Values(',', '.'));

TEST(ScaleModel, ChangingTheModel) {
  TDAZoBAL bal;
  // Every value set here differs from what is expected of a fresh model, so the checks can tell a
  // setting that was kept from one that was reset.
  bal.SetPosIni(3);
  bal.SetPosFim(5);
  bal.SetArqLOG("/tmp/x.log");
  bal.Device().SetBaud(4800);
  bal.Device().SetData(7);
  bal.Device().SetParity(TDAZoSerialParity::pEven);
  bal.Device().SetStop(TDAZoSerialStop::s2);
  bal.Device().SetHandShake(TDAZoHandShake::hsRTS_CTS);
  // Choosing a model puts the serial line back to 9600, 8, none, 1 and no handshake, but leaves
  // positions and log file alone. Callers with their own line settings must therefore apply them
  // after the model.
  bal.SetModelo(M::balToledo);
  EXPECT_EQ(bal.ModeloStr(), "Toledo");
  EXPECT_EQ(bal.PosIni(), 3);
  EXPECT_EQ(bal.PosFim(), 5);
  EXPECT_EQ(bal.ArqLOG(), "/tmp/x.log");
  EXPECT_EQ(bal.Device().Baud(), 9600);
  EXPECT_EQ(bal.Device().Data(), 8);
  EXPECT_EQ(bal.Device().Parity(), TDAZoSerialParity::pNone);
  EXPECT_EQ(bal.Device().Stop(), TDAZoSerialStop::s1);
  EXPECT_EQ(bal.Device().HandShake(), TDAZoHandShake::hsNenhum);
  // Libratek's own positions give way to the kept ones.
  bal.SetModelo(M::balLibratek);
  EXPECT_EQ(bal.PosIni(), 3);
  // A number outside the known models falls back to the generic driver instead of raising.
  bal.SetModelo(static_cast<M>(99));
  EXPECT_EQ(bal.ModeloStr(), "Generica");
}

TEST(ScaleModel, DriverNeedsTheScaleAsOwner) {
  TDAZoComponent outro;
  try {
    // The constructor itself checks its owner, so a plain component is turned down before a driver
    // exists.
    TDAZoBALClass driver(&outro);
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_STREQ(e.what(), "Essa Classe deve ser instanciada por TDAZoBAL");
  }
}

}  // namespace
