// The access-key checker on a fixed clock in 2026: the parts it reads and the first check that fails.
#include <gtest/gtest.h>

#include <string>

#include "base/text_routines.h"
#include "entities/valida_chave_nfe.h"
#include "platform/rtl/datetime.h"

namespace {

// A key from its parts, with its check digit (or the one given).
std::string ChaveDe(const std::string& uf, const std::string& aamm, const std::string& doc14,
                    const std::string& modelo = "55", const std::string& dv = "") {
  // The pieces add up to 43 characters: 2 + 4 + 14 + 2 for the arguments, then 3 + 9 + 1 + 8 for
  // the fixed tail. The check digit makes it 44, so an argument of another width would trip the
  // length check first.
  const std::string corpo = uf + aamm + doc14 + modelo + "001" + "000012345" + "1" + "12345678";
  // The digit is computed over the body unless one is given, which lets a test build a key where
  // the digit alone is wrong.
  return corpo + (dv.empty() ? Modulo11(corpo, 9, "0") : dv);
}

constexpr const char* kCnpjChave = "11222333000181";
// Eleven digits, so callers put "000" in front to fill the fourteen places of the issuer field.
constexpr const char* kCpfChave = "52998224725";

class ValidaChaveNFeTest : public ::testing::Test {
 protected:
  // Pins the current date so that the accepted years, 11 to 31 in the cases below, do not depend
  // on the day the tests run.
  void SetUp() override { SetNowSource([] { return EncodeDate(2026, 6, 15); }); }
  // The clock source is shared by the whole program, so it is removed again before other tests
  // read the time.
  void TearDown() override { SetNowSource(nullptr); }
  static std::string Mensagem(const std::string& chave) { return TValidaChaveNFe(chave).GetResultado().Mensage; }
};

TEST_F(ValidaChaveNFeTest, AValidKeyIsSplitIntoItsParts) {
  const std::string chave = ChaveDe("35", "2605", kCnpjChave);
  TValidaChaveNFe v(chave);
  const TReturnBoolean r = v.GetResultado();
  EXPECT_TRUE(r.Value);
  EXPECT_FALSE(r.HasError);
  EXPECT_EQ(r.Mensage, "");
  EXPECT_EQ(v.UF(), "35");
  EXPECT_EQ(v.Ano(), "26");
  EXPECT_EQ(v.Mes(), "05");
  EXPECT_EQ(v.Cnpj(), kCnpjChave);
  EXPECT_EQ(v.Modelo(), "55");
  EXPECT_EQ(v.Serie(), "001");
  // The nine-character field "000012345" is read as a number and loses its leading zeros, unlike
  // the series, which stays text as "001".
  EXPECT_EQ(v.Numero(), 12345);
  EXPECT_EQ(v.Tipo(), "1");
  EXPECT_EQ(v.CodAcesso(), "12345678");
  // Index 43 is the last of the 44 characters.
  EXPECT_EQ(v.DV(), chave.substr(43));
}

TEST_F(ValidaChaveNFeTest, TypedSeparatorsAreDroppedBeforeTheLengthCheck) {
  const std::string chave = ChaveDe("35", "2605", kCnpjChave);
  std::string digitada;
  for (size_t i = 0; i < chave.size(); ++i) {
    digitada += chave[i];
    // After each fourth character one separator is added, taken in turn from blank, dot, dash and
    // slash: i = 3 gives the blank, i = 7 the dot, i = 19 the blank again. The 44 digits gain 11
    // separators, the last one after the final digit.
    if (i % 4 == 3) digitada += " .-/"[i / 4 % 4];
  }
  EXPECT_TRUE(TValidaChaveNFe(digitada).GetResultado().Value) << digitada;
}

TEST_F(ValidaChaveNFeTest, EachPartFailsWithItsOwnMessage) {
  const std::string boa = ChaveDe("35", "2605", kCnpjChave);
  // An empty message marks a key that must be accepted. ChaveDe recomputes the check digit for
  // each altered part, so the message comes from that part and not from a broken digit. The last
  // case picks 0 when the right digit is 9, and 9 otherwise, so the digit given is wrong whatever
  // the good key ends in.
  const struct {
    std::string chave;
    const char* mensagem;
  } casos[] = {
      {boa.substr(0, 43), "A chave de acesso deve conter 44 caracteres."},
      {boa + "1", "A chave de acesso deve conter 44 caracteres."},
      {ChaveDe("00", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("10", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("18", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("20", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("30", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("34", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("36", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("40", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("44", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("54", "2605", kCnpjChave), "Código da UF inválido."},
      {ChaveDe("50", "2605", kCnpjChave), ""},
      {ChaveDe("35", "1105", kCnpjChave), ""},
      {ChaveDe("35", "3105", kCnpjChave), ""},
      {ChaveDe("35", "1005", kCnpjChave), "Ano inválido."},
      {ChaveDe("35", "3205", kCnpjChave), "Ano inválido."},
      {ChaveDe("35", "2600", kCnpjChave), "Mês inválido."},
      {ChaveDe("35", "2613", kCnpjChave), "Mês inválido."},
      {ChaveDe("35", "2605", "11222333000182"), "CNPJ ou CPF inválido."},
      {ChaveDe("35", "2605", kCnpjChave, "59"), "Modelo inválido."},
      {ChaveDe("35", "2605", kCnpjChave, "65"), ""},
      {ChaveDe("35", "2605", kCnpjChave, "55", boa.substr(43) == "9" ? "0" : "9"), "A chave informada é inválida."},
  };
  for (const auto& c : casos) {
    const TReturnBoolean r = TValidaChaveNFe(c.chave).GetResultado();
    EXPECT_EQ(r.Mensage, c.mensagem) << c.chave;
    // Message, Value and HasError have to agree: accepted means empty text, true and false.
    EXPECT_EQ(r.Value, std::string(c.mensagem).empty()) << c.chave;
    EXPECT_EQ(r.HasError, !r.Value) << c.chave;
  }
}

TEST_F(ValidaChaveNFeTest, AKeyUnderACpfReadsTheElevenCpfDigits) {
  TValidaChaveNFe v(ChaveDe("35", "2605", std::string("000") + kCpfChave));
  EXPECT_TRUE(v.GetResultado().Value) << v.GetResultado().Mensage;
  // The three filling zeros are dropped, so the issuer comes back with 11 digits.
  EXPECT_EQ(v.Cnpj(), kCpfChave);
}

TEST_F(ValidaChaveNFeTest, PartsStayReadableAfterALaterFailureAndClearWithAWrongLength) {
  TValidaChaveNFe v(ChaveDe("35", "2613", kCnpjChave));
  EXPECT_EQ(v.GetResultado().Mensage, "Mês inválido.");
  // The refused month is still readable, and so is the number that stands after it in the key.
  EXPECT_EQ(v.Mes(), "13");
  EXPECT_EQ(v.Numero(), 12345);
  // The same object is given a new key. With a wrong length there is nothing to split, so the
  // parts become empty instead of keeping those of the previous key.
  v.SetChaveNFe("123");
  EXPECT_EQ(v.GetResultado().Mensage, "A chave de acesso deve conter 44 caracteres.");
  EXPECT_EQ(v.UF(), "");
  EXPECT_EQ(v.Numero(), 0);
}

TEST_F(ValidaChaveNFeTest, KeysOfIssuersInTurnAreEachJudgedByTheirOwnIssuer) {
  const std::string cpf = std::string("000") + kCpfChave;
  // The order matters: valid and refused issuers alternate, one refused issuer comes twice
  // running, and CPF and CNPJ follow each other. A verdict or document carried over from an
  // earlier key would show up as a mismatch.
  const struct {
    std::string emissor;
    bool valida;
    std::string documento;
  } casos[] = {
      {kCnpjChave, true, kCnpjChave},         {"11222333000182", false, ""}, {"11222333000182", false, ""},
      {cpf, true, kCpfChave},                 {kCnpjChave, true, kCnpjChave}, {"00052998224726", false, ""},
      {cpf, true, kCpfChave},
  };
  for (const auto& c : casos) {
    TValidaChaveNFe v(ChaveDe("35", "2605", c.emissor));
    EXPECT_EQ(v.GetResultado().Value, c.valida) << c.emissor;
    // The document is compared just for accepted keys; the empty text in the refused cases is a
    // filler and not an expectation.
    if (c.valida) {
      EXPECT_EQ(v.Cnpj(), c.documento) << c.emissor;
    }
  }
}

}  // namespace
