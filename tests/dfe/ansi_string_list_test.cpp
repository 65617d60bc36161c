/*
 * Checks a list of byte strings that are read back one by one or joined without separators, and
 * that raises EOutOfRange for indexes outside its items.
 */
#include <gtest/gtest.h>

#include "dfe/ansi_string_list.h"
#include "platform/rtl/exception.h"

namespace {

TEST(TAnsiStringList, ItemsCountAndText) {
  TAnsiStringList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
  EXPECT_EQ(list.Add("ab"), 0);
  EXPECT_EQ(list.Add("cd"), 1);
  EXPECT_EQ(list.Text(), "abcd");
  // The length is passed because the literal starts with a zero byte and would otherwise be empty.
  list.SetItem(0, std::string("\x00\xE7", 2));
  EXPECT_EQ(list[0], std::string("\x00\xE7", 2));
  EXPECT_EQ(list.Text(), std::string("\x00\xE7" "cd", 4));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(TAnsiStringList, AccessOutsideTheItemsRaises) {
  TAnsiStringList list;
  EXPECT_THROW(list.GetItem(0), EOutOfRange);
  list.Add("x");
  for (int index : {-1, 1, 1000}) {
    EXPECT_THROW(list.GetItem(index), EOutOfRange) << index;
    EXPECT_THROW(list.SetItem(index, "y"), EOutOfRange) << index;
  }
  EXPECT_EQ(list.Text(), "x");
}

}  // namespace
