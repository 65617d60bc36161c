/*
 * Exercises TConnection and TQuery against a live MariaDB server: bound values, stored and forward
 * reads, transactions, savepoints, error numbers, lost sessions and the reuse of prepared
 * statements. The fixture creates the table valores for each test, which then writes through named
 * parameters and reads through fields. Sessions run with autocommit off, so a write opens a
 * transaction and other connections see it only after Commit; tests that need such an observer
 * open a second connection. Where a session has to die, the fixture's own connection kills it and
 * stays alive to check what remained.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "support/db_test.h"

using db::EDatabaseError;
using db::TConnection;
using db::TFieldType;
using db::TQuery;

namespace {

// Every column of valores except id accepts null, so a test can insert a row by naming just the
// columns it cares about. InnoDB is required: the rollback and savepoint tests depend on a
// transactional engine.
class Database : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the table would be created even though the setup before it had failed.
    if (HasFatalFailure()) return;
    Conn().ExecDirect(
        "CREATE TABLE valores (id INT AUTO_INCREMENT PRIMARY KEY, texto VARCHAR(100), texto4 VARCHAR(20) CHARACTER "
        "SET utf8mb4, pequeno TINYINT, inteiro INT, grande BIGINT, valor DECIMAL(18,4), real_ DOUBLE, data DATE, "
        "hora TIME, momento DATETIME, binario BLOB, memo MEDIUMTEXT) ENGINE=InnoDB");
  }

  // Writes one value into a column and reads it back.
  Variant RoundTrip(const std::string& column, const Variant& value) {
    // A column name cannot be a bound parameter, so it is joined into the text; the value goes
    // through :v and is never part of the SQL.
    TQuery ins(Conn(), "INSERT INTO valores (" + column + ") VALUES (:v)");
    ins.ParamByName("v") = value;
    ins.ExecSQL();
    TQuery sel(Conn(), "SELECT " + column + " FROM valores WHERE id = :id");
    // Looking the row up by its generated id keeps repeated calls apart, because rows of earlier
    // calls stay in the table. The read uses the inserting connection, so it sees the row without
    // a commit.
    sel.ParamByName("id") = static_cast<int64_t>(ins.LastInsertId());
    sel.Open();
    EXPECT_FALSE(sel.Eof());
    return sel.Field(0);
  }
};

TEST_F(Database, ParameterRoundTrips) {
  // The expected value differs in form where the column or the date arithmetic changes it. True
  // comes back from TINYINT as 1. Day 0 is 1899-12-30, and 1899-12-29 06:00 is -1.25, because the
  // quarter day is counted away from zero. DECIMAL(18,4) leaves 14 digits before the point, which
  // the largest amount fills. The blob gives its length, 5, because it starts with a zero byte
  // that would otherwise end the string.
  struct Case {
    const char* column;
    Variant in;
    Variant out;
  } cases[] = {
      {"texto", Variant("O'Neil \"aspas\" \\barra\\ ; DROP TABLE valores; --"),
       Variant("O'Neil \"aspas\" \\barra\\ ; DROP TABLE valores; --")},
      {"texto", Variant("Ação São João ç ã é ü"), Variant("Ação São João ç ã é ü")},
      {"texto4", Variant("emoji 😀 ok"), Variant("emoji 😀 ok")},
      {"texto", Variant(""), Variant("")},
      {"pequeno", Variant(int32_t{-128}), Variant(int32_t{-128})},
      {"inteiro", Variant(std::numeric_limits<int32_t>::min()), Variant(std::numeric_limits<int32_t>::min())},
      {"inteiro", Variant(std::numeric_limits<int32_t>::max()), Variant(std::numeric_limits<int32_t>::max())},
      {"grande", Variant(std::numeric_limits<int64_t>::min()), Variant(std::numeric_limits<int64_t>::min())},
      {"grande", Variant(std::numeric_limits<int64_t>::max()), Variant(std::numeric_limits<int64_t>::max())},
      {"valor", Variant(Currency::Parse("-1234.5678")), Variant(Currency::Parse("-1234.5678"))},
      {"valor", Variant(Currency::Parse("99999999999999.9999")), Variant(Currency::Parse("99999999999999.9999"))},
      {"valor", Variant(Currency::Parse("0.0001")), Variant(Currency::Parse("0.0001"))},
      {"real_", Variant(0.1), Variant(0.1)},
      {"pequeno", Variant(true), Variant(int32_t{1})},
      {"data", Variant::Date(EncodeDate(1899, 12, 30)), Variant::Date(0)},
      {"data", Variant::Date(EncodeDate(2099, 12, 31)), Variant::Date(EncodeDate(2099, 12, 31))},
      {"data", Variant::Date(EncodeDate(1850, 6, 1)), Variant::Date(EncodeDate(1850, 6, 1))},
      {"hora", Variant::Time(EncodeTime(23, 59, 59)), Variant::Time(EncodeTime(23, 59, 59))},
      {"momento", Variant::DateTime(EncodeDateTime(2099, 12, 31, 23, 59, 59)),
       Variant::DateTime(EncodeDateTime(2099, 12, 31, 23, 59, 59))},
      {"momento", Variant::DateTime(EncodeDateTime(1899, 12, 29, 6, 0, 0)), Variant::DateTime(-1.25)},
      {"binario", Variant::Blob(std::string("\0\xFF\x01'\\", 5)), Variant::Blob(std::string("\0\xFF\x01'\\", 5))},
      {"memo", Variant(std::string(70000, 'x')), Variant(std::string(70000, 'x'))},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.column, c.in), c.out) << c.column << " " << c.in.AsString();
  // A default Variant is bound as NULL, and each listed column type must report it as null when
  // read.
  for (const char* column : {"texto", "pequeno", "inteiro", "grande", "valor", "real_", "data", "hora", "momento",
                             "binario", "memo"})
    EXPECT_TRUE(RoundTrip(column, Variant()).IsNull()) << column;
}

// utf8mb3 stores at most three bytes for a character and the emoji takes four. The insert must
// fail; outside strict mode the server would store a damaged text and only raise a warning.
TEST_F(Database, FourByteTextIntoThreeByteColumnIsAnError) {
  Conn().ExecDirect("CREATE TABLE antiga (t VARCHAR(10)) CHARACTER SET utf8mb3");
  TQuery q(Conn(), "INSERT INTO antiga VALUES (:t)");
  q.ParamByName("t") = "😀";
  EXPECT_THROW(q.ExecSQL(), EDatabaseError);
}

TEST_F(Database, FieldMetadataAndAccess) {
  Conn().ExecDirect("INSERT INTO valores (texto, valor, data) VALUES ('a', 1.5, '2021-01-17'), ('b', NULL, NULL)");
  // The aliases separate the two kinds of name in the metadata: name and table carry nome and v,
  // while orgName and orgTable keep texto and valores.
  TQuery q(Conn(), "SELECT id, texto AS nome, valor, real_, data, momento, binario, memo, grande FROM valores v ORDER BY id");
  q.Open();
  ASSERT_EQ(q.FieldCount(), 9);
  EXPECT_EQ(q.RecordCount(), 2u);
  const db::TFieldInfo& id = q.FieldInfo(0);
  EXPECT_TRUE(id.primaryKey);
  EXPECT_TRUE(id.autoIncrement);
  EXPECT_EQ(id.type, TFieldType::ftInteger);
  EXPECT_EQ(q.FieldInfo(1).name, "nome");
  EXPECT_EQ(q.FieldInfo(1).orgName, "texto");
  EXPECT_EQ(q.FieldInfo(1).table, "v");
  EXPECT_EQ(q.FieldInfo(1).orgTable, "valores");
  // The size is the declared 100 characters, not a byte length, which would be larger in a
  // multi-byte character set.
  EXPECT_EQ(q.FieldInfo(1).size, 100u);
  EXPECT_EQ(q.FieldInfo(2).type, TFieldType::ftBCD);
  EXPECT_EQ(q.FieldInfo(2).decimals, 4u);
  EXPECT_EQ(q.FieldInfo(3).type, TFieldType::ftFloat);
  EXPECT_EQ(q.FieldInfo(4).type, TFieldType::ftDate);
  EXPECT_EQ(q.FieldInfo(5).type, TFieldType::ftDateTime);
  EXPECT_EQ(q.FieldInfo(6).type, TFieldType::ftBlob);
  EXPECT_EQ(q.FieldInfo(7).type, TFieldType::ftMemo);
  EXPECT_EQ(q.FieldInfo(8).type, TFieldType::ftLargeint);
  // Field names are matched without regard to letter case.
  EXPECT_EQ(q.FieldByName("NOME").AsString(), "a");
  EXPECT_EQ(q.FieldByName("valor").AsFloat(), 1.5);
  // The column has four decimals, yet the text form drops the trailing zeros: 1.5, not 1.5000.
  EXPECT_EQ(q.FieldByName("valor").AsString(), "1.5");
  EXPECT_EQ(q.FieldByName("data").AsDateTime(), EncodeDate(2021, 1, 17));
  EXPECT_THROW(q.FieldByName("naoexiste"), EDatabaseError);
  q.Next();
  EXPECT_FALSE(q.Eof());
  EXPECT_TRUE(q.IsNull(2));
  // A null amount reads as zero, so only IsNull tells it from a stored zero.
  EXPECT_EQ(q.FieldByName("valor").AsCurrency(), Currency());
  q.Next();
  EXPECT_TRUE(q.Eof());
  // Next at the end is harmless: the query stays at Eof and does not throw.
  q.Next();
  EXPECT_TRUE(q.Eof());
}

// A forward read gives the rows a stored read gives, values longer than its first buffers included, and a read
// left half-way leaves the session ready for the next statement.
TEST_F(Database, AForwardReadGivesTheStoredRowsAndLeavesTheSessionReadyWhenLeftHalfWay) {
  // The sizes make the rows uneven: an all-null row follows a filled one, a 70000-character memo
  // follows a null, and the last memo has 75000. Data left over from one row would therefore show
  // up in the comparison with the stored read.
  const std::string longo(70000, 'x'), medio(5000, 'y');
  TQuery ins(Conn(), "INSERT INTO valores (texto, valor, data, binario, memo) VALUES (:t, :v, :d, :b, :m)");
  const std::vector<std::tuple<Variant, Variant, Variant, Variant, Variant>> linhas = {
      {Variant("a"), Variant(Currency::Parse("1.5")), Variant::Date(EncodeDate(2021, 1, 17)), Variant::Blob(medio),
       Variant("curto")},
      {Variant(), Variant(), Variant(), Variant(), Variant()},
      {Variant("c"), Variant(Currency::Parse("-2.25")), Variant(), Variant::Blob("z"), Variant(longo)},
      {Variant("d"), Variant(), Variant(), Variant(), Variant(longo + medio)},
  };
  for (const auto& [t, v, d, b, m] : linhas) {
    ins.ParamByName("t") = t;
    ins.ParamByName("v") = v;
    ins.ParamByName("d") = d;
    ins.ParamByName("b") = b;
    ins.ParamByName("m") = m;
    ins.ExecSQL();
  }
  const std::string sql = "SELECT id, texto, valor, data, binario, memo FROM valores ORDER BY id";
  TQuery guardada(Conn(), sql);
  std::vector<std::vector<Variant>> esperado;
  for (guardada.Open(); !guardada.Eof(); guardada.Next()) {
    esperado.emplace_back();
    for (int k = 0; k < guardada.FieldCount(); ++k) esperado.back().push_back(guardada.Field(k));
  }
  guardada.Close();
  ASSERT_EQ(esperado.size(), linhas.size());
  // Column 4 is binario and column 5 is memo. Checking the stored read against the original text
  // first matters, since two reads that cut a value alike would still agree with each other.
  EXPECT_EQ(esperado[0][4].AsString(), medio);
  EXPECT_EQ(esperado[3][5].AsString(), longo + medio);
  TQuery q(Conn(), sql);
  size_t n = 0;
  for (q.OpenForward(); !q.Eof(); q.Next(), ++n) {
    // Stops before esperado is indexed past its end if the forward read returns too many rows; the
    // count after the loop catches too few.
    ASSERT_LT(n, esperado.size());
    ASSERT_EQ(q.FieldCount(), 6);
    for (int k = 0; k < q.FieldCount(); ++k) {
      EXPECT_EQ(q.Field(k).IsNull(), esperado[n][static_cast<size_t>(k)].IsNull()) << n << "," << k;
      EXPECT_EQ(q.Field(k).AsString(), esperado[n][static_cast<size_t>(k)].AsString()) << n << "," << k;
    }
  }
  EXPECT_EQ(n, esperado.size());
  // Next moves to the second of four rows, so Close happens with two still unread. The client
  // protocol refuses a new command while rows of an unbuffered result are pending, so the COUNT
  // works only if Close has dealt with them.
  q.OpenForward();
  ASSERT_FALSE(q.Eof());
  q.Next();
  q.Close();
  TQuery conta(Conn(), "SELECT COUNT(*) FROM valores");
  conta.Open();
  EXPECT_EQ(conta.Field(0).AsInteger(), 4);
  // The query that was abandoned must also start again from its first row.
  q.OpenForward();
  EXPECT_EQ(q.FieldByName("texto").AsString(), "a");
}

// A result read whole goes back to any of its rows, and on from there; a forward read cannot.
TEST_F(Database, AStoredResultMovesToAnyRowAndReadsOnFromIt) {
  Conn().ExecDirect("INSERT INTO valores (texto, valor) VALUES ('a', 1), ('b', NULL), ('c', 3.5)");
  TQuery q(Conn(), "SELECT texto, valor FROM valores ORDER BY id");
  q.Open();
  // Rows count from 0, so 3 is the position just past a three-row result. There Eof is true, the
  // text is empty and the amount is null. The cases jump forward, back, past the end and in again,
  // which shows that reaching the end does not finish the result.
  const struct {
    uint64_t linha;
    const char* texto;  // nullptr: past the last row
    bool valorNulo;
  } casos[] = {{2, "c", false}, {0, "a", false}, {1, "b", true}, {3, nullptr, true}, {1, "b", true}};
  for (const auto& k : casos) {
    SCOPED_TRACE(k.linha);
    q.MoveTo(k.linha);
    ASSERT_EQ(q.Eof(), k.texto == nullptr);
    EXPECT_EQ(q.Field(0).AsString(), k.texto ? k.texto : "");
    EXPECT_EQ(q.Field(1).IsNull(), k.valorNulo);
  }
  // The last case stopped on row 1, so Next must lead to row 2, \"c\".
  q.Next();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field(0).AsString(), "c");
  EXPECT_EQ(q.Field(1).AsCurrency(), Currency::Parse("3.5"));
  q.Next();
  EXPECT_TRUE(q.Eof());

  q.OpenForward();
  // A forward read keeps no earlier rows to return to, and a closed query has no rows, so both
  // refuse MoveTo, even for row 0.
  EXPECT_THROW(q.MoveTo(0), EDatabaseError);
  q.Close();
  EXPECT_THROW(q.MoveTo(0), EDatabaseError);
}

TEST_F(Database, ParametersNamedTwiceMissingOrUnknown) {
  TQuery q(Conn(), "SELECT :a + :b + :a AS total");
  // Three markers but two names, so two parameters; the value of a reaches both of its markers,
  // giving 1 + 10 + 1 = 12.
  EXPECT_EQ(q.Params().size(), 2u);
  q.ParamByName("a") = int32_t{1};
  // Open must refuse a parameter that was never given a value, and name it in the message, instead
  // of sending NULL in its place.
  try {
    q.Open();
    FAIL() << "a missing parameter must be refused";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("'b'"), std::string::npos) << e.what();
  }
  q.ParamByName("B") = int32_t{10};
  q.Open();
  EXPECT_EQ(q.Field(0).AsInt64(), 12);
  EXPECT_THROW(q.ParamByName("c"), EDatabaseError);
  // An explicit null is a value.
  q.ParamByName("b").SetNull();
  q.Open();
  // Any sum with NULL is NULL. Opening without an error shows that a parameter set to null differs
  // from one not set.
  EXPECT_TRUE(q.Field(0).IsNull());
}

// Values given in any order and letter case reach every marker of their name, run after run, and a parameter's
// place in Params() is the place Param(index) gives.
TEST_F(Database, EveryMarkerTakesItsParametersValueWhateverTheOrderTheyAreGivenIn) {
  // Six markers give three parameters, listed in the order they first appear and spelled as in
  // that first marker, hence \"B\" in capitals. The markers read c, a, b, a, b, c, so a=1, b=2,
  // c=3 yields 312123.
  TQuery q(Conn(), "SELECT CONCAT(:c, :a, :B, :A, :b, :C) AS t");
  ASSERT_EQ(q.Params().size(), 3u);
  EXPECT_EQ(q.Params()[0].Name(), "c");
  EXPECT_EQ(q.Params()[1].Name(), "a");
  EXPECT_EQ(q.Params()[2].Name(), "B");
  const struct Run {
    std::vector<std::pair<std::string, std::string>> values;  // in the order they are given
    const char* expected;
  } runs[] = {
      {{{"a", "1"}, {"b", "2"}, {"c", "3"}}, "312123"},
      {{{"C", "x"}, {"A", "y"}, {"B", "z"}}, "xyzyzx"},
      {{{"b", "4"}, {"b", "5"}, {"a", "6"}}, "x6565x"},  // the last value of a name counts; c is kept
      {{{"c", "7"}, {"c", "8"}, {"a", "9"}, {"c", "0"}}, "095950"},
  };
  for (const Run& r : runs) {
    for (const auto& [nome, valor] : r.values) q.ParamByName(nome) = valor;
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), r.expected);
  }
  // Positions follow first appearance, not the alphabet: 0 is c, 1 is a, 2 is b. With p, q and r
  // the markers give pqrqrp.
  q.Param(0) = "p";
  q.Param(1) = "q";
  q.Param(2) = "r";
  q.Open();
  EXPECT_EQ(q.Field(0).AsString(), "pqrqrp");
  // Index and name lead to the same object, so a value set one way is seen the other way.
  // FindParam answers an unknown name with nullptr, where ParamByName throws.
  EXPECT_EQ(&q.Param(2), &q.ParamByName("b"));
  EXPECT_EQ(&q.Param(0), q.FindParam("C"));
  EXPECT_EQ(q.FindParam("d"), nullptr);
  // A new text has its own parameters, none with a value yet.
  q.SetSQL("SELECT :b - :a AS d");
  ASSERT_EQ(q.Params().size(), 2u);
  EXPECT_EQ(q.Params()[0].Name(), "b");
  // Both names also existed in the previous text with values set, so the refusal shows that SetSQL
  // carries none of them over.
  EXPECT_THROW(q.Open(), EDatabaseError);
  q.ParamByName("a") = int32_t{3};
  q.ParamByName("b") = int32_t{10};
  q.Open();
  EXPECT_EQ(q.Field(0).AsInt64(), 7);
}

// Follows rows from a second connection: none while the insert is pending, none after a rollback,
// two after a commit. The insert opens its transaction without StartTransaction being called.
TEST_F(Database, CommitAndRollbackSeenFromAnotherConnection) {
  auto other = Connect();
  auto count = [&]() {
    TQuery q(*other, "SELECT COUNT(*) FROM valores");
    q.Open();
    int64_t n = q.Field(0).AsInt64();
    other->Commit();  // ends the snapshot of the reader
    return n;
  };
  TQuery ins(Conn(), "INSERT INTO valores (texto) VALUES (:t)");
  ins.ParamByName("t") = "um";
  ins.ExecSQL();
  EXPECT_TRUE(Conn().InTransaction());
  EXPECT_EQ(count(), 0);
  Conn().Rollback();
  EXPECT_FALSE(Conn().InTransaction());
  EXPECT_EQ(count(), 0);
  Conn().StartTransaction();
  EXPECT_TRUE(Conn().InTransaction());
  // The parameter keeps its value across the rollback, so the same query inserts \"um\" twice more
  // without being given it again.
  ins.ExecSQL();
  ins.ExecSQL();
  Conn().Commit();
  EXPECT_EQ(count(), 2);
  // Closing a connection rolls back what it had not committed.
  {
    // The inner block destroys the query first and then the connection, with the insert still
    // uncommitted; the count must stay at 2.
    auto third = Connect();
    TQuery q(*third, "INSERT INTO valores (texto) VALUES ('perdido')");
    q.ExecSQL();
  }
  EXPECT_EQ(count(), 2);
}

TEST_F(Database, ASavepointUndoesOnlyWhatCameAfterItAndTheCommitKeepsTheRest) {
  auto other = Connect();
  // Reads through the other connection, so it lists committed rows only; its own Commit ends the
  // read transaction, letting the next call see newer data.
  auto textos = [&]() {
    TQuery q(*other, "SELECT texto FROM valores ORDER BY id");
    q.Open();
    std::string lidos;
    for (; !q.Eof(); q.Next()) lidos += q.Field(0).AsString() + ";";
    other->Commit();
    return lidos;
  };
  TQuery ins(Conn(), "INSERT INTO valores (texto) VALUES (:t)");
  auto inserir = [&](const char* texto) {
    ins.ParamByName("t") = texto;
    ins.ExecSQL();
  };
  // The sequence leaves two of four rows: \"antes\" precedes the first savepoint, \"desfeito\" and
  // \"de novo\" are each undone by returning to it, and \"mantido\" comes after the second
  // savepoint, which is released and not rolled back.
  inserir("antes");
  const std::string primeiro = Conn().Savepoint();
  inserir("desfeito");
  Conn().RollbackToSavepoint(primeiro);
  // The savepoint stays after a rollback to it, and each draw has a name of its own.
  inserir("de novo");
  Conn().RollbackToSavepoint(primeiro);
  const std::string segundo = Conn().Savepoint();
  EXPECT_NE(primeiro, segundo);
  inserir("mantido");
  // Releasing a savepoint removes only the mark. Its rows stay pending and the transaction stays
  // open, so the other connection still reads nothing.
  Conn().ReleaseSavepoint(segundo);
  EXPECT_TRUE(Conn().InTransaction());
  EXPECT_EQ(textos(), "");
  Conn().Commit();
  EXPECT_EQ(textos(), "antes;mantido;");

  // After the commit the savepoints are gone; a name not drawn here never reaches the server.
  try {
    // This name was drawn here, so it is sent, and the error number is the server's own.
    Conn().RollbackToSavepoint(primeiro);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorNumber(), 1305);
  }
  // A savepoint name has to be written into the SQL text because it cannot be bound, so any name
  // of another form is refused before sending, in both methods. The table is read again afterwards
  // to show it is still there.
  for (const char* nome : {"x; DROP TABLE valores", "sp_", "sp_1a", ""}) {
    EXPECT_THROW(Conn().RollbackToSavepoint(nome), EDatabaseError) << nome;
    EXPECT_THROW(Conn().ReleaseSavepoint(nome), EDatabaseError) << nome;
  }
  EXPECT_EQ(textos(), "antes;mantido;");
}

TEST_F(Database, AnOpenTransactionSeesWhatOtherStationsCommit) {
  TQuery ins(Conn(), "INSERT INTO valores (texto) VALUES ('meu')");
  ins.ExecSQL();
  // The three calls return 1, 1 and 2 inside one open transaction. Under repeatable read the third
  // would still be 1, from the snapshot taken by the first; 2 requires each statement to read what
  // is committed when it starts.
  auto count = [&]() {
    TQuery q(Conn(), "SELECT COUNT(*) FROM valores");
    q.Open();
    return q.Field(0).AsInt64();
  };
  EXPECT_EQ(count(), 1);
  auto other = Connect();
  TQuery outro(*other, "INSERT INTO valores (texto) VALUES ('outra estação')");
  outro.ExecSQL();
  EXPECT_EQ(count(), 1);
  other->Commit();
  // Still inside its own transaction, which keeps its uncommitted row.
  EXPECT_TRUE(Conn().InTransaction());
  EXPECT_EQ(count(), 2);
}

TEST_F(Database, ErrorNumbers) {
  Conn().ExecDirect("CREATE TABLE chaves (id INT PRIMARY KEY)");
  TQuery ins(Conn(), "INSERT INTO chaves VALUES (:id)");
  ins.ParamByName("id") = int32_t{1};
  ins.ExecSQL();
  try {
    // The parameter still holds 1, so the second run repeats the primary key.
    ins.ExecSQL();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorNumber(), db::erDupEntry);
    EXPECT_EQ(e.SqlState(), "23000");
  }
  try {
    TQuery q(Conn(), "SELECT * FROM nao_existe");
    q.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorNumber(), db::erNoSuchTable);
  }
  // The connection stays usable after errors.
  EXPECT_TRUE(Conn().Ping());
}

TEST_F(Database, UnreachableServerFailsFastWithNumberAndAddress) {
  db::TConnectionParams tcp = testsupport::ServerParams(false);
  // With the socket path cleared the connection has to go through TCP, where the port counts.
  tcp.socket.clear();
  tcp.port = 1;  // nothing listens there
  tcp.connectTimeoutSeconds = 3;
  auto start = std::chrono::steady_clock::now();
  try {
    TConnection c(tcp);
    FAIL();
  } catch (const EDatabaseError& e) {
    // Either client number is accepted, but the message must give the host and port that were
    // tried and must not contain the password.
    EXPECT_TRUE(e.ErrorNumber() == db::crConnectionError || e.ErrorNumber() == db::crConnHostError) << e.ErrorNumber();
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:1"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find(tcp.password), std::string::npos);
  }
  // The limit lies well above the 3-second connect timeout, so a slow machine passes while a
  // connect that ignores the timeout does not. The steady clock is unaffected by changes to the
  // system time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  db::TConnectionParams sock = testsupport::ServerParams();
  sock.socket = "/nonexistent/mysqld.sock";
  try {
    TConnection c(sock);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorNumber(), db::crConnectionError);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/mysqld.sock"), std::string::npos) << e.what();
  }
  db::TConnectionParams wrong = testsupport::ServerParams();
  // Here the server is reached and turns the login down, so the number is the server's access
  // error and not a client connection error.
  wrong.password += "x";
  try {
    TConnection c(wrong);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorNumber(), db::erAccessDenied);
  }
}

TEST_F(Database, LostConnectionIsReportedNotHidden) {
  auto victim = Connect();
  TQuery id(*victim, "SELECT CONNECTION_ID()");
  id.Open();
  int64_t threadId = id.Field(0).AsInt64();
  // This row is left uncommitted on purpose: reconnecting unnoticed would lose it without the
  // caller knowing, so the loss has to surface as an error.
  TQuery ins(*victim, "INSERT INTO valores (texto) VALUES ('pendente')");
  ins.ExecSQL();
  TQuery kill(Conn(), "KILL :id");
  kill.ParamByName("id") = threadId;
  kill.ExecSQL();
  try {
    TQuery q(*victim, "SELECT 1");
    q.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    // The number depends on how the client learns of the kill, so three are accepted.
    EXPECT_TRUE(e.ErrorNumber() == db::crServerGone || e.ErrorNumber() == db::crServerLost || e.ErrorNumber() == 1927)
        << e.ErrorNumber() << " " << e.what();
  }
  // No statement may bring the session back by itself: Ping stays false and the next command fails
  // too. The final count of 0 shows that the server rolled the pending row back.
  EXPECT_FALSE(victim->Ping());
  EXPECT_THROW(victim->ExecDirect("SELECT 1"), EDatabaseError);
  TQuery count(Conn(), "SELECT COUNT(*) FROM valores");
  count.Open();
  EXPECT_EQ(count.Field(0).AsInt64(), 0);
}

TEST_F(Database, ScriptsTriggersFunctionsAndSessionSettings) {
  // The trigger body contains semicolons of its own, so ExecScript must keep everything from BEGIN
  // to END together and not cut at each one.
  Conn().ExecScript(
      "CREATE TABLE estoque (id INT PRIMARY KEY, qtde DECIMAL(18,4) NOT NULL DEFAULT 0);\n"
      "CREATE TABLE mov (id INT PRIMARY KEY, idEstoque INT, qtde DECIMAL(18,4));\n"
      "CREATE TRIGGER mov_ai AFTER INSERT ON mov FOR EACH ROW BEGIN\n"
      "  IF (@exec_trigger IS NULL) THEN\n"
      "    UPDATE estoque SET qtde = qtde + NEW.qtde WHERE id = NEW.idEstoque;\n"
      "  END IF;\n"
      "END;\n"
      "CREATE FUNCTION dobro(x INT) RETURNS INT DETERMINISTIC RETURN x * 2;\n"
      "INSERT INTO estoque VALUES (1, 0);");
  TQuery mov(Conn(), "INSERT INTO mov VALUES (:id, 1, :q)");
  mov.ParamByName("id") = int32_t{1};
  mov.ParamByName("q") = Currency(5);
  mov.ExecSQL();
  // The trigger acts only while this session variable is null. The first movement raises the stock
  // from 0 to 5; the second, with the variable at 0, changes nothing, so the stock read below is
  // still 5.
  Conn().ExecDirect("SET @exec_trigger = 0");
  mov.ParamByName("id") = int32_t{2};
  mov.ExecSQL();
  Conn().ExecDirect("SET @exec_trigger = NULL");
  // The double-quoted text is a string only while ANSI_QUOTES is off; with it on, the server would
  // look for a column of that name.
  TQuery q(Conn(), "SELECT qtde, dobro(21), \"texto entre aspas duplas\", @@SESSION.sql_mode FROM estoque");
  q.Open();
  EXPECT_EQ(q.Field(0).AsCurrency(), Currency(5));
  EXPECT_EQ(q.Field(1).AsInteger(), 42);
  EXPECT_EQ(q.Field(2).AsString(), "texto entre aspas duplas");
  EXPECT_EQ(q.Field(3).AsString().find("ANSI_QUOTES"), std::string::npos);
  EXPECT_NE(Conn().ServerVersion().find("MariaDB"), std::string::npos);
  EXPECT_GE(Conn().ServerVersionNumber(), 50500u);
  EXPECT_EQ(Conn().CurrentDatabase(), DatabaseName());
  EXPECT_GE(Conn().LowerCaseTableNames(), 0);
  // A failing statement in the middle of a script stops it with the server's number.
  try {
    // The second statement repeats id 2 and fails, so the third must not run; the count for id 3
    // confirms it.
    Conn().ExecScript("INSERT INTO estoque VALUES (2, 0); INSERT INTO estoque VALUES (2, 0); INSERT INTO estoque VALUES (3, 0);");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorNumber(), db::erDupEntry);
  }
  TQuery n(Conn(), "SELECT COUNT(*) FROM estoque WHERE id = 3");
  n.Open();
  EXPECT_EQ(n.Field(0).AsInt64(), 0);
}

}  // namespace

namespace {

TEST_F(Database, ReopenAfterLossIsANewSessionAndTheInterruptedWorkStillFails) {
  // A connection built without parameters starts closed and refuses statements until SetParams and
  // Open have been called.
  db::TConnection victim;
  EXPECT_FALSE(victim.Connected());
  EXPECT_THROW(victim.ExecDirect("SELECT 1"), EDatabaseError);
  victim.SetParams(Params());
  victim.Open();
  ASSERT_TRUE(victim.Connected());
  victim.ExecDirect("SET @exec_trigger = 0");
  TQuery id(victim, "SELECT CONNECTION_ID()");
  id.Open();
  int64_t threadId = id.Field(0).AsInt64();
  int calls = 0;
  // The handler reopens the connection, yet the statement that met the loss still throws and is
  // not sent again: the transaction it belonged to is gone, and the caller has to know. One loss
  // calls the handler once.
  victim.OnConnectionLost = [&](TConnection& c) {
    ++calls;
    c.Close();
    c.Open();  // the operator chose to reconnect
  };
  TQuery kill(Conn(), "KILL :id");
  kill.ParamByName("id") = threadId;
  kill.ExecSQL();
  EXPECT_THROW(victim.ExecDirect("INSERT INTO valores (texto) VALUES ('x')"), EDatabaseError);
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(victim.Connected());
  // A null variable proves the session is new, since it was set to 0 before the loss. Autocommit 0
  // and utf8mb4 prove that reopening applies the session settings again.
  TQuery q(victim, "SELECT @exec_trigger IS NULL, @@SESSION.autocommit, @@SESSION.character_set_client");
  q.Open();
  EXPECT_EQ(q.Field(0).AsInteger(), 1);
  EXPECT_EQ(q.Field(1).AsInteger(), 0);
  EXPECT_EQ(q.Field(2).AsString(), "utf8mb4");
  victim.Close();
  EXPECT_FALSE(victim.Connected());
}

// Statements prepared on a session that was lost (or closed) belong to it; after Open they run on the new one
// and never mark the healthy connection as lost.
TEST_F(Database, StatementsPreparedBeforeALossRunOnTheNewSession) {
  auto victim = Connect();
  TQuery id(*victim, "SELECT CONNECTION_ID()");
  id.Open();
  const int64_t threadId = id.Field(0).AsInt64();
  TQuery velho(*victim, "INSERT INTO valores (texto) VALUES (:t)");
  velho.ParamByName("t") = "perdido";
  velho.ExecSQL();
  TQuery lidos(*victim, "SELECT GROUP_CONCAT(texto ORDER BY texto) FROM valores");
  lidos.Open();  // left open across the loss
  TQuery kill(Conn(), "KILL :id");
  kill.ParamByName("id") = threadId;
  kill.ExecSQL();
  // This statement discovers the loss and marks the connection as closed. With no handler set, it
  // stays closed until Open is called.
  EXPECT_THROW(victim->ExecDirect("SELECT 1"), EDatabaseError);
  ASSERT_FALSE(victim->Connected());

  victim->Open();
  TQuery novo(*victim, "INSERT INTO valores (texto) VALUES ('novo')");
  novo.ExecSQL();
  // The server knows a prepared statement only in the session that prepared it, so this query has
  // to prepare its text again before it can run.
  velho.ParamByName("t") = "velho";
  EXPECT_NO_THROW(velho.ExecSQL());
  EXPECT_TRUE(victim->Connected());
  id.Open();
  EXPECT_NE(id.Field(0).AsInt64(), threadId);
  lidos.Open();
  EXPECT_EQ(lidos.Field(0).AsString(), "novo,velho");  // the uncommitted row of the lost session is gone
  // Committed so that the Close below, which would roll pending work back, keeps \"novo\" and
  // \"velho\".
  victim->Commit();

  // A plain Close and Open renews the statements too.
  victim->Close();
  EXPECT_THROW(velho.ExecSQL(), EDatabaseError);  // closed: refused, nothing sent
  victim->Open();
  velho.ParamByName("t") = "reaberto";
  velho.ExecSQL();
  victim->Commit();
  EXPECT_TRUE(victim->Connected());

  TQuery todos(Conn(), "SELECT GROUP_CONCAT(texto ORDER BY texto) FROM valores");
  todos.Open();
  EXPECT_EQ(todos.Field(0).AsString(), "novo,reaberto,velho");
}

// A query of a text prepared before takes that statement back once its holder is gone: one prepare for many
// runs, each run with its own values and rows, and never a statement that another query still holds.
TEST_F(Database, StatementsOfTheSameTextArePreparedOnce) {
  auto conexao = Connect();
  // The counter belongs to the session, so it has to be read on the connection under test. The
  // first call's own prepare is already in the number it returns, and the second call reuses that
  // statement, so the difference leaves this query out.
  auto preparados = [&] {
    TQuery q(*conexao, "SHOW SESSION STATUS LIKE 'Com_stmt_prepare'");
    q.Open();
    return q.Field(1).AsInt64();
  };
  const char* const inserir = "INSERT INTO valores (id, texto) VALUES (:id, :texto)";
  const char* const ler = "SELECT texto, inteiro FROM valores WHERE id >= :id ORDER BY id";
  const int64_t antes = preparados();
  for (int i = 1; i <= 5; ++i) {
    TQuery q(*conexao, inserir);
    q.ParamByName("id") = i;
    q.ParamByName("texto") = "linha " + std::to_string(i);
    q.ExecSQL();
  }
  {
    // A failed run gives its statement up; the next query of that text still works.
    TQuery repetido(*conexao, inserir);
    repetido.ParamByName("id") = 1;
    repetido.ParamByName("texto") = "de novo";
    EXPECT_THROW(repetido.ExecSQL(), EDatabaseError);
  }
  // The failed run discarded the statement, so this query prepares the insert a second time. It
  // also stays alive to the end of the test and keeps holding it.
  TQuery seis(*conexao, inserir);
  seis.ParamByName("id") = 6;
  seis.ParamByName("texto") = "linha 6";
  seis.ExecSQL();
  // The first pass prepares the read twice, because a still holds its statement when b opens;
  // later passes take both back. With ids 1 to 6, a starts at 4 and has three rows, b starts at 6
  // and has one. Moving a after b has opened shows that their rows do not mix.
  for (int i = 1; i <= 3; ++i) {
    TQuery a(*conexao, ler);
    a.ParamByName("id") = 4;
    a.Open();
    TQuery b(*conexao, ler);  // the same text while a holds its statement: a statement of its own
    b.ParamByName("id") = 6;
    b.Open();
    EXPECT_EQ(a.RecordCount(), 3u);
    EXPECT_EQ(a.Field(0).AsString(), "linha 4");
    EXPECT_EQ(b.RecordCount(), 1u);
    EXPECT_EQ(b.Field(0).AsString(), "linha 6");
    a.Next();
    EXPECT_EQ(a.Field(0).AsString(), "linha 5");
    EXPECT_TRUE(a.IsNull(1));
  }
  // The insert twice (again after the failure) and the two reads; the status query takes its own back.
  EXPECT_EQ(preparados() - antes, 4);

  // Changed columns reach a statement of the same text; a query that outlives its connection just lets go.
  TQuery todas(*conexao, "SELECT * FROM valores WHERE id = :id");
  todas.ParamByName("id") = 6;
  todas.Open();
  const int colunas = todas.FieldCount();
  todas.Close();
  // The change of table commits the six inserted rows implicitly. The second SELECT * has the same
  // text as the first, so it must not answer with the column list from before the change.
  conexao->ExecDirect("ALTER TABLE valores ADD COLUMN extra INT NOT NULL DEFAULT 7");
  TQuery depois(*conexao, "SELECT * FROM valores WHERE id = :id");
  depois.ParamByName("id") = 6;
  depois.Open();
  EXPECT_EQ(depois.FieldCount(), colunas + 1);
  EXPECT_EQ(depois.FieldByName("extra").AsInteger(), 7);
  conexao->Rollback();
  // Held by pointer so that it can be destroyed after the connection, with its result still open.
  // Its destructor then has no session to hand the statement back to.
  auto restante = std::make_unique<TQuery>(*conexao, ler);
  restante->ParamByName("id") = 1;
  restante->Open();
  conexao.reset();
  EXPECT_NO_THROW(restante.reset());
}

// The next query of a text reads through the columns the one before bound: a longer value than they were sized for
// grows its column, nulls are each row's own, and a stored read after a forward one (or back) binds afresh.
TEST_F(Database, TheNextQueryOfATextReadsThroughTheColumnsBoundBefore) {
  const std::string longo(5000, 'm');
  Conn().ExecDirect("INSERT INTO valores (id, texto, inteiro, memo) VALUES (1, 'a', 10, 'curto'), (2, NULL, NULL, '" +
                    longo + "'), (3, 'c', 30, NULL)");
  const char* const ler = "SELECT id, texto, inteiro, memo FROM valores WHERE id >= :id ORDER BY id";
  // The order of the cases matters. Row 3 comes first, with a null memo, so the 5000-character
  // memo then meets columns bound without it. After that the reads change from stored to forward
  // and back, and each must list exactly its own rows.
  const struct {
    int desde;
    // True reads with OpenForward, false with Open.
    bool adiante;
    std::vector<std::string> linhas;
  } casos[] = {
      {3, false, {"3|c|30|<null>"}},
      {1, false, {"1|a|10|curto", "2|<null>|<null>|" + longo, "3|c|30|<null>"}},
      {2, true, {"2|<null>|<null>|" + longo, "3|c|30|<null>"}},
      {3, true, {"3|c|30|<null>"}},
      {1, false, {"1|a|10|curto", "2|<null>|<null>|" + longo, "3|c|30|<null>"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.desde) + (c.adiante ? " forward" : " stored"));
    TQuery q(Conn(), ler);
    q.ParamByName("id") = c.desde;
    if (c.adiante) q.OpenForward();
    else q.Open();
    ASSERT_EQ(q.FieldCount(), 4);
    EXPECT_EQ(q.FieldInfo(3).name, "memo");
    std::vector<std::string> linhas;
    for (; !q.Eof(); q.Next()) {
      std::string l;
      // Nulls get a visible mark, so a null left over from another row, or turned into an empty
      // text, makes the lines differ.
      for (int f = 0; f < 4; ++f) l += (f ? "|" : "") + (q.IsNull(f) ? std::string("<null>") : q.Field(f).AsString());
      linhas.push_back(l);
    }
    EXPECT_EQ(linhas, c.linhas);
    q.Close();
    // Close drops the columns from the query's view, although the next query of this text goes on
    // using what was bound.
    EXPECT_EQ(q.FieldCount(), 0);
  }
}

// A kept statement is run again by the server as the table now stands: changes made by another station or by a
// prepared statement of this session (neither drops the kept ones) reach it, and each run has its own nulls.
TEST_F(Database, AKeptStatementFollowsTheTableAndEachRunsValues) {
  auto estacao = Connect();
  const char* const gravar = "INSERT INTO valores (id, texto) VALUES (:id, :texto)";
  const char* const ler = "SELECT * FROM valores WHERE id = :id";
  // Builds a new query on each call, always with the same text, so the kept statement is what
  // runs. It reports the column count even when no row matches.
  auto lerTexto = [&](int id, std::string& texto, int& colunas) {
    TQuery q(*estacao, ler);
    q.ParamByName("id") = id;
    q.Open();
    colunas = q.FieldCount();
    texto = q.Eof() ? "<nenhuma>" : q.FieldByName("texto").IsNull() ? "<null>" : q.FieldByName("texto").AsString();
  };
  struct Passo {
    const char* ddlOutra;     // run and committed by another station first
    const char* ddlPreparada; // run by this station as a prepared statement first
    // Bound as the new row's text in this step.
    Variant texto;
    // Expected text; nullptr means the value written must come back unchanged, as with the 250
    // characters that fit only after the column is widened.
    const char* lido;
    // Difference from the column count at the start, not from the previous step. The last step
    // drops two columns, one of them added earlier, so it goes from 1 to -1.
    int colunasAMais;
  } passos[] = {
      {nullptr, nullptr, Variant("um"), "um", 0},
      {nullptr, nullptr, Variant(), "<null>", 0},
      {"ALTER TABLE valores ADD COLUMN antes INT DEFAULT 5 FIRST", nullptr, Variant("dois"), "dois", 1},
      {nullptr, "ALTER TABLE valores MODIFY texto VARCHAR(300)", Variant(std::string(250, 'x')), nullptr, 1},
      {nullptr, "TRUNCATE TABLE valores", Variant(), "<null>", 1},
      {"ALTER TABLE valores DROP COLUMN antes, DROP COLUMN memo", nullptr, Variant("três"), "três", -1},
  };
  std::string texto;
  int colunas = 0;
  // Id 0 matches no row. The call records the starting column count and leaves a prepared read
  // behind before the first change to the table.
  lerTexto(0, texto, colunas);
  const int colunasDeInicio = colunas;
  int id = 0;
  for (const Passo& p : passos) {
    ++id;
    SCOPED_TRACE(id);
    if (p.ddlOutra) {
      // An open transaction holds a metadata lock on the tables it has used, so without this
      // commit the ALTER from the other connection would wait for it.
      estacao->Commit();
      Conn().ExecDirect(p.ddlOutra);
    }
    if (p.ddlPreparada) {
      TQuery ddl(*estacao, p.ddlPreparada);
      ddl.ExecSQL();
    }
    TQuery g(*estacao, gravar);
    g.ParamByName("id") = id;
    g.ParamByName("texto") = p.texto;
    g.ExecSQL();
    lerTexto(id, texto, colunas);
    EXPECT_EQ(texto, p.lido ? std::string(p.lido) : p.texto.AsString());
    EXPECT_EQ(colunas, colunasDeInicio + p.colunasAMais);
  }
  lerTexto(1, texto, colunas);
  EXPECT_EQ(texto, "<nenhuma>");  // emptied by the truncation

  // Anything but a read may have changed data before its new columns came: it reports that, and the session and
  // the next run of its text go on.
  auto inserirDevolvendo = [&](const char* t) {
    // The valores.* in RETURNING makes the result columns follow the table, so adding a column
    // changes the shape of what this insert returns.
    TQuery q(*estacao, "INSERT INTO valores (texto) VALUES (:t) RETURNING id, texto, valores.*");
    q.ParamByName("t") = t;
    q.ExecSQL();
  };
  inserirDevolvendo("antes");
  // Ends the transaction so that the ALTER TABLE from the other connection can get its lock.
  estacao->Commit();
  Conn().ExecDirect("ALTER TABLE valores ADD COLUMN depois INT");
  try {
    inserirDevolvendo("durante");
    ADD_FAILURE() << "the changed columns went unnoticed";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorNumber(), 2057) << e.what();
  }
  inserirDevolvendo("depois");
  // The steps used ids up to 6, so this picks the three rows added afterwards. \"durante\" is
  // among them: the run that reported an error had already inserted its row, so repeating it
  // blindly would write the row twice.
  TQuery todos(*estacao, "SELECT GROUP_CONCAT(texto ORDER BY id) FROM valores WHERE id > :id");
  todos.ParamByName("id") = id;
  todos.Open();
  EXPECT_EQ(todos.Field(0).AsString(), "antes,durante,depois");
}

// A procedure sends a status after its rows; a query closed or gone reads what is left, or the session refuses
// every further command (a statement kept for reuse is never closed, which used to read it).
TEST_F(Database, AProcedureReadThroughAQueryLeavesTheSessionReady) {
  Conn().ExecDirect(
      "CREATE PROCEDURE duas_listas() BEGIN SELECT texto FROM valores ORDER BY id; SELECT COUNT(*) FROM valores; END");
  TQuery inserir(Conn(), "INSERT INTO valores (texto) VALUES (:t)");
  inserir.ParamByName("t") = "primeira";
  inserir.ExecSQL();
  // Each pass drops the query after looking at one row, with the second list and the closing
  // status unread. The insert that follows works only if destroying the query has read them.
  for (const char* texto : {"segunda", "terceira"}) {
    {
      TQuery lista(Conn(), "CALL duas_listas()");
      lista.Open();
      EXPECT_EQ(lista.Field(0).AsString(), "primeira");
    }
    inserir.ParamByName("t") = texto;
    EXPECT_NO_THROW(inserir.ExecSQL()) << texto;
  }
  TQuery lista(Conn(), "CALL duas_listas()");
  lista.Open();
  // Counts the rows of the first list only; the single row of the second SELECT is not added.
  EXPECT_EQ(lista.RecordCount(), 3u);
  // The same must hold when the query is closed but lives on: another statement runs, and then the
  // procedure can be called again through it.
  lista.Close();
  TQuery contar(Conn(), "SELECT COUNT(*) FROM valores");
  ASSERT_NO_THROW(contar.Open());
  EXPECT_EQ(contar.Field(0).AsInteger(), 3);
  lista.Open();
  lista.Next();
  EXPECT_EQ(lista.Field(0).AsString(), "segunda");
}

}  // namespace
