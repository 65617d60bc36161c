#pragma once
// Results of business operations: failed from Clear until the operation reaches its success point. An object
// held in Value belongs to the caller; a result never frees it, not even on Clear. Take hands it over typed.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"

template <class T>
class TObjLstDto;

template <class V>
struct TReturn {
  bool HasError = true;
  V Value{};
  std::string Mensage;

  void Clear() {
    HasError = true;
    Value = V{};
    Mensage.clear();
  }
  // The object of Value, owned by the caller from now on; Value holds none after. Empty when there was none
  // (a failed or cleared result); HasError and Mensage stay as they were.
  std::unique_ptr<std::remove_pointer_t<V>> Take()
    requires std::is_pointer_v<V>
  {
    return std::unique_ptr<std::remove_pointer_t<V>>(std::exchange(Value, nullptr));
  }
};

using TReturnBoolean = TReturn<bool>;
using TReturnDate = TReturn<TDateTime>;
using TReturnInteger = TReturn<int32_t>;
using TReturnInt64 = TReturn<int64_t>;
using TReturnString = TReturn<std::string>;

// The list of a read, or none.
template <class T>
using TReturnObjLstDto = TReturn<TObjLstDto<T>*>;
// A plain list, or none.
template <class T>
using TReturnList = TReturn<std::vector<T>*>;
// One DTO (a pointer, none after Clear) or one record of query results (emptied by Clear).
template <class T>
using TReturnCustom = TReturn<T>;

// A look-up that reports a status beside its data; Clear sets the first value of S.
template <class T, class S>
struct TReturnCustomStatus {
  bool HasError = true;
  T Value{};
  S Status{};
  std::string Mensage;

  void Clear() {
    HasError = true;
    Value = T{};
    Status = S{};
    Mensage.clear();
  }
};
