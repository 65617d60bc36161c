#include "platform/rtl/app_paths.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace {

std::string& Override() {
  static std::string folder;
  return folder;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string ExecutableFolder() {
  if (!Override().empty()) return Override();
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return WithSlash(std::filesystem::current_path().string());
  return WithSlash(std::filesystem::path(std::string(buf, static_cast<size_t>(n))).parent_path().string());
}

void SetExecutableFolder(const std::string& folder) { Override() = folder.empty() ? std::string() : WithSlash(folder); }
