#pragma once
// A file system of a few kilobytes: a tmpfs mounted on a temporary folder while the object lives, for the tests of
// a disk too small for a file. Mounting needs CAP_SYS_ADMIN (root, as in CI); Mounted() tells whether it could.
#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

class SmallFileSystem {
 public:
  explicit SmallFileSystem(size_t bytes) {
    const std::string opcoes = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opcoes.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const std::filesystem::path& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace testsupport
