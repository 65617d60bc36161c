#include "base/scrambler.h"

#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "base_fixture.h"
#include "platform/rtl/exception.h"

namespace {

TEST(Scrambler, RoundTripKeepsLengthWithinEachAlphabet) {
  struct Case {
    int alphabet;
    std::string text;
  } cases[] = {
      {kAlfabetoGeral, "S3nh@ com espaco? {[ASCII]} ~!"},
      {kAlfabetoGeral, "root"},
      {kAlfabetoHost, "db-01.loja.example"},
      {kAlfabetoHost, "192.168.0.10"},
      {kAlfabetoDigitos, "3306"},
      {kAlfabetoGeral, ""},
  };
  for (const Case& c : cases) {
    const std::string& text = c.text;
    for (int32_t key : {0, 1, 918273, -5}) {
      std::string coded = Codificar(text, key, c.alphabet);
      EXPECT_EQ(coded.size(), text.size());
      EXPECT_EQ(Decodificar(coded, key, c.alphabet), text) << text << " key " << key;
      if (text.size() > 3) {
        EXPECT_NE(coded, text);
      }
    }
  }
}

TEST(Scrambler, ACharacterOutsideTheAlphabetRaises) {
  try {
    Codificar("joão", 7, kAlfabetoGeral);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Password Contem o caractere inválido (ã)");
  }
  EXPECT_THROW(Decodificar("host name", 7, kAlfabetoHost), Exception);
  EXPECT_THROW(Codificar("a", 7, 99), EParamError);
  EXPECT_EQ(CalcularChave("VLMR"), CalcularChave("VLMR"));
  EXPECT_NE(CalcularChave("VLMR"), CalcularChave("XVLMR"));
  EXPECT_GE(CalcularChave("VLMR"), 0);
}

class SupportCode : public TBaseEnvTest {};

TEST_F(SupportCode, ChangesEveryDayAndWithItsKey) {
  TDateTime day = EncodeDate(2021, 3, 15);
  std::string code = SenhaDoDia(day);
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(SenhaDoDia(day + 0.75), code);
  EXPECT_EQ(SenhaDoDia(0), code);  // today
  EXPECT_NE(SenhaDoDia(day + 1), code);
  TIniFile(TBaseConfig::ArquivoEmUso()).WriteString(kSecaoSuporte, kChaveSenhaDoDia, "12345");
  EXPECT_NE(SenhaDoDia(day), code);
}

TEST_F(SupportCode, CheckIsLoggedWithoutTheCode) {
  dialogs_.QueueSenha(SenhaDoDia());
  EXPECT_TRUE(ConferirSenhaDoSuporte("MARIA"));
  dialogs_.QueueSenha(std::string("000000"));
  EXPECT_FALSE(ConferirSenhaDoSuporte("JOSE"));
  auto prompts = dialogs_.CallsOf(TDialogCallKind::InputSenha);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].Titulo, "Configurações");
  EXPECT_EQ(prompts[0].Texto, "Por favor digite a senha.");
  auto boxes = dialogs_.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Texto, "Somente o suporte técnico tem acesso.");
  EXPECT_EQ(boxes[0].Titulo, "Acesso restrito");
  EXPECT_EQ(boxes[0].Flags, MB_ICONERROR);
  std::string log = ReadFile(PathOf("Log/AcessoSuporte.txt"));
  EXPECT_NE(log.find("2021-03-15 14:30:05  operador: MARIA  acesso liberado"), std::string::npos) << log;
  EXPECT_NE(log.find("operador: JOSE  acesso recusado"), std::string::npos);
  EXPECT_EQ(log.find(SenhaDoDia()), std::string::npos);
}

}  // namespace
