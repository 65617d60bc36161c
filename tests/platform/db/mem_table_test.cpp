/*
 * Exercises the in-memory table on its own, with no database behind it. The fixture gives each
 * test a fresh, open table without rows, holding plain data columns and two calculated ones. Rows
 * come into being by append, assignment and post, and field reads go to the current row, so the
 * order of moves decides which row an expectation sees. The tests cover conversion to the column
 * types, editing and navigation, handlers that refuse or observe a change, and the calculation
 * that follows a post.
 */
#include "platform/db/mem_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exception.h"

using db::EDatabaseError;
using db::TDataSetState;
using db::TFieldKind;
using db::TFieldType;
using db::TMemTable;
using db::TUpdateRequest;

namespace {

class MemTable : public ::testing::Test {
 protected:
  // Columns must all be added before the table is created, since adding one to an open table
  // raises. The test of emptying relies on there being seven.
  void SetUp() override {
    table.AddField({"id", TFieldType::ftLargeint});
    table.AddField({"nome", TFieldType::ftString, 30});
    table.AddField({"valor", TFieldType::ftBCD});
    table.AddField({"ativo", TFieldType::ftBoolean});
    table.AddField({"data", TFieldType::ftDate});
    table.AddField({"texto", TFieldType::ftString, 20, TFieldKind::fkInternalCalc});
    // The 0 only fills the size position so that the kind can follow it.
    table.AddField({"dobro", TFieldType::ftBCD, 0, TFieldKind::fkCalculated});
    table.CreateDataSet();
  }

  // Columns not set here stay null, and the new row is the current one afterwards.
  void AddRow(int64_t id, const std::string& nome) {
    table.Append();
    table.FieldByName("id").SetValue(Variant(id));
    table.FieldByName("nome").SetValue(Variant(nome));
    table.Post();
  }

  // Walks the whole table and leaves the position on the last row, so a test that needs a certain
  // row must locate it again after calling this.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("nome").AsString());
    return names;
  }

  TMemTable table{"fdmTeste"};
};

TEST_F(MemTable, ColumnsHoldValuesInTheirOwnType) {
  table.Append();
  // Each assignment uses another type than the column's: text for an integer, a double for a
  // decimal, an integer for a boolean and a date-time for a date. The checks after the post show
  // what was stored.
  table.FieldByName("id").SetValue(Variant("42"));
  table.FieldByName("valor").SetValue(Variant(1.5));
  table.FieldByName("ativo").SetValue(Variant(int32_t{1}));
  table.FieldByName("data").SetValue(Variant(EncodeDate(2021, 1, 17)));
  // A text that is no number raises and leaves the earlier 42 in place, as the check after the
  // post confirms.
  EXPECT_THROW(table.FieldByName("id").SetValue(Variant("x")), EConvertError);
  table.Post();

  EXPECT_EQ(table.FieldByName("id").Value(), Variant(int64_t{42}));
  EXPECT_EQ(table.FieldByName("valor").Value(), Variant(Currency::Parse("1.5")));
  EXPECT_EQ(table.FieldByName("ativo").Value(), Variant(true));
  EXPECT_EQ(table.FieldByName("data").Value(), Variant::Date(EncodeDate(2021, 1, 17)));
  EXPECT_TRUE(table.FieldByName("nome").IsNull());
  EXPECT_EQ(table.FindField("NOME"), &table.FieldByName("nome"));  // names without letter case
  EXPECT_EQ(table.FindField("outro"), nullptr);
  EXPECT_THROW(table.FieldByName("outro"), EDatabaseError);
  EXPECT_THROW(table.AddField({"novo", TFieldType::ftInteger}), EDatabaseError);  // only while closed
}

TEST_F(MemTable, AppendEditCancelDeleteAndNavigation) {
  EXPECT_TRUE(table.IsEmpty());
  // Row numbers start at 1, so 0 stands for no current row.
  EXPECT_EQ(table.RecNo(), 0);
  EXPECT_THROW(table.Edit(), EDatabaseError);
  EXPECT_THROW(table.FieldByName("nome").SetValue(Variant("a")), EDatabaseError);  // not editing

  AddRow(1, "a");
  AddRow(2, "b");
  AddRow(3, "c");
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.RecNo(), 3);  // the appended row is current

  table.Append();
  table.FieldByName("nome").SetValue(Variant("d"));
  table.Cancel();
  EXPECT_EQ(table.RecordCount(), 3);

  // The column holds 64-bit integers and the value sought is a 32-bit one; the two are compared by
  // value, not by type.
  ASSERT_TRUE(table.Locate("id", Variant(int32_t{2})));
  EXPECT_EQ(table.RecNo(), 2);
  table.Edit();
  table.FieldByName("nome").SetValue(Variant("B"));
  EXPECT_EQ(table.FieldByName("nome").AsString(), "B");
  table.Cancel();
  EXPECT_EQ(table.FieldByName("nome").AsString(), "b");

  table.Edit();
  table.FieldByName("nome").SetValue(Variant("B"));
  table.Next();  // leaving the row posts it
  EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "B", "c"}));

  // Needed because collecting the names moved the position to the last row.
  ASSERT_TRUE(table.Locate("nome", Variant("B")));
  table.Delete();
  EXPECT_EQ(table.RecNo(), 2);  // the next row takes its place
  EXPECT_EQ(table.FieldByName("nome").AsString(), "c");
  table.Delete();
  EXPECT_EQ(table.RecNo(), 1);  // the last row went: the new last
  EXPECT_FALSE(table.Locate("id", Variant(int64_t{9})));
  // A key that cannot be converted to the column's type counts as not found instead of raising.
  EXPECT_FALSE(table.Locate("id", Variant("nove")));

  // Takes the rows away but keeps the columns.
  table.EmptyDataSet();
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.FieldCount(), 7);
}

TEST_F(MemTable, HandlersCancelPostsAndDeletesSilently) {
  bool refuse = true;
  // The flag is captured by reference, so the test can let the same handler pass later without
  // replacing it.
  table.BeforePost = [&refuse](TMemTable&) {
    if (refuse) throw EAbort();
  };
  table.Append();
  table.FieldByName("nome").SetValue(Variant("a"));
  // The exception from the handler reaches the caller, and the row stays pending, so the same post
  // can be tried again once the handler agrees.
  EXPECT_THROW(table.Post(), EAbort);
  EXPECT_EQ(table.State(), TDataSetState::dsInsert);  // still the operator's row
  EXPECT_EQ(table.RecordCount(), 0);
  refuse = false;
  table.Post();
  EXPECT_EQ(table.RecordCount(), 1);

  table.BeforeDelete = [](TMemTable&) { throw EAbort(); };
  EXPECT_THROW(table.Delete(), EAbort);
  EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(MemTable, UpdateRecordSeesOldAndNewValues) {
  // Holds copies taken while the handler runs, because the row goes on changing after each call.
  struct Seen {
    TUpdateRequest request;
    Variant oldName, newName;
  };
  std::vector<Seen> seen;
  // The old value is null for an insert. For an update the handler sees the stored and the pending
  // value side by side: "a" and "b" for the edit below.
  table.OnUpdateRecord = [&seen](TMemTable& t, TUpdateRequest request) {
    seen.push_back({request, t.FieldByName("nome").OldValue(), t.FieldByName("nome").Value()});
  };
  AddRow(1, "a");
  table.Edit();
  table.FieldByName("nome").SetValue(Variant("b"));
  table.Post();
  table.Delete();

  // Stops the test here if a call is missing, since the checks below index the list directly.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].request, TUpdateRequest::arInsert);
  EXPECT_TRUE(seen[0].oldName.IsNull());
  EXPECT_EQ(seen[0].newName, Variant("a"));
  EXPECT_EQ(seen[1].request, TUpdateRequest::arUpdate);
  EXPECT_EQ(seen[1].oldName, Variant("a"));
  EXPECT_EQ(seen[1].newName, Variant("b"));
  EXPECT_EQ(seen[2].request, TUpdateRequest::arDelete);
  EXPECT_EQ(seen[2].oldName, Variant("b"));
}

TEST_F(MemTable, CalculatedFieldsRunAfterEachPost) {
  // While this handler runs, only calculated columns accept values; assigning to a data column
  // raises, and the name is still null at the end.
  table.OnCalcFields = [](TMemTable& t) {
    t.FieldByName("dobro").SetValue(Variant(t.FieldByName("valor").AsCurrency() + t.FieldByName("valor").AsCurrency()));
    EXPECT_THROW(t.FieldByName("nome").SetValue(Variant("x")), EDatabaseError);  // data columns stay
  };
  table.Append();
  table.FieldByName("valor").SetValue(Variant(Currency(3)));
  // This column is calculated too, but its value is set by hand during the append and survives the
  // post, whereas the doubled amount is worked out by the handler: 3 + 3 = 6.
  table.FieldByName("texto").SetValue(Variant("três"));
  table.Post();
  EXPECT_EQ(table.FieldByName("dobro").AsCurrency(), Currency(6));
  EXPECT_EQ(table.FieldByName("texto").AsString(), "três");
  EXPECT_TRUE(table.FieldByName("nome").IsNull());
}

}  // namespace
