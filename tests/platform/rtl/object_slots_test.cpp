/*
 * Checks who frees what in TObjectSlots, a list of object pointers in which each slot knows
 * whether it owns its object. TCounted notes its id when destroyed, so the tests can read which
 * objects were freed and in what order. A replaced operator new fails on demand, which reaches the
 * path where the list cannot grow.
 */
#include "platform/rtl/object_slots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// The next allocation on this thread fails, as when the storage cannot grow.
thread_local bool gFailNextAllocation = false;

}  // namespace

// The address sanitizer owns operator new and delete; there the hook is left out and its test skipped.
#ifndef __SANITIZE_ADDRESS__
#define VELMORA_ALLOCATION_HOOK 1
// GCC cannot see that the pair below is malloc and free on both sides.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (gFailNextAllocation) {
    // Cleared before the throw so that one allocation fails and no more: freeing the owned object
    // then records its id in a vector, which may need memory itself.
    gFailNextAllocation = false;
    throw std::bad_alloc();
  }
  // malloc may answer null for zero bytes, which would look like a failure, so at least one byte
  // is asked for.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The compiler may call either the plain or the sized form, so both must match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

struct TCounted {
  explicit TCounted(int id, std::vector<int>& freed) : id(id), freed(freed) {}
  // Virtual, because the list deletes through TCounted pointers and TWatcher below needs its own
  // destructor to run.
  virtual ~TCounted() { freed.push_back(id); }
  int id;
  // A reference, so the vector must still exist when the object is destroyed.
  std::vector<int>& freed;
};

TEST(ObjectSlots, AnOwnedObjectIsFreedOnceWhicheverWayItLeaves) {
  std::vector<int> freed;
  {
    TObjectSlots<TCounted> slots;
    for (int id = 1; id <= 5; ++id) slots.Append(new TCounted(id, freed), true);
    slots.Erase(0);
    EXPECT_EQ(freed, std::vector<int>{1});
    TCounted* kept = slots.Release(0);  // 2 leaves without being freed
    EXPECT_EQ(freed, std::vector<int>{1});
    // After Release the caller owns the object, and 2 is recorded only by this delete.
    delete kept;
    slots.Replace(0, new TCounted(6, freed), true);  // 3 freed
    // Freeing the old object first, without comparing the pointers, would leave the slot pointing
    // at a dead object.
    slots.Replace(0, slots.At(0), true);             // the same object: nothing freed
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
    std::vector<int> order;
    for (TCounted* c : slots) order.push_back(c->id);
    EXPECT_EQ(order, (std::vector<int>{6, 4, 5}));
  }
  // The list's destructor frees what is left in slot order: 6, 4, 5.
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 6, 4, 5}));
}

TEST(ObjectSlots, ASlotThatDoesNotOwnNeverFrees) {
  std::vector<int> freed;
  TCounted a(1, freed), b(2, freed);
  {
    TObjectSlots<TCounted> slots;
    slots.Append(&a, false);
    slots.Append(&b, false);
    slots.Erase(0);
    slots.Replace(0, &a, false);
    slots.Clear();
    slots.Append(&b, false);
  }
  // Checked while a and b are still alive, since their own destructors will record them at the end
  // of the test.
  EXPECT_TRUE(freed.empty());
}

TEST(ObjectSlots, WhenTheStorageCannotGrowTheObjectIsFreedOnlyWhenOwned) {
#ifndef VELMORA_ALLOCATION_HOOK
  GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";
#endif
  std::vector<int> freed;
  TObjectSlots<TCounted> slots;
  TCounted* owned = new TCounted(1, freed);
  // Set only after the object exists, or its own new would be the one to fail.
  gFailNextAllocation = true;
  EXPECT_THROW(slots.Append(owned, true), std::bad_alloc);
  EXPECT_EQ(freed, std::vector<int>{1}) << "an owned object must not leak";
  EXPECT_TRUE(slots.empty());

  TCounted mine(2, freed);
  gFailNextAllocation = true;
  EXPECT_THROW(slots.Insert(0, &mine, false), std::bad_alloc);
  EXPECT_EQ(freed, std::vector<int>{1}) << "an object not owned stays the caller's";
  // Should Insert not have allocated, the flag would still be set and break some later, unrelated
  // allocation.
  gFailNextAllocation = false;
}

TEST(ObjectSlots, ClearEmptiesTheListBeforeAnyObjectIsFreed) {
  TObjectSlots<TCounted> slots;
  std::vector<size_t> sizesSeen;
  struct TWatcher : TCounted {
    TWatcher(int id, std::vector<int>& freed, const TObjectSlots<TCounted>& list, std::vector<size_t>& seen)
        : TCounted(id, freed), list(list), seen(seen) {}
    // Runs inside Clear and records the size at that moment; zero both times means that a
    // destructor looking at the list finds no object about to die.
    ~TWatcher() override { seen.push_back(list.size()); }
    const TObjectSlots<TCounted>& list;
    std::vector<size_t>& seen;
  };
  std::vector<int> freed;
  slots.Append(new TWatcher(1, freed, slots, sizesSeen), true);
  slots.Append(new TWatcher(2, freed, slots, sizesSeen), true);
  slots.Clear();
  EXPECT_EQ(sizesSeen, (std::vector<size_t>{0, 0}));
  EXPECT_EQ(freed.size(), 2u);
}

TEST(ObjectSlots, MovingSwappingAndSortingKeepEachObjectsOwnership) {
  std::vector<int> freed;
  TCounted outside(9, freed);
  {
    TObjectSlots<TCounted> slots;
    slots.Append(new TCounted(3, freed), true);
    slots.Append(&outside, false);
    slots.Append(new TCounted(1, freed), true);
    // The ids go from 3, 9, 1 to 1, 3, 9 by sorting, to 9, 3, 1 by the swap and to 3, 9, 1 by the
    // move. The slot that does not own travels with 9 and ends at index 1.
    slots.Sort([](const TCounted* a, const TCounted* b) { return a->id < b->id; }, true);
    slots.Swap(0, 2);
    slots.Move(0, 1);
    std::vector<int> order(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) order[i] = slots.At(i)->id;
    EXPECT_EQ(order, (std::vector<int>{3, 9, 1}));
    EXPECT_FALSE(slots.Owns(1));
    EXPECT_EQ(slots.Find(&outside), 1);
    EXPECT_EQ(slots.Find(nullptr), -1);
  }
  // Just 3 and 1 were freed; outside is still alive here.
  EXPECT_EQ(freed.size(), 2u);
}

}  // namespace
