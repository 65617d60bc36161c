#pragma once
// Turns an old-form settings file (".cfg", connection values scrambled with the product's key) into the
// current form (".cfgx", scrambled with the key of the program's major version), once per file.
#include <cstdint>
#include <string>

#include "persistence/result_records.h"

class TCfgToCfgx {
 public:
  int32_t OldKey = 0;  // the key of the old file's values
  int32_t NewKey = 0;  // the key of the new file's values

  void SetCfg(const std::string& path) { fCfg = path; }
  // Copies the file to its path + "x", re-scrambles the connection values and the synchronisation switch
  // from OldKey to NewKey, and moves the old file into the "Log" folder. Value is the new path; every
  // failure lands only in the result (a copy already written stays).
  TReturnString GetCfgx() const;

 private:
  std::string fCfg;
};
