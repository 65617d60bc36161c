#pragma once
// TObjectSlots<T>: the storage of the owning object lists. Each slot is a unique_ptr that frees its object when
// the slot owns it, so an object is freed exactly once, also when growing the storage throws. Positions are not
// checked here: the lists check them with their own messages. Iterating gives plain T* values.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class TObjectSlots {
  struct TRelease {
    bool owns = true;
    void operator()(T* object) const noexcept {
      if (owns) delete object;
    }
  };
  using TSlot = std::unique_ptr<T, TRelease>;
  using TStore = std::vector<TSlot>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;

    const_iterator() = default;
    explicit const_iterator(typename TStore::const_iterator at) : at_(at) {}
    T* operator*() const { return at_->get(); }
    T* operator[](difference_type n) const { return at_[n].get(); }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) = default;

   private:
    typename TStore::const_iterator at_{};
  };

  TObjectSlots() = default;
  ~TObjectSlots() { Clear(); }
  TObjectSlots(const TObjectSlots&) = delete;
  TObjectSlots& operator=(const TObjectSlots&) = delete;

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  size_t capacity() const { return slots_.capacity(); }
  void reserve(size_t count) { slots_.reserve(count); }
  const_iterator begin() const { return const_iterator(slots_.begin()); }
  const_iterator end() const { return const_iterator(slots_.end()); }

  T* At(size_t index) const { return slots_[index].get(); }
  bool Owns(size_t index) const { return slots_[index].get_deleter().owns; }
  // Position of the object, or -1.
  int Find(const T* object) const {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].get() == object) return static_cast<int>(i);
    return -1;
  }

  // When the storage cannot grow, an owned object is freed before the error leaves.
  void Insert(size_t index, T* object, bool owned) {
    TSlot slot(object, TRelease{owned});
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(index), std::move(slot));
  }
  void Append(T* object, bool owned) { Insert(slots_.size(), object, owned); }
  // The new object takes the slot; the old one is freed (when owned) after it left the list.
  void Replace(size_t index, T* object, bool owned) {
    TSlot old = std::exchange(slots_[index], TSlot(object, TRelease{owned}));
    if (old.get() == object) old.release();
  }
  // Out of the list and no longer owned by it.
  T* Release(size_t index) {
    T* object = slots_[index].release();
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
    return object;
  }
  // Out of the list, then freed when owned.
  void Erase(size_t index) {
    TSlot old = std::move(slots_[index]);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  // Every object leaves first and is freed after, so a destructor that looks at the list sees it empty.
  void Clear() {
    TStore old;
    old.swap(slots_);
    old.clear();
  }
  void Swap(size_t a, size_t b) { std::swap(slots_[a], slots_[b]); }
  void Move(size_t from, size_t to) {
    TSlot slot = std::move(slots_[from]);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(from));
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(to), std::move(slot));
  }
  void Sort(const std::function<bool(const T*, const T*)>& less, bool stable) {
    auto byObject = [&less](const TSlot& a, const TSlot& b) { return less(a.get(), b.get()); };
    if (stable)
      std::stable_sort(slots_.begin(), slots_.end(), byObject);
    else
      std::sort(slots_.begin(), slots_.end(), byObject);
  }

 private:
  TStore slots_;
};
