#pragma once
// A file that cannot be created, opened, read or written: the system's reason with the file's name.
#include <string>

#include "platform/rtl/exception.h"

class EFileError : public Exception {
 public:
  EFileError(const std::string& fileName, int systemError);
  const std::string& FileName() const noexcept { return fileName_; }
  int SystemError() const noexcept { return systemError_; }

 private:
  std::string fileName_;
  int systemError_;
};
