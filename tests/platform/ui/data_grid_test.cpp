/*
 * Drives a grid over in-memory tables and database queries with real clicks and keys, then
 * compares the cells, the current row, the layout text and the printed PDF with what the dataset
 * holds. The dataset owns the current record and the grid follows it, while clicks and keys in the
 * grid move the dataset in turn. View rows count from 0 and record numbers from 1, and the two
 * part ways once the grid is sorted or grouped. A grid gets its dataset before it is sorted,
 * grouped or given a layout, and it is sized and shown before the mouse is used.
 */
#include "platform/ui/data_grid.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/db/mem_table.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/exception.h"
#include "platform/ui/field_text.h"
#include "platform/ui/grid_printer.h"
#include "support/db_test.h"
#include "support/grid_mouse.h"
#include "support/pdf_tools.h"

using db::TFieldType;
using ui::TDataGrid;

namespace {

// Three products in memory: code, name, price (shown with two decimals), active flag, and a hidden note.
class Products {
 public:
  // The fields are declared before CreateDataSet, and rows are added after it. Their order gives
  // the column numbers used throughout: codigo 0, nome 1, preco 2, ativo 3. The final First makes
  // record 1 current, which the tests take as their starting point.
  Products() {
    table.AddField({"codigo", TFieldType::ftInteger});
    table.AddField({"nome", TFieldType::ftString, 30}).SetDisplayLabel("Nome");
    table.AddField({"preco", TFieldType::ftBCD}).SetDisplayFormat("#,##0.00");
    table.AddField({"ativo", TFieldType::ftBoolean});
    table.AddField({"obs", TFieldType::ftString, 10}).SetVisible(false);
    table.CreateDataSet();
    Add(1, "Caneta", "1234.5", true);
    Add(2, "Apagador", "2", false);
    Add(3, "Borracha", "0.75", true);
    table.First();
  }
  // Leaves the new record current after Post, which the selection tests rely on. The hidden note
  // is not set.
  void Add(int code, const char* name, const char* price, bool active) {
    table.Append();
    table.FieldByName("codigo").SetValue(Variant(int32_t{code}));
    table.FieldByName("nome").SetValue(Variant(name));
    table.FieldByName("preco").SetValue(Variant(Currency::Parse(price)));
    table.FieldByName("ativo").SetValue(Variant(active));
    table.Post();
  }
  db::TMemTable table{"fdmProdutos"};
};

// Takes a view row and a model column, so a column moved in the header keeps its number here. A
// role without data reads as an empty string.
QString Cell(const TDataGrid& grid, int row, int column, int role = Qt::DisplayRole) {
  return grid.model()->index(row, column).data(role).toString();
}

TEST(DataGrid, ShowsTheVisibleFieldsWithLabelsAndFormats) {
  Products p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  ASSERT_EQ(grid.model()->columnCount(), 4);  // the hidden note is not a column
  EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "codigo");
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Nome");
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(Cell(grid, 0, 1), "Caneta");
  // The format is written with a comma for thousands and a dot for decimals, but the text comes
  // out the Brazilian way: 1234.5 becomes "1.234,50".
  EXPECT_EQ(Cell(grid, 0, 2), "1.234,50");
  EXPECT_EQ(Cell(grid, 2, 2), "0,75");
  EXPECT_EQ(grid.model()->index(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(grid.model()->index(1, 3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // The alignment also carries vertical flags, so just the right-align bit is compared.
  EXPECT_EQ(grid.model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);  // read-only by default
}

// One value with its field type and display format. An empty format asks for the default text of
// the type.
struct TFormatCase {
  TFieldType type;
  Variant value;
  const char* format;
  const char* shown;
};

TEST(FieldText, DisplayFormats) {
  // The format fixes the number of decimals: 1234567.891 is cut to ",89" and -2.5 is padded to
  // "-2,500", while without a format 2.5 shows no padding. In dates "mm" is the month and "nn" the
  // minutes, so 9:05 prints as "09:05".
  const TFormatCase cases[] = {
      {TFieldType::ftBCD, Variant(Currency::Parse("1234567.891")), "#,##0.00", "1.234.567,89"},
      {TFieldType::ftBCD, Variant(Currency::Parse("-2.5")), "0.000", "-2,500"},
      {TFieldType::ftBCD, Variant(Currency::Parse("2.5")), "", "2,5"},
      {TFieldType::ftInteger, Variant(int32_t{1500}), "#,##0", "1.500"},
      {TFieldType::ftDate, Variant::Date(EncodeDate(2021, 2, 28)), "", "28/02/2021"},
      {TFieldType::ftDateTime, Variant::DateTime(EncodeDateTime(2021, 2, 28, 9, 5, 7)), "dd/mm/yyyy hh:nn", "28/02/2021 09:05"},
      {TFieldType::ftDateTime, Variant::DateTime(EncodeDateTime(2021, 2, 28, 9, 5, 7)), "", "28/02/2021 09:05:07"},
      {TFieldType::ftString, Variant(), "", ""},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.shown);
    db::TFieldDisplay d;
    d.type = c.type;
    d.format = c.format;
    EXPECT_EQ(ui::DisplayText(c.value, d), QString::fromUtf8(c.shown));
  }
}

// The reverse of the display: the dot groups thousands and the comma starts the decimals, so
// "1.234,5" is 1234.5. Blank text in a number field gives null, not zero. A day that does not
// exist, such as 31/02, is refused instead of rolling over into March.
TEST(FieldText, TypedTextReadsInTheFieldsKind) {
  EXPECT_EQ(ui::ParseText("1,25", TFieldType::ftBCD), Variant(Currency::Parse("1.25")));
  EXPECT_EQ(ui::ParseText("1.234,5", TFieldType::ftBCD), Variant(Currency::Parse("1234.5")));
  EXPECT_EQ(ui::ParseText("-7", TFieldType::ftInteger), Variant(int32_t{-7}));
  EXPECT_EQ(ui::ParseText("  ", TFieldType::ftInteger), Variant());
  EXPECT_EQ(ui::ParseText("31/01/2021", TFieldType::ftDate), Variant::Date(EncodeDate(2021, 1, 31)));
  EXPECT_EQ(ui::ParseText("abc", TFieldType::ftString), Variant("abc"));
  EXPECT_THROW(ui::ParseText("1,2,3", TFieldType::ftBCD), EConvertError);
  EXPECT_THROW(ui::ParseText("x", TFieldType::ftInteger), EConvertError);
  EXPECT_THROW(ui::ParseText("31/02/2021", TFieldType::ftDate), EConvertError);
}

TEST(DataGrid, SelectionFollowsTheDataSetAndMovesIt) {
  Products p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  // The size and the show give the rows a place on screen; the click below takes its point from
  // visualRect.
  grid.resize(600, 300);
  grid.show();
  EXPECT_EQ(grid.currentIndex().row(), 0);
  p.table.Last();
  EXPECT_EQ(grid.currentIndex().row(), 2);
  EXPECT_TRUE(grid.selectionModel()->isRowSelected(2, {}));
  // The operator clicks the second row.
  const QRect r = grid.visualRect(grid.model()->index(1, 1));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(p.table.RecNo(), 2);
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(p.table.RecNo(), 3);
  // A new row appears once posted, and becomes the selected one.
  p.Add(4, "Lápis", "1", true);
  EXPECT_EQ(grid.model()->rowCount(), 4);
  EXPECT_EQ(grid.currentIndex().row(), 3);
  // Deleting record 4, the last one, makes record 3 current, so the selection falls back to view
  // row 2.
  p.table.Delete();
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.currentIndex().row(), 2);
}

TEST(DataGrid, AHeaderClickSortsAndTheCurrentRowStays) {
  Products p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  grid.resize(600, 300);
  grid.show();
  p.table.SetRecNo(1);  // Caneta
  const QRect header = grid.horizontalHeader()->rect();
  // Five pixels in from the left edge of the name column, so that the press lands inside the
  // section and not on the border, where a drag resizes.
  const int x = grid.horizontalHeader()->sectionViewportPosition(1) + 5;
  QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, header.center().y()));
  EXPECT_EQ(grid.SortField(), "nome");
  EXPECT_EQ(Cell(grid, 0, 1), "Apagador");
  EXPECT_EQ(Cell(grid, 2, 1), "Caneta");
  // Caneta is still record 1 but now sits in the last view row, because the names sort as
  // Apagador, Borracha, Caneta.
  EXPECT_EQ(grid.currentIndex().row(), 2);
  EXPECT_EQ(p.table.RecNo(), 1);  // sorting moves no row of the table
  QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, header.center().y()));
  EXPECT_EQ(grid.SortOrder(), Qt::DescendingOrder);
  EXPECT_EQ(Cell(grid, 0, 1), "Caneta");
  // Numbers sort by value, not as text.
  grid.SortBy("preco", Qt::AscendingOrder);
  EXPECT_EQ(Cell(grid, 0, 1), "Borracha");
  // This row tells the two orders apart: by value 1234.5 comes last, whereas as text "1.234,50"
  // would fall between "0,75" and "2,00".
  EXPECT_EQ(Cell(grid, 2, 1), "Caneta");
}

TEST(DataGrid, EditsReachAnInMemoryTableWhenEditable) {
  Products p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  grid.SetEditable(true);
  // The spy has to be connected before the edits, since it counts just the signals sent after
  // that.
  QSignalSpy failed(&grid, &TDataGrid::EditFailed);
  QAbstractItemModel* m = grid.model();
  // The editor gets the bare number "2", not the formatted "2,00" of the cell.
  EXPECT_EQ(m->index(1, 2).data(Qt::EditRole).toString(), "2");
  // One setData call does the whole edit: it moves the table from record 1 to record 2, reads the
  // typed text, stores the value and posts, which is why the state is back to browsing below.
  EXPECT_TRUE(m->setData(m->index(1, 2), "3,5"));
  EXPECT_EQ(p.table.RecNo(), 2);
  EXPECT_EQ(p.table.FieldByName("preco").AsCurrency(), Currency::Parse("3.5"));
  EXPECT_EQ(p.table.State(), db::TDataSetState::dsBrowse);
  EXPECT_TRUE(m->setData(m->index(1, 3), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(p.table.FieldByName("ativo").AsBoolean());
  // A value that does not read is refused and the row stays.
  EXPECT_FALSE(m->setData(m->index(0, 2), "dez"));
  // The refusal is reported by the signal and the false result, not by an exception, and the table
  // is not left in edit state.
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(p.table.State(), db::TDataSetState::dsBrowse);
  p.table.SetRecNo(1);
  EXPECT_EQ(p.table.FieldByName("preco").AsCurrency(), Currency::Parse("1234.5"));
}

TEST(DataGrid, TheRowBeingEditedShowsItsBuffer) {
  Products p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  p.table.SetRecNo(2);
  p.table.Edit();
  p.table.FieldByName("nome").SetValue(Variant("Apontador"));
  // The new name has not been posted yet, so this cell has to come from the edit buffer; after
  // Cancel the stored name shows again.
  EXPECT_EQ(Cell(grid, 1, 1), "Apontador");
  p.table.Cancel();
  EXPECT_EQ(Cell(grid, 1, 1), "Apagador");
}

TEST(DataGrid, RowStylesColourRows) {
  Products p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  // The callback gets the record number, not the view row, and field 3 is the active flag. A
  // colour it leaves untouched gives no data for that role. Record 2 is inactive and even, so it
  // has red text and no background; record 1 is active and odd, so it has the reverse.
  grid.SetRowStyle([&](int recNo, QColor& text, QColor& background) {
    if (!p.table.RowValue(recNo, 3).AsBoolean()) text = Qt::red;
    if (recNo % 2 == 1) background = Qt::yellow;
  });
  EXPECT_EQ(grid.model()->index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_FALSE(grid.model()->index(0, 0).data(Qt::ForegroundRole).isValid());
  EXPECT_EQ(grid.model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
  EXPECT_FALSE(grid.model()->index(1, 0).data(Qt::BackgroundRole).isValid());
}

// The operator clicks the button of a view row.
void ClickButton(TDataGrid& grid, const std::string& column, int row) {
  // The column is looked up by name at each click because its number depends on how many fields
  // the current dataset has.
  const QModelIndex at = grid.model()->index(row, grid.Model().ColumnNamed(column));
  // A cell scrolled out of sight has a rectangle outside the viewport, and a click there would
  // miss the button.
  grid.scrollTo(at);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(at).center());
}

// A grid of the products with a button column after the fields, shown so that it takes clicks.
class ButtonGrid {
 public:
  ButtonGrid() {
    grid.SetDataSet(&p.table);
    grid.AddButtonColumn("btnEstoque", "Estoque");
    grid.resize(700, 300);
    grid.show();
    // The record number is read while the signal is being handled, so the tests also prove that
    // the table has moved to the button's row before the signal is sent. The handler keeps a
    // pointer to this object, which must therefore stay where it was built.
    QObject::connect(&grid, &TDataGrid::ButtonClicked, [this](const QString& name) {
      pressed.push_back({name.toStdString(), p.table.RecNo()});
    });
  }
  void Click(int row) { ClickButton(grid, "btnEstoque", row); }
  // Declared before the grid, so that the table outlives the grid that shows it.
  Products p;
  TDataGrid grid;
  std::vector<std::pair<std::string, int>> pressed;  // the column and the dataset's row at each press
};

TEST(DataGridButtons, AButtonColumnFollowsTheFieldsWithItsCaptionAndNoValue) {
  ButtonGrid g;
  QAbstractItemModel* m = g.grid.model();
  ASSERT_EQ(m->columnCount(), 5);
  // The four visible fields take columns 0 to 3, so the button gets 4. A lookup by column name
  // finds it, while the lookups that go through a field answer -1.
  EXPECT_EQ(g.grid.Model().ColumnNamed("btnEstoque"), 4);
  EXPECT_EQ(g.grid.Model().ColumnOfField("btnEstoque"), -1);  // no field of that name
  EXPECT_EQ(g.grid.Model().FieldOfColumn(4), -1);
  EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "Estoque");
  EXPECT_EQ(m->index(1, 4).data(ui::kButtonRole).toString(), "Estoque");
  EXPECT_FALSE(m->index(1, 4).data(Qt::DisplayRole).isValid());
  g.grid.SetEditable(true);
  // Making the grid editable does not reach the button column: it has no field to write to.
  EXPECT_FALSE(m->flags(m->index(1, 4)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->setData(m->index(1, 4), "x"));
  EXPECT_EQ(g.grid.VisibleColumns(), (std::vector<std::string>{"codigo", "nome", "preco", "ativo", "btnEstoque"}));
}

TEST(DataGridButtons, AClickOrSpaceOnARowsButtonActsOnThatRow) {
  ButtonGrid g;
  ASSERT_EQ(g.p.table.RecNo(), 1);
  // View row 2 is record 3 and view row 1 is record 2 while nothing is sorted, which gives the
  // pairs below in the order of the clicks.
  g.Click(2);
  g.Click(1);
  EXPECT_EQ(g.pressed, (std::vector<std::pair<std::string, int>>{{"btnEstoque", 3}, {"btnEstoque", 2}}));
  // A click on another cell of a row presses nothing.
  QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, {}, g.grid.visualRect(g.grid.model()->index(0, 1)).center());
  EXPECT_EQ(g.p.table.RecNo(), 1);
  EXPECT_EQ(g.pressed.size(), 2u);
  // From the keyboard: to the row's last cell, the button, and Space; Space elsewhere presses nothing.
  g.grid.setFocus();
  // The current cell is the name clicked just before, not the button, so Space has nothing to
  // press.
  QTest::keyClick(&g.grid, Qt::Key_Space);
  EXPECT_EQ(g.pressed.size(), 2u);
  QTest::keyClick(&g.grid, Qt::Key_Down);
  QTest::keyClick(&g.grid, Qt::Key_End);
  ASSERT_EQ(g.grid.currentIndex().column(), 4);
  QTest::keyClick(&g.grid, Qt::Key_Space);
  ASSERT_EQ(g.pressed.size(), 3u);
  EXPECT_EQ(g.pressed.back(), std::make_pair(std::string("btnEstoque"), 2));
  // Sorted, the view's row is still the row whose button it is.
  g.grid.SortBy("nome", Qt::AscendingOrder);  // Apagador, Borracha, Caneta
  // Apagador is now in view row 0 but is still record 2, so that is the number recorded; Caneta,
  // in view row 2, gives 1.
  g.Click(0);
  EXPECT_EQ(g.pressed.back(), std::make_pair(std::string("btnEstoque"), 2));
  g.Click(2);
  EXPECT_EQ(g.pressed.back(), std::make_pair(std::string("btnEstoque"), 1));
}

TEST(DataGridButtons, TheButtonColumnStaysAfterTheFieldsOfAnotherDataSet) {
  ButtonGrid g;
  // This table is declared after the fixture and so is destroyed first; the grid is handed back to
  // the products before that happens.
  db::TMemTable cores("fdmCores");
  cores.AddField({"cor", TFieldType::ftString, 10});
  cores.CreateDataSet();
  for (const char* c : {"azul", "verde"}) {
    cores.Append();
    cores.FieldByName("cor").SetValue(Variant(c));
    cores.Post();
  }
  g.grid.SetDataSet(&cores);
  // The new dataset has a single field, so the button moves from column 4 to column 1.
  ASSERT_EQ(g.grid.Model().ColumnNamed("btnEstoque"), 1);
  g.Click(0);
  ASSERT_EQ(g.pressed.size(), 1u);
  EXPECT_EQ(g.pressed.back().first, "btnEstoque");
  EXPECT_EQ(cores.RecNo(), 1);
  // Back on the products, the column where the button was is a field's again and shows no button.
  g.grid.SetDataSet(&g.p.table);
  // The delegate draws the button and belongs to a column number, so the old number has to lose it
  // when the fields return. Otherwise the name column would go on acting as a button.
  EXPECT_EQ(g.grid.itemDelegateForColumn(1), nullptr);
  EXPECT_NE(g.grid.itemDelegateForColumn(4), nullptr);
  QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, {}, g.grid.visualRect(g.grid.model()->index(1, 1)).center());
  EXPECT_EQ(g.pressed.size(), 1u);
  g.Click(2);
  EXPECT_EQ(g.pressed.back(), std::make_pair(std::string("btnEstoque"), 3));
}

TEST(DataGridLayout, AButtonColumnKeepsItsPlaceWidthAndVisibility) {
  ButtonGrid g;
  QHeaderView* h = g.grid.horizontalHeader();
  // moveSection takes positions on screen, while the two calls after it take model columns. The
  // button is therefore still 4 when it is resized, although it now stands first.
  h->moveSection(4, 0);
  h->resizeSection(4, 91);
  h->setSectionHidden(1, true);
  const std::string text = g.grid.LayoutText();
  // A column line holds the name, the width and V for visible or H for hidden.
  EXPECT_NE(text.find("Column=btnEstoque,91,V\n"), std::string::npos) << text;

  ButtonGrid other;
  other.grid.RestoreLayout(text);
  EXPECT_EQ(other.grid.VisibleColumns(), (std::vector<std::string>{"btnEstoque", "codigo", "preco", "ativo"}));
  EXPECT_EQ(other.grid.horizontalHeader()->sectionSize(4), 91);
  EXPECT_EQ(other.grid.LayoutText(), text);
  // The click finds the button by its model column, so it works in the first place on screen as it
  // did in the last.
  other.Click(1);
  EXPECT_EQ(other.pressed.back(), std::make_pair(std::string("btnEstoque"), 2));
  // A layout saved before the grid had the button keeps it, at the end.
  ButtonGrid older;
  older.grid.RestoreLayout("[VelmoraGrid]\nColumn=nome,70,V\nColumn=codigo,50,V\nSort=\n");
  // Columns named in the text come first in its order, and the others follow in their own. An
  // empty Sort line means no sorting.
  EXPECT_EQ(older.grid.VisibleColumns(), (std::vector<std::string>{"nome", "codigo", "preco", "ativo", "btnEstoque"}));
}

TEST(DataGridLayout, RoundTripKeepsOrderWidthsVisibilityAndSort) {
  Products p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  QHeaderView* h = grid.horizontalHeader();
  h->moveSection(2, 0);  // price first
  // Column 1 is still the name, although moving the price to the front has pushed it to the third
  // place on screen.
  h->resizeSection(1, 177);
  h->setSectionHidden(0, true);
  grid.SortBy("nome", Qt::DescendingOrder);
  const std::string text = grid.LayoutText();

  Products again;
  TDataGrid other;
  other.SetDataSet(&again.table);
  EXPECT_EQ(other.VisibleColumns(), (std::vector<std::string>{"codigo", "nome", "preco", "ativo"}));
  other.RestoreLayout(text);
  EXPECT_EQ(other.VisibleColumns(), (std::vector<std::string>{"preco", "nome", "ativo"}));
  EXPECT_EQ(other.horizontalHeader()->sectionSize(1), 177);
  EXPECT_EQ(other.SortField(), "nome");
  EXPECT_EQ(other.SortOrder(), Qt::DescendingOrder);
  // Writing the layout out again must give the same text, which covers the order, widths, hidden
  // columns and sort in one comparison.
  EXPECT_EQ(other.LayoutText(), text);
}

TEST(DataGridLayout, ABadTextLeavesTheGridAsItWas) {
  // Some of these begin with a valid line, such as the price column before the bad width. They
  // would leave the grid half changed if lines were applied as they are read.
  const char* bad[] = {
      "",
      "Column=nome,10,V\n",                                  // no header
      "[VelmoraGrid]\nColumn=preco,10,V\nColumn=nome,x,V\n",  // a width that is no number
      "[VelmoraGrid]\nColumn=nome,10,Z\n",
      "[VelmoraGrid]\nSort=nome:X\n",
      "[VelmoraGrid]\nFilter=nome\n",  // the filter is no part of the layout
      "[VelmoraGrid]\nGroup=nome,,preco\n",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    Products p;
    TDataGrid grid;
    grid.SetDataSet(&p.table);
    // A sort that differs from the initial state makes a lost or reset setting show up in the
    // comparison.
    grid.SortBy("codigo", Qt::AscendingOrder);
    const std::string before = grid.LayoutText();
    EXPECT_THROW(grid.RestoreLayout(text), EConvertError);
    EXPECT_EQ(grid.LayoutText(), before);
  }
}

TEST(DataGridLayout, FieldsTheTextDoesNotKnowAreSkippedAndNewOnesStay) {
  Products p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  grid.RestoreLayout("[VelmoraGrid]\nColumn=sumiu,50,V\nColumn=ativo,60,V\nColumn=nome,70,H\nSort=sumiu:A\n");
  // The unknown column is passed over, ativo comes first as the text says, and nome is hidden. The
  // two fields the text does not mention stay visible behind it. Sorting by an unknown field
  // leaves the grid unsorted.
  EXPECT_EQ(grid.VisibleColumns(), (std::vector<std::string>{"ativo", "codigo", "preco"}));
  EXPECT_EQ(grid.SortField(), "");
}

// Six products in two prices: grouped by price, then by the active flag.
class GroupedProducts : public Products {
 public:
  // The base class has already added records 1 to 3. Together they give Borracha and Regua at
  // 0.75, Apagador, Lapis and Estojo at 2, and Caneta alone at 1234.5; Apagador and Regua are the
  // inactive ones. The group counts in the tests below follow from this.
  GroupedProducts() {
    Add(4, "Lapis", "2", true);
    Add(5, "Regua", "0.75", false);
    Add(6, "Estojo", "2", true);
    table.First();
  }
};

// Writes the view down from top to bottom: the text of a group row, or the name in a record's row.
// Rows inside a collapsed group do not appear, so one comparison checks order, counts and what is
// open.
std::vector<QString> Rows(const TDataGrid& grid) {
  std::vector<QString> rows;
  for (int r = 0; r < grid.model()->rowCount(); ++r)
    rows.push_back(grid.IsGroupRow(r) ? grid.GroupRowText(r) : Cell(grid, r, 1));
  return rows;
}

TEST(DataGridGrouping, GroupRowsCountTheirRowsWhichKeepTheSortInsideAndExpandByMouseAndKeys) {
  GroupedProducts p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  grid.resize(600, 400);
  grid.show();
  grid.SortBy("nome", Qt::AscendingOrder);
  grid.GroupBy({"preco", "sumiu"});
  EXPECT_EQ(grid.GroupFields(), std::vector<std::string>{"preco"}) << "an unknown field is skipped";
  EXPECT_EQ(Rows(grid), (std::vector<QString>{"preco: 0,75 (2)", "preco: 2,00 (3)", "preco: 1.234,50 (1)"}))
      << "collapsed, in the values' order";
  // Record numbers start at 1, so 0 marks a row that is no record.
  EXPECT_EQ(grid.RecNoAt(0), 0);

  // A double click on the second group opens it, and opens no record.
  QSignalSpy opened(&grid, &QAbstractItemView::doubleClicked);
  // The arguments are the view row and the column.
  ClicarDuasVezes(grid, 1, 2);
  EXPECT_EQ(opened.count(), 0);
  EXPECT_EQ(Rows(grid), (std::vector<QString>{"preco: 0,75 (2)", "preco: 2,00 (3)", "Apagador", "Estojo", "Lapis",
                                              "preco: 1.234,50 (1)"}));
  EXPECT_EQ(grid.currentIndex().row(), 1) << "the group row clicked";
  EXPECT_EQ(p.table.FieldByName("nome").AsString(), "Apagador") << "a group row stands for its first record";

  // Down to a row of the group moves the table to that record; a double click on it is the view's own.
  QTest::keyClick(&grid, Qt::Key_Down);
  // The first press goes from the group row to Apagador, which was already the table's record;
  // this second one reaches Estojo.
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(p.table.FieldByName("nome").AsString(), "Estojo");
  ClicarDuasVezes(grid, 4, 1);
  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(p.table.FieldByName("nome").AsString(), "Lapis");
  EXPECT_EQ(grid.ViewRowOf(p.table.RecNo()), 4);

  // The table moved to a collapsed group's record selects that group; keys open and close it.
  ASSERT_TRUE(p.table.Locate("codigo", {Variant(int32_t{5})}));
  // Regua costs 0.75 and that group is closed, so the record has no row of its own: ViewRowOf
  // answers -1 and the group row is selected in its place.
  EXPECT_EQ(grid.currentIndex().row(), 0);
  EXPECT_EQ(grid.ViewRowOf(p.table.RecNo()), -1);
  QTest::keyClick(&grid, Qt::Key_Right);
  EXPECT_TRUE(grid.IsExpanded(0));
  EXPECT_EQ(grid.currentIndex().row(), 0) << "the group holds the record and stays selected";
  EXPECT_EQ(Cell(grid, 1, 1), "Borracha");
  EXPECT_EQ(Cell(grid, 2, 1), "Regua");
  QTest::keyClick(&grid, Qt::Key_Left);
  EXPECT_FALSE(grid.IsExpanded(0));
  EXPECT_TRUE(grid.IsExpanded(1)) << "the other group keeps its state";

  // A new record lands in its group and keeps the groups open; a value changed moves its row.
  p.Add(7, "Caderno", "2", true);
  EXPECT_EQ(Rows(grid), (std::vector<QString>{"preco: 0,75 (2)", "preco: 2,00 (4)", "Apagador", "Caderno", "Estojo",
                                              "Lapis", "preco: 1.234,50 (1)"}));
  // Caderno sorts between Apagador and Estojo inside the open group, which puts it in view row 3.
  EXPECT_EQ(grid.currentIndex().row(), 3);
  p.table.Edit();
  p.table.FieldByName("preco").SetValue(Variant(Currency::Parse("0.75")));
  p.table.Post();
  EXPECT_EQ(grid.GroupRowText(0), "preco: 0,75 (3)");
  EXPECT_EQ(grid.currentIndex().row(), 0) << "its record is in the collapsed group now";

  // Nested groups, then none: the flat rows in the sort, the columns as they were.
  grid.horizontalHeader()->resizeSection(1, 150);
  grid.GroupBy({"preco", "ativo"});
  // View row 1 is the price 2,00, left with Apagador, Estojo and Lapis after Caderno changed
  // price. Opening it shows its two inner groups, still closed, with one inactive and two active
  // products.
  grid.SetExpanded(1, true);
  EXPECT_EQ(Rows(grid), (std::vector<QString>{"preco: 0,75 (3)", "preco: 2,00 (3)", "ativo: Não (1)", "ativo: Sim (2)",
                                              "preco: 1.234,50 (1)"}));
  EXPECT_EQ(grid.model()->index(3, 0).data(ui::kGroupLevelRole).toInt(), 1);
  grid.GroupBy({});
  EXPECT_EQ(Rows(grid), (std::vector<QString>{"Apagador", "Borracha", "Caderno", "Caneta", "Estojo", "Lapis", "Regua"}));
  EXPECT_EQ(grid.horizontalHeader()->sectionSize(1), 150);
  EXPECT_EQ(grid.SortField(), "nome");
  // Caderno has stayed the current record through both regroupings, although its view row changed
  // each time.
  EXPECT_EQ(Cell(grid, grid.currentIndex().row(), 1), "Caderno");
}

TEST(DataGridGrouping, TheHeaderMenuGroupsByTheColumnAndUngroupsIt) {
  GroupedProducts p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  grid.SetGroupable(true);
  grid.resize(600, 400);
  grid.show();
  ASSERT_TRUE(EscolherNoCabecalho(grid, "ativo", "Agrupar por esta coluna"));
  EXPECT_EQ(Rows(grid), (std::vector<QString>{"ativo: Não (2)", "ativo: Sim (4)"}));
  ASSERT_TRUE(EscolherNoCabecalho(grid, "nome", "Agrupar por esta coluna"));
  // A second choice adds an inner level instead of replacing the first, and ungrouping the outer
  // column afterwards leaves the inner one in place.
  EXPECT_EQ(grid.GroupFields(), (std::vector<std::string>{"ativo", "nome"}));
  ASSERT_TRUE(EscolherNoCabecalho(grid, "ativo", "Desagrupar"));
  EXPECT_EQ(grid.GroupFields(), std::vector<std::string>{"nome"});
  ASSERT_TRUE(EscolherNoCabecalho(grid, "nome", "Desagrupar"));
  EXPECT_EQ(grid.model()->rowCount(), 6);
  EXPECT_FALSE(grid.IsGroupRow(0));

  TDataGrid plain;
  plain.SetDataSet(&p.table);
  EXPECT_EQ(plain.horizontalHeader()->contextMenuPolicy(), Qt::DefaultContextMenu) << "grouping is the window's choice";
}

TEST(DataGridGrouping, TheLayoutKeepsTheGroupingAndATextWithoutItUngroups) {
  GroupedProducts p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  grid.GroupBy({"ativo", "preco"});
  const std::string text = grid.LayoutText();
  // The line breaks on both sides make sure that a whole line matches, with the outer group named
  // first.
  EXPECT_NE(text.find("\nGroup=ativo,preco\n"), std::string::npos) << text;

  GroupedProducts again;
  TDataGrid other;
  other.SetDataSet(&again.table);
  other.RestoreLayout(text);
  EXPECT_EQ(other.GroupFields(), (std::vector<std::string>{"ativo", "preco"}));
  EXPECT_EQ(other.GroupRowText(0), "ativo: Não (2)");
  EXPECT_EQ(other.LayoutText(), text);
  // This text has no Group line, and that clears the grouping instead of leaving it as it was.
  other.RestoreLayout("[VelmoraGrid]\nColumn=nome,80,V\nSort=nome:A\n");
  EXPECT_TRUE(other.GroupFields().empty());
  EXPECT_EQ(other.model()->rowCount(), 6);
  EXPECT_EQ(other.VisibleColumns().front(), "nome");
}

TEST(GridPrinter, PrintsTheGroupRowsAsShown) {
  GroupedProducts p;
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  grid.GroupBy({"ativo"});
  // View row 1 is the active group. The inactive one stays closed, so the print must show its
  // heading without its products.
  grid.SetExpanded(1, true);
  QTemporaryDir dir;
  const QString file = dir.filePath("grupos.pdf");
  {
    // The writer lives in its own block because the PDF is finished when it is destroyed; the file
    // is read after that.
    QPdfWriter writer(file);
    ui::TGridPrinter::Render(grid, writer, "Grupos");
  }
  const std::string text = testsupport::PdfText(file.toStdString(), true);
  const size_t closed = text.find("ativo: Não (2)"), open = text.find("ativo: Sim (4)");
  ASSERT_NE(closed, std::string::npos) << text;
  ASSERT_NE(open, std::string::npos) << text;
  EXPECT_LT(closed, open);
  EXPECT_EQ(text.find("Regua"), std::string::npos) << "in the collapsed group";
  for (const char* shown : {"Caneta", "Borracha", "Lapis", "Estojo"}) EXPECT_GT(text.find(shown), open) << shown;
}

class DataGridQuery : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the script would run on a connection that may not be there.
    if (HasFatalFailure()) return;
    Conn().ExecScript(
        "CREATE TABLE marcas (idMarca INT PRIMARY KEY, descricao VARCHAR(40) NOT NULL, criada DATE);"
        "INSERT INTO marcas VALUES (1, 'Acme', '2021-01-31'), (2, 'Brava', NULL), (3, 'Cora', '2020-12-01');");
  }
};

TEST_F(DataGridQuery, AQueryDataSetKeepsItsLayoutWhenReopened) {
  db::TQueryDataSet ds(Conn(), "zqMarcas");
  ds.SetSQLText("SELECT * FROM marcas ORDER BY idMarca");
  ds.Open();
  ds.FieldByName("descricao").DisplayLabel = "Descrição";
  TDataGrid grid;
  grid.SetDataSet(&ds);
  grid.resize(500, 300);
  grid.show();
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Descrição"));
  // The date column has no format of its own and uses the default one; Brava's null date in the
  // next row shows as empty text.
  EXPECT_EQ(Cell(grid, 0, 2), "31/01/2021");
  EXPECT_EQ(Cell(grid, 1, 2), "");
  grid.horizontalHeader()->moveSection(1, 0);
  ds.Close();
  // Closing empties the rows but must not lose the moved column, which is checked after the query
  // is opened again with a fourth row.
  EXPECT_EQ(grid.model()->rowCount(), 0);
  Conn().ExecScript("INSERT INTO marcas VALUES (4, 'Dinamo', NULL);");
  ds.Open();
  ds.FieldByName("descricao").DisplayLabel = "Descrição";
  EXPECT_EQ(grid.model()->rowCount(), 4);
  EXPECT_EQ(grid.VisibleColumns(), (std::vector<std::string>{"descricao", "idMarca", "criada"}));
  ds.Last();
  EXPECT_EQ(grid.currentIndex().row(), 3);
  // While the query is being edited the grid cannot move it away.
  ds.Edit();
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(ds.RecNo(), 4);
  EXPECT_EQ(grid.currentIndex().row(), 3);
  ds.Cancel();
}

// A query being edited cannot move: the button of another row presses nothing, its own row's does.
TEST_F(DataGridQuery, AButtonOfARowTheQueryCannotMoveToIsNotPressed) {
  db::TQueryDataSet ds(Conn(), "zqMarcas");
  ds.SetSQLText("SELECT * FROM marcas ORDER BY idMarca");
  ds.Open();
  TDataGrid grid;
  grid.SetDataSet(&ds);
  grid.AddButtonColumn("btnProdutos", "Produtos");
  grid.resize(500, 300);
  grid.show();
  std::vector<int> pressed;
  QObject::connect(&grid, &TDataGrid::ButtonClicked, [&](const QString&) { pressed.push_back(ds.RecNo()); });
  // Record 1 is being edited, so the button in view row 2 would need a move to record 3 and stays
  // silent, while the one in view row 0 needs no move. Once the edit is cancelled, the same button
  // in row 2 works.
  ds.Edit();
  ClickButton(grid, "btnProdutos", 2);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_TRUE(pressed.empty());
  ClickButton(grid, "btnProdutos", 0);
  EXPECT_EQ(pressed, std::vector<int>{1});
  ds.Cancel();
  ClickButton(grid, "btnProdutos", 2);
  EXPECT_EQ(pressed, (std::vector<int>{1, 3}));
}

// The PDF's page box, in points: A4 landscape is 842 x 595.
std::pair<int, int> MediaBox(const QByteArray& pdf) {
  // Reads the first page box in the file. The four numbers are left, bottom, right and top, and
  // with the origin at zero the last two are the width and height. They are rounded because A4 is
  // not a whole number of points: 841.89 by 595.28. A box that cannot be read gives 0 by 0, which
  // fails the comparison in the test.
  const int at = pdf.indexOf("/MediaBox");
  if (at < 0) return {0, 0};
  const QByteArray tail = pdf.mid(at, 80);
  const int open = tail.indexOf('['), close = tail.indexOf(']');
  const QList<QByteArray> parts = tail.mid(open + 1, close - open - 1).simplified().split(' ');
  if (parts.size() != 4) return {0, 0};
  return {qRound(parts[2].toDouble()), qRound(parts[3].toDouble())};
}

// Gives the bytes of a text as the document title stores them, high byte first: "L" becomes 00 4C.
// No byte order mark is added, so the result can be searched for inside a longer string.
QByteArray Utf16Be(const QString& s) {
  QByteArray out;
  for (QChar c : s) {
    out += static_cast<char>(c.unicode() >> 8);
    out += static_cast<char>(c.unicode() & 0xff);
  }
  return out;
}

TEST(GridPrinter, PrintsA4LandscapeWithTheTitleAndNumberedPages) {
  Products p;
  // The loop adds 195 rows to the first three.
  for (int i = 5; i < 200; ++i) p.Add(i, "Item", "1", true);  // more than one page
  TDataGrid grid;
  grid.SetDataSet(&p.table);
  QTemporaryDir dir;
  const QString file = dir.filePath("lista.pdf");
  int pages = 0;
  {
    QPdfWriter writer(file);
    pages = ui::TGridPrinter::Render(grid, writer, QString::fromUtf8("Lista de Marcas"));
    // The layout is read after Render because the test sets none itself: the landscape page and
    // its margins come from the printer. The margins are half an inch at the left and a quarter at
    // the top.
    const QPageLayout layout = writer.pageLayout();
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
    EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).left(), 12.7, 0.01);
    EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).top(), 6.35, 0.01);
  }
  EXPECT_GT(pages, 1);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  EXPECT_EQ(MediaBox(pdf), std::make_pair(842, 595));
  // The character after "/Page" is part of each search so that the "/Type /Pages" node, which
  // holds the page tree, is not counted as a page.
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), pages);
  EXPECT_TRUE(pdf.contains(Utf16Be("Lista de Marcas"))) << "the document title";
}

}  // namespace
