// The whole-document check, one table of cases from a movement that passes: an outside supplier's NF-e
// entered on 12 December 2026, the clock at 14 December 2026 10:00.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database/sql_helpers.h"
#include "dfe/dfe_util.h"
#include "movements/validar_movimentacao.h"
#include "movements_fixture.h"

namespace {

using namespace movimentacao_nfe;

// Runs ValidarMovimentacao over a movement that passes and over variations that each break one
// thing. NovaEntrada appends the valid row and resets the header choices and the global company
// data, a test changes what it needs, and the check reports its result in TFalhaValidacao and
// through the scripted dialogs. The order is fixed: changes made before NovaEntrada are lost, and
// the dialogs must be cleared before each call whose messages are examined. Later tests cover the
// duplicate search after saving and the fields that a successful check fills in.
constexpr const char* kCnpj = "11222333000181";

// Builds a key that agrees with the valid entry: issued in December 2026 by kCnpj, model 55,
// series 1 and the given number. Checks 33 to 36 compare the header with these parts, so a case
// that changes one side only makes them disagree.
std::string ChaveDe(int numero) { return MontarChaveAcesso(23, EncodeDate(2026, 12, 10), kCnpj, 1, numero, 1, 12345678, 55); }

class ValidarMovimentacaoTest : public testsupport::MovimentacaoDbTest {
 protected:
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    if (HasFatalFailure()) return;
    // Opens the query without rows, so that the tests work on appended movements alone. The
    // condition replaces the sixth line of the SQL.
    dm->zqMovimentacao.SQL()[5] = "WHERE 1 = 0";
    dm->zqMovimentacao.Open();
  }

  // A new entry that passes every check.
  void NovaEntrada() {
    db::TQueryDataSet& m = dm->zqMovimentacao;
    // A check leaves the row in edit, so the row of the previous case has to be discarded before a
    // new one is appended.
    if (m.Editing()) m.Cancel();
    m.Append();
    auto put = [&m](const char* campo, const Variant& v) { m.FieldByName(campo) = v; };
    put("modoMov", "E");
    put("tpNota", "NFe");
    put("especie", "NFE");
    put("aidf", "NFE");
    put("idAidf", int32_t{1});
    put("serie", "1");
    // The same number as in the key below; check 36 refuses a movement in which they differ.
    put("numNF", int32_t{1234});
    put("chaveNFe", ChaveDe(1234));
    put("idPessoa", int32_t{5});
    put("codcidade", "2304400");
    put("cpfCnpj", kCnpj);
    put("uf", "CE");
    put("cep", "60000000");
    put("bairro", "Centro");
    put("logradouro", "Rua A");
    put("numero", "10");
    // Issued four days before the fixed clock and moved two days later, so neither the limits nor
    // the questions about old dates apply.
    put("dtEmissao", Variant::Date(EncodeDate(2026, 12, 10)));
    put("dtMovimentacao", Variant::Date(EncodeDate(2026, 12, 12)));
    // Starts from a fresh object so that choices made by an earlier case, such as AbaImportacao,
    // do not reach the next one.
    escolhas = TEscolhasCabecalho{};
    escolhas.Titulo = "Nota fiscal de ENTRADA";
    escolhas.Natureza = "[1] COMPRA";
    escolhas.DocProprio = "N";
    escolhas.Finalidade = "1";
    escolhas.Situacao = "M";
    // With this freight choice the check asks for neither carrier nor volumes; the cases on checks
    // 24 to 30 set another one.
    escolhas.Frete = "9";
    TipoListaMovimentacao = "E";
    // The company data is global and outlives a case: the cases on the company IE and CEP change
    // it, and without this reset the cases after them would fail at the wrong check.
    DadosEmpresa.IE = "";
    DadosEmpresa.CEP = "60000000";
  }

 public:
  // Reached by the cases of the table.
  void Put(const char* campo, const Variant& v) { dm->zqMovimentacao.FieldByName(campo) = v; }
  // Dates are judged against the clock of 14 December 2026: the 15th is tomorrow, 31 December 2024
  // is one day before the limit of 01/01/2025, and 1 October is 74 days back (30 left in October,
  // 30 in November, 14 in December).
  static Variant Dia(int ano, int mes, int dia) { return Variant::Date(EncodeDate(ano, mes, dia)); }

  // Public because the cases reach it through a reference to the fixture, and C++ does not let the
  // derived test class use protected members that way.
  TEscolhasCabecalho escolhas;
};

TEST_F(ValidarMovimentacaoTest, EachCheckFailsWithItsMessageFlagAndFocus) {
  // Another movement, for the repeated key and number.
  Movimento(900, "E", "NFe", "M", "2026-12-01", 1, ChaveDe(777));
  // Key 777 and number 555 differ on purpose, so the repeated key (check 11) and the repeated
  // number (check 32) can be provoked one at a time. Party, species, series and AIDF match those
  // of the valid entry.
  Executar("UPDATE movimentacao SET idPessoa = 5, especie = 'NFE', serie = '1', aidf = 'NFE', numNF = 555 "
           "WHERE idMovimentacao = 900");
  using F = std::function<void(ValidarMovimentacaoTest&)>;
  // One row per case: a change to the valid entry, the check expected to stop it, and the message,
  // flag, control and tab that go with it. Checks run in a set order and the first failure wins:
  // number 555 also disagrees with the key, yet check 32 answers before 36.
  const struct {
    const char* caso;
    F mudar;
    int verificacao;  // 0: passes
    std::string mensagem;
    int flag;
    std::string controle, aba;
    // Defaults to 0, so only the cases that end in a question have to give an answer.
    int resposta = 0;  // the answer to a question
  } casos[] = {
      {"import data", [](auto& t) { t.escolhas.AbaImportacao = true; }, 1,
       "Informe todos os dados da declaração de importação.", 16, "dbeNDI", "tabImportacao"},
      {"export data", [](auto& t) { t.escolhas.AbaExportacao = true; t.escolhas.UFSaidaPais = "CE"; }, 2,
       "Informe todos os dados da Exportação.", 16, "cbUFSaidaPais", "tabExportacao"},
      {"company IE", [](auto&) { DadosEmpresa.IE = "123"; }, 3, "IE do emitente Inválida.", 16, "", ""},
      {"nature", [](auto& t) { t.escolhas.Natureza = ""; }, 4, "Selecione uma Natureza de Operação.", 64, "cbNatOp", ""},
      {"own document", [](auto& t) { t.escolhas.DocProprio = ""; }, 5, "Informe se é um documento próprio ou não.", 64,
       "cbDocProprio", ""},
      {"AIDF", [](auto& t) { t.Put("idAidf", Variant()); }, 6, "Selecione a AIDF.", 64, "btnAIDF", ""},
      {"series", [](auto& t) { t.Put("serie", Variant()); }, 7, "Informe a série.", 64, "dbeSerie", ""},
      {"finality", [](auto& t) { t.escolhas.Finalidade = ""; }, 8, "Informe a finalidade da nota.", 64, "cbFinalidade",
       ""},
      {"key empty", [](auto& t) { t.Put("chaveNFe", Variant()); }, 9, "Informe a chave da NFe.", 64, "dbeChaveNFe", ""},
      {"key of 43 digits", [](auto& t) { t.Put("chaveNFe", ChaveDe(1234).substr(1)); }, 10,
       "A chave da NFe deve possuir exatamente 44 caracteres..", 64, "dbeChaveNFe", ""},
      {"key with a wrong check digit",
       [](auto& t) {
         // Moves the last digit on by one, with 9 turning into 0, so the key keeps its 44 digits.
         // The length test passes and only the check digit can refuse it, under the same check
         // number but with another message.
         std::string k = ChaveDe(1234);
         k.back() = k.back() == '9' ? '0' : static_cast<char>(k.back() + 1);
         t.Put("chaveNFe", k);
       },
       10, "A chave informada é inválida.", 64, "dbeChaveNFe", ""},
      {"key of another movement", [](auto& t) { t.Put("chaveNFe", ChaveDe(777)); }, 11, "A chave da NFe esta repetida.",
       64, "dbeChaveNFe", ""},
      {"freight", [](auto& t) { t.escolhas.Frete = ""; }, 12, "Selecione a modalidade do frete.", 64, "cbFrete", ""},
      {"party", [](auto& t) { t.Put("idPessoa", Variant()); }, 13, "Selecione Remetente/Destinatario.", 64, "dbeNome", ""},
      {"party IE", [](auto& t) { t.Put("rgIe", "123"); }, 14, "IE do Remetente/Destinatario Inválida.", 16, "", ""},
      {"party document", [](auto& t) { t.Put("cpfCnpj", "123"); }, 15, "CPF/CNPJ do Remetente/Destinatario Inválido.",
       16, "", ""},
      {"SUFRAMA", [](auto& t) { t.Put("suframa", "1"); }, 16, "Suframa do Remetente/Destinatario Inválido.", 64, "", ""},
      {"CEP empty", [](auto& t) { t.Put("cep", Variant()); }, 17, "Informe o CEP Remetente/Destinatario.", 64, "dbeCEP",
       ""},
      {"district", [](auto& t) { t.Put("bairro", ""); }, 18, "Informe o bairro.", 64, "dbeBairro", ""},
      {"street", [](auto& t) { t.Put("logradouro", ""); }, 19, "Informe o logradouro.", 64, "dbeLogradouro", ""},
      {"house number empty", [](auto& t) { t.Put("numero", ""); }, 20, "Informe o número.", 64, "dbeNumero", ""},
      {"house number S/N", [](auto& t) { t.Put("numero", "S/N"); }, 21, "O campo número NÃO deve conter letras.", 64,
       "dbeNumero", ""},
      {"house number -1", [](auto& t) { t.Put("numero", "-1"); }, 21, "O campo número NÃO deve conter letras.", 64,
       "dbeNumero", ""},
      {"e-mail", [](auto& t) { t.Put("emial", "vendas@"); }, 22, "Email inválido.", 64, "dbeEmail", ""},
      {"CEP invalid", [](auto& t) { t.Put("cep", "6000"); }, 23, "CEP inválido.", 64, "dbeCEP", ""},
      {"foreign party skips the documents",
       [](auto& t) {
         // With this city code the empty document and the empty CEP no longer stop the check at 15
         // and 17. It runs on to 33, where an empty document cannot match the CNPJ in the key.
         t.Put("codcidade", "9999999");
         t.Put("cpfCnpj", "");
         t.Put("cep", "");
       },
       33, "O CNPJ do Remetente não confere com a Chave da NFe.", 64, "dbeNome", ""},
      {"carrier document", [](auto& t) { t.escolhas.Frete = '0'; }, 24, "Informe o CPF/CNPJ do transportador.", 64,
       "dbeCpfCnpjTransp", ""},
      {"own transport needs volumes only", [](auto& t) { t.escolhas.Frete = '3'; }, 25,
       "Informe a quantidade de volumes.", 64, "dbeQtdeVolumes", ""},
      {"volume species",
       [](auto& t) {
         // From here to the net weight, each case fills in one field more than the one before, so
         // the check gets one step further each time, from 26 to 30.
         t.escolhas.Frete = "4";
         t.Put("qtdeVolumes", int32_t{0});  // 0 is not empty
       },
       26, "Informe a espécie do(s) volume(s).", 64, "dbeEspecieVolumes", ""},
      {"volume brand",
       [](auto& t) {
         t.escolhas.Frete = "4";
         t.Put("qtdeVolumes", int32_t{2});
         t.Put("especieVolumes", "CAIXA");
       },
       27, "Informe a marca do(s) volume(s).", 64, "dbeMarcaVolumes", ""},
      {"volume numbering",
       [](auto& t) {
         t.escolhas.Frete = "4";
         t.Put("qtdeVolumes", int32_t{2});
         t.Put("especieVolumes", "CAIXA");
         t.Put("marcaVolumes", "ACME");
       },
       28, "Informe a numeração do(s) volume(s).", 64, "dbeNumeracaoVolumes", ""},
      {"gross weight",
       [](auto& t) {
         t.escolhas.Frete = "4";
         t.Put("qtdeVolumes", int32_t{2});
         t.Put("especieVolumes", "CAIXA");
         t.Put("marcaVolumes", "ACME");
         t.Put("numeracaoVolumes", "1");
       },
       29, "Informe peso bruto.", 64, "dbePesoB", ""},
      {"net weight",
       [](auto& t) {
         t.escolhas.Frete = "4";
         t.Put("qtdeVolumes", int32_t{2});
         t.Put("especieVolumes", "CAIXA");
         t.Put("marcaVolumes", "ACME");
         t.Put("numeracaoVolumes", "1");
         // Gross weight alone is not enough; the net weight is asked for separately.
         t.Put("pesoB", Currency(3));
       },
       30, "Informe peso liquido.", 64, "dbePesoL", ""},
      {"number", [](auto& t) { t.Put("numNF", Variant()); }, 31, "Informe o número da NF.", 64, "dbeNumNF", ""},
      {"number of another movement", [](auto& t) { t.Put("numNF", int32_t{555}); }, 32,
       "O número da nota fiscal está repetido.", 64, "dbeNumNF", ""},
      {"party differs from the key", [](auto& t) { t.Put("cpfCnpj", "11444777000161"); }, 33,
       "O CNPJ do Remetente não confere com a Chave da NFe.", 64, "dbeNome", ""},
      {"species differs from the key", [](auto& t) { t.Put("especie", "NFCE"); }, 34,
       "A espécie não confere com a Chave da NFe.", 64, "dbeNumNF", ""},
      {"series differs from the key", [](auto& t) { t.Put("serie", "2"); }, 35, "A série não confere com a Chave da NFe",
       64, "dbeNumNF", ""},
      {"number differs from the key", [](auto& t) { t.Put("numNF", int32_t{1235}); }, 36,
       "O número da nota fiscal não confere com a Chave da NFe", 64, "dbeNumNF", ""},
      {"company CEP", [](auto&) { DadosEmpresa.CEP = ""; }, 37, "Informe o CEP da Empresa.", 64, "", ""},
      {"emission tomorrow", [](auto& t) { t.Put("dtEmissao", Dia(2026, 12, 15)); }, 38,
       "A data de emissão não pode ser superior a data atual.", 64, "dbeDtEmissao", ""},
      {"emission before last year", [](auto& t) { t.Put("dtEmissao", Dia(2024, 12, 31)); }, 39,
       "A data de emissão não pode ser inferior a 01/01/2025", 64, "dbeDtEmissao", ""},
      {"old emission declined", [](auto& t) { t.Put("dtEmissao", Dia(2026, 10, 1)); }, 40,
       "A data de emissão é 74 Dia(s) inferior a data atual.Deseja continuar?", 36, "dbeDtEmissao", "", IDNO},
      {"old emission accepted", [](auto& t) { t.Put("dtEmissao", Dia(2026, 10, 1)); }, 0, "", 0, "", "", IDYES},
      {"entry moved tomorrow", [](auto& t) { t.Put("dtMovimentacao", Dia(2026, 12, 15)); }, 41,
       "A Dt. Entrada não pode ser superior a data atual.", 64, "dbeDtMovimentacao", ""},
      {"movement before last year", [](auto& t) { t.Put("dtMovimentacao", Dia(2024, 12, 31)); }, 43,
       "A Dt. Entrada não pode ser inferior a 01/01/2025", 64, "dbeDtMovimentacao", ""},
      // Asked before the movement date is compared with the emission.
      {"old movement declined", [](auto& t) { t.Put("dtMovimentacao", Dia(2026, 10, 1)); }, 44, "A Dt. Entrada emissão é 74 Dia(s) inferior a data atual.Deseja continuar?", 36, "dbeDtMovimentacao", "",
       IDNO},
      {"moved before the emission", [](auto& t) { t.Put("dtMovimentacao", Dia(2026, 12, 9)); }, 45,
       "A data da emissão não pode ser superior a data de movimentação", 64, "dbeDtEmissao", ""},
      {"complementary without reference", [](auto& t) { t.escolhas.Finalidade = '2'; }, 46,
       "NFe complementar sem nota referenciada.", 64, "btnNFRefAdd", "tabNotasReferenciadas"},
      {"return without reference", [](auto& t) { t.escolhas.Finalidade = '4'; }, 47,
       "NFe de devolução sem nota referenciada.", 64, "btnNFRefAdd", "tabNotasReferenciadas"},
      {"return with a reference",
       [](auto& t) {
         t.escolhas.Finalidade = '4';
         // A single referenced note is enough for a return, which fails at check 47 without one.
         t.escolhas.NotasReferenciadas = 1;
       },
       0, "", 0, "", ""},
      {"adjustment needs no reference", [](auto& t) { t.escolhas.Finalidade = '3'; }, 0, "", 0, "", ""},
      {"no freight needs no carrier nor volumes", [](auto&) {}, 0, "", 0, "", ""},
  };
  for (const auto& c : casos) {
    // A new row for each case, so the change made next is its only difference from an entry that
    // passes.
    NovaEntrada();
    c.mudar(*this);
    // Forgets the boxes and answers of the previous case, so the counts below belong to this one.
    dialogs.Clear();
    // Queued before the call because the check asks its question while it runs. IDNO makes the
    // question count as a failure, IDYES lets the check go on.
    if (c.resposta) dialogs.QueueMensagem(c.resposta);
    // Declared inside the loop so that no result of an earlier case can be mistaken for this one.
    TFalhaValidacao falha;
    const bool ok = ValidarMovimentacao(dm->zqMovimentacao, escolhas, falha);
    EXPECT_EQ(ok, c.verificacao == 0) << c.caso;
    EXPECT_EQ(falha.Verificacao, c.verificacao) << c.caso;
    EXPECT_EQ(falha.Controle, c.controle) << c.caso;
    EXPECT_EQ(falha.Aba, c.aba) << c.caso;
    const auto caixas = dialogs.CallsOf(TDialogCallKind::Mensagem);
    if (c.verificacao == 0) {
      // A passing movement shows no box at all, except for the question that was answered with
      // yes.
      EXPECT_EQ(caixas.size(), c.resposta ? 1u : 0u) << c.caso;
      continue;
    }
    // Fatal, since back() on an empty list is undefined.
    ASSERT_FALSE(caixas.empty()) << c.caso;
    EXPECT_EQ(caixas.back().Texto, c.mensagem) << c.caso;
    EXPECT_EQ(caixas.back().Flags, c.flag) << c.caso;
    // The caption is the title from the header choices, not a fixed text.
    EXPECT_EQ(caixas.back().Titulo, "Nota fiscal de ENTRADA") << c.caso;
    // Nothing is posted.
    EXPECT_TRUE(dm->zqMovimentacao.Editing()) << c.caso;
  }
}

TEST_F(ValidarMovimentacaoTest, AnExitMayBeMovedUpToAWeekAhead) {
  // The limit is the clock's day plus seven: 14 + 7 = 21 still passes and 22 is refused. For an
  // entry, tomorrow is already too late, as check 41 shows.
  for (const auto& [dia, passa] : {std::pair{21, true}, std::pair{22, false}}) {
    NovaEntrada();
    // Has to follow NovaEntrada, which sets the direction back to "E".
    TipoListaMovimentacao = 'S';
    escolhas.Titulo = "Nota fiscal de SAIDA";
    escolhas.DocProprio = "S";
    Put("modoMov", "S");
    Put("dtMovimentacao", Dia(2026, 12, dia));
    dialogs.Clear();
    TFalhaValidacao falha;
    EXPECT_EQ(ValidarMovimentacao(dm->zqMovimentacao, escolhas, falha), passa) << dia;
    if (!passa) {
      EXPECT_EQ(falha.Verificacao, 42);
      // The message names the last day allowed, not the day that was entered.
      EXPECT_EQ(dialogs.Last().Texto, "A Dt. Saída não pode ser superior a 21/12/2026");
      EXPECT_EQ(falha.Controle, "dbeDtMovimentacao");
    }
  }
}

TEST_F(ValidarMovimentacaoTest, ASavedMovementIsNotItsOwnDuplicate) {
  NovaEntrada();
  TFalhaValidacao falha;
  ASSERT_TRUE(ValidarMovimentacao(dm->zqMovimentacao, escolhas, falha));
  // Saves the movement with its key and number, so the next check finds them in the table.
  dm->zqMovimentacao.Post();
  dm->FDConnection.Commit();
  // The search for duplicates can only leave out the movement itself if its id is known after
  // Post.
  ASSERT_FALSE(dm->zqMovimentacao.FieldByName("idMovimentacao").IsNull());
  // Key 1234 and its number are now stored once, under this very id, and must not count as
  // repeated.
  EXPECT_TRUE(ValidarMovimentacao(dm->zqMovimentacao, escolhas, falha)) << falha.Verificacao;
  // A second new movement with the same key is refused.
  dm->zqMovimentacao.Cancel();
  // The same key again, but on a row without an id, so the saved movement now counts as another
  // one.
  NovaEntrada();
  EXPECT_FALSE(ValidarMovimentacao(dm->zqMovimentacao, escolhas, falha));
  EXPECT_EQ(falha.Verificacao, 11);
}

TEST_F(ValidarMovimentacaoTest, ThePreparationFillsTheHeaderAndWritesTheDefaultNatureWithoutCommit) {
  // Committed at once, so that the nature written later by the check is the only setting still
  // pending on this connection.
  Configurar(dm->FDConnection, "INFOGERAL", "ESPECIE", "CAIXA");
  dm->FDConnection.Commit();
  NovaEntrada();
  // The text is split in two: the number in brackets goes to idNatOp and the rest to natOp.
  escolhas.Natureza = "[12] COMPRA PARA REVENDA";
  TFalhaValidacao falha;
  // A successful check also prepares the row: the fields read below were not set by NovaEntrada
  // but come from the operator, the header choices and the clock.
  ASSERT_TRUE(ValidarMovimentacao(dm->zqMovimentacao, escolhas, falha)) << falha.Verificacao;
  db::TQueryDataSet& m = dm->zqMovimentacao;
  EXPECT_EQ(m.FieldByName("idOperador").AsString(), "7");
  // Only the length is tested, 36 characters for a UUID written with hyphens, because its value is
  // not known in advance.
  EXPECT_EQ(m.FieldByName("uuId").AsString().size(), 36u);
  EXPECT_EQ(m.FieldByName("idNatOp").AsString(), "12");
  EXPECT_EQ(m.FieldByName("natOp").AsString(), "COMPRA PARA REVENDA");
  EXPECT_EQ(m.FieldByName("docProprio").AsString(), "N");
  EXPECT_EQ(m.FieldByName("finNFe").AsString(), "1");
  EXPECT_EQ(m.FieldByName("stMov").AsString(), "M");
  EXPECT_EQ(m.FieldByName("modFrete").AsString(), "9");
  EXPECT_EQ(TimeToISO(m.FieldByName("hrEmissao").AsDateTime()), "10:00:00");
  // An entry takes no volume defaults.
  EXPECT_EQ(m.FieldByName("especieVolumes").AsString(), "");
  // Read on the connection that wrote it, the new default nature is already visible.
  EXPECT_EQ(GetConfig("InfoGeral", "NatOpEnt", "", dm->FDConnection).AsString(), "12");
  auto outra = Connect();
  // A second connection still gets the fallback, so the check has written the setting without
  // committing. Saving or dropping it stays with the caller.
  EXPECT_EQ(GetConfig("InfoGeral", "NatOpEnt", "<none>", *outra).AsString(), "<none>");

  // An exit takes the volume species from the settings, and with it the numbering.
  NovaEntrada();
  // NovaEntrada has just dropped the prepared entry and set the direction to "E", so the change to
  // an exit must come after it.
  TipoListaMovimentacao = "S";
  escolhas.DocProprio = "S";
  Put("modoMov", "S");
  ASSERT_TRUE(ValidarMovimentacao(dm->zqMovimentacao, escolhas, falha)) << falha.Verificacao;
  // The species committed at the start of the test. The entry above had the same setting available
  // and stayed empty, so the direction decides.
  EXPECT_EQ(m.FieldByName("especieVolumes").AsString(), "CAIXA");
  EXPECT_EQ(m.FieldByName("numeracaoVolumes").AsString(), "1");
}

}  // namespace
