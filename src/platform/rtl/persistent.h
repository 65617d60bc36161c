#pragma once
// Objects that copy their state from another object of a kind they accept.
#include <string>

class TPersistent {
 public:
  virtual ~TPersistent() = default;
  // The base accepts no source: EConvertError naming both classes.
  virtual void Assign(const TPersistent& Source);
  virtual std::string ClassName() const { return "TPersistent"; }

 protected:
  [[noreturn]] void AssignError(const TPersistent& Source) const;
};
