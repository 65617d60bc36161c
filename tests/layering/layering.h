#pragma once
// Reads the link order of the source folders from the top-level CMakeLists.txt and finds the includes under
// src/ that go against it: a folder including a folder later in the list, or a forms/ folder included from
// code that is neither a form, the program (app) nor a test. Also finds the handler guards of the windows
// that stand beside form_support::Protegido, and the handlers wired past form_support::Ligar.
#include <filesystem>
#include <string>
#include <vector>

namespace layering {

// VELMORA_SOURCE_FOLDERS of the CMakeLists.txt, in their order; empty when the file has no such list.
std::vector<std::string> ReadSourceFolders(const std::filesystem::path& cmakeLists);

// The folder of the list that holds a path relative to src/ (the longest that matches), or "" for none.
std::string FolderOf(const std::string& relativePath, const std::vector<std::string>& folders);

struct TBreach {
  std::string file;  // relative to src/
  int line = 0;
  std::string include;  // as written
  std::string reason;
};

// Every breach under srcRoot. Includes that resolve to no file under srcRoot (generated or outside headers)
// are not looked at.
std::vector<TBreach> FindBreaches(const std::filesystem::path& srcRoot, const std::vector<std::string>& folders);

// "base/x.cpp:3: #include "shell/y.h": reason", one per line.
std::string Describe(const std::vector<TBreach>& breaches);

// A row of the folder table of src/README.md (the table whose header starts "| Folder |").
struct TReadmeRow {
  std::string folder, role, mayInclude;
};
std::vector<TReadmeRow> ReadReadmeRows(const std::filesystem::path& readme);

// What the table gets wrong against the folder list, one line each: a folder without its row, a row of no
// folder, a row out of the list's order, an empty role, a "May include" other than the layering rule's
// ("above" for forms/ folders and app, "above, no forms/" for the rest). Empty when the table is true.
std::string CompareReadme(const std::vector<std::string>& folders, const std::vector<TReadmeRow>& rows);

struct TGuardBreach {
  std::string file;  // relative to src/
  int line = 0;
  std::string clause;  // "catch (...)" as written
  std::string reason;
};

// The catches under a forms/ folder, outside database/forms/form_support.cpp, that do form_support::Protegido's
// work: a catch of EAbort that does more than throw it on, and a guard whose whole body shows the caught
// exception's what() in a message box (it would show an abort as an error). Comments and literals are skipped.
std::vector<TGuardBreach> FindGuardBreaches(const std::filesystem::path& srcRoot);

// "entities/forms/x.cpp:3: catch (const EAbort&): reason", one per line.
std::string Describe(const std::vector<TGuardBreach>& breaches);

struct TWiringBreach {
  std::string file;  // relative to src/
  int line = 0;
  std::string reason;
};

// The handlers wired past form_support::Ligar, outside database/forms/form_support.*: a connect whose handler
// calls form_support::Protegido, and a function or named lambda called like a guard (protegido, proteger,
// guardado, mostrarFalha…) whose body calls it.
// Comments and literals are skipped.
std::vector<TWiringBreach> FindWiringBreaches(const std::filesystem::path& srcRoot);

// "inbound/forms/x.cpp:3: reason", one per line.
std::string Describe(const std::vector<TWiringBreach>& breaches);

}  // namespace layering
