#pragma once
// The program updater; at start-up only its release of this station's update lock is used.
#include "database/data_module.h"

class TAtualizador : public IAtualizador {
 public:
  // Closes and reopens the connection; when the first row of `block` holds this machine's identifier the lock
  // is removed and committed. The connection is left closed; a failure reaches the caller after that.
  void LiberaConexoes(db::TConnection& conector) override;
};
