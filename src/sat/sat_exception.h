#pragma once
// The error of every rule the SAT service and its sale record check.
#include "platform/rtl/exception.h"

class ESat : public Exception {
 public:
  using Exception::Exception;
};
