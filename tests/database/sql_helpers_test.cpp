/*
 * Tests the SQL helpers against a real database: settings read and written by group and key,
 * protection of secret settings, statements run on open or closed connections, and filters edited
 * into fixed lines of a dataset's SQL. Settings pass through SetConfig as text and come back
 * through GetConfig or the list form GetConfigs; raw queries and second connections show what is
 * really stored and committed. The secret tests also depend on a process-wide key file path, which
 * their fixture sets and clears.
 */
#include "database/sql_helpers.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"
#include "support/db_test.h"
#include "support/temp_dir.h"

namespace {

class SqlHelpers : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    // The seed holds a setting with a value and one whose value is NULL, so a NULL can be told
    // apart from a missing row. Three items in two movements give the filter tests different row
    // counts.
    Conn().ExecScript(
        "CREATE TABLE configuracoes (grupo VARCHAR(50) NOT NULL, chave VARCHAR(50) NOT NULL, valor VARCHAR(500), "
        "PRIMARY KEY (grupo, chave)) DEFAULT CHARSET=utf8;"
        "INSERT INTO configuracoes VALUES ('INFOGERAL', 'TELAINICIAL', '0'), ('X', 'NULO', NULL);"
        "CREATE TABLE itens (idItem INT AUTO_INCREMENT PRIMARY KEY, idMovimentacao INT, nome VARCHAR(20));"
        "INSERT INTO itens (idMovimentacao, nome) VALUES (1, 'a'), (1, 'b'), (2, 'c');");
    // Committed so that the connections opened by the tests see the seed rows.
    Conn().Commit();
  }
};

TEST_F(SqlHelpers, GetConfigAndSetConfig) {
  // Group and key match in any letter case, and the stored "0" wins over the default "9".
  EXPECT_EQ(GetConfig("InfoGeral", "telaInicial", Variant("9"), Conn()), Variant("0"));
  // A NULL value counts as no value: the default is returned with its own type, an integer here,
  // not as text.
  Variant inteiro = GetConfig("X", "NULO", Variant(int32_t{7}), Conn());
  EXPECT_EQ(inteiro.Kind(), TVarKind::vkInteger);
  EXPECT_EQ(inteiro.AsInteger(), 7);
  EXPECT_EQ(GetConfig("X", "FALTA", Variant(int32_t{3}), Conn()), Variant(int32_t{3}));

  // Keys are cut to the 50 characters the column holds. Sixty "k" are therefore found again under
  // fifty "K", and adding "xyz" at the end still leads to the same row. The boolean comes back as
  // the text "True".
  std::string longa(60, 'k');
  SetConfig("grupo", longa, Variant(true), Conn(), false);
  EXPECT_EQ(GetConfig("GRUPO", std::string(50, 'K'), Variant(), Conn()), Variant("True"));
  EXPECT_EQ(GetConfig("grupo", longa + "xyz", Variant(), Conn()), Variant("True"));
  {
    auto other = Connect();
    EXPECT_TRUE(GetConfig("GRUPO", longa, Variant(), *other).IsNull());  // not committed yet
  }
  // The last argument commits, so the second connection now sees the row, with the amount stored
  // as the text "12.5".
  SetConfig("grupo", longa, Variant(Currency::Parse("12.5")), Conn(), true);
  {
    auto other = Connect();
    EXPECT_EQ(GetConfig("GRUPO", longa, Variant(), *other), Variant("12.5"));
  }
  SetConfig("infogeral", "telainicial", Variant(int32_t{2}), Conn(), false);
  EXPECT_EQ(GetConfig("INFOGERAL", "TELAINICIAL", Variant(), Conn()), Variant("2"));
  // Without the table both helpers must fail. Finding the prefix at position 0 checks that the
  // message starts with the helper's own name.
  Conn().ExecDirect("DROP TABLE configuracoes");
  try {
    GetConfig("A", "B", Variant(), Conn());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro GetConfig.\r", 0), 0u);
  }
  try {
    SetConfig("A", "B", Variant(), Conn(), false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro SetConfig.\r", 0), 0u);
  }
}

TEST_F(SqlHelpers, GetConfigsOfSeveralGroupsGivesEachPairAsGetConfigDoes) {
  SetConfig("NFCe", "natOp", Variant(int32_t{7}), Conn(), false);
  SetConfig("NFCe", "TelaInicial", Variant("nfce"), Conn(), false);
  SetConfig("CartaoFidelidade", "Ativado", Variant(true), Conn(), false);
  // The list mixes the awkward cases: one key in two groups, a key present only in another group,
  // a NULL value, and the same pair twice with different defaults. Answers are matched to requests
  // by position, so repeats need their own entries.
  const std::vector<TGrupoChaveConfig> pedidas = {
      {"nfce", "NATOP", Variant(int32_t{0})},        {"InfoGeral", "TelaInicial", Variant("9")},
      {"NFCe", "telainicial", Variant("9")},         {"CartaoFidelidade", "Ativado", Variant(false)},
      {"InfoGeral", "natOp", Variant("sem")},        {"X", "NULO", Variant(int32_t{4})},
      {"InfoGeral", "TelaInicial", Variant("outra")}};
  const std::vector<Variant> lidas = GetConfigs(pedidas, Conn());
  ASSERT_EQ(lidas.size(), pedidas.size());
  // GetConfig serves as the reference, so the list form has to agree with it on letter case,
  // defaults and types for each pair.
  for (size_t i = 0; i < pedidas.size(); ++i)
    EXPECT_EQ(lidas[i], GetConfig(pedidas[i].grupo, pedidas[i].chave, pedidas[i].padrao, Conn()))
        << pedidas[i].grupo << "/" << pedidas[i].chave;
  // A key of one group never answers for the same key of another group that has none.
  EXPECT_EQ(lidas[4], Variant("sem"));
  EXPECT_EQ(lidas[2], Variant("nfce"));
  EXPECT_TRUE(GetConfigs(std::vector<TGrupoChaveConfig>{}, Conn()).empty());
}

// Adds a key file in a temporary folder to the settings table. The path is process-wide, so
// TearDown clears it while the folder still exists; the folder member is destroyed afterwards.
class SegredosConfig : public SqlHelpers {
 protected:
  void SetUp() override {
    SqlHelpers::SetUp();
    crypto::SetArquivoChaveSegredos((pasta / "segredos.chave").string());
  }
  void TearDown() override {
    crypto::SetArquivoChaveSegredos("");
    SqlHelpers::TearDown();
  }
  std::string Bruto(const std::string& grupo, const std::string& chave) {
    db::TQuery q(Conn(), "SELECT valor FROM configuracoes WHERE grupo = :g AND chave = :c");
    q.ParamByName("g") = grupo;
    q.ParamByName("c") = chave;
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
  testsupport::TempDir pasta;
};

TEST_F(SegredosConfig, PasswordsAndCredentialsAreStoredProtectedAndReadInPlain) {
  // Group and key decide together whether a value is secret: SenhaEmail is protected under Email
  // but stays plain under Outro. The lower-case entry shows that letter case does not matter.
  const struct {
    const char* grupo;
    const char* chave;
    bool segredo;
  } casos[] = {{"NFe", "SenhaCertificado", true},        {"Email", "SenhaEmail", true},
               {"DeliveryWeb", "Chave2Me", true},        {"DeliveryWeb", "CredencialIfood", true},
               {"deliveryweb", "senhashifood", true},    {"DeliveryWeb", "SenhaIfood", true},
               {"Email", "UsuarioEmail", false},         {"NFe", "CaminhoCertificado", false},
               {"Outro", "SenhaEmail", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.grupo) + "/" + c.chave);
    const std::string plano = std::string("Segr3do de ") + c.chave;
    SetConfig(c.grupo, c.chave, Variant(plano), Conn(), false);
    // Rows are stored with group and key in upper case, so the raw query asks for them that way.
    const std::string bruto = Bruto(UpperCaseUtf8(c.grupo), UpperCaseUtf8(c.chave));
    EXPECT_EQ(crypto::EhSegredoProtegido(bruto), c.segredo);
    // Works in both directions: a secret must not contain its plain text, and an ordinary setting
    // must.
    EXPECT_EQ(bruto.find(plano) == std::string::npos, c.segredo) << bruto;
    EXPECT_EQ(GetConfig(c.grupo, c.chave, Variant(), Conn()).AsString(), plano);
    // The list form has to open secrets too, and a missing key before the secret must not shift
    // the answers.
    EXPECT_EQ(GetConfigs(c.grupo, {{"Nada", Variant("p")}, {c.chave, Variant()}}, Conn()),
              (std::vector<Variant>{Variant("p"), Variant(plano)}));
  }
  // An empty password stays empty; a protected value comes in as it is, never protected twice.
  SetConfig("Email", "SenhaEmail", Variant(""), Conn(), false);
  EXPECT_EQ(Bruto("EMAIL", "SENHAEMAIL"), "");
  const std::string protegido = crypto::ProtegerSegredo("ja-protegida");
  SetConfig("Email", "SenhaEmail", Variant(protegido), Conn(), false);
  EXPECT_EQ(Bruto("EMAIL", "SENHAEMAIL"), protegido);
  EXPECT_EQ(GetConfig("Email", "SenhaEmail", Variant(), Conn()).AsString(), "ja-protegida");
  // A missing row gives the default as it is.
  EXPECT_EQ(GetConfig("DeliveryWeb", "SenhaIfood", Variant("padrao"), Conn()).AsString(), "Segr3do de SenhaIfood");
  EXPECT_EQ(GetConfig("NFe", "SenhaFalta", Variant("padrao"), Conn()).AsString(), "padrao");
}

TEST_F(SegredosConfig, APlainValueOfOlderVersionsReadsAsItIsUntilItsNextWrite) {
  // Inserted by plain SQL, because SetConfig would protect the value on its way in.
  Conn().ExecDirect("INSERT INTO configuracoes VALUES ('NFE', 'SENHACERTIFICADO', 'antiga-em-claro')");
  EXPECT_EQ(GetConfig("NFe", "SenhaCertificado", Variant(), Conn()).AsString(), "antiga-em-claro");
  // Reading and writing back the same value is enough to convert it: the row becomes protected
  // while readers still get the same text.
  SetConfig("NFe", "SenhaCertificado", GetConfig("NFe", "SenhaCertificado", Variant(), Conn()), Conn(), false);
  EXPECT_TRUE(crypto::EhSegredoProtegido(Bruto("NFE", "SENHACERTIFICADO")));
  EXPECT_EQ(GetConfig("NFe", "SenhaCertificado", Variant(), Conn()).AsString(), "antiga-em-claro");
}

TEST_F(SegredosConfig, AValueThatCannotBeOpenedNamesTheSettingAndTheKeyFileNeverTheValue) {
  SetConfig("Email", "SenhaEmail", Variant("senha-do-smtp"), Conn(), false);
  const std::string bruto = Bruto("EMAIL", "SENHAEMAIL");
  const std::string outra = (pasta / "outra.chave").string();
  // Two ways to lose the key: the file holds a different one, or there is no file at the path. In
  // both, the message must lead to the setting and to the file.
  for (bool arquivoExiste : {true, false}) {
    SCOPED_TRACE(arquivoExiste);
    if (arquivoExiste) {
      crypto::SetArquivoChaveSegredos(outra);
      // Called for its side effect, which is to create a key at the new path; the returned text is
      // not needed.
      crypto::ProtegerSegredo("cria a outra chave");
    } else {
      crypto::SetArquivoChaveSegredos((pasta / "falta.chave").string());
    }
    // Runs the single read and the list read in turn, since both must report the failure with the
    // same prefix.
    for (int vias = 0; vias < 2; ++vias) {
      try {
        if (vias == 0) GetConfig("Email", "SenhaEmail", Variant(), Conn());
        else GetConfigs("Email", {{"SenhaEmail", Variant()}}, Conn());
        // ADD_FAILURE lets the remaining combinations run, where FAIL would end the test.
        ADD_FAILURE() << "opened with another key";
      } catch (const Exception& e) {
        const std::string texto = e.what();
        EXPECT_EQ(texto.rfind("Erro GetConfig.\r", 0), 0u) << texto;
        EXPECT_NE(texto.find("EMAIL/SENHAEMAIL"), std::string::npos) << texto;
        EXPECT_NE(texto.find(arquivoExiste ? outra : "falta.chave"), std::string::npos) << texto;
        EXPECT_EQ(texto.find("senha-do-smtp"), std::string::npos);
        EXPECT_EQ(texto.find(bruto.substr(12)), std::string::npos) << "no ciphertext in the text";
      }
    }
  }
}

TEST_F(SqlHelpers, ExecSQLKeepsTheConnectionAsItWasAndOthers) {
  db::TConnection closed;
  closed.SetParams(Params());
  // The helper opens a closed connection for the statement and closes it again. The insert
  // outlasts that close, as "[3] d" in the list further down shows.
  EXPECT_TRUE(ExecSQL(closed, "INSERT INTO itens (idMovimentacao, nome) VALUES (3, 'd')", true));
  EXPECT_FALSE(closed.Connected());
  EXPECT_TRUE(ExecSQL(Conn(), "CREATE TRIGGER t BEFORE INSERT ON itens FOR EACH ROW SET NEW.nome = UPPER(NEW.nome)", false));
  EXPECT_TRUE(Conn().Connected());
  // The closed state must also be restored when the statement fails, before the exception reaches
  // the caller.
  EXPECT_THROW(ExecSQL(closed, "INSERT INTO nao_existe VALUES (1)", false), db::EDatabaseError);
  EXPECT_FALSE(closed.Connected());
  EXPECT_TRUE(std::regex_match(GetUUID(Conn()), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  EXPECT_EQ(DataToSQL(EncodeDate(2021, 3, 5)), "'2021-03-05'");
  // With two arguments the date comes from the first and the time from the second, so 23:00:00 is
  // dropped in favour of 10:20:30.
  EXPECT_EQ(DataToSQL(EncodeDateTime(2021, 3, 5, 23, 0, 0), EncodeDateTime(2020, 1, 1, 10, 20, 30)),
            "'2021-03-05 10:20:30'");
  // Each row becomes "[key] text" in query order, with the given first entry placed ahead of them.
  // The "d" stays lower case because it was inserted before the trigger existed.
  std::vector<std::string> lista =
      ListaChaveValor(Conn(), "SELECT idMovimentacao, nome FROM itens ORDER BY idItem", "nome", "idMovimentacao", "- Todos");
  EXPECT_EQ(lista, (std::vector<std::string>{"- Todos", "[1] a", "[1] b", "[2] c", "[3] d"}));
}

TEST_F(SqlHelpers, LineSlots) {
  db::TQueryDataSet ds(Conn(), "zqItens");
  ds.SQL() = {"SELECT *", "", "FROM itens AS i", "", "WHERE idMovimentacao= :idMovimentacao", "", "ORDER BY idItem"};
  ds.ParamByName("idMovimentacao") = int32_t{1};
  SQLAddWhere(ds, "nome = 'b'", true);
  EXPECT_EQ(ds.SQL()[5], "AND nome = 'b'");
  EXPECT_EQ(ds.RecordCount(), 1);
  // The new filter replaces the old one. Had both been kept, no row could be named "a" and "b" at
  // once and the result would be empty.
  SQLAddWhere(ds, "nome = 'a'", true);
  EXPECT_EQ(ds.SQL()[5], "AND nome = 'a'");
  EXPECT_EQ(ds.FieldByName("nome").AsString(), "a");
  // Emptying the slot leaves the query's own WHERE and its parameter in place, so both items of
  // movement 1 return.
  SQLRemoveWhere(ds, true);
  EXPECT_EQ(ds.SQL()[5], "");
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(NomeTabela(ds), "itens");
  EXPECT_EQ(NomeCampoAutoInc(ds), "idItem");

  db::TQueryDataSet livre(Conn(), "zqLivre");
  livre.SQL() = {"SELECT *", "", "FROM itens", "", "", "", "/*ORDER BY nome*/"};
  SQLAddWhere(livre, "idMovimentacao = 2", true);
  EXPECT_EQ(livre.SQL()[5], "WHERE idMovimentacao = 2");
  EXPECT_EQ(livre.RecordCount(), 1);
  SQLRemoveOrder(livre);
  ASSERT_EQ(livre.SQL().size(), 8u);
  EXPECT_EQ(livre.SQL()[6], "ORDER BY nome");
  EXPECT_EQ(livre.SQL()[7], "");
  livre.SQL()[7] = "LIMIT 1";
  SQLRemoveOrder(livre);
  ASSERT_EQ(livre.SQL().size(), 8u);
  EXPECT_EQ(livre.SQL()[7], "");
  // A failing filter leaves the SQL as it was, and the dataset opened again.
  SQLAddWhere(livre, "coluna_que_nao_existe = 1", true);
  EXPECT_EQ(livre.SQL()[5], "WHERE idMovimentacao = 2");
  EXPECT_TRUE(livre.Active());

  db::TQueryDataSet curta(Conn(), "zqCurta");
  // Three lines have no slot at index 5. Removing a filter or an order then raises an exception
  // that starts with the helper's name, while adding a filter leaves the SQL at three lines.
  curta.SQL() = {"SELECT *", "", "FROM itens"};
  try {
    SQLRemoveWhere(curta, false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("SQLRemoveWhere\r", 0), 0u);
  }
  try {
    SQLRemoveOrder(curta);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("SQLRemoveOrder\r", 0), 0u);
  }
  SQLAddWhere(curta, "1 = 1", false);
  EXPECT_EQ(curta.SQL().size(), 3u);
}

}  // namespace
