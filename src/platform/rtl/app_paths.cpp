/*
 * Works out where the program keeps its files: the executable's folder, a temporary folder private
 * to the process, and a tag naming one run of a process. One mutex guards both overrides and the
 * record of the temporary folder. That folder is made on first request, remembered with the pid
 * that made it, and removed by an exit handler.
 */
#include "platform/rtl/app_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "platform/rtl/exception.h"

namespace {

std::mutex mutex;
std::string overridden;
std::string tempOverridden;
std::string tempOwn;
pid_t tempOwner = 0;

void RemoveOwnTempFolder() {
  std::error_code ec;
  // A forked child that exits must not take its parent's folder with it.
  if (!tempOwn.empty() && tempOwner == getpid()) std::filesystem::remove_all(tempOwn, ec);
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
  // Runs outside the lock, on the copy taken above; the executable's link is read only when no
  // override is set.
  if (folder.empty()) folder = std::filesystem::path(ApplicationFile()).parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ApplicationFolderFile(const std::string& name) {
  // "out.pdf" moves into the program's folder, while "./out.pdf" has a parent path and stays as it
  // is.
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
    // A forked child inherits tempOwn but has another pid, so it makes a folder of its own instead
    // of sharing its parent's.
    if (tempOwn.empty() || tempOwner != getpid()) {
      std::string pattern = SystemTempFolder() + "velmora-" + ProcessRunTag(getpid()) + "-XXXXXX";
      // mkdtemp makes the folder with mode 0700 under a name nobody could foresee.
      if (mkdtemp(pattern.data()) == nullptr)
        throw Exception("Não foi possível criar a pasta temporária: " + std::string(std::strerror(errno)));
      // Registered once: a forked child inherits the exit handler along with a nonzero tempOwner,
      // and the handler compares pids itself.
      if (tempOwner == 0) std::atexit(RemoveOwnTempFolder);
      // mkdtemp has replaced the X's in place, so pattern now holds the real name.
      tempOwn = pattern;
      tempOwner = getpid();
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

std::string SystemTempFolder() {
  const char* base = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  std::string folder = (base != nullptr && *base != '\0') ? base : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string ProcessRunTag(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return "";
  // The command name in parentheses may hold blanks: the fields are counted after its closing one.
  const size_t fim = stat.rfind(')');
  if (fim == std::string::npos) return "";
  std::istringstream campos(stat.substr(fim + 1));
  std::string campo;
  // Field 22 is the start time; the text after ")" begins with field 3.
  for (int i = 3; i <= 22 && campos >> campo; ++i) {
    if (i == 22) return std::to_string(pid) + "-" + campo;
  }
  return "";
}
