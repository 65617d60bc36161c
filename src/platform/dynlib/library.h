#pragma once
// A library loaded at run time (dlopen): vendor printer, TEF and SAT libraries. A library is always opened by
// its full path: a bare or relative name is taken from the program's folder, never from the loader's search
// path, so no other copy of a library with that name can be picked up. Errors as EDynLibError with dlerror's text.
#include <string>

#include "platform/rtl/exception.h"

namespace dynlib {

class EDynLibError : public Exception {
 public:
  using Exception::Exception;
};

// An absolute path as it stands; any other name inside ApplicationFolder().
std::string ResolvePath(const std::string& name);
// True when the resolved file exists.
bool Exists(const std::string& name);

class TLibrary {
 public:
  // Not loaded: Open it.
  TLibrary() = default;
  // Opens at once.
  explicit TLibrary(const std::string& name);
  // Closes the handle.
  ~TLibrary();
  TLibrary(TLibrary&& other) noexcept;
  TLibrary& operator=(TLibrary&& other) noexcept;
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;

  // Closes first when loaded; raises EDynLibError with the loader's text (it names the path) when refused.
  void Open(const std::string& name);
  // Nothing when not loaded.
  void Close() noexcept;
  bool Loaded() const noexcept { return handle_ != nullptr; }
  // The resolved path of the last Open.
  const std::string& Path() const noexcept { return path_; }
  // The symbol's address, or nullptr when the library lacks it (or is not loaded).
  void* Symbol(const std::string& name) const noexcept;
  // Typed look-up of a function: `Function<int(const char*)>("IniciaPorta")`; nullptr when missing.
  template <class F>
  F* Function(const std::string& name) const noexcept {
    return reinterpret_cast<F*>(Symbol(name));
  }
  // As Function, raising EDynLibError with the loader's text when missing.
  template <class F>
  F* RequireFunction(const std::string& name) const {
    return reinterpret_cast<F*>(RequireSymbol(name));
  }

 private:
  void* RequireSymbol(const std::string& name) const;

  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace dynlib
