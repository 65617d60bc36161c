/*
 * Drives the data-aware edits, the choice controls, the grid, the menu and the category panel
 * through real key presses, clicks and focus changes, then checks both the control and the table
 * behind it. Form supplies a shown window and a table with one posted row, so its tests start in
 * browse state. A change by the operator puts the row into edit and reaches the field, while a
 * change by the program is written only if the row is already being edited. Menu does the same
 * service for the menu tests, with scripted dialogs that record the messages.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QToolButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "base/forms/category_buttons_ex.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/main_menu_ex.h"
#include "base/scripted_dialogs.h"
#include "platform/db/mem_table.h"

using db::TFieldType;

namespace {

// A window with the edit under test and a second field to leave to.
class Form {
 public:
  // The posted row holds 5, "Caneta", "S" and 1, values the tests rely on after every Cancel. The
  // window has to be active before a test begins, because focus, and with it the checks on
  // leaving, depends on it.
  Form() {
    table.AddField({"valor", TFieldType::ftBCD});
    table.AddField({"nome", TFieldType::ftString, 30});
    table.AddField({"ativo", TFieldType::ftString, 1});
    table.AddField({"tipo", TFieldType::ftInteger});
    table.CreateDataSet();
    table.Append();
    table.FieldByName("valor").SetValue(Variant(Currency(5)));
    table.FieldByName("nome").SetValue(Variant("Caneta"));
    table.FieldByName("ativo").SetValue(Variant("S"));
    table.FieldByName("tipo").SetValue(Variant(int32_t{1}));
    table.Post();
    auto* layout = new QVBoxLayout(&window);
    edit = new TDBEditEx(&window);
    other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    edit->SetDataBinding(&table, "valor");
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void Enter() {
    edit->setFocus();
    QApplication::processEvents();
  }
  // The operator leaves the field for the next one.
  void Leave() {
    // Losing the focus is what makes the edit check its bounds and write its field. Pending events
    // are then processed so that a refused value has had its chance to take the focus back before
    // the test looks.
    other->setFocus();
    QApplication::processEvents();
  }
  // Declared before the window so that it is destroyed after it: the bound edit is a child of the
  // window and still refers to the table.
  db::TMemTable table{"fdm"};
  QWidget window;
  TDBEditEx* edit;
  QLineEdit* other;
};

struct TTypingCase {
  const char* name;
  int decimais;
  // Both 0 means no bounds at all, not a range holding only zero.
  double minValue, maxValue;
  const char* start;
  // False puts the cursor at the end, so the typed keys are appended.
  bool selectAll;
  const char* typed;
  const char* shown;
};

// Refused keys are dropped one by one and the rest still go in. With four decimals, "0," followed
// by 12345 stops at 0,1234; without decimals, ",3" after 12 loses its comma and gives 123. A minus
// is refused only when a maximum is set and the minimum is not negative.
TEST(DBEditEx, NumericKeyFilter) {
  const TTypingCase cases[] = {
      {"third decimal refused", 2, 0, 0, "1,25", false, "7", "1,25"},
      {"second comma refused", 2, 0, 0, "1,2", false, ",", "1,2"},
      {"whole text selected is replaced", 2, 0, 0, "1,25", true, "7", "7"},
      {"letters and points refused", 2, 0, 0, "", false, "a1.b2", "12"},
      {"comma refused without decimals", 0, 0, 0, "12", false, ",3", "123"},
      {"minus refused with a maximum and no negative minimum", 2, 0, 100, "", false, "-5", "5"},
      {"one minus with a negative minimum", 2, -10, 100, "", false, "--5", "-5"},
      {"minus with no maximum", 2, 0, 0, "", false, "-5", "-5"},
      {"four decimals", 4, 0, 0, "0,", false, "12345", "0,1234"},
  };
  for (const TTypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    // Decimals and bounds affect each other: a finer bound raises the decimals, and fewer decimals
    // cut the bounds. The whole-number bounds used here leave the decimals as set.
    f.edit->SetDecimais(c.decimais);
    f.edit->SetMinValue(c.minValue);
    f.edit->SetMaxValue(c.maxValue);
    // setText goes past the key filter, so only the keys typed below are being tested.
    f.edit->setText(c.start);
    f.edit->setFocus();
    if (c.selectAll) f.edit->selectAll();
    else f.edit->end(false);
    QTest::keyClicks(f.edit, c.typed);
    EXPECT_EQ(f.edit->text(), QString::fromUtf8(c.shown));
  }
}

// Backspace has to work although the text already has its two decimals. The clipboard holds
// nothing but digits, so it is the paste itself that is refused, not its characters.
TEST(DBEditEx, BackspaceAndCopyPassPasteDoesNot) {
  Form f;
  f.edit->setText("1,25");
  f.edit->setFocus();
  f.edit->end(false);
  QTest::keyClick(f.edit, Qt::Key_Backspace);
  EXPECT_EQ(f.edit->text(), "1,2");
  QApplication::clipboard()->setText("999");
  QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.edit->text(), "1,2");
}

struct TLeaveCase {
  const char* name;
  // With only the maximum set, a minimum of 0 counts as a real lower bound; a maximum of 0 next to
  // a minimum of 0.5 does not limit the value.
  double minValue, maxValue;
  bool readOnly;
  const char* typed;
  const char* shown;  // the text after leaving
  // Empty when the value is accepted; the test then expects one Exit and no Balloon.
  const char* balloon;
  // True when the value was refused and the edit has the focus again.
  bool focusStays;
};

// A value out of bounds is replaced by the nearest bound, written with the edit's decimals, and
// announced by Balloon in place of Exit. Empty text or letters count as 0, so an empty field with
// a minimum of 0.01 becomes 0,01. Accepted text stays exactly as typed, as "-123456,5" shows.
TEST(DBEditEx, LeavingKeepsTheValueInItsBounds) {
  const TLeaveCase cases[] = {
      {"above the maximum", 0, 100, false, "150", "100,00", "O Valor não pode ser superior a 100,00", true},
      {"negative under a maximum", 0, 100, false, "-5", "0,00", "O Valor não pode ser inferior a 0,00", true},
      {"empty with a minimum", 0.01, 999999.99, false, "", "0,01", "O Valor não pode ser inferior a 0,01", true},
      {"both bounds 0 accept anything", 0, 0, false, "-123456,5", "-123456,5", "", false},
      {"both bounds 0 accept empty", 0, 0, false, "", "", "", false},
      {"within the bounds", 0, 100, false, "99,99", "99,99", "", false},
      {"read-only never checked", 0, 100, true, "150", "150", "", false},
      {"not a number reads as 0", 0.5, 0, false, "abc", "0,50", "O Valor não pode ser inferior a 0,50", true},
  };
  for (const TLeaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    f.edit->SetMinValue(c.minValue);
    f.edit->SetMaxValue(c.maxValue);
    f.edit->SetReadOnlyEx(c.readOnly);
    QSignalSpy balloons(f.edit, &TDBEditEx::Balloon);
    QSignalSpy exits(f.edit, &TDBEditEx::Exit);
    f.Enter();
    f.edit->setText(QString::fromUtf8(c.typed));  // as the program may put it, past the key filter
    f.Leave();
    EXPECT_EQ(f.edit->text(), QString::fromUtf8(c.shown));
    // Looks at the first character, so an empty text selects the branch without a balloon.
    if (*c.balloon) {
      ASSERT_EQ(balloons.count(), 1);
      EXPECT_EQ(balloons[0][0].toString(), "Alerta");
      EXPECT_EQ(balloons[0][1].toString(), QString::fromUtf8(c.balloon));
      EXPECT_EQ(exits.count(), 0);
    } else {
      EXPECT_EQ(balloons.count(), 0);
      EXPECT_EQ(exits.count(), 1);
    }
    EXPECT_EQ(QApplication::focusWidget() == f.edit, c.focusStays);
  }
}

TEST(DBEditEx, BoundsAndDecimals) {
  TDBEditEx edit;
  EXPECT_EQ(edit.Decimais(), 2);
  edit.SetMaxValue(12.3456);
  EXPECT_EQ(edit.Decimais(), 4);  // raised by the bound
  edit.SetMinValue(0.5);
  EXPECT_EQ(edit.Decimais(), 4);  // never lowered
  // Setting the decimals directly is the way to lower them. Rounding would have made the maximum
  // 12.35, more than the bound that was asked for.
  edit.SetDecimais(2);
  EXPECT_DOUBLE_EQ(edit.MaxValue(), 12.34);  // cut, not rounded
  EXPECT_DOUBLE_EQ(edit.MinValue(), 0.5);
}

// Covers three ways into a write: typing into a browsing row, typing after the program called
// Edit, and typing into an appended row. In each the field takes the value when the focus leaves,
// with "7,5" read as 7.5.
TEST(DBEditEx, LeavingWritesTheTextWhileTheDataSetIsEdited) {
  Form f;
  EXPECT_EQ(f.edit->text(), "5,00");  // shown with the edit's decimals
  f.Enter();
  f.edit->selectAll();
  QTest::keyClicks(f.edit, "7,5");
  f.Leave();
  // Typing into the browsing row put it into edit, as the data source's automatic edit does.
  EXPECT_EQ(f.table.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(f.table.FieldByName("valor").AsCurrency(), Currency::Parse("7.5"));
  // Drops the 7.5 just written, so the next round starts from the posted 5 again.
  f.table.Cancel();
  EXPECT_EQ(f.edit->text(), "5,00");
  f.table.Edit();
  f.Enter();
  f.edit->selectAll();
  QTest::keyClicks(f.edit, "7,5");
  f.Leave();
  EXPECT_EQ(f.table.FieldByName("valor").AsCurrency(), Currency::Parse("7.5"));
  f.table.Post();
  f.table.Append();
  EXPECT_EQ(f.edit->text(), "");  // the new row's empty field
  f.Enter();
  // Nothing is selected first because the new row's edit is empty.
  QTest::keyClicks(f.edit, "3");
  f.Leave();
  f.table.Post();
  EXPECT_EQ(f.table.FieldByName("valor").AsCurrency(), Currency(3));
  EXPECT_EQ(f.table.RecordCount(), 2);
  f.table.First();
  EXPECT_EQ(f.edit->text(), "7,50");  // follows the current row
}

// Binding to a string field switches the numeric filter off. Only typed letters are raised to
// upper case: the loaded "Caneta" keeps its own.
TEST(DBEditEx, TextFieldsAreUpperCaseAndUnfiltered) {
  Form f;
  f.edit->SetDataBinding(&f.table, "nome");
  EXPECT_FALSE(f.edit->Numerico());
  EXPECT_EQ(f.edit->text(), "Caneta");
  f.edit->setFocus();
  f.edit->selectAll();
  QTest::keyClicks(f.edit, "l-2.");
  // The key code is 0, so the accented letter reaches the edit only through the event's text.
  QKeyEvent accented(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("á"));
  QApplication::sendEvent(f.edit, &accented);
  EXPECT_EQ(f.edit->text(), QString::fromUtf8("L-2.Á"));
}

TEST(DBControls, CheckBoxRadioGroupAndMemoFollowAndWriteTheirFields) {
  Form f;
  TDBCheckBoxEx check;
  check.SetDataBinding(&f.table, "ativo");
  EXPECT_TRUE(check.isChecked());
  // Items are matched by value and not by position: tipo is 1, the value of the second item, hence
  // index 1.
  TDBRadioGroupEx radio;
  radio.AddItem("Sim", Variant(int32_t{0}));
  radio.AddItem(QString::fromUtf8("Não"), Variant(int32_t{1}));
  radio.SetDataBinding(&f.table, "tipo");
  EXPECT_EQ(radio.ItemIndex(), 1);
  TDBMemoEx memo;
  memo.SetDataBinding(&f.table, "nome");
  EXPECT_EQ(memo.toPlainText(), "Caneta");

  check.setChecked(false);  // browsing: nothing written
  EXPECT_EQ(f.table.FieldByName("ativo").AsString(), "S");
  // Entering edit reloads the controls from their fields. The tick removed while browsing was
  // never written, so the field's "S" brings it back, and it has to be removed again below.
  f.table.Edit();
  EXPECT_TRUE(check.isChecked());
  check.setChecked(false);
  radio.SetItemIndex(0);
  memo.setPlainText("Caneta azul\nponta fina");
  QFocusEvent out(QEvent::FocusOut);
  // The memo is never shown and so has no focus to lose; the event is sent by hand so that its
  // text is in the field before Post.
  QApplication::sendEvent(&memo, &out);
  f.table.Post();
  EXPECT_EQ(f.table.FieldByName("ativo").AsString(), "N");
  EXPECT_EQ(f.table.FieldByName("tipo").AsInteger(), 0);
  EXPECT_EQ(f.table.FieldByName("nome").AsString(), "Caneta azul\nponta fina");
}

// Each control bound to a browsing row: the operator's change starts the edit and reaches the field; the same
// change made by the program, a read-only field or a source without automatic edit leaves the row alone.
TEST(DBControls, TheOperatorsChangeToABrowsingRowStartsItsEdit) {
  Form f;
  // Children of the window, but declared after the form, so they are destroyed first and leave the
  // window before it deletes its children.
  TDBCheckBoxEx check(&f.window);
  check.SetDataBinding(&f.table, "ativo");
  TDBRadioGroupEx radio(&f.window);
  radio.AddItem("Sim", Variant(int32_t{0}));
  radio.AddItem(QString::fromUtf8("Não"), Variant(int32_t{1}));
  radio.SetDataBinding(&f.table, "tipo");
  TDBMemoEx memo(&f.window);
  memo.SetDataBinding(&f.table, "nome");
  TDBMaskEditEx mask(&f.window);
  mask.SetDataBinding(&f.table, "nome");
  // Children added to a window that is already visible stay hidden until shown, and hidden ones
  // could take neither clicks nor focus.
  for (QWidget* w : std::initializer_list<QWidget*>{&check, &radio, &memo, &mask}) {
    f.window.layout()->addWidget(w);
    w->show();
  }
  QApplication::processEvents();
  // Cancel returns the row to "S", 1 and "Caneta", which each following control expects to start
  // from. A failed ASSERT in here leaves only the lambda, not the test.
  const auto Recomecar = [&] {
    f.table.Cancel();
    ASSERT_EQ(f.table.State(), db::TDataSetState::dsBrowse);
  };

  check.setChecked(false);  // the program's change: nothing written
  EXPECT_EQ(f.table.State(), db::TDataSetState::dsBrowse);
  check.setChecked(true);
  // Clicks near the left edge, where the box is drawn, because the middle of a stretched check box
  // may lie outside the area that reacts.
  QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(4, check.height() / 2));
  EXPECT_EQ(f.table.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(f.table.FieldByName("ativo").AsString(), "N");
  Recomecar();

  // The first button stands for value 0 while the row holds 1, so the click is a real change.
  QRadioButton* sim = radio.findChildren<QRadioButton*>().at(0);
  QTest::mouseClick(sim, Qt::LeftButton, {}, QPoint(4, sim->height() / 2));
  EXPECT_EQ(f.table.FieldByName("tipo").AsInteger(), 0);
  EXPECT_EQ(radio.ItemIndex(), 0);
  Recomecar();

  memo.setFocus();
  memo.moveCursor(QTextCursor::End);
  QTest::keyClicks(&memo, " azul");
  f.Leave();
  EXPECT_EQ(f.table.FieldByName("nome").AsString(), "Caneta azul");
  Recomecar();

  mask.setFocus();
  mask.selectAll();
  QTest::keyClicks(&mask, "Lapis");
  // Starting the edit reloads the controls from the row, which could have wiped the first letter
  // with the old "Caneta".
  EXPECT_EQ(mask.text(), "Lapis");  // the edit that started kept what was typed
  f.Leave();
  EXPECT_EQ(f.table.FieldByName("nome").AsString(), "Lapis");
  Recomecar();

  // With automatic edit off, the typed 9 neither starts an edit nor reaches the field, even after
  // leaving.
  f.edit->DataLink().AutoEdit = false;
  f.Enter();
  f.edit->selectAll();
  QTest::keyClicks(f.edit, "9");
  f.Leave();
  EXPECT_EQ(f.table.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(f.table.FieldByName("valor").AsCurrency(), Currency(5));
}

TEST(DBControls, DateEditPostsAtOnceAndShowsANullEmpty) {
  db::TMemTable table;
  table.AddField({"emissao", TFieldType::ftDate});
  table.CreateDataSet();
  table.Append();
  table.Post();
  TDBDateEditEx date;
  date.SetDataBinding(&table, "emissao");
  EXPECT_TRUE(date.Vazio());
  // The slashes belong to the display format, so they are stripped before the text is judged
  // empty.
  EXPECT_EQ(date.text().remove('/').trimmed(), "") << "an empty birth date is no date, not today";
  EXPECT_TRUE(table.FieldByName("emissao").IsNull());
  table.Edit();
  // Written at once: the control is never focused or left here.
  date.SetDate(EncodeDate(2021, 1, 31));
  EXPECT_EQ(table.FieldByName("emissao").Value(), Variant::Date(EncodeDate(2021, 1, 31)));
  // Where the empty date is refused, a null shows today and still writes nothing.
  table.Post();
  table.Append();
  table.Post();
  date.SetVazioPermitido(false);
  // DateOf cuts the time of day, leaving a whole day to compare with today's date.
  EXPECT_DOUBLE_EQ(DateOf(date.Date()), ::Date());
  EXPECT_TRUE(table.FieldByName("emissao").IsNull());
}

TEST(DBGridEx, StripesOddRowsInCorZebrado) {
  db::TMemTable table;
  table.AddField({"n", TFieldType::ftInteger});
  table.CreateDataSet();
  for (int i = 1; i <= 4; ++i) {
    table.Append();
    table.FieldByName("n").SetValue(Variant(int32_t{i}));
    table.Post();
  }
  TDBGridEx grid;
  grid.SetDataSet(&table);
  EXPECT_EQ(grid.CorZebrado(), QApplication::palette().color(QPalette::ToolTipBase));
  grid.SetCorZebrado(QColor(200, 230, 255));
  // Reads the colour through the model, as a view does, so no painting is needed.
  auto background = [&](int row) { return grid.model()->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color(); };
  EXPECT_EQ(background(0), QColor(200, 230, 255));
  EXPECT_EQ(background(1), grid.palette().color(QPalette::Base));
  EXPECT_EQ(background(2), QColor(200, 230, 255));
  // A row style paints over the stripes; a failing one is ignored.
  grid.SetRowStyle([](int recNo, QColor& text, QColor&) {
    if (recNo == 2) text = Qt::red;
    if (recNo == 3) throw std::runtime_error("drawing");
  });
  EXPECT_EQ(grid.model()->index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_EQ(background(2), QColor(200, 230, 255));
}

// The radio group answers with the selected item's value, or -1 when nothing is selected. The
// check list has no separate values, so it answers with the item's text, or null. In both, an
// unknown value keeps the current selection.
TEST(ChoiceControls, IndexByValue) {
  TRadioGroupEx group;
  EXPECT_EQ(group.IndexByValue(), Variant(int32_t{-1}));
  group.AddItem("Sim", Variant(int32_t{0}));
  group.AddItem(QString::fromUtf8("Não"), Variant(int32_t{1}));
  EXPECT_EQ(group.IndexByValue(), Variant(int32_t{-1}));  // nothing selected
  group.SetIndexByValue(Variant("1"));                     // compared as text
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(group.IndexByValue(), Variant(int32_t{1}));
  group.SetIndexByValue(Variant(int32_t{7}));  // unknown: the selection stays
  EXPECT_EQ(group.ItemIndex(), 1);
  group.SetIndexByValue(Variant(int32_t{0}));
  EXPECT_EQ(group.ItemIndex(), 0);
  EXPECT_EQ(group.GetItems(), (QStringList{"Sim", QString::fromUtf8("Não")}));

  TCheckListBoxEx list;
  EXPECT_TRUE(list.IndexByValue().IsNull());
  list.SetItems({"Dinheiro", "Cheque", "Cartão"});
  EXPECT_TRUE(list.IndexByValue().IsNull());
  list.SetIndexByValue(Variant("Cheque"));
  EXPECT_EQ(list.IndexByValue(), Variant("Cheque"));
  list.SetIndexByValue(Variant("Pix"));
  EXPECT_EQ(list.IndexByValue(), Variant("Cheque"));
  EXPECT_EQ(list.GetItems(), (QStringList{"Dinheiro", "Cheque", "Cartão"}));
  list.SetItems({});
  EXPECT_EQ(list.count(), 0);
}

// A menu of two menus, the second the fiscal one.
class Menu {
 public:
  // The order of creation matters: EnableMenus matches its flags to the entries as Pessoas,
  // Produtos, Leitura X, the order Enabled reports.
  Menu() {
    cadastros = menu.AddItem("&Cadastros", true);
    pessoas = cadastros->AddItem(&menu, &acaoPessoas, true);
    produtos = cadastros->AddItem(&menu, "Produtos", true);
    fiscal = menu.AddItem(TMainMenuEx::kMenuFiscal, true);
    leitura = fiscal->AddItem(&menu, "Leitura X", true);
    SetDialogProvider(&dialogs);
  }
  // The provider points at a member of this object, so it is withdrawn before that member is
  // destroyed.
  ~Menu() { SetDialogProvider(nullptr); }
  std::vector<bool> Enabled() const { return {pessoas->EnabledEx(), produtos->EnabledEx(), leitura->EnabledEx()}; }
  TScriptedDialogs dialogs;
  QAction acaoPessoas{"Pessoas"};
  TMainMenuEx menu;
  TMenuItemEx *cadastros, *pessoas, *produtos, *fiscal, *leitura;
};

TEST(MainMenuEx, AddItemAndToString) {
  Menu m;
  // A false flag adds nothing and returns null, so callers must check the result before using it.
  EXPECT_EQ(m.menu.AddItem("Nada", false), nullptr);
  EXPECT_EQ(m.cadastros->AddItem(&m.menu, "Nada", false), nullptr);
  EXPECT_EQ(m.menu.Items().size(), 2u);
  EXPECT_EQ(m.cadastros->Count(), 2);
  EXPECT_EQ(m.pessoas->Caption(), "Pessoas");
  EXPECT_EQ(m.pessoas->Action(), &m.acaoPessoas);
  // A null caption makes a separator, which the listings show as "-".
  EXPECT_TRUE(m.cadastros->AddItem(&m.menu, nullptr, true)->MenuAction()->isSeparator());
  EXPECT_EQ(m.cadastros->ToString(0), (QStringList{"Cadastros:>  Pessoas", "Cadastros:>  Produtos", "Cadastros:>  -"}));
  // For the whole menu the captions are padded to the longest: "MENU FISCAL" has 11 characters, so
  // "Cadastros", with 9, gets two blanks. The & of the shortcut letter is left out.
  EXPECT_EQ(m.menu.ToString(),
            (QStringList{"Cadastros  :>  Pessoas", "Cadastros  :>  Produtos", "Cadastros  :>  -", "MENU FISCAL:>  Leitura X"}));
  QSignalSpy triggered(&m.acaoPessoas, &QAction::triggered);
  // Triggering the entry has to reach the action it was built from.
  m.pessoas->MenuAction()->trigger();
  EXPECT_EQ(triggered.count(), 1);
}

struct TFlagsCase {
  const char* name;
  // One text for each entry, in menu order; only "-1" enables.
  QStringList flags;
  std::vector<bool> enabled;
  bool message;
};

// Entries beyond the end of the list are disabled, not left as they were, and the operator is told
// once that the menus no longer match the group's settings. An odd text such as "x" disables its
// entry without a message.
TEST(MainMenuEx, EnableMenus) {
  const TFlagsCase cases[] = {
      {"all given", {"-1", "0", "-1"}, {true, false, true}, false},
      {"other texts disable", {"1", "x", "-1"}, {false, false, true}, false},
      {"one short: the entry without a flag is disabled", {"-1", "-1"}, {true, true, false}, true},
      {"empty", {}, {false, false, false}, true},
  };
  for (const TFlagsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m;
    m.menu.EnableMenus(c.flags);
    EXPECT_EQ(m.Enabled(), c.enabled);
    EXPECT_EQ(m.dialogs.CallsOf(TDialogCallKind::MensagemSimples).size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(m.dialogs.Last().Texto, "Houve Alteração nos Menus, Ajuste na Ficha de Grupos!");
    }
  }
}

// The fiscal entry stays usable through DisableAll. An entry built from an action passes its state
// on, so the action is disabled everywhere it is used.
TEST(MainMenuEx, DisableAllKeepsTheFiscalMenuAndActionsFollow) {
  Menu m;
  m.menu.DisableAll();
  EXPECT_EQ(m.Enabled(), (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(m.acaoPessoas.isEnabled());
  m.menu.EnableAll();
  EXPECT_EQ(m.Enabled(), (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(m.acaoPessoas.isEnabled());
  EXPECT_TRUE(m.dialogs.Calls().empty());
}

TEST(CategoryButtonsEx, AddsOnlyWithTheFlag) {
  TCategoryButtonsEx panel;
  QAction vender("Vender");
  EXPECT_EQ(panel.AddCategoria("Oculta", false), nullptr);
  TButtonCategoryEx* vendas = panel.AddCategoria("Vendas", QColor(255, 200, 0), true);
  TButtonCategoryEx* outros = panel.AddCategoria("Outros", true);
  ASSERT_EQ(panel.Categorias().size(), 2u);
  EXPECT_EQ(vendas->Color(), QColor(255, 200, 0));
  EXPECT_FALSE(outros->Color().isValid());
  // Black counts as no colour, the same as leaving it out.
  EXPECT_FALSE(panel.AddCategoria("Preta", QColor(0, 0, 0), true)->Color().isValid());
  EXPECT_EQ(vendas->AddItem(&vender, false), nullptr);
  // The button takes its tool tip from the action and triggers it when clicked. Without an action,
  // the caption given serves as the tool tip.
  QToolButton* b = vendas->AddItem(&vender, true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->toolTip(), "Vender");
  QSignalSpy triggered(&vender, &QAction::triggered);
  b->click();
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_EQ(vendas->AddItem("Sem ação", nullptr, true)->toolTip(), QString::fromUtf8("Sem ação"));
  EXPECT_EQ(vendas->Buttons().size(), 2u);
}

}  // namespace

namespace {

// The mask edit highlights on focus like the other edits but keeps no old text, so Alterado stays
// false even though the text changed. The row is being appended, so leaving writes the field, with
// the mask's hyphen included: 8 digits become the 9 characters of "01001-000".
TEST(DBMaskEditEx, HighlightsWithoutRecordingChanges) {
  db::TMemTable table;
  table.AddField({"cep", TFieldType::ftString, 9});
  table.CreateDataSet();
  table.Append();
  TDBMaskEditEx edit;
  edit.setInputMask("99999-999");
  edit.SetDataBinding(&table, "cep");
  const QColor original = edit.Color();
  QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
  QApplication::sendEvent(&edit, &in);
  EXPECT_EQ(edit.Color(), TCustomEditEx::DefaultColorSelection());
  edit.setText("01001000");
  QApplication::sendEvent(&edit, &out);
  EXPECT_EQ(edit.Color(), original);
  EXPECT_EQ(edit.OldText(), "");
  EXPECT_FALSE(edit.Alterado());
  EXPECT_EQ(table.FieldByName("cep").AsString(), "01001-000");
}

}  // namespace
