/*
 * Loads shared libraries through dlopen and looks up their symbols. Names without a leading slash
 * are taken from the application folder. Open first closes the library held before, and moving a
 * TLibrary leaves the source unloaded, so addresses obtained earlier must not be used once the
 * handle is closed.
 */
#include "platform/dynlib/library.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "platform/rtl/app_paths.h"

namespace dynlib {

namespace {
std::string LastLoaderError() {
  // dlerror clears the message it returns, so it is called just once.
  const char* e = dlerror();
  return e ? e : "erro desconhecido";
}
}  // namespace

std::string ResolvePath(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  return ApplicationFolder() + name;
}

bool Exists(const std::string& name) {
  // With ec, a failed file lookup gives false instead of throwing.
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(ResolvePath(name), ec);
}

TLibrary::TLibrary(const std::string& name) { Open(name); }

TLibrary::~TLibrary() { Close(); }

TLibrary::TLibrary(TLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

TLibrary& TLibrary::operator=(TLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void TLibrary::Open(const std::string& name) {
  Close();
  path_ = ResolvePath(name);
  dlerror();
  // The path always holds a "/", so the loader never searches for it.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw EDynLibError(LastLoaderError());
}

void TLibrary::Close() noexcept {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

void* TLibrary::Symbol(const std::string& name) const noexcept {
  if (!handle_) return nullptr;
  return dlsym(handle_, name.c_str());
}

void* TLibrary::RequireSymbol(const std::string& name) const {
  if (!handle_) throw EDynLibError(name + ": biblioteca não carregada");
  dlerror();
  void* s = dlsym(handle_, name.c_str());
  // A symbol whose address is null also throws, with the fallback text, as the earlier dlerror
  // call emptied the message.
  if (!s) throw EDynLibError(LastLoaderError());
  return s;
}

}  // namespace dynlib
