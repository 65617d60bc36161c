#include "platform/rtl/app_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/rtl/exception.h"

namespace {

std::mutex mutex;
std::string overridden;
std::string tempOverridden;
std::string tempOwn;

void RemoveOwnTempFolder() {
  std::error_code ec;
  if (!tempOwn.empty()) std::filesystem::remove_all(tempOwn, ec);
}

}  // namespace

std::string ApplicationFile() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

std::string ApplicationFolder() {
  std::string folder;
  {
    std::lock_guard lock(mutex);
    folder = overridden;
  }
  if (folder.empty()) folder = std::filesystem::path(ApplicationFile()).parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ApplicationFolderFile(const std::string& name) {
  if (std::filesystem::path(name).has_parent_path()) return name;
  return ApplicationFolder() + name;
}

void SetApplicationFolder(const std::string& folder) {
  std::lock_guard lock(mutex);
  overridden = folder;
}

std::string PrivateTempFolder() {
  std::lock_guard lock(mutex);
  std::string folder = tempOverridden;
  if (folder.empty()) {
    if (tempOwn.empty()) {
      const char* base = std::getenv("TMPDIR");
      std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
      if (pattern.back() != '/') pattern += '/';
      pattern += "velmora-XXXXXX";
      // mkdtemp makes the folder with mode 0700 under a name nobody could foresee.
      if (mkdtemp(pattern.data()) == nullptr)
        throw Exception("Não foi possível criar a pasta temporária: " + std::string(std::strerror(errno)));
      tempOwn = pattern;
      std::atexit(RemoveOwnTempFolder);
    }
    folder = tempOwn;
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

void SetPrivateTempFolder(const std::string& folder) {
  std::lock_guard lock(mutex);
  tempOverridden = folder;
}
