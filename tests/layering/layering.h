#pragma once
// Reads the link order of the source folders from the top-level CMakeLists.txt and finds the includes under
// src/ that go against it: a folder including a folder later in the list, or a forms/ folder included from
// code that is neither a form, the program (app) nor a test.
#include <filesystem>
#include <string>
#include <vector>

namespace layering {

// VELMORA_SOURCE_FOLDERS of the CMakeLists.txt, in their order; empty when the file has no such list.
std::vector<std::string> ReadSourceFolders(const std::filesystem::path& cmakeLists);

// The folder of the list that holds a path relative to src/ (the longest that matches), or "" for none.
std::string FolderOf(const std::string& relativePath, const std::vector<std::string>& folders);

struct TBreach {
  std::string file;     // relative to src/
  int line = 0;
  std::string include;  // as written
  std::string reason;
};

// Every breach under srcRoot. Includes that resolve to no file under srcRoot (generated or outside headers)
// are not looked at.
std::vector<TBreach> FindBreaches(const std::filesystem::path& srcRoot, const std::vector<std::string>& folders);

// "base/x.cpp:3: #include "shell/y.h": reason", one per line.
std::string Describe(const std::vector<TBreach>& breaches);

}  // namespace layering
