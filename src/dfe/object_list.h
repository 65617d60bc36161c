#pragma once
// The owning object list of the fiscal toolkit: the base of every repeated group of the fiscal documents.
// It can be sorted with a comparer and then searched by binary search.
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "dfe/list_index.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/object_slots.h"

template <class T>
class ROVUrAvorizAvod {
 public:
  // Negative, zero or positive as the first object comes before, with or after the second.
  using TComparer = std::function<int(const T* left, const T* right)>;

  explicit ROVUrAvorizAvod(bool FreeObjects = true) : fOwnsObjects(FreeObjects) {}
  virtual ~ROVUrAvorizAvod() = default;
  ROVUrAvorizAvod(const ROVUrAvorizAvod&) = delete;
  ROVUrAvorizAvod& operator=(const ROVUrAvorizAvod&) = delete;

  bool OwnsObjects() const { return fOwnsObjects; }
  int Count() const { return static_cast<int>(fItems.size()); }
  int Capacity() const { return static_cast<int>(fItems.capacity()); }
  void SetCapacity(int capacity) {
    if (capacity > Count()) fItems.reserve(static_cast<size_t>(capacity));
  }

  T* GetItem(int Index) const { return fItems.At(Checked(Index)); }
  T* operator[](int Index) const { return GetItem(Index); }
  // Replaces the object at the index; an owned object that leaves the list is destroyed. Order flag kept.
  void SetItem(int Index, T* AObject) {
    const size_t index = Checked(Index);
    if (fItems.At(index) == AObject) return;
    fItems.Replace(index, AObject, fOwnsObjects);
  }

  int Add(T* AObject) {
    fItems.Append(AObject, fOwnsObjects);
    fIsSorted = false;
    return Count() - 1;
  }
  // The owning list takes the object; one that does not own its objects raises std::logic_error (and the object
  // is freed), since nothing would free it.
  template <class U>
    requires std::is_convertible_v<U*, T*>
  int Add(std::unique_ptr<U> AObject) {
    if (!fOwnsObjects) throw std::logic_error("TObjectList: uma lista que não possui seus objetos não pode tomar um");
    return Add(static_cast<T*>(AObject.release()));
  }
  void Insert(int Index, T* AObject) {
    CheckedListIndex(Index, fItems.size() + 1);
    fItems.Insert(static_cast<size_t>(Index), AObject, fOwnsObjects);
    fIsSorted = false;
  }
  // Removes the object at the index, destroying it when the list owns it.
  void Delete(int Index) { fItems.Erase(Checked(Index)); }
  // Takes the object out without destroying it; nullptr when it is not in the list.
  T* Extract(T* AObject) {
    int index = IndexOf(AObject);
    if (index < 0) return nullptr;
    return fItems.Release(static_cast<size_t>(index));
  }
  int IndexOf(const T* AObject) const { return fItems.Find(AObject); }
  void Exchange(int Index1, int Index2) { fItems.Swap(Checked(Index1), Checked(Index2)); }
  void Move(int CurIndex, int NewIndex) {
    const size_t from = Checked(CurIndex);
    fItems.Move(from, Checked(NewIndex));
  }

  // Objects go first, the slots after, so a destructor that looks at the list sees no freed object.
  virtual void Clear() { fItems.Clear(); }

  void Sort(const TComparer& AComparer) {
    fItems.Sort([&](const T* a, const T* b) { return AComparer(a, b) < 0; }, true);
    fIsSorted = true;
  }

  // Index of the first object equal to Item by the comparer, or -1; with Nearest, the index at which Item
  // would be inserted to keep the order. The comparer's sign decides, whatever its magnitude.
  int FindObject(const T* Item, const TComparer& AComparer, bool Nearest = false) const {
    if (!fIsSorted) throw Exception("Lista de Objetos não foi ordenada por chamada ao método \"Sort\"");
    int lo = 0, hi = Count() - 1, result = -1;
    while (result == -1 && lo <= hi) {
      int mid = (lo + hi) / 2;
      int c = AComparer(Item, fItems.At(static_cast<size_t>(mid)));
      if (c < 0) {
        hi = mid - 1;
      } else if (c > 0) {
        lo = mid + 1;
      } else {
        result = mid;
        while (result > lo && AComparer(Item, fItems.At(static_cast<size_t>(result - 1))) == 0) --result;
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
    for (T* object : ObjectListSource.fItems) fItems.Append(object, owned);
    fIsSorted = false;
  }

  bool IsSorted() const { return fIsSorted; }

 private:
  size_t Checked(int index) const { return CheckedListIndex(index, fItems.size()); }

  TObjectSlots<T> fItems;
  bool fOwnsObjects;
  bool fIsSorted = false;
};
