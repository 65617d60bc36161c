/*
 * Tests a list of object pointers: its binary search, the sorted flag that search depends on, and
 * who destroys the objects. Items count themselves in a shared counter, so the tests read
 * ownership off that number after each removal, replacement or assignment. Searching needs a Sort
 * first, and adding or inserting makes another Sort necessary. The fixture expects the counter to
 * be back at zero after every test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dfe/object_list.h"

namespace {

// Counts the live objects so that a leak or a double destruction shows.
struct TItem {
  explicit TItem(int v) : value(v) { ++alive; }
  ~TItem() { --alive; }
  int value;
  static int alive;
};
int TItem::alive = 0;

using TItemList = ROVUrAvorizAvod<TItem>;

// Comparing rather than subtracting keeps the sign right even where the difference of two ints
// would overflow.
int ByValue(const TItem* a, const TItem* b) { return a->value < b->value ? -1 : a->value > b->value ? 1 : 0; }
// The same order, answering -2 and 2.
int ByValueWide(const TItem* a, const TItem* b) { return 2 * ByValue(a, b); }

class ObjectList : public ::testing::Test {
 protected:
  // Runs after the test body has returned, so its local lists and probes are already gone and
  // anything still counted has leaked.
  void TearDown() override { EXPECT_EQ(TItem::alive, 0); }

  // Allocates each item with new and keeps no pointer, so the list must own its objects or hand
  // them to one that does.
  static void Fill(TItemList& list, std::initializer_list<int> values) {
    for (int v : values) list.Add(new TItem(v));
  }
};

TEST_F(ObjectList, SearchBeforeSortRaises) {
  TItemList list;
  TItem probe(1);
  const char* message = "Lista de Objetos não foi ordenada por chamada ao método \"Sort\"";
  try {
    list.FindObject(&probe, ByValue);
    FAIL() << "an empty new list is unsorted too";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), message);
  }
  list.Sort(ByValue);
  EXPECT_EQ(list.FindObject(&probe, ByValue), -1);
  // With the third argument true, a miss gives the insertion point instead of -1, which is 0 in an
  // empty list.
  EXPECT_EQ(list.FindObject(&probe, ByValue, true), 0);

  Fill(list, {1});
  EXPECT_THROW(list.FindObject(&probe, ByValue), Exception) << "Add unsorts";
  list.Sort(ByValue);
  list.Insert(0, new TItem(0));
  EXPECT_THROW(list.FindObject(&probe, ByValue), Exception) << "Insert unsorts";
}

TEST_F(ObjectList, BinarySearchFindsTheFirstOfEqualsOrTheInsertionPoint) {
  struct Case {
    int probe, found, nearest;
  };
  // Indexes refer to 1, 3, 3, 3, 5: probe 4 is missing and belongs after the last 3, at 4, while 6
  // goes past the end, at 5.
  const Case cases[] = {{0, -1, 0}, {1, 0, 0}, {2, -1, 1}, {3, 1, 1}, {4, -1, 4}, {5, 4, 4}, {6, -1, 5}};
  TItemList list;
  Fill(list, {5, 3, 1, 3, 3});
  list.Sort(ByValue);
  const int sorted[] = {1, 3, 3, 3, 5};
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i]->value, sorted[i]);
  for (auto comparer : {ByValue, ByValueWide}) {
    for (const Case& c : cases) {
      TItem probe(c.probe);
      EXPECT_EQ(list.FindObject(&probe, comparer), c.found) << c.probe;
      EXPECT_EQ(list.FindObject(&probe, comparer, true), c.nearest) << c.probe;
    }
  }
}

TEST_F(ObjectList, FirstOfALongRunOfEquals) {
  TItemList list;
  // Halving nine items lands on a 7 in the middle, so the search must go on leftwards after a hit
  // to reach 0.
  Fill(list, {7, 7, 7, 7, 7, 7, 7, 7, 9});
  list.Sort(ByValue);
  TItem probe(7);
  EXPECT_EQ(list.FindObject(&probe, ByValue), 0);
}

TEST_F(ObjectList, OwningListDestroysWhatLeavesItButNotWhatIsExtracted) {
  auto list = std::make_unique<TItemList>(true);
  Fill(*list, {1, 2, 3, 4});
  list->Delete(0);
  EXPECT_EQ(TItem::alive, 3);
  // The extracted object now belongs to the caller; it is the one still alive after Clear.
  std::unique_ptr<TItem> taken(list->Extract(list->GetItem(0)));
  EXPECT_EQ(TItem::alive, 3);
  list->SetItem(0, new TItem(30));
  EXPECT_EQ(TItem::alive, 3) << "the replaced object is destroyed";
  list->Clear();
  EXPECT_EQ(TItem::alive, 1);
  Fill(*list, {5});
  list.reset();
  EXPECT_EQ(TItem::alive, 1);
}

TEST_F(ObjectList, PlainListHoldsReferencesOnly) {
  TItem a(1), b(2);
  {
    TItemList list(false);
    list.Add(&a);
    list.Add(&b);
    list.Delete(0);
    list.Clear();
  }
  EXPECT_EQ(TItem::alive, 2);
}

TEST_F(ObjectList, ReorderingThroughTheBaseListKeepsTheSortedFlag) {
  TItemList list;
  Fill(list, {1, 2, 3});
  list.Sort(ByValue);
  list.Exchange(0, 2);
  list.Move(0, 1);
  // The values run 3 2 1, then 2 3 1, then 8 3 1: the flag records that Sort was called, not that
  // the order still holds.
  list.SetItem(0, new TItem(8));
  EXPECT_TRUE(list.IsSorted());
  EXPECT_EQ(list.GetItem(1)->value, 3);
  EXPECT_THROW(list.GetItem(3), EOutOfRange);
  EXPECT_THROW(list.Insert(5, nullptr), EOutOfRange);
}

// Worth running under valgrind or the address sanitizer: both lists end, in either order,
// with every object destroyed exactly once.
TEST_F(ObjectList, AssignBetweenOwningListsLeavesEachObjectOneOwner) {
  for (bool sourceFirst : {true, false}) {
    auto source = std::make_unique<TItemList>(true);
    auto target = std::make_unique<TItemList>(true);
    Fill(*source, {3, 1, 2});
    Fill(*target, {9, 9});
    source->Sort(ByValue);
    target->Sort(ByValue);
    target->Assign(*source);
    EXPECT_EQ(TItem::alive, 3) << "the target's own objects went with Clear";
    EXPECT_FALSE(target->IsSorted());
    ASSERT_EQ(target->Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(target->GetItem(i), source->GetItem(i));
    target->Add(new TItem(4));  // added afterwards: the target's own
    if (sourceFirst) {
      target->Delete(0);  // a shared object leaves the target without being destroyed
      EXPECT_EQ(TItem::alive, 4);
      source.reset();
      // The source has destroyed its three objects, so these two pointers are stale and may be
      // taken out but not dereferenced.
      target->Extract(target->GetItem(0));
      target->Extract(target->GetItem(0));
      EXPECT_EQ(TItem::alive, 1);
      target.reset();
    } else {
      target.reset();
      EXPECT_EQ(TItem::alive, 3);
      source.reset();
    }
    EXPECT_EQ(TItem::alive, 0);
  }
}

TEST_F(ObjectList, AssignFromAPlainListHandsTheObjectsToAnOwningOne) {
  TItemList source(false);
  source.Add(new TItem(1));
  source.Add(new TItem(2));
  {
    TItemList target(true);
    target.Assign(source);
  }
  EXPECT_EQ(TItem::alive, 0);
}

}  // namespace
