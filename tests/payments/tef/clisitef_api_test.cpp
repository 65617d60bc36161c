/*
 * Checks the binding to the CliSiTef library against a simulated build of it: loading and
 * unloading, the texts for status codes, and the arguments and results of each call tested. A test
 * writes a script that sets what the library answers, calls the binding, and then reads the
 * library's journal to see what was sent. Escrever empties that journal, so an expectation on
 * Chamadas covers only the calls made since the last script was written.
 */
#include "payments/tef/clisitef_api.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "clisitef_fixture.h"
#include "payments/tef/tef_arquivo.h"
#include "platform/rtl/app_paths.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using clisitefteste::PastaCliSiTef;

namespace {

class TDAZoTEFCliSiTefAPITest : public ::testing::Test {
 protected:
  // The program folder is global state and the place searched when no path is set, so each test
  // gets an empty one of its own and TearDown resets it.
  void SetUp() override { SetApplicationFolder(dir.Path().string() + "/"); }
  void TearDown() override { SetApplicationFolder(""); }

  // A bound binding over the complete build.
  std::unique_ptr<TDAZoTEFCliSiTefAPI> Ligada() {
    auto api = std::make_unique<TDAZoTEFCliSiTefAPI>();
    api->SetPathDLL(PastaCliSiTef());
    // Binding happens here, so a test that starts with Ligada already has its entry points loaded.
    api->SetInicializada(true);
    return api;
  }

  // Must stay above roteiro, whose initialiser uses its path; the reverse order of destruction
  // also keeps the folder until the script object is gone.
  testsupport::TempDir dir;
  clisitefteste::TRoteiroCliSiTef roteiro{dir.Path()};
};

TEST_F(TDAZoTEFCliSiTefAPITest, LoadsTheLibraryFromTheFolderWithOrWithoutAFinalSeparatorOrFromTheProgramFolder) {
  // The same folder is spelled three ways, and all must lead to one file path: a final separator
  // is not doubled and surrounding blanks are trimmed.
  for (const std::string& pasta : {PastaCliSiTef(), PastaCliSiTef() + "/", "  " + PastaCliSiTef() + "  "}) {
    TDAZoTEFCliSiTefAPI api;
    api.SetPathDLL(pasta);
    EXPECT_EQ(api.ArquivoBiblioteca(), PastaCliSiTef() + "/CliSiTef32I.dll");
    api.SetInicializada(true);
    EXPECT_TRUE(api.Inicializada()) << pasta;
    EXPECT_TRUE(api.VerificaPresencaPinPad());
  }
  // Empty: the program's folder, never the loader's search path.
  TDAZoTEFCliSiTefAPI api;
  EXPECT_EQ(api.ArquivoBiblioteca(), "CliSiTef32I.dll");
  // The program folder is still empty, so binding fails. The same object binds once the file is
  // copied in, which shows that a failed attempt leaves it usable.
  EXPECT_THROW(api.SetInicializada(true), EDAZoTEFErro);
  fs::copy_file(PastaCliSiTef() + "/CliSiTef32I.dll", dir.Path() / "CliSiTef32I.dll");
  api.SetInicializada(true);
  EXPECT_TRUE(api.Inicializada());
  // One call for each of the three spellings; the last object was bound but never asked for the
  // pinpad.
  EXPECT_EQ(roteiro.Chamadas("VerificaPresencaPinPad").size(), 3u);
}

TEST_F(TDAZoTEFCliSiTefAPITest, AMissingEntryPointStopsTheBindingBeforeAnyCall) {
  TDAZoTEFCliSiTefAPI api;
  // This build lacks LeDigitoPinPad, which is not the function called below. The call still fails,
  // because binding on demand requires every entry point before any is used.
  api.SetPathDLL(PastaCliSiTef("sem_digito"));
  try {
    api.ConfiguraIntSiTefInterativo("127.0.0.1", "00000000", "SE000001", 0, "[]");
    FAIL() << "bound without LeDigitoPinPad";
  } catch (const EDAZoTEFErro& e) {
    EXPECT_STREQ(e.what(), "Erro ao carregar a função:LeDigitoPinPad de: CliSiTef32I.dll");
  }
  EXPECT_FALSE(api.Inicializada());
  // An empty journal proves that the configuration call itself never reached the library.
  EXPECT_TRUE(roteiro.Diario().empty());

  TDAZoTEFCliSiTefAPI ausente;
  // A folder that does not exist raises the same exception type as a missing entry point.
  ausente.SetPathDLL((dir.Path() / "nada").string());
  EXPECT_THROW(ausente.SetInicializada(true), EDAZoTEFErro);
}

TEST_F(TDAZoTEFCliSiTefAPITest, UnbindingFreesTheLibraryAndForgetsTheEntryPoints) {
  auto api = Ligada();
  roteiro.Escrever({"digito.dado=12"});
  EXPECT_EQ(api->LeDigitoPinPad("TECLE"), "12");
  api->SetInicializada(false);
  EXPECT_FALSE(api->Inicializada());
  // The two pinpad reads do not bind: with the addresses forgotten nothing reaches the library.
  EXPECT_EQ(api->LeDigitoPinPad("TECLE"), "");
  // Kind 1 is a valid document kind, so the empty answer comes from the lost binding and not from
  // a refused argument.
  EXPECT_EQ(api->ObtemDadoPinPadDiretoEx(1, "k", "i"), "");
  // The single entry is the read made before unbinding.
  EXPECT_EQ(roteiro.Chamadas("LeDigitoPinPad").size(), 1u);
  EXPECT_TRUE(roteiro.Chamadas("ObtemDadoPinPadDiretoEx").empty());
  // Any other call binds again.
  EXPECT_EQ(api->DefineMensagemPermanentePinPad("VELMORA"), 0);
  EXPECT_TRUE(api->Inicializada());
}

TEST_F(TDAZoTEFCliSiTefAPITest, TranslatesTheConfigurationStatuses) {
  // Statuses without a text of their own, such as 4 and -1, give an empty string here, just like
  // success.
  const std::pair<int, std::string> casos[] = {
      {1, "Endereço IP inválido ou não resolvido"},
      {2, "Código da loja inválido"},
      {3, "Código de terminal inválido"},
      {6, "Erro na inicialização do TCP/IP"},
      {7, "Falta de memória"},
      {8, "Não encontrou a CliSiTef ou ela está com problemas"},
      {10,
       "Erro de acesso na pasta CliSiTef (possível falta de permissão para escrita) \r\n"
       "ou o PinPad não está devidamente configurado no arquivo CliSiTef.ini \r\n"
       "ou parâmetros IdLoja e IdTerminal inválidos"},
      {11, "Dados inválidos passados pela automação."},
      {12, "Modo seguro não ativo (possível falta de configuração no servidor SiTef do arquivo .cha)."},
      {13, "Caminho da DLL inválido (o caminho completo das bibliotecas está muito grande)."},
      {0, ""},
      {4, ""},
      {-1, ""},
  };
  for (const auto& [sts, texto] : casos) EXPECT_EQ(TDAZoTEFCliSiTefAPI::TraduzirErroInicializacao(sts), texto) << sts;
}

TEST_F(TDAZoTEFCliSiTefAPITest, TranslatesTheTransactionStatuses) {
  // Unlike the configuration table, this one has fallbacks: a positive status counts as denied by
  // the authoriser and an unlisted negative one as an internal error, both with the number in the
  // text. Only zero is empty.
  const std::pair<int, std::string> casos[] = {
      {0, ""},
      {-1, "Módulo não inicializado"},
      {-2, "Operação cancelada pelo operador"},
      {-3, "Fornecido um código de função inválido"},
      {-4, "Falta de memória para rodar a função"},
      {-5, "Sem comunicação com o SiTef"},
      {-6, "Operação cancelada pelo usuário no PinPad"},
      {-8, "A CliSiTef não possui a implementação da função necessária, provavelmente está desatualizada"},
      {-9, "A automação chamou a rotina ContinuaFuncaoSiTefInterativo sem antes iniciar uma função iterativa"},
      {-10, "Algum parâmetro obrigatório não foi passado pela automação comercial"},
      {-12,
       "Erro na execução da rotina iterativa. Provavelmente o processo iterativo anterior não foi executado até o "
       "final"},
      {-13, "Documento fiscal não encontrado nos registros da CliSiTef."},
      {-15, "Operação cancelada pela automação comercial"},
      {-20, "Parâmetro inválido passado para a função"},
      {-21, "Utilizada uma palavra proibida, por exemplo SENHA, para coletar dados em aberto no pinpad."},
      {-25, "Erro no Correspondente Bancário: Deve realizar sangria."},
      {-30, "Erro de acesso a arquivo"},
      {-40, "Transação negada pelo SiTef"},
      {-41, "Dados inválidos"},
      {-43, "Problema na execução de alguma das rotinas no pinpad"},
      {-50, "Transação não segura"},
      {-100, "Result interno do módulo"},
      {5, "Negada pelo autorizador (5)"},
      {-7, "Erros detectados internamente pela rotina (-7)"},
  };
  for (const auto& [sts, texto] : casos) EXPECT_EQ(TDAZoTEFCliSiTefAPI::TraduzirErroTransacao(sts), texto) << sts;
}

TEST_F(TDAZoTEFCliSiTefAPITest, ReadsDocumentsOnThePinpadWithTheFixedEntryDescriptions) {
  auto api = Ligada();
  // Kind 4 is outside the three known kinds and is turned away before the library is called, as
  // the empty journal shows.
  EXPECT_EQ(api->ObtemDadoPinPadDiretoEx(4, "chave", "id"), "");
  EXPECT_TRUE(roteiro.Chamadas("ObtemDadoPinPadDiretoEx").empty());

  // The first four characters are a prefix to be dropped and the trailing blanks are trimmed:
  // "0011" goes and "123.456.789-09" remains.
  roteiro.Escrever({"pinpad.dado=0011123.456.789-09   "});
  EXPECT_EQ(api->ObtemDadoPinPadDiretoEx(1, "chave", "id"), "123.456.789-09");
  roteiro.Escrever({"pinpad.dado=002212.345.678/0001-95"});
  // 19 characters from the fifth, then positions 9 and 10 deleted.
  EXPECT_EQ(api->ObtemDadoPinPadDiretoEx(2, "chave", "id"), "12.345.6/0001-95");
  // The script supplies a number along with a failing status, so the empty result shows that the
  // status decides, not the presence of data.
  roteiro.Escrever({"pinpad.dado=0011(11) 98765-4321", "pinpad.status=-2"});
  EXPECT_EQ(api->ObtemDadoPinPadDiretoEx(3, "chave", "id"), "");
  // Although the call failed, its arguments were journalled; the blanks inside the prompt are
  // fixed-width padding and part of what is compared.
  EXPECT_EQ(roteiro.Chamadas("ObtemDadoPinPadDiretoEx"),
            std::vector<std::string>{"chave|id|011111NUMERO CELULAR                  CONFIRME NUMERO |(xx) xxxxx-xxxx  "});

  // With no answers scripted only the outgoing text matters here. The CNPJ is asked for as two
  // entries, eight digits and then six, sent together in one call.
  roteiro.Escrever({});
  api->ObtemDadoPinPadDiretoEx(1, "k", "i");
  api->ObtemDadoPinPadDiretoEx(2, "k", "i");
  EXPECT_EQ(roteiro.Chamadas("ObtemDadoPinPadDiretoEx"),
            (std::vector<std::string>{
                "k|i|011111DIGITE O CPF                    CONFIRME O CPF  |xxx.xxx.xxx-xx  ",
                "k|i|020808CNPJ Entre os 8 digitos iniciais Confirma os 8 ?|xx.xxx.xxx/     "
                "0606CNPJ Entre os 6 digitos finais  Confirma os 6 ? |xxxx-xx         "}));
}

TEST_F(TDAZoTEFCliSiTefAPITest, ReadsAKeyOnThePinpadOnlyOnSuccess) {
  auto api = Ligada();
  roteiro.Escrever({"digito.dado=7"});
  EXPECT_EQ(api->LeDigitoPinPad("DIGITE"), "7");
  // A key is present in the answer, but the negative status makes the result empty.
  roteiro.Escrever({"digito.dado=7", "digito.status=-6"});
  EXPECT_EQ(api->LeDigitoPinPad("DIGITE"), "");
}

TEST_F(TDAZoTEFCliSiTefAPITest, SendsAndReceivesDirectlyWithinTheBuffer) {
  // The binding adds the current date and time to the call, so the clock is fixed to make 20261216
  // and 090807 predictable in the journal.
  SetNowSource([] { return EncodeDateTime(2026, 12, 16, 9, 8, 7); });
  auto api = Ligada();
  std::string rx = "antigo";
  int16_t codigo = 0;
  // The status doubles as the length received: 11 covers the eight letters of RESPOSTA and three
  // blanks, which are then trimmed.
  roteiro.Escrever({"direto.rx=RESPOSTA   ", "direto.status=11", "direto.codigo=5"});
  EXPECT_EQ(api->EnviaRecebeSiTefDireto(1, 2, 3, "DADOS", rx, codigo, 30, "123", true, "OP"), 11);
  EXPECT_EQ(rx, "RESPOSTA");
  EXPECT_EQ(codigo, 5);
  // The size sent is the text's length plus one: 6 for DADOS, and 1 for the empty text in the next
  // call. The 20001 is the size of the receiving buffer.
  EXPECT_EQ(roteiro.Chamadas("EnviaRecebeSiTefDireto"),
            std::vector<std::string>{"1|2|3|DADOS|6|20001|30|123|20261216|090807|OP|1"});

  roteiro.Escrever({"direto.rx=RESPOSTA", "direto.status=-5"});
  EXPECT_EQ(api->EnviaRecebeSiTefDireto(1, 2, 3, "", rx, codigo, 30, "123", false, "OP"), -5);
  // A negative status clears rx, so the answer of the earlier call cannot be taken for a new one.
  EXPECT_EQ(rx, "");
  EXPECT_EQ(roteiro.Chamadas("EnviaRecebeSiTefDireto").back(), "1|2|3||1|20001|30|123|20261216|090807|OP|0");

  // A length beyond the buffer gives the buffer, not the bytes past it.
  roteiro.Escrever({"direto.encher=1", "direto.status=30000"});
  // The status is returned unchanged at 30000 even though the text stops at 20001 characters.
  EXPECT_EQ(api->EnviaRecebeSiTefDireto(1, 2, 3, "X", rx, codigo, 30, "123", false, "OP"), 30000);
  EXPECT_EQ(rx, std::string(20001, 'X'));
  // The clock is global, so it is restored for later tests. The checks above are EXPECTs, which do
  // not leave the test early.
  SetNowSource(nullptr);
}

TEST_F(TDAZoTEFCliSiTefAPITest, PassesTheOtherCallsThrough) {
  auto api = Ligada();
  roteiro.Escrever({"pendentes=2", "codigobarras.status=0", "codigobarras.tipo=4", "mensagem.status=-43",
                    "presenca=0"});
  EXPECT_EQ(api->ObtemQuantidadeTransacoesPendentes(EncodeDate(2026, 12, 1), "55"), 2);
  int16_t tipo = 0;
  EXPECT_EQ(api->ValidaCampoCodigoEmBarras("8989", tipo), 0);
  EXPECT_EQ(tipo, 4);
  // A failing status comes back as a number, without an exception.
  EXPECT_EQ(api->DefineMensagemPermanentePinPad("VELMORA"), -43);
  EXPECT_FALSE(api->VerificaPresencaPinPad());
  // The date is passed as year, month and day without separators: 1 December 2026 becomes
  // 20261201.
  EXPECT_EQ(roteiro.Chamadas("ObtemQuantidadeTransacoesPendentes"), std::vector<std::string>{"20261201|55"});
  EXPECT_EQ(roteiro.Chamadas("EscreveMensagemPermanentePinPad"), std::vector<std::string>{"VELMORA"});
}

}  // namespace
