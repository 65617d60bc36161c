#pragma once
// The tail of a business operation that caught an error: the result goes back to failed, without a value, with
// the error's text as its message. An object the result pointed to stays the caller's.
#include <exception>

template <class R>
void SetFailure(R& result, const std::exception& error) {
  result.Clear();
  result.Mensage = error.what();
}
