#include "layering/layering.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace layering {

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool EndsWithForms(const std::string& folder) {
  return folder == "forms" || (folder.size() > 6 && folder.compare(folder.size() - 6, 6, "/forms") == 0);
}

bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

}  // namespace

std::vector<std::string> ReadSourceFolders(const fs::path& cmakeLists) {
  std::vector<std::string> folders;
  std::istringstream text(ReadAll(cmakeLists));
  std::string line;
  bool inList = false;
  while (std::getline(text, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (!inList) {
        if (word.rfind("set(VELMORA_SOURCE_FOLDERS", 0) == 0) {
          inList = true;
          word = word.substr(std::string("set(VELMORA_SOURCE_FOLDERS").size());
        } else {
          continue;
        }
      }
      const bool closes = word.find(')') != std::string::npos;
      word = word.substr(0, word.find(')'));
      if (!word.empty()) folders.push_back(word);
      if (closes) return folders;
    }
  }
  return inList ? folders : std::vector<std::string>{};
}

std::string FolderOf(const std::string& relativePath, const std::vector<std::string>& folders) {
  const std::string dir = fs::path(relativePath).parent_path().generic_string();
  std::string best;
  for (const std::string& folder : folders) {
    const bool holds = dir == folder || (dir.size() > folder.size() && dir.compare(0, folder.size(), folder) == 0 &&
                                         dir[folder.size()] == '/');
    if (holds && folder.size() > best.size()) best = folder;
  }
  return best;
}

std::vector<TBreach> FindBreaches(const fs::path& srcRoot, const std::vector<std::string>& folders) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  auto rank = [&folders](const std::string& folder) {
    return static_cast<int>(std::find(folders.begin(), folders.end(), folder) - folders.begin());
  };
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(srcRoot))
    if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  // What a folder may include: itself and the folders before it, forms/ folders only from forms and the program.
  auto allowed = [&](const std::string& from) {
    std::string list;
    for (const std::string& folder : folders) {
      if (folder != from && EndsWithForms(folder) && !EndsWithForms(from) && from != "app") continue;
      list += (list.empty() ? "" : " ") + folder;
      if (folder == from) break;
    }
    return "; " + from + " may include: " + list;
  };
  std::vector<TBreach> breaches;
  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, srcRoot).generic_string();
    const std::string from = FolderOf(relative, folders);
    std::ifstream in(file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch match;
      if (!std::regex_search(line, match, kInclude)) continue;
      const std::string written = match[1];
      // Quoted includes look beside the file first, then in src/.
      fs::path target = file.parent_path() / written;
      if (!fs::exists(target)) target = srcRoot / written;
      if (!fs::exists(target)) continue;
      const std::string targetRelative =
          fs::relative(fs::weakly_canonical(target), fs::weakly_canonical(srcRoot)).generic_string();
      if (targetRelative.rfind("..", 0) == 0) continue;
      const std::string to = FolderOf(targetRelative, folders);
      auto breach = [&](const std::string& reason) { breaches.push_back({relative, number, written, reason}); };
      if (from.empty()) {
        breach("the file's folder is not in VELMORA_SOURCE_FOLDERS");
      } else if (to.empty()) {
        breach("the included file's folder is not in VELMORA_SOURCE_FOLDERS");
      } else if (rank(to) > rank(from)) {
        breach(from + " comes before " + to + " in VELMORA_SOURCE_FOLDERS" + allowed(from));
      } else if (to != from && EndsWithForms(to) && !EndsWithForms(from) && from != "app") {
        breach("forms are included only by forms, the program and tests" + allowed(from));
      }
    }
  }
  return breaches;
}

std::string Describe(const std::vector<TBreach>& breaches) {
  std::string text;
  for (const TBreach& b : breaches)
    text += b.file + ":" + std::to_string(b.line) + ": #include \"" + b.include + "\": " + b.reason + "\n";
  return text;
}

}  // namespace layering
