#pragma once
// The owning object list of the fiscal toolkit: the base of every repeated group of the fiscal documents.
// It can be sorted with a comparer and then searched by binary search.
#include <algorithm>
#include <functional>
#include <vector>

#include "fiscal/toolkit/list_index.h"
#include "platform/rtl/exception.h"

template <class T>
class ROVUrAvorizAvod {
 public:
  // Negative, zero or positive as the first object comes before, with or after the second.
  using TComparer = std::function<int(const T* left, const T* right)>;

  explicit ROVUrAvorizAvod(bool FreeObjects = true) : fOwnsObjects(FreeObjects) {}
  virtual ~ROVUrAvorizAvod() { ReleaseAll(); }
  ROVUrAvorizAvod(const ROVUrAvorizAvod&) = delete;
  ROVUrAvorizAvod& operator=(const ROVUrAvorizAvod&) = delete;

  bool OwnsObjects() const { return fOwnsObjects; }
  int Count() const { return static_cast<int>(fItems.size()); }
  int Capacity() const { return static_cast<int>(fItems.capacity()); }
  void SetCapacity(int capacity) {
    if (capacity > Count()) fItems.reserve(static_cast<size_t>(capacity));
  }

  T* GetItem(int Index) const { return fItems[Checked(Index)].object; }
  T* operator[](int Index) const { return GetItem(Index); }
  // Replaces the object at the index; an owned object that leaves the list is destroyed. Order flag kept.
  void SetItem(int Index, T* AObject) {
    TSlot& slot = fItems[Checked(Index)];
    if (slot.object == AObject) return;
    TSlot old = slot;
    slot = Slot(AObject);
    Release(old);
  }

  int Add(T* AObject) {
    fItems.push_back(Slot(AObject));
    fIsSorted = false;
    return Count() - 1;
  }
  void Insert(int Index, T* AObject) {
    CheckedListIndex(Index, fItems.size() + 1);
    fItems.insert(fItems.begin() + Index, Slot(AObject));
    fIsSorted = false;
  }
  // Removes the object at the index, destroying it when the list owns it.
  void Delete(int Index) {
    TSlot old = fItems[Checked(Index)];
    fItems.erase(fItems.begin() + Index);
    Release(old);
  }
  // Takes the object out without destroying it; nullptr when it is not in the list.
  T* Extract(T* AObject) {
    int index = IndexOf(AObject);
    if (index < 0) return nullptr;
    fItems.erase(fItems.begin() + index);
    return AObject;
  }
  int IndexOf(const T* AObject) const {
    for (int i = 0; i < Count(); ++i)
      if (fItems[static_cast<size_t>(i)].object == AObject) return i;
    return -1;
  }
  void Exchange(int Index1, int Index2) { std::swap(fItems[Checked(Index1)], fItems[Checked(Index2)]); }
  void Move(int CurIndex, int NewIndex) {
    TSlot slot = fItems[Checked(CurIndex)];
    Checked(NewIndex);
    fItems.erase(fItems.begin() + CurIndex);
    fItems.insert(fItems.begin() + NewIndex, slot);
  }

  virtual void Clear() {
    ReleaseAll();
    fItems.clear();
  }

  void Sort(const TComparer& AComparer) {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [&](const TSlot& a, const TSlot& b) { return AComparer(a.object, b.object) < 0; });
    fIsSorted = true;
  }

  // Index of the first object equal to Item by the comparer, or -1; with Nearest, the index at which Item
  // would be inserted to keep the order. The comparer's sign decides, whatever its magnitude.
  int FindObject(const T* Item, const TComparer& AComparer, bool Nearest = false) const {
    if (!fIsSorted) throw Exception("Lista de Objetos não foi ordenada por chamada ao método \"Sort\"");
    int lo = 0, hi = Count() - 1, result = -1;
    while (result == -1 && lo <= hi) {
      int mid = (lo + hi) / 2;
      int c = AComparer(Item, fItems[static_cast<size_t>(mid)].object);
      if (c < 0) {
        hi = mid - 1;
      } else if (c > 0) {
        lo = mid + 1;
      } else {
        result = mid;
        while (result > lo && AComparer(Item, fItems[static_cast<size_t>(result - 1)].object) == 0) --result;
      }
    }
    if (result == -1 && Nearest) result = lo;
    return result;
  }

  // Clears the list and references the source's objects in its order. The objects of an owning source stay
  // the source's alone, so that no object has two owners; those of a plain list are owned here when this
  // list owns its objects.
  void Assign(const ROVUrAvorizAvod& ObjectListSource) {
    if (&ObjectListSource == this) return;
    Clear();
    SetCapacity(ObjectListSource.Capacity());
    bool owned = fOwnsObjects && !ObjectListSource.fOwnsObjects;
    for (const TSlot& slot : ObjectListSource.fItems) fItems.push_back({slot.object, owned});
    fIsSorted = false;
  }

  bool IsSorted() const { return fIsSorted; }

 private:
  struct TSlot {
    T* object;
    bool owned;  // destroyed by this list when it leaves it
  };

  TSlot Slot(T* object) const { return {object, fOwnsObjects}; }
  static void Release(const TSlot& slot) {
    if (slot.owned) delete slot.object;
  }
  void ReleaseAll() {
    // Objects go first, the slots after, so a destructor that looks at the list sees no freed object.
    std::vector<TSlot> items;
    items.swap(fItems);
    for (const TSlot& slot : items) Release(slot);
  }
  size_t Checked(int index) const { return CheckedListIndex(index, fItems.size()); }

  std::vector<TSlot> fItems;
  bool fOwnsObjects;
  bool fIsSorted = false;
};
