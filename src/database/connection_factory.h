#pragma once
// The program's one database connection, for code that needs nothing else of the data module.
#include "platform/db/connection.h"

// Every part of the program reaches the data module's connection through GetInstance.
class TConnectionFactory {
 public:
  // Never instantiated: both refuse.
  TConnectionFactory();
  ~TConnectionFactory() noexcept(false);
  static db::TConnection& GetInstance();
};
