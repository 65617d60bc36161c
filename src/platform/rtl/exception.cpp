/*
 * Rethrows the exception being handled with a prefixed message; an Exception is changed in place,
 * so its class survives.
 */
#include "platform/rtl/exception.h"

void ReraiseWithPrefix(const std::string& prefix) {
  try {
    throw;
  } catch (Exception& e) {
    e.SetMessage(prefix + e.Message());
    throw;
  } catch (const std::exception& e) {
    throw Exception(prefix + e.what());
  }
}
