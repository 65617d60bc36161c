/*
 * Runs the query-backed data set against a real database and checks both what it shows in memory
 * and what it writes to the server. The fixture creates and fills three related tables; a test
 * opens a data set on them, edits rows and posts. Posting sends the change within the open
 * transaction, and a commit makes it visible to the separate connection used for checking. The
 * tests cover finding the table and columns to write, details that follow a master, events and
 * retries, and the reuse of earlier statements or column lists while the text, database or table
 * changes.
 */
#include "platform/db/query_dataset.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/exception.h"
#include "support/db_test.h"

using db::EDatabaseError;
using db::TDataAction;
using db::TDataSetState;
using db::TQueryDataSet;

namespace {

class DataSet : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    Conn().ExecScript(
        "CREATE TABLE grupos (idGrupo INT PRIMARY KEY, descricao VARCHAR(40) NOT NULL);"
        "CREATE TABLE produtos (idProduto INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(60) NOT NULL, "
        "un VARCHAR(6) NOT NULL DEFAULT 'UN', idGrupo INT, preco DECIMAL(18,4), obs TEXT);"
        "CREATE TABLE barras (idBarra INT AUTO_INCREMENT PRIMARY KEY, idProduto INT NOT NULL, codigo VARCHAR(20));"
        "INSERT INTO grupos VALUES (1, 'Bebidas'), (2, 'Limpeza');"
        "INSERT INTO produtos (idProduto, nome, idGrupo, preco) VALUES (1, 'Água', 1, 2.5), (2, 'Sabão', 2, 4), "
        "(3, 'Suco', 1, 6.25);"
        "INSERT INTO barras (idProduto, codigo) VALUES (1, '7891'), (1, '7892'), (3, '7893');");
    // Without the commit, the other connections the tests open would not see these rows.
    Conn().Commit();
  }

  // The text is a list of lines with fixed places, and the blank entries keep those places open;
  // one test below fills index 4 with a WHERE clause. The joined group name and the computed price
  // are there as columns that cannot be written.
  void OpenProdutos(TQueryDataSet& ds) {
    ds.SQL() = {"SELECT p.*, g.descricao AS grupo, p.preco * 2 AS dobro", "", "FROM produtos p",
                "LEFT JOIN grupos g ON g.idGrupo = p.idGrupo", "", "", "ORDER BY p.idProduto"};
    ds.Open();
  }

  // The barcodes of the master's current product.
  void OpenBarrasDe(TQueryDataSet& mestre, TQueryDataSet& detalhe) {
    detalhe.SQL() = {"SELECT *", "", "FROM barras", "", "WHERE idProduto = :idProduto", "", "ORDER BY idBarra"};
    // The master is set before opening, so that the parameter takes its value from the master's
    // current row from the first read on.
    detalhe.SetMaster(&mestre, "idProduto");
    detalhe.Open();
  }

  // Reads one value over a connection of its own, so it sees only what has been committed. A test
  // that wants to find its own changes must commit first, and one that skips the commit can show
  // that others do not see them yet.
  std::string Scalar(const std::string& sql) {
    auto other = Connect();
    db::TQuery q(*other, sql);
    q.Open();
    return q.Field(0).AsString();
  }
};

// The table written to and the parameters follow the text also when its lines are edited in place.
TEST_F(DataSet, TextEditedInPlaceDecidesTableAndParameters) {
  TQueryDataSet ds(Conn(), "zqTexto");
  ds.SQL() = {"SELECT * FROM grupos WHERE idGrupo = :grupo"};
  ds.ParamByName("grupo") = 1;
  ds.Open();
  EXPECT_EQ(ds.UpdateTableName(), "grupos");
  ds.Close();
  // Replaces a line inside the list itself, with no call that tells the data set of a new text.
  // The table name and the parameters must still be worked out afresh on the next use.
  ds.SQL()[0] = "SELECT idProduto, nome FROM produtos WHERE idProduto = :produto";
  EXPECT_EQ(ds.UpdateTableName(), "produtos");
  EXPECT_EQ(ds.ParamNames(), (std::vector<std::string>{"produto"}));
  // The parameter of the former text is gone, although it had been given a value.
  EXPECT_THROW(ds.ParamByName("grupo"), EDatabaseError);
  ds.ParamByName("produto") = 2;
  ds.Open();
  ds.Edit();
  ds.FieldByName("nome") = Variant("Sabão em pó");
  ds.Post();
  Conn().Commit();
  EXPECT_EQ(Scalar("SELECT nome FROM produtos WHERE idProduto = 2"), "Sabão em pó");
  // Row 2 exists in both tables, so this shows that the save did not go to the table of the former
  // text.
  EXPECT_EQ(Scalar("SELECT descricao FROM grupos WHERE idGrupo = 2"), "Limpeza");
}

TEST_F(DataSet, OpenFetchesAllRowsWithFieldMetadata) {
  TQueryDataSet ds(Conn(), "zqProdutos");
  OpenProdutos(ds);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.UpdateTableName(), "produtos");
  EXPECT_TRUE(ds.FieldByName("idProduto").AutoIncrement());
  EXPECT_TRUE(ds.FieldByName("idProduto").InPrimaryKey());
  EXPECT_FALSE(ds.FieldByName("idProduto").Required);  // filled by the server
  EXPECT_TRUE(ds.FieldByName("nome").Required);
  EXPECT_FALSE(ds.FieldByName("un").Required);  // has a default
  EXPECT_FALSE(ds.FieldByName("preco").Required);
  EXPECT_EQ(ds.FieldByName("nome").DisplayLabel, "nome");
  // Taken from the declared length, VARCHAR(60).
  EXPECT_EQ(ds.FieldByName("nome").DisplayWidth, 60);
  // A column from a joined table and a computed one do not belong to the table being written, so
  // both are read-only.
  EXPECT_TRUE(ds.FieldByName("grupo").ReadOnly);
  EXPECT_TRUE(ds.FieldByName("dobro").ReadOnly);
  EXPECT_FALSE(ds.FieldByName("nome").ReadOnly);
  std::vector<std::string> nomes;
  for (ds.First(); !ds.Eof(); ds.Next()) nomes.push_back(ds.FieldByName("nome").AsString());
  EXPECT_EQ(nomes, (std::vector<std::string>{"Água", "Sabão", "Suco"}));
  // The walk above ended on the last row, so the name read here is "Suco". The integer error names
  // the field, while the date error quotes the value.
  try {
    ds.FieldByName("nome").AsInteger();
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("'nome'"), std::string::npos) << e.what();
  }
  try {
    ds.FieldByName("nome").AsDateTime();
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'Suco' is not a valid date");
  }
}

TEST_F(DataSet, EditWritesOnlyChangedColumnsByKey) {
  TQueryDataSet ds(Conn(), "zqProdutos");
  OpenProdutos(ds);
  // The row is in memory from the opening on, so it keeps the old price of 4 while the other
  // connection changes it below.
  ASSERT_TRUE(ds.Locate("idProduto", {Variant(int32_t{2})}));
  // Another station changes the price meanwhile; our edit of the name must not undo it.
  {
    auto other = Connect();
    other->ExecDirect("UPDATE produtos SET preco = 9.99 WHERE idProduto = 2");
    other->Commit();
  }
  ds.Edit();
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  // Quotes of both kinds and a backslash must reach the server as plain text.
  ds.FieldByName("nome") = Variant("Sabão \"em pó\" O'Neil \\ barra");
  // Assigning to a read-only column raises nothing, but the value is not written; the check on the
  // groups table below confirms it.
  ds.FieldByName("grupo") = Variant("não é gravado");
  ds.Post();
  Conn().Commit();
  EXPECT_EQ(Scalar("SELECT nome FROM produtos WHERE idProduto = 2"), "Sabão \"em pó\" O'Neil \\ barra");
  // The update named only the changed column. Had it written the whole row, the old price of 4
  // would be back.
  EXPECT_EQ(Scalar("SELECT preco FROM produtos WHERE idProduto = 2"), "9.99");
  EXPECT_EQ(Scalar("SELECT descricao FROM grupos WHERE idGrupo = 2"), "Limpeza");
  EXPECT_EQ(ds.FieldByName("nome").AsString(), "Sabão \"em pó\" O'Neil \\ barra");
}

TEST_F(DataSet, InsertReadsBackAutoIncrementAndDeleteRemovesByKey) {
  TQueryDataSet ds(Conn(), "zqProdutos");
  OpenProdutos(ds);
  ds.Append();
  ds.FieldByName("nome") = Variant("Café");
  ds.FieldByName("preco") = Variant(Currency::Parse("12.3456"));
  ds.Post();
  // The key was left unset, so the server generated it; the post reads it back into the row.
  int64_t id = ds.FieldByName("idProduto").AsLargeInt();
  EXPECT_GT(id, 3);
  EXPECT_EQ(ds.RecordCount(), 4);
  // The checking connection still counts three rows, because the insert is visible only inside its
  // own transaction.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM produtos"), "3");  // not committed yet
  Conn().Commit();
  EXPECT_EQ(Scalar("SELECT CONCAT(nome, '|', un, '|', preco) FROM produtos WHERE idProduto = " + std::to_string(id)),
            "Café|UN|12.3456");
  ASSERT_TRUE(ds.Locate("nome", {Variant("Água")}));
  ds.Delete();
  Conn().Commit();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM produtos WHERE idProduto = 1"), "0");
  ds.Refresh();
  // In memory the count went from 3 to 4 and back to 3; reading again from the server must agree.
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataSet, UpdateOfAVanishedRowFailsUnlessLocatingByAllColumns) {
  TQueryDataSet ds(Conn(), "zqProdutos");
  OpenProdutos(ds);
  {
    auto other = Connect();
    // The barcodes go first, then the product. The data set opened above still holds the product
    // in memory.
    other->ExecScript("DELETE FROM barras; DELETE FROM produtos WHERE idProduto = 1");
    other->Commit();
  }
  ds.First();
  ds.Edit();
  ds.FieldByName("nome") = Variant("x");
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("não foi encontrado para atualização"), std::string::npos) << e.what();
  }
  // A failed post leaves the row in editing with its values, so the caller can correct it or, as
  // here, must cancel before going on.
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  ds.Cancel();

  TQueryDataSet grupos(Conn(), "zqGrupoProdutos");
  // In this mode the row is not sought by its key alone, and an update that matches nothing is
  // accepted.
  grupos.LocateByAllColumns = true;
  grupos.SQL() = {"SELECT * FROM grupos"};
  grupos.Open();
  grupos.Edit();
  grupos.FieldByName("descricao") = Variant("Bebidas e sucos");
  grupos.Post();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM grupos WHERE descricao = 'Bebidas'"), "1");  // uncommitted for others
  Conn().Commit();
  EXPECT_EQ(Scalar("SELECT descricao FROM grupos WHERE idGrupo = 1"), "Bebidas e sucos");
  // Nothing matched (the row changed meanwhile): no error in this mode.
  {
    auto other = Connect();
    other->ExecDirect("UPDATE grupos SET descricao = 'Outra' WHERE idGrupo = 1");
    other->Commit();
  }
  // In memory the row still says "Bebidas e sucos", but the table now says "Outra". The search by
  // old values finds no row, and the edit is lost without an error.
  grupos.Edit();
  grupos.FieldByName("descricao") = Variant("Perdida");
  EXPECT_NO_THROW(grupos.Post());
}

// Product 1 has two barcodes, product 2 has none and product 3 has one, so each move of the master
// shows in the detail's count.
TEST_F(DataSet, DetailFollowsMaster) {
  TQueryDataSet mestre(Conn(), "zqProdutos");
  OpenProdutos(mestre);
  TQueryDataSet detalhe(Conn(), "zqProdutosBarras");
  OpenBarrasDe(mestre, detalhe);
  EXPECT_EQ(detalhe.RecordCount(), 2);
  mestre.Next();
  EXPECT_EQ(detalhe.RecordCount(), 0);
  mestre.Next();
  EXPECT_EQ(detalhe.RecordCount(), 1);
  EXPECT_EQ(detalhe.FieldByName("codigo").AsString(), "7893");
  detalhe.Append();
  // A row appended to the detail takes the linking column from the master's current row, here
  // product 3.
  EXPECT_EQ(detalhe.FieldByName("idProduto").AsInteger(), 3);
  detalhe.FieldByName("codigo") = Variant("7894");
  detalhe.Post();
  // Moving away and back makes the detail read again: the stored barcode and the one just posted
  // make two. No commit is needed, as both sets share a connection.
  mestre.First();
  mestre.Last();
  EXPECT_EQ(detalhe.RecordCount(), 2);
}

// A new master row starts without details; cancelling it brings back the details of the current row.
TEST_F(DataSet, AnAppendedMasterRowShowsNoDetailsOfThePreviousRow) {
  TQueryDataSet mestre(Conn(), "zqProdutos");
  OpenProdutos(mestre);
  TQueryDataSet detalhe(Conn(), "zqProdutosBarras");
  OpenBarrasDe(mestre, detalhe);
  ASSERT_EQ(detalhe.RecordCount(), 2);
  mestre.Append();
  EXPECT_EQ(detalhe.RecordCount(), 0);
  // With no details the detail set stands at its end, so a loop over it does nothing.
  EXPECT_TRUE(detalhe.Eof());
  mestre.Cancel();
  EXPECT_EQ(detalhe.RecordCount(), 2);
  // Editing an existing master row does not change which details belong to it, so cancelling the
  // edit leaves them as they were.
  mestre.Edit();
  mestre.Cancel();
  EXPECT_EQ(detalhe.RecordCount(), 2);
}

TEST_F(DataSet, EventsCalculatedFieldsRetriesAndSortOrder) {
  TQueryDataSet ds(Conn(), "zqProdutos");
  ds.AddCalcField("CodDesc", db::TFieldType::ftString, 80);
  ds.OnCalcFields = [](TQueryDataSet& d) {
    d.FieldByName("CodDesc") = Variant(d.FieldByName("idProduto").AsString() + " " + d.FieldByName("nome").AsString());
  };
  int before = 0, after = 0, errors = 0;
  // Supplies a key only for a new row without one, and on purpose one that is already taken, to
  // provoke the duplicate error. A key set by the caller is left alone.
  ds.BeforePost = [&](TQueryDataSet& d) {
    ++before;
    if (d.State() == TDataSetState::dsInsert && d.FieldByName("idProduto").IsNull()) d.FieldByName("idProduto") = Variant(int32_t{2});
  };
  ds.AfterPost = [&](TQueryDataSet&) { ++after; };
  // Picks another key after a duplicate error and asks for a retry, at most three times. Key 2
  // fails and gives way to 3 + 1 = 4; 4 fails and gives way to 3 + 2 = 5, which is free. Other
  // errors are neither counted nor retried.
  ds.OnPostError = [&](TQueryDataSet& d, const std::exception& e, TDataAction& action) {
    auto* dbe = dynamic_cast<const EDatabaseError*>(&e);
    if (dbe && dbe->ErrorNumber() == db::erDupEntry && ++errors <= 3) {
      d.FieldByName("idProduto") = Variant(int32_t{3 + errors});  // 4 is taken too below, then 5
      action = TDataAction::daRetry;
    }
  };
  Conn().ExecDirect("INSERT INTO produtos (idProduto, nome) VALUES (4, 'Ocupado')");
  OpenProdutos(ds);
  // In order of name the rows are Água, Ocupado, Sabão and Suco, so the next row is not the one
  // with the next key.
  ds.SetIndexFieldNames("nome");
  EXPECT_EQ(ds.FieldByName("CodDesc").AsString(), "1 Água");
  EXPECT_EQ(ds.FieldByName("nome").AsString(), "Água");
  ds.Next();
  EXPECT_EQ(ds.FieldByName("nome").AsString(), "Ocupado");
  ds.Append();
  ds.FieldByName("nome") = Variant("Novo");
  ds.Post();
  // The handler before the post ran once although three inserts were tried: a retry repeats only
  // the write.
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(errors, 2);  // 2 and 4 were taken
  EXPECT_EQ(ds.FieldByName("idProduto").AsInteger(), 5);
  EXPECT_EQ(ds.FieldByName("CodDesc").AsString(), "5 Novo");
  // An error that the handler does not retry reaches the caller.
  ds.Append();
  ds.FieldByName("idProduto") = Variant(int32_t{1});
  ds.FieldByName("nome") = Variant("Duplicado");
  // Puts the counter past its limit, so the handler leaves the action alone and the duplicate key
  // 1 is reported to the caller.
  errors = 10;
  EXPECT_THROW(ds.Post(), EDatabaseError);
  // The refused row is still pending; only after the cancel is the data set out of editing, which
  // the next check needs.
  ds.Cancel();
  EXPECT_THROW(ds.FieldByName("nome") = Variant("fora de edição"), Exception);
  EXPECT_THROW(ds.ParamByName("naoexiste"), EDatabaseError);
}

// Names are found without regard to letter case, the first of two alike wins, and a new text brings its own columns.
TEST_F(DataSet, FieldsAreFoundByNameAsTheTextOfTheMomentNamesThem) {
  TQueryDataSet ds(Conn(), "zqBarras");
  ds.SQL() = {"SELECT p.idProduto, p.nome, b.idProduto AS IDPRODUTO, b.codigo FROM produtos p "
              "JOIN barras b ON b.idProduto = p.idProduto ORDER BY b.idBarra"};
  ds.Open();
  // Two columns carry this name in different letter case, and the look-up settles on the first.
  EXPECT_EQ(ds.FieldByName("idproduto").Index(), 0);
  EXPECT_EQ(ds.FieldIndex("IdProduto"), 0);
  EXPECT_EQ(ds.FieldByName("CODIGO").AsString(), "7891");
  EXPECT_EQ(ds.FindField("descricao"), nullptr);
  ds.Close();
  ds.SQL() = {"SELECT idGrupo, descricao FROM grupos ORDER BY idGrupo"};
  ds.Open();
  // Nothing of the former text's columns may linger: these names were found before the text was
  // replaced.
  EXPECT_EQ(ds.FindField("nome"), nullptr);
  EXPECT_EQ(ds.FieldIndex("codigo"), -1);
  EXPECT_THROW(ds.FieldByName("idProduto"), EDatabaseError);
  // Position 1 in the new text; a position remembered from the former text would point at the
  // wrong column.
  EXPECT_EQ(ds.FieldByName("DESCRICAO").Index(), 1);
  ds.Edit();
  ds.FieldByName("Descricao") = Variant("Bebidas frias");
  ds.Post();
  Conn().Commit();
  EXPECT_EQ(Scalar("SELECT descricao FROM grupos WHERE idGrupo = 1"), "Bebidas frias");
}

// Row after row, each save writes what that row changed: the same columns again, others, none, a new row and an
// edit of the new row, in turn.
TEST_F(DataSet, EachSaveWritesTheColumnsItsRowChanged) {
  TQueryDataSet ds(Conn(), "zqProdutos");
  OpenProdutos(ds);
  struct Caso {
    int idProduto;  // 0: a new row
    const char* nome;    // nullptr: left as it is
    const char* preco;   // nullptr: left as it is
  };
  // Row 1 is changed twice with different columns, row 2 is once posted without a change, and one
  // of the new rows has no price. A statement kept from one save must not be used for a save with
  // other columns.
  const Caso casos[] = {
      {1, "Água mineral", nullptr}, {2, "Sabão em barra", nullptr}, {3, nullptr, "7.5"}, {1, "Água com gás", "3"},
      {2, nullptr, nullptr},        {0, "Chá", "4.25"},             {0, "Mate", nullptr}, {3, "Suco de uva", "8"},
  };
  std::vector<int32_t> novos;
  for (const Caso& c : casos) {
    if (c.idProduto == 0) {
      ds.Append();
    } else {
      ASSERT_TRUE(ds.Locate("idProduto", {Variant(int32_t{c.idProduto})}));
      ds.Edit();
    }
    if (c.nome) ds.FieldByName("nome") = Variant(c.nome);
    if (c.preco) ds.FieldByName("preco") = Variant(Currency::Parse(c.preco));
    ds.Post();
    // The generated key is read back after the post, since the checks below need it to find the
    // new rows.
    if (c.idProduto == 0) novos.push_back(ds.FieldByName("idProduto").AsInteger());
  }
  ASSERT_EQ(novos.size(), 2u);
  // The first new row once more, now by edit.
  ASSERT_TRUE(ds.Locate("idProduto", {Variant(novos[0])}));
  ds.Edit();
  ds.FieldByName("preco") = Variant(Currency::Parse("4.5"));
  ds.Post();
  Conn().Commit();
  // The server skips nulls when joining with a separator, so a null price is shown as "-" to keep
  // its place. The joining is done on the server, which writes all four decimals, as in 3.0000.
  auto linha = [&](int32_t id) {
    return Scalar("SELECT CONCAT_WS('|', nome, un, COALESCE(preco, '-')) FROM produtos WHERE idProduto = " +
                  std::to_string(id));
  };
  EXPECT_EQ(linha(1), "Água com gás|UN|3.0000");
  EXPECT_EQ(linha(2), "Sabão em barra|UN|4.0000");
  EXPECT_EQ(linha(3), "Suco de uva|UN|8.0000");
  EXPECT_EQ(linha(novos[0]), "Chá|UN|4.5000");
  EXPECT_EQ(linha(novos[1]), "Mate|UN|-");
  // Three rows to begin with and two new ones; no edit was turned into an insert.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM produtos"), "5");
}

// A save after the connection moved to another database writes there, and one after the table changed still
// writes: nothing of the earlier statement is used past either.
TEST_F(DataSet, SavesFollowTheDatabaseAndTheTableOfTheMoment) {
  const std::string outro = DatabaseName() + "_b";
  // The copy has the same structure and rows, so a save sent to the wrong database would succeed
  // there and only the final checks would tell.
  Conn().ExecScript("CREATE DATABASE " + outro + "; CREATE TABLE " + outro + ".produtos LIKE produtos; INSERT INTO " +
                    outro + ".produtos SELECT * FROM produtos;");
  struct Apagar {
    db::TConnection& c;
    std::string nome;
    // Drops the second database however the test ends, also after a failed assertion. Errors are
    // swallowed because an exception leaving a destructor would end the whole program.
    ~Apagar() {
      try {
        c.ExecDirect("DROP DATABASE IF EXISTS " + nome);
      } catch (...) {
      }
    }
  } apagar{Conn(), outro};
  // Declared after the guard above and so destroyed before it: the data set is gone by the time
  // the database is dropped.
  TQueryDataSet ds(Conn(), "zqProdutos");
  ds.SQL() = {"SELECT * FROM produtos ORDER BY idProduto"};
  // A complete round of open, edit, post, commit and close. Opening stands on the first row, which
  // is product 1 by the text's order, so each round writes to the same key.
  auto gravarNome = [&](const char* nome) {
    ds.Open();
    ds.Edit();
    ds.FieldByName("nome") = Variant(nome);
    ds.Post();
    Conn().Commit();
    ds.Close();
  };
  gravarNome("Água da primeira base");
  Conn().SelectDatabase(outro);
  gravarNome("Água da segunda base");
  // The table changes between two saves with the same text, so a statement prepared for its former
  // shape must not get in the way.
  Conn().ExecDirect("ALTER TABLE produtos ADD COLUMN extra INT");
  gravarNome("Água depois da coluna nova");
  Conn().SelectDatabase(DatabaseName());
  EXPECT_EQ(Scalar("SELECT nome FROM produtos WHERE idProduto = 1"), "Água da primeira base");
  // The third save replaced the second one's text in the second database, while the first database
  // kept its own.
  EXPECT_EQ(Scalar("SELECT nome FROM " + outro + ".produtos WHERE idProduto = 1"), "Água depois da coluna nova");
}

// An open for appending reads no rows, and asks the server for the columns only when the text, the session, the
// database or the schema is new since the last rows read; a row appended then is stored as after a whole open.
TEST_F(DataSet, AnEmptyOpenAsksForColumnsOnlyWhenTheyMayHaveChanged) {
  TQueryDataSet ds(Conn(), "zqVazio");
  ds.SQL() = {"SELECT p.*, g.descricao AS grupo", "", "FROM produtos p", "LEFT JOIN grupos g ON g.idGrupo = p.idGrupo",
              "", "", "ORDER BY p.idProduto"};
  // Reads the session's count of statements sent. This query is itself counted, so the difference
  // between two readings is one more than what was sent between them.
  auto perguntas = [&] {
    db::TQuery q(Conn(), "SHOW SESSION STATUS LIKE 'Questions'");
    q.Open();
    return q.Field(1).AsInt64();
  };
  // Lists the columns in order, with "(ro)" after the read-only ones, so one comparison covers
  // names, order and the right to write.
  auto colunas = [&] {
    std::string nomes;
    for (const auto& f : ds.Fields()) nomes += f->FieldName() + (f->ReadOnly ? "(ro) " : " ");
    return nomes;
  };
  // A full open comes first, so the data set already knows the columns when the first empty open
  // below expects to send nothing.
  ds.Open();
  ASSERT_EQ(ds.RecordCount(), 3);
  const std::string todas = colunas();
  ASSERT_EQ(todas, "idProduto nome un idGrupo preco obs grupo(ro) ");
  // The new column belongs to the product's own columns, which the text lists first, so it comes
  // before the group name.
  const std::string comExtra = "idProduto nome un idGrupo preco obs extra grupo(ro) ";
  ds.Close();
  // Each step starts from what the one before it left. Going back to the first text costs a
  // statement again, as only the last text's columns are remembered.
  const struct Passo {
    const char* what;
    std::function<void()> before;
    int64_t sent;  // statements the empty open sends
    bool extra;  // the table's new column stands among the columns
  } passos[] = {
      {"the text read last", [] {}, 0, false},
      {"again", [] {}, 0, false},
      {"another text", [&] { ds.SQL()[4] = "WHERE p.idGrupo = 1"; }, 1, false},
      {"that text again", [] {}, 0, false},
      {"the first text back", [&] { ds.SQL()[4] = ""; }, 1, false},
      {"a new session", [&] { Conn().Close(); Conn().Open(); }, 1, false},
      {"a changed table", [&] { Conn().ExecDirect("ALTER TABLE produtos ADD COLUMN extra INT"); }, 1, true},
      {"the changed table again", [] {}, 0, true},
  };
  for (const Passo& p : passos) {
    // Runs before the first reading, so that statements sent by the step itself, such as the
    // change to the table, are not counted.
    p.before();
    const int64_t antes = perguntas();
    ds.OpenEmpty();
    // If the first reading is 10 and the open sends one statement, the second reading is 12 with
    // itself counted, and 12 - 10 - 1 = 1.
    EXPECT_EQ(perguntas() - antes - 1, p.sent) << p.what;
    EXPECT_TRUE(ds.Active()) << p.what;
    EXPECT_EQ(ds.RecordCount(), 0) << p.what;
    EXPECT_TRUE(ds.Eof()) << p.what;
    const std::string esperadas = p.extra ? comExtra : todas;
    EXPECT_EQ(colunas(), esperadas) << p.what;
    ds.Close();
  }
  // The columns are known from the last step, so this append relies wholly on the remembered ones,
  // including the key the server generates.
  ds.OpenEmpty();
  ds.Append();
  ds.FieldByName("nome") = Variant("Chá");
  ds.FieldByName("idGrupo") = Variant(int32_t{1});
  ds.FieldByName("preco") = Variant(Currency::Parse("4.5"));
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
  // The three products took keys 1 to 3, so the server gives 4.
  EXPECT_EQ(ds.FieldByName("idProduto").AsInteger(), 4);
  Conn().Commit();
  // The unit was never set and holds the table's default, and the two columns left null show as
  // "-".
  EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', idProduto, nome, un, idGrupo, preco, COALESCE(obs, '-'), COALESCE(extra, "
                   "'-')) FROM produtos WHERE nome = 'Chá'"),
            "4|Chá|UN|1|4.5000|-|-");
}

}  // namespace
