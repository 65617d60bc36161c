#pragma once
// The exception of the fiscal-document stack: certificates and signing, web services, the document
// components and their auxiliaries.
#include <string>

#include "dfe/component.h"
#include "dfe/date_encoding.h"

class EDAZoDFeException : public EDAZoException {
 public:
  explicit EDAZoDFeException(const std::string& Msg) : EDAZoException(TextoNativo(Msg)) {}
  // The message taken as it is.
  static EDAZoDFeException CreateDef(const std::string& Msg, int /*Dummy*/ = 0) {
    return EDAZoDFeException(Msg, Raw{});
  }

 protected:
  struct Raw {};
  EDAZoDFeException(const std::string& Msg, Raw) : EDAZoException(Msg) {}
};

// A certificate without its private key.
class EDAZoDFeExceptionNoPrivateKey : public EDAZoDFeException {
 public:
  using EDAZoDFeException::EDAZoDFeException;
};
