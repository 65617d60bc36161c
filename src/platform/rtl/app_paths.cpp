#include "platform/rtl/app_paths.h"

#include <filesystem>
#include <mutex>

namespace {

std::mutex mutex;
std::string overridden;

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

void SetApplicationFolder(const std::string& folder) {
  std::lock_guard lock(mutex);
  overridden = folder;
}
