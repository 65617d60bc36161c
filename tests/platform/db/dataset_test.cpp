/*
 * Drives an in-memory table and a query-backed data set and checks which events a link attached to
 * them hears, and in what order. The recording link keeps each event as a word; a test performs
 * some operations, takes the words gathered so far as one string and compares it with the expected
 * sequence. Taking empties the log, so a take whose result is dropped serves to clear earlier
 * events before the next comparison. A shared script of steps runs against both kinds through the
 * common base class. Further tests cover reading rows and fields through that base, and links and
 * data sets that go away in either order.
 */
#include "platform/db/dataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/mem_table.h"
#include "platform/db/query_dataset.h"
#include "support/db_test.h"

using db::TDataEvent;
using db::TDataSet;
using db::TFieldType;

namespace {

// Short words let a whole sequence of events be written as one expected string. A value outside
// the listed ones gives "?", so it shows up in the comparison instead of vanishing.
std::string Name(TDataEvent e) {
  switch (e) {
    case TDataEvent::deActiveChanged: return "active";
    case TDataEvent::deDataSetChanged: return "rows";
    case TDataEvent::deRecordChanged: return "record";
    case TDataEvent::deScrolled: return "scroll";
    case TDataEvent::deStateChanged: return "state";
  }
  return "?";
}

class TRecordingLink : public db::TDataLink {
 public:
  std::vector<std::string> events;
  // Joins the words with single blanks and empties the log, so each call returns only what
  // happened since the call before. Events state and record give "state record", and no events
  // give an empty string. The separator is left out only while the result is still empty, that is,
  // before the first word.
  std::string Take() {
    std::string s;
    for (const std::string& e : events) s += (s.empty() ? "" : " ") + e;
    events.clear();
    return s;
  }

 protected:
  void DataEvent(TDataEvent event) override { events.push_back(Name(event)); }
};

// One script of operations run against either kind, through the common interface where it can.
struct TStep {
  const char* what;
  const char* events;
};

// Runs one named step through the base class; nameField is the zero-based index of the text column
// that "set" fills with "Zeta". A word not listed here does nothing, so a misspelt step shows only
// as missing events.
void Apply(TDataSet& ds, int nameField, const char* what) {
  const std::string w = what;
  if (w == "append") ds.Append();
  else if (w == "set") ds.SetCurrentValue(nameField, Variant("Zeta"));
  else if (w == "post") ds.Post();
  else if (w == "edit") ds.Edit();
  else if (w == "cancel") ds.Cancel();
  else if (w == "recno1") ds.SetRecNo(1);
}

// The steps build on each other: the edit is cancelled, then a row is appended and named but left
// unposted. Whoever runs the script must post that row or cancel it afterwards.
const TStep kSteps[] = {
    {"recno1", "scroll"},
    {"edit", "state"},
    {"set", "record"},
    {"cancel", "state"},
    {"append", "state"},
    {"set", "record"},
};

TEST(DataLink, MemTableTellsEveryChange) {
  db::TMemTable table("fdm");
  table.AddField({"id", TFieldType::ftInteger});
  table.AddField({"nome", TFieldType::ftString, 30});
  TRecordingLink link;
  // The link is attached before the table is created, so it also hears the opening as "active".
  link.SetDataSet(&table);
  table.CreateDataSet();
  EXPECT_EQ(link.Take(), "active");
  table.Append();
  table.FieldByName("id").SetValue(Variant(int32_t{1}));
  table.FieldByName("nome").SetValue(Variant("Alfa"));
  table.Post();
  // Append gives state, the two assignments give a record each, and the post gives state followed
  // by rows.
  EXPECT_EQ(link.Take(), "state record record state rows");
  table.Append();
  table.FieldByName("nome").SetValue(Variant("Beta"));
  // Drops the events of the second append, so the loop below starts with an empty log while a row
  // is still pending.
  link.Take();
  for (const TStep& step : kSteps) {
    SCOPED_TRACE(step.what);
    Apply(table, 1, step.what);  // the first step posts the row being appended
    std::string got = link.Take();
    // Moving away from the pending row posts it first, which puts "state rows" ahead of the scroll
    // named in the script. The later steps have no such row to post and match the script as it
    // stands.
    if (std::string(step.what) == "recno1") EXPECT_EQ(got, "state rows scroll");
    else EXPECT_EQ(got, step.events);
  }
  table.Post();
  // Alfa, Beta and the script's Zeta; the cancelled edit added nothing.
  EXPECT_EQ(table.RecordCount(), 3);
  link.Take();
  // The row just posted is the last and the current one, so going to the first is a real move: 3
  // to 1, then 2, then 3. That makes three scrolls from four calls.
  table.First();
  table.Next();
  table.Next();
  table.Next();  // already on the last row: nothing moves
  EXPECT_EQ(link.Take(), "scroll scroll scroll");
  table.Delete();
  table.EmptyDataSet();
  table.Close();
  // Deleting and emptying each tell "rows" once, and closing tells "active", the same word as
  // opening.
  EXPECT_EQ(link.Take(), "rows rows active");
}

TEST(DataLink, MemTableShowsRowsAndFieldsThroughTheInterface) {
  db::TMemTable table("fdm");
  table.AddField({"nome", TFieldType::ftString, 30});
  db::TMemField& valor = table.AddField({"valor", TFieldType::ftBCD});
  // A calculated kind makes the column read-only to users of the base class, as the check on field
  // 2 shows.
  table.AddField({"calc", TFieldType::ftString, 10, db::TFieldKind::fkInternalCalc});
  valor.SetDisplayLabel("Valor");
  valor.SetDisplayFormat("#,##0.00");
  valor.SetDisplayWidth(12);
  table.CreateDataSet();
  for (const char* n : {"A", "B"}) {
    table.Append();
    table.FieldByName("nome").SetValue(Variant(n));
    // Given as text on purpose: the column converts it to its own decimal type.
    table.FieldByName("valor").SetValue(Variant("2.5"));
    table.Post();
  }
  TDataSet& ds = table;
  EXPECT_EQ(ds.FieldIndex("VALOR"), 1);
  EXPECT_EQ(ds.FieldIndex("nada"), -1);
  db::TFieldDisplay d = ds.FieldDisplay(1);
  EXPECT_EQ(d.name, "valor");
  EXPECT_EQ(d.label, "Valor");
  EXPECT_EQ(d.type, TFieldType::ftBCD);
  EXPECT_EQ(d.width, 12);
  EXPECT_EQ(d.format, "#,##0.00");
  EXPECT_FALSE(d.readOnly);
  EXPECT_TRUE(ds.FieldDisplay(2).readOnly);
  // Rows count from 1 and fields from 0. Reading row 1 does not move the current row, which is
  // still the last one posted, row 2.
  EXPECT_EQ(ds.RowValue(1, 0).AsString(), "A");
  EXPECT_EQ(ds.RowValue(2, 0).AsString(), "B");
  EXPECT_EQ(ds.RecNo(), 2);
  ds.Edit();
  ds.SetCurrentValue(0, Variant("C"));
  // While a row is edited, the current value shows the pending text, whereas reading the same row
  // by number still gives the stored one.
  EXPECT_EQ(ds.CurrentValue(0).AsString(), "C");
  EXPECT_EQ(ds.RowValue(2, 0).AsString(), "B");  // stored until the post
  EXPECT_TRUE(ds.Editing());
  // Only two rows exist, so row 3 is out of range and raises instead of giving a null value.
  EXPECT_THROW(ds.RowValue(3, 0), Exception);
}

TEST(DataLink, LinksAndDataSetsForgetEachOther) {
  TRecordingLink link;
  {
    // The table goes first here: it is destroyed at the end of the block with the link still
    // attached, and the link must then hold null and not a dangling pointer.
    db::TMemTable table;
    link.SetDataSet(&table);
    EXPECT_EQ(link.DataSet(), &table);
  }
  EXPECT_EQ(link.DataSet(), nullptr);
  db::TMemTable table;
  table.AddField({"a", TFieldType::ftInteger});
  {
    // The other order: the link is destroyed first, so the table must have dropped it before the
    // opening below tells its links.
    TRecordingLink shortLived;
    shortLived.SetDataSet(&table);
  }
  link.SetDataSet(&table);
  table.CreateDataSet();  // the gone link is not told
  EXPECT_EQ(link.Take(), "active");
}

// A link that leaves while it is told does not stop the others hearing.
class TLeavingLink : public TRecordingLink {
 protected:
  // The event is recorded before the link detaches itself, so the log keeps the one event that
  // made it leave.
  void DataEvent(TDataEvent event) override {
    TRecordingLink::DataEvent(event);
    SetDataSet(nullptr);
  }
};

TEST(DataLink, ALinkMayLeaveWhileTold) {
  db::TMemTable table;
  table.AddField({"a", TFieldType::ftInteger});
  TLeavingLink first;
  TRecordingLink second;
  // The leaving link is attached ahead of the other, so the list of links changes while the second
  // may still be waiting for the same event.
  first.SetDataSet(&table);
  second.SetDataSet(&table);
  table.CreateDataSet();
  table.Close();
  EXPECT_EQ(first.Take(), "active");
  // The second link hears both the opening and the closing; the first had left by the time the
  // table closed.
  EXPECT_EQ(second.Take(), "active active");
}

class QueryDataLink : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so without this check
    // the script would run on a connection that may not be there.
    if (HasFatalFailure()) return;
    Conn().ExecScript(
        "CREATE TABLE marcas (idMarca INT PRIMARY KEY, descricao VARCHAR(40) NOT NULL);"
        "INSERT INTO marcas VALUES (1, 'Acme'), (2, 'Brava');");
  }
};

TEST_F(QueryDataLink, QueryDataSetTellsEveryChange) {
  db::TQueryDataSet ds(Conn(), "zqMarcas");
  ds.SetSQLText("SELECT * FROM marcas ORDER BY idMarca");
  TRecordingLink link;
  link.SetDataSet(&ds);
  ds.Open();
  // Unlike the in-memory table, the query set also tells a scroll when it opens.
  EXPECT_EQ(link.Take(), "active scroll");
  ds.FieldByName("descricao").DisplayFormat = "@";
  ds.FieldByName("descricao").DisplayLabel = "Descrição";
  const int nome = ds.FieldIndex("DESCRICAO");
  ASSERT_EQ(nome, 1);
  EXPECT_EQ(ds.FieldDisplay(nome).label, "Descrição");
  EXPECT_EQ(ds.FieldDisplay(nome).format, "@");
  // The width comes from the column's declared length, VARCHAR(40).
  EXPECT_EQ(ds.FieldDisplay(nome).width, 40);
  EXPECT_EQ(ds.RowValue(2, nome).AsString(), "Brava");
  // No row is pending when the script starts here, so every step, the first included, gives
  // exactly the events written in the script.
  for (const TStep& step : kSteps) {
    SCOPED_TRACE(step.what);
    Apply(ds, nome, step.what);
    EXPECT_EQ(link.Take(), step.events);
  }
  // The script left an appended row with only its name set. The key has no default and no
  // auto-increment, so it needs a value before the post; 1 and 2 are taken.
  ds.SetCurrentValue(0, Variant(int32_t{3}));
  ds.Post();
  EXPECT_EQ(link.Take(), "record state rows scroll");
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.RowValue(3, nome).AsString(), "Zeta");
  ds.Delete();
  EXPECT_EQ(link.Take(), "rows scroll");
  // Sorting, like refreshing below, tells both that the rows changed and that the position may
  // have.
  ds.SetIndexFieldNames("descricao");
  EXPECT_EQ(link.Take(), "rows scroll");
  ds.Refresh();
  EXPECT_EQ(link.Take(), "rows scroll");
  ds.Close();
  EXPECT_EQ(link.Take(), "active");
}

}  // namespace
