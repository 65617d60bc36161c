#pragma once
// TObjLst<T>: an ordered list of objects that frees them when it owns them.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

enum class TOrdem : uint8_t { Crescente, Decrecente };

// Where a search starts.
enum class TDirection : uint8_t { FromBeginning, FromEnd };

template <class T>
class TObjLst {
 public:
  explicit TObjLst(bool aOwnsObjects = true) : ownsObjects_(aOwnsObjects) {}
  ~TObjLst() { FreeAll(); }
  TObjLst(const TObjLst&) = delete;
  TObjLst& operator=(const TObjLst&) = delete;

  bool OwnsObjects() const { return ownsObjects_; }
  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  T* Items(int index) const {
    CheckIndex(index);
    return items_[index];
  }
  T* operator[](int index) const { return Items(index); }
  int IndexOf(const T* value) const {
    auto it = std::find(items_.begin(), items_.end(), value);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  int Add(T* value) {
    items_.push_back(value);
    return Count() - 1;
  }
  void Insert(int index, T* value) {
    if (index < 0 || index > Count()) CheckIndex(index);
    items_.insert(items_.begin() + index, value);
  }
  // Frees the object when the list owns it.
  void Delete(int index) {
    T* value = Extract(index);
    if (ownsObjects_) delete value;
  }
  // Takes the object out without freeing it.
  T* Extract(int index) {
    CheckIndex(index);
    T* value = items_[index];
    items_.erase(items_.begin() + index);
    return value;
  }
  void Clear() {
    FreeAll();
    items_.clear();
  }
  // Unstable, like the platform's own sort.
  void Sort(const std::function<bool(const T*, const T*)>& less) { std::sort(items_.begin(), items_.end(), less); }

 protected:
  void CheckIndex(int index) const {
    if (index < 0 || index >= Count())
      throw EOutOfRange("Índice fora dos limites da lista (" + std::to_string(index) + ")");
  }

 private:
  void FreeAll() {
    if (ownsObjects_)
      for (T* item : items_) delete item;
  }

  std::vector<T*> items_;
  bool ownsObjects_;
};
