/*
 * Runs the dialog functions against TScriptedDialogs, which answers from queues and records each
 * call, so no window has to open. In the fixture's tests an answer is queued where needed, the
 * function is called, and Last() shows what reached the provider. One test runs without a provider
 * to pin down the fallback answers. The closing table checks TextoParaOperador, which works on
 * text alone and needs no dialog.
 */
#include "base/dialogs.h"

#include <gtest/gtest.h>

#include "base/scripted_dialogs.h"
#include "platform/rtl/exception.h"

namespace {

// The order of the members matters: scope_ refers to dialogs_, and since members are destroyed in
// reverse, the scope is gone before the object it points to.
class Dialogs : public ::testing::Test {
 protected:
  TScriptedDialogs dialogs_;
  TDialogProviderScope scope_{dialogs_};
};

TEST_F(Dialogs, MessageFlagsAndDefaultAnswers) {
  // 36 is 32 + 4, a question with Yes and No. Passing false adds 256, which makes the second
  // button the default, hence the 292 recorded below. With nothing queued the default button is
  // the answer.
  EXPECT_EQ(Mensagem("a", "b", 36), IDYES);
  EXPECT_EQ(Mensagem("a", "b", 36, false), IDNO);
  EXPECT_EQ(dialogs_.Last().Flags, 292);
  EXPECT_EQ(Mensagem("a", "b", 69), IDRETRY);
  // A queued answer takes the place of the default, here Retry.
  dialogs_.QueueMensagem(IDCANCEL);
  EXPECT_EQ(Mensagem("a", "b", 69), IDCANCEL);
  EXPECT_EQ(Mensagem("erro", "Erro", 16), IDOK);
  EXPECT_EQ(dialogs_.Last().Texto, "erro");
  EXPECT_EQ(dialogs_.Last().Titulo, "Erro");
}

// The low bits choose the buttons; 256 and 512 move the default to the second and third. In the
// last case 256 points past the only button, and the default stays on OK.
TEST_F(Dialogs, ButtonsOfEachFlagCombination) {
  struct Case {
    int flags;
    std::vector<int> buttons;
    int def;
  } cases[] = {
      {16, {IDOK}, IDOK},          {48, {IDOK}, IDOK},           {64, {IDOK}, IDOK},
      {36, {IDYES, IDNO}, IDYES},  {292, {IDYES, IDNO}, IDNO},   {69, {IDRETRY, IDCANCEL}, IDRETRY},
      {1 + 256, {IDOK, IDCANCEL}, IDCANCEL}, {3 + 512, {IDYES, IDNO, IDCANCEL}, IDCANCEL}, {256, {IDOK}, IDOK},
  };
  for (const Case& c : cases) {
    TBotoesMensagem b = BotoesDaMensagem(c.flags);
    EXPECT_EQ(std::vector<int>(b.Botoes, b.Botoes + b.Quantidade), c.buttons) << c.flags;
    EXPECT_EQ(b.Padrao, c.def) << c.flags;
  }
}

TEST_F(Dialogs, NumberPrompt) {
  int valor = 5;
  // Nothing queued counts as cancelled: the result is false and valor becomes 0, losing the 5 that
  // was offered.
  EXPECT_FALSE(InputQueryNumero("Caixa", "Número", valor));
  EXPECT_EQ(valor, 0);
  EXPECT_EQ(dialogs_.Last().Detalhe, "5");
  EXPECT_EQ(InputNumero("Caixa", "Número", 1), 0);
  dialogs_.QueueNumero(std::string("42"));
  EXPECT_EQ(InputNumero("Caixa", "Número", 1), 42);
  dialogs_.QueueNumero(std::string("4,2"));
  EXPECT_THROW(InputNumero("Caixa", "Número", 1), EConvertError);
  // An empty text that was confirmed raises, while a cancelled prompt quietly gives 0.
  dialogs_.QueueNumero(std::string(""));
  EXPECT_THROW(InputNumero("Caixa", "Número", 1), EConvertError);
}

TEST_F(Dialogs, TextPromptKeepsTheOfferedTextWhenCancelled) {
  std::string motivo = "anterior";
  // Unlike the number prompt, cancelling leaves the variable as it was.
  EXPECT_FALSE(InputQuery("Venda Balcão", "Informe o motivo do cancelamento.", motivo));
  EXPECT_EQ(motivo, "anterior");
  const TDialogCall& pedido = dialogs_.Last();
  EXPECT_EQ(pedido.Kind, TDialogCallKind::InputTexto);
  EXPECT_EQ(pedido.Titulo, "Venda Balcão");
  EXPECT_EQ(pedido.Texto, "Informe o motivo do cancelamento.");
  EXPECT_EQ(pedido.Detalhe, "anterior");
  dialogs_.QueueTexto(std::string("  Cliente desistiu da compra  "));
  EXPECT_TRUE(InputQuery("Venda Balcão", "Informe o motivo do cancelamento.", motivo));
  EXPECT_EQ(motivo, "  Cliente desistiu da compra  ") << "the caller trims";
}

TEST_F(Dialogs, PasswordPrompt) {
  // When cancelled, InputSenha returns the offered text, and InputQuerySenha returns false and
  // leaves the variable alone.
  EXPECT_EQ(InputSenha("Acesso", "Senha", "padrao"), "padrao");
  dialogs_.QueueSenha(std::string("segredo"));
  EXPECT_EQ(InputSenha("Acesso", "Senha", "padrao"), "segredo");
  std::string valor = "antes";
  EXPECT_FALSE(InputQuerySenha("Acesso", "Senha", valor));
  EXPECT_EQ(valor, "antes");
}

// A provider whose timed box fails, to show that the exception does not get past the free function
// MensagemTempo.
class Throwing : public TScriptedDialogs {
 public:
  int MensagemTempo(const std::string&, const std::string&, unsigned, bool, TTipoMensagem, const TFonteMensagem*) override {
    throw Exception("broken");
  }
};

TEST_F(Dialogs, TimedMessageNeverRaisesAndTakesUnknownKindsAsNotices) {
  dialogs_.QueueMensagemTempo(IDYES);
  EXPECT_EQ(MensagemTempo("a", "b", 5, true, static_cast<TTipoMensagem>(7)), IDYES);
  EXPECT_EQ(dialogs_.Last().Flags, static_cast<int>(TTipoMensagem::tmAviso));
  EXPECT_EQ(dialogs_.Last().Segundos, 5u);
  EXPECT_TRUE(dialogs_.Last().BloquearTudo);
  Throwing throwing;
  // Takes over from the fixture's provider for the rest of the test, so the next call reaches the
  // throwing one and must come back as 0.
  TDialogProviderScope scope(throwing);
  EXPECT_EQ(MensagemTempo("a", "b", 5, false, TTipoMensagem::tmPergunta), 0);
}

TEST_F(Dialogs, LibraryCaptionsInPortuguese) {
  // Checked before the translation, so that the change below can be put down to
  // TraduzirTitulosDosDialogos. Warnings then share their caption with notices.
  EXPECT_EQ(ResourceString("Information"), "Information");
  TraduzirTitulosDosDialogos();
  EXPECT_EQ(ResourceString("Information"), "Informação");
  EXPECT_EQ(ResourceString("Error"), "Erro");
  EXPECT_EQ(ResourceString("Warning"), "Informação");
  EXPECT_EQ(ResourceString("Confirm"), "Confirme");
}

// Uses TEST and not the fixture, which would install a provider. Even then the flags count: false
// turns the default of 36 into No.
TEST(DialogProvider, WithoutAProviderBoxesTakeTheirDefault) {
  EXPECT_EQ(Mensagem("a", "b", 36, false), IDNO);
  EXPECT_EQ(InputNumero("a", "b", 3), 0);
  std::string texto = "x";
  EXPECT_FALSE(InputQuery("a", "b", texto));
  EXPECT_EQ(texto, "x");
  EXPECT_NO_THROW(AvancarProgresso(0));
}

}  // namespace

namespace {

// Prefixes are removed only at the start of a line, where "\r" also begins a new one, and
// repeatedly: "TfrmPrincipal.Bloquear: TSatFactory.GetTSat: falhou" loses both names. A line left
// empty by this goes along with its line break, but a routine name in mid-sentence stays.
TEST(TextoParaOperador, LeavesOutTheRoutineNamesInFrontOfALine) {
  const struct {
    const char* texto;
    const char* mostrado;
  } casos[] = {
      {"TfrmPrincipal.ConsultarSATMFe: \rSAT/MFe não inicializado\rNenhum serviço SAT/MFe configurado",
       "SAT/MFe não inicializado\rNenhum serviço SAT/MFe configurado"},
      {"TSatFactory.GetTSat: Sem Resposta do Integrador", "Sem Resposta do Integrador"},
      {"TMovimentacaoBlo: Erro ao gravar", "Erro ao gravar"},
      // Nested prefixes, on one line and on a line of their own without a colon.
      {"TfrmPrincipal.Bloquear: TSatFactory.GetTSat: falhou", "falhou"},
      {"TContas.Estornar\rConta travada", "Conta travada"},
      {"TDAZoHTTP: \r\nErro HTTP: 0", "Erro HTTP: 0"},
      {"Linha 1\rTfrmVendaBalcao.Finalizar: Caixa fechado", "Linha 1\rCaixa fechado"},
      // Words that only look like names stay, and so do the empty lines the text itself has.
      {"Total: 10,00", "Total: 10,00"},
      {"TEF: operação cancelada", "TEF: operação cancelada"},
      {"Tipo de PG: Dinheiro", "Tipo de PG: Dinheiro"},
      {"\rRETORNO DO STATUS OPERACIONAL\r\rNSERIE.........: 1", "\rRETORNO DO STATUS OPERACIONAL\r\rNSERIE.........: 1"},
      {"Erro em TfrmX.Y: z", "Erro em TfrmX.Y: z"},
      {"TfrmPrincipal.ConsultarSATMFe:", ""},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(TextoParaOperador(c.texto), c.mostrado) << c.texto;
}

}  // namespace
