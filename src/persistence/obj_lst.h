#pragma once
// TObjLst<T>: an ordered list of objects that frees them when it owns them (each exactly once).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/rtl/exception.h"
#include "platform/rtl/object_slots.h"

enum class TOrdem : uint8_t { Crescente, Decrecente };

// Where a search starts.
enum class TDirection : uint8_t { FromBeginning, FromEnd };

template <class T>
class TObjLst {
 public:
  explicit TObjLst(bool aOwnsObjects = true) : ownsObjects_(aOwnsObjects) {}
  ~TObjLst() = default;
  TObjLst(const TObjLst&) = delete;
  TObjLst& operator=(const TObjLst&) = delete;

  bool OwnsObjects() const { return ownsObjects_; }
  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  T* Items(int index) const {
    CheckIndex(index);
    return items_.At(static_cast<size_t>(index));
  }
  T* operator[](int index) const { return Items(index); }
  int IndexOf(const T* value) const { return items_.Find(value); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // An owning list frees the object when it cannot be added.
  int Add(T* value) {
    items_.Append(value, ownsObjects_);
    return Count() - 1;
  }
  // The owning list takes the object; one that does not own its objects raises std::logic_error (and the object
  // is freed), since nothing would free it.
  template <class U>
    requires std::is_convertible_v<U*, T*>
  int Add(std::unique_ptr<U> value) {
    if (!ownsObjects_) throw std::logic_error("TObjLst: uma lista que não possui seus objetos não pode tomar um");
    return Add(static_cast<T*>(value.release()));
  }
  void Insert(int index, T* value) {
    if (index < 0 || index > Count()) CheckIndex(index);
    items_.Insert(static_cast<size_t>(index), value, ownsObjects_);
  }
  // Frees the object when the list owns it.
  void Delete(int index) {
    CheckIndex(index);
    items_.Erase(static_cast<size_t>(index));
  }
  // value takes the place of the object at index, which is freed when the list owns it (and is not value).
  void Replace(int index, T* value) {
    CheckIndex(index);
    items_.Replace(static_cast<size_t>(index), value, ownsObjects_);
  }
  // Takes the object out without freeing it.
  T* Extract(int index) {
    CheckIndex(index);
    return items_.Release(static_cast<size_t>(index));
  }
  void Clear() { items_.Clear(); }
  // Unstable, like the platform's own sort.
  void Sort(const std::function<bool(const T*, const T*)>& less) { items_.Sort(less, false); }

 protected:
  void CheckIndex(int index) const {
    if (index < 0 || index >= Count())
      throw EOutOfRange("Índice fora dos limites da lista (" + std::to_string(index) + ")");
  }

 private:
  TObjectSlots<T> items_;
  bool ownsObjects_;
};
