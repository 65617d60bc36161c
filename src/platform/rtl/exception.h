#pragma once
// The program's one exception family. Messages are UTF-8.
#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
};

// Inside a catch block: raises the exception being handled again with the prefix in front of its message,
// keeping its class ("TMysql.CriarTabela\r" + the server's message). Other exceptions become Exception.
[[noreturn]] void ReraiseWithPrefix(const std::string& prefix);

// A text or number that cannot be read or written in the asked form.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: the GUI event loop swallows it without a message.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
};

// A position outside a list or a string.
class EOutOfRange : public Exception {
 public:
  using Exception::Exception;
};

// An argument or value refused by business code ("A quantidade deve ser maior que zero.").
class EParamError : public Exception {
 public:
  using Exception::Exception;
};

// A value a record needs is missing.
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

// A stream that holds fewer bytes than a reader needs.
class EReadError : public Exception {
 public:
  EReadError() : Exception("Erro de leitura do stream") {}
  using Exception::Exception;
};

// A floating-point division by zero.
class EZeroDivide : public Exception {
 public:
  EZeroDivide() : Exception("Divisão de ponto flutuante por zero") {}
  using Exception::Exception;
};

// A floating-point operation without a result, such as zero divided by zero.
class EInvalidOp : public Exception {
 public:
  EInvalidOp() : Exception("Operação de ponto flutuante inválida") {}
  using Exception::Exception;
};
