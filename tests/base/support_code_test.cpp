#include "base/support_code.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "base/ini_file.h"
#include "base_fixture.h"
#include "platform/crypto/secret_protection.h"

namespace {

class SupportCode : public TBaseEnvTest {
 protected:
  void SetUp() override {
    TBaseEnvTest::SetUp();
    crypto::SetArquivoChaveSegredos(PathOf("segredos.chave"));
    EsperaSenhaSuporte() = TEsperaSenhaSuporte([this] { return agora_; });
  }
  void TearDown() override {
    EsperaSenhaSuporte() = TEsperaSenhaSuporte();
    crypto::SetArquivoChaveSegredos("");
    TBaseEnvTest::TearDown();
  }
  std::chrono::steady_clock::time_point agora_{std::chrono::hours(1)};
};

// Under a key nobody else has, one code tells nothing of another day's: no digit-wise shift from the date is
// constant, no two days share a code, and another key gives other codes.
TEST_F(SupportCode, CodesOfThirtyDaysShareNoRelationAcrossDaysOrKeys) {
  const std::string chaves[] = {std::string(32, 'a'), "segredo de outra instalação, 32 b"};
  const TDateTime inicio = EncodeDate(2026, 12, 1);
  std::set<std::string> todos;
  for (const std::string& chave : chaves) {
    std::set<std::string> deslocamentos, codigos, passos;
    std::string anterior;
    for (int dia = 0; dia < 30; ++dia) {
      const std::string codigo = SenhaDoDiaComChave(chave, inicio + dia);
      ASSERT_EQ(codigo.size(), 6u);
      ASSERT_EQ(codigo.find_first_not_of("0123456789"), std::string::npos);
      const TDateParts d = DecodeDate(inicio + dia);
      char data[8];
      std::snprintf(data, sizeof data, "%02d%02d%02d", d.day, d.month, d.year % 100);
      std::string deslocamento, passo;
      for (size_t i = 0; i < 6; ++i) {
        deslocamento += static_cast<char>('0' + (codigo[i] - data[i] + 20) % 10);
        if (!anterior.empty()) passo += static_cast<char>('0' + (codigo[i] - anterior[i] + 20) % 10);
      }
      deslocamentos.insert(deslocamento);
      codigos.insert(codigo);
      if (!passo.empty()) passos.insert(passo);
      todos.insert(codigo);
      anterior = codigo;
    }
    EXPECT_EQ(codigos.size(), 30u) << chave;
    EXPECT_EQ(deslocamentos.size(), 30u) << chave;
    EXPECT_GT(passos.size(), 25u) << chave;
  }
  EXPECT_EQ(todos.size(), 60u);
  // The same key and day give the same code; the time of day does not count.
  EXPECT_EQ(SenhaDoDiaComChave(chaves[0], inicio + 0.75), SenhaDoDiaComChave(chaves[0], inicio));
}

TEST_F(SupportCode, TheInstallationsSecretIsMadeOnceAndTheVendorsKeyComesFirst) {
  const TDateTime dia = EncodeDate(2021, 3, 15);
  const std::string codigo = SenhaDoDia(dia);
  EXPECT_EQ(SenhaDoDia(0), codigo);  // today
  EXPECT_NE(SenhaDoDia(dia + 1), codigo);
  TIniFile ini(TBaseConfig::ArquivoEmUso());
  const std::string guardado = ini.ReadString(kSecaoSuporte, kSegredoSenhaDoDia, "");
  ASSERT_TRUE(crypto::EhSegredoProtegido(guardado)) << guardado;
  const std::string segredo = crypto::RevelarSegredo(guardado);
  EXPECT_EQ(segredo.size(), 64u);  // 32 bytes in hex
  EXPECT_EQ(SenhaDoDiaComChave(segredo, dia), codigo);
  EXPECT_EQ(ini.ReadString(kSecaoSuporte, kSegredoSenhaDoDia, ""), guardado);  // kept, not made again
  ini.WriteString(kSecaoSuporte, kChaveSenhaDoDia, "chave do suporte do fornecedor");
  EXPECT_EQ(SenhaDoDia(dia), SenhaDoDiaComChave("chave do suporte do fornecedor", dia));
  // Another installation: another secret, other codes.
  std::remove(TBaseConfig::ArquivoEmUso().c_str());
  EXPECT_NE(SenhaDoDia(dia), codigo);
}

// The program's clock runs in the shop's zone; the code follows the computer's own day, as the installer's tool
// (which reads no shop) prints it: a zone two days ahead of UTC changes Date() but not the code.
TEST_F(SupportCode, TodaysCodeIsOfTheComputersDayWhateverTheShopsClock) {
  SetNowSource(nullptr);
  SetClockZone([](TDateTime) { return 2L * 86400; });
  const std::string codigo = SenhaDoDia();
  const TDateTime dia = DateOf(ComputerNow()), daLoja = Date();
  SetClockZone(nullptr);
  ASSERT_NE(daLoja, dia);
  EXPECT_EQ(codigo, SenhaDoDia(dia));
  EXPECT_NE(codigo, SenhaDoDia(daLoja));
}

// Three wrong codes in a row: no code is asked for 30 seconds, and each refused try is logged.
TEST_F(SupportCode, ThreeWrongCodesPauseTheNextTries) {
  const std::string certo = SenhaDoDia();
  std::string errado = certo;
  errado[0] = certo[0] == '9' ? '0' : static_cast<char>(certo[0] + 1);
  // Blanks and a wrong length count as wrong codes.
  for (const std::string& digitado : {errado, " " + certo, certo.substr(0, 5)}) {
    dialogs_.QueueSenha(digitado);
    EXPECT_FALSE(ConferirSenhaDoSuporte("JOSE")) << digitado;
  }
  EXPECT_EQ(EsperaSenhaSuporte().SegundosRestantes(), 30);
  agora_ += std::chrono::seconds(10);
  EXPECT_FALSE(ConferirSenhaDoSuporte("JOSE"));  // the right code is not even asked
  EXPECT_EQ(dialogs_.CallsOf(TDialogCallKind::InputSenha).size(), 3u);
  const auto caixas = dialogs_.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(caixas.size(), 4u);
  EXPECT_EQ(caixas[3].Texto, "Senha errada três vezes. Tente de novo em 20 segundos.");
  agora_ += std::chrono::seconds(20);
  EXPECT_EQ(EsperaSenhaSuporte().SegundosRestantes(), 0);
  dialogs_.QueueSenha(certo);
  EXPECT_TRUE(ConferirSenhaDoSuporte("MARIA"));
  // A right code clears the count: two wrong ones then do not pause.
  for (int i = 0; i < 2; ++i) {
    dialogs_.QueueSenha(errado);
    EXPECT_FALSE(ConferirSenhaDoSuporte("JOSE"));
  }
  EXPECT_EQ(EsperaSenhaSuporte().SegundosRestantes(), 0);
  const std::string log = ReadFile(PathOf("Log/AcessoSuporte.txt"));
  EXPECT_NE(log.find("operador: JOSE  acesso recusado (em espera após senhas erradas)"), std::string::npos) << log;
  EXPECT_NE(log.find("operador: MARIA  acesso liberado"), std::string::npos) << log;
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
