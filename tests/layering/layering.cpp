/*
 * Checks a source tree by reading its text, without compiling it. The folder list taken from CMake
 * is the base of the layering rules: a folder's position in it is its rank, each quoted include is
 * resolved to a file and the ranks of both ends are compared, and the README table is held against
 * the same list. The guard and wiring checks first blank comments and literals, then find
 * constructs with regular expressions and match brackets by counting. Findings come back as lists
 * that the Describe overloads turn into text; no state is kept between calls apart from constant
 * patterns and texts.
 */
#include "layering/layering.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace layering {

namespace {

// A file that cannot be opened reads as an empty string, so a missing CMakeLists.txt or README
// gives an empty list and no error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The slash is part of the comparison: "entities/forms" counts, "platforms" does not.
bool EndsWithForms(const std::string& folder) {
  return folder == "forms" || (folder.size() > 6 && folder.compare(folder.size() - 6, 6, "/forms") == 0);
}

bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

// The text with comments and the insides of string and character literals blanked out; line breaks and
// offsets stay where they were.
std::string CodeOnly(const std::string& text) {
  // Scanning reads the untouched text while blanks go into a copy of the same length, so an offset
  // or line number found in the result also holds for the file.
  std::string code = text;
  auto blank = [&code](size_t from, size_t to) {
    for (size_t i = from; i < to && i < code.size(); ++i)
      if (code[i] != '\n') code[i] = ' ';
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "//") == 0) {
      const size_t end = text.find('\n', i);
      blank(i, end == std::string::npos ? text.size() : end);
      // The scan resumes on the line break itself, which is kept; an unfinished comment runs to
      // the end of the text.
      i = end == std::string::npos ? text.size() : end;
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? text.size() : end + 2;
      blank(i, stop);
      i = stop;
    } else if (text[i] == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
               (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
      const size_t open = text.find('(', i + 2);
      if (open == std::string::npos) break;
      // A raw string ends only at its own delimiter: for R"x(a)"b)x" the closing text is )x", so
      // the )" inside does not end it. Escapes mean nothing here, hence the separate branch.
      const std::string closing = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const size_t end = text.find(closing, open);
      const size_t stop = end == std::string::npos ? text.size() : end + closing.size();
      blank(open, stop - 1);
      i = stop;
    } else if (text[i] == '"' ||
               (text[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
      // An apostrophe right after a hexadecimal digit does not get here: in 1'000 it separates
      // digits, and taking it for an opening quote would blank real code.
      const char quote = text[i];
      // A backslash skips the character after it, so \" does not close the literal. Stopping at
      // the line break limits an unclosed quote to its own line. The index can pass the end of the
      // text after a final backslash, which blank and the outer loop both allow for.
      size_t j = i + 1;
      while (j < text.size() && text[j] != quote && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      blank(i + 1, j);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return code;
}

// The source files under the folder, in a fixed order.
std::vector<fs::path> SourceFiles(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps the reports the same from run to
  // run. A root that does not exist makes the iterator throw.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Splits the file into words and collects those between the set( word and the closing parenthesis,
// even over several lines: "set(VELMORA_SOURCE_FOLDERS base shell)" gives base and shell. The
// order must be kept, since FindBreaches uses it as the rank.
std::vector<std::string> ReadSourceFolders(const fs::path& cmakeLists) {
  std::vector<std::string> folders;
  std::istringstream text(ReadAll(cmakeLists));
  std::string line;
  bool inList = false;
  while (std::getline(text, line)) {
    // Comments go first, so a parenthesis inside one cannot close the list early. Without a # the
    // find gives npos and the whole line stays.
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
      // The parenthesis may be attached to the last folder, as in "shell)", so the name before it
      // is stored before returning.
      const bool closes = word.find(')') != std::string::npos;
      word = word.substr(0, word.find(')'));
      if (!word.empty()) folders.push_back(word);
      if (closes) return folders;
    }
  }
  return inList ? folders : std::vector<std::string>{};
}

// With database and database/forms both listed, a file in database/forms/ belongs to the longer
// one, whatever their order. A file directly in src/ has an empty directory and so no folder.
std::string FolderOf(const std::string& relativePath, const std::vector<std::string>& folders) {
  const std::string dir = fs::path(relativePath).parent_path().generic_string();
  std::string best;
  for (const std::string& folder : folders) {
    // The character after the prefix must be a slash; otherwise "base" would also claim files of
    // "base2".
    const bool holds = dir == folder || (dir.size() > folder.size() && dir.compare(0, folder.size(), folder) == 0 &&
                                         dir[folder.size()] == '/');
    if (holds && folder.size() > best.size()) best = folder;
  }
  return best;
}

std::vector<TBreach> FindBreaches(const fs::path& srcRoot, const std::vector<std::string>& folders) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  // A folder outside the list would rank after all the others, so ranks are compared only once
  // both folders are known to be listed.
  auto rank = [&folders](const std::string& folder) {
    return static_cast<int>(std::find(folders.begin(), folders.end(), folder) - folders.begin());
  };
  const std::vector<fs::path> files = SourceFiles(srcRoot);

  // What a folder may include: itself and the folders before it, forms/ folders only from forms and the program.
  auto allowed = [&](const std::string& from) {
    std::string list;
    for (const std::string& folder : folders) {
      // For the list base, database, database/forms, entities, the text for entities names base,
      // database and entities: the earlier forms folder is left out, and the loop ends at the
      // folder itself.
      if (folder != from && EndsWithForms(folder) && !EndsWithForms(from) && from != "app") continue;
      list += (list.empty() ? "" : " ") + folder;
      if (folder == from) break;
    }
    return "; " + from + " may include: " + list;
  };
  std::vector<TBreach> breaches;
  for (const fs::path& file : files) {
    // The generic form uses forward slashes on each platform, which the prefix tests in FolderOf
    // rely on.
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
      // Canonical paths resolve "../" and symbolic links, so "../shell/y.h" is judged by the
      // folder it ends up in. Both sides are resolved, or a linked root would make its own files
      // look as if they lay outside.
      const std::string targetRelative =
          fs::relative(fs::weakly_canonical(target), fs::weakly_canonical(srcRoot)).generic_string();
      if (targetRelative.rfind("..", 0) == 0) continue;
      const std::string to = FolderOf(targetRelative, folders);
      auto breach = [&](const std::string& reason) { breaches.push_back({relative, number, written, reason}); };
      // The first matching case wins, so an include gives at most one breach. The last case is
      // reached only for a forms folder placed earlier in the list, because a later one already
      // fails on rank.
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

std::vector<TReadmeRow> ReadReadmeRows(const fs::path& readme) {
  std::vector<TReadmeRow> rows;
  std::istringstream text(ReadAll(readme));
  std::string line;
  bool inTable = false;
  while (std::getline(text, line)) {
    line = Trimmed(line);
    if (!inTable) {
      inTable = line.rfind("| Folder |", 0) == 0;
      continue;
    }
    if (line.empty() || line[0] != '|') break;
    if (line.rfind("| ---", 0) == 0) continue;
    std::vector<std::string> cells;
    // Dropping the leading pipe makes the folder the first cell: "| `base` | core | above |"
    // splits into `base`, core and above.
    std::istringstream parts(line.substr(1));
    std::string cell;
    while (std::getline(parts, cell, '|')) cells.push_back(Trimmed(cell));
    // Short rows are filled with empty cells, so the three reads below are valid and CompareReadme
    // can report what is absent; further columns are dropped.
    cells.resize(3);
    std::erase(cells[0], '`');
    rows.push_back({cells[0], cells[1], cells[2]});
  }
  return rows;
}

std::string CompareReadme(const std::vector<std::string>& folders, const std::vector<TReadmeRow>& rows) {
  std::string problems;
  std::vector<std::string> named;
  for (const TReadmeRow& row : rows) {
    // Recorded even when the folder is unknown; such names are removed again before the order
    // check, so one wrong row is not reported twice.
    named.push_back(row.folder);
    if (std::find(folders.begin(), folders.end(), row.folder) == folders.end()) {
      problems += "row " + row.folder + ": no such folder in VELMORA_SOURCE_FOLDERS\n";
      continue;
    }
    if (row.role.empty()) problems += "row " + row.folder + ": no role\n";
    const std::string rule = EndsWithForms(row.folder) || row.folder == "app" ? "above" : "above, no forms/";
    if (row.mayInclude != rule)
      problems += "row " + row.folder + ": may include \"" + row.mayInclude + "\", the rule says \"" + rule + "\"\n";
  }
  std::vector<std::string> listed;  // the list's folders that have a row, in the list's order
  for (const std::string& folder : folders) {
    if (std::find(named.begin(), named.end(), folder) == named.end())
      problems += folder + ": in VELMORA_SOURCE_FOLDERS without a row\n";
    else
      listed.push_back(folder);
  }
  std::erase_if(named, [&](const std::string& f) { return std::find(listed.begin(), listed.end(), f) == listed.end(); });
  // Both lists now hold only folders that are in the list and have a row. Rows c, x, a against the
  // folders a, b, c leave c, a here and a, c in listed, so the order is reported. A repeated row
  // makes the lists differ too, and shows up under the same message.
  if (named != listed) {
    std::string order;
    for (const std::string& folder : listed) order += " " + folder;
    problems += "the rows are not in the list's order:" + order + "\n";
  }
  return problems;
}

std::vector<TGuardBreach> FindGuardBreaches(const fs::path& srcRoot) {
  static const std::regex kCatch(R"(\bcatch\s*\(([^)]*)\)\s*\{)");
  static const std::regex kAbort(R"(\bEAbort\b)");
  static const std::regex kException(R"(\b(std\s*::\s*exception|Exception)\b)");
  // A message box whose whole text is the caught exception's.
  static const std::regex kBoxOfWhat(
      R"(^(\w+\s*(\(\s*\)\s*)?(\.|->|::)\s*)?(Mensagem\w*|Aviso|MessageDlg|ShowMessage)\s*\()"
      R"(\s*\w+\s*\.\s*what\s*\(\s*\)\s*[,)][^;]*;$)");
  const std::vector<fs::path> files = SourceFiles(srcRoot);
  std::vector<TGuardBreach> breaches;
  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, srcRoot).generic_string();
    if (relative.rfind("forms/", 0) != 0 && relative.find("/forms/") == std::string::npos) continue;
    if (relative == "database/forms/form_support.cpp") continue;
    const std::string code = CodeOnly(ReadAll(file));
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kCatch); it != std::sregex_iterator(); ++it) {
      // The pattern ends with the opening brace, so this is the first character of the body and
      // the depth starts at 1. Afterwards close stands one past the matching brace. Braces in
      // literals do not count, as CodeOnly has blanked them.
      const size_t open = static_cast<size_t>(it->position(0) + it->length(0));
      size_t close = open;
      for (int depth = 1; close < code.size() && depth > 0; ++close)
        depth += code[close] == '{' ? 1 : code[close] == '}' ? -1 : 0;
      const std::string body = Trimmed(code.substr(open, close - 1 - open));
      const std::string clause = (*it)[1];
      const int line = static_cast<int>(std::count(code.begin(), code.begin() + it->position(0), '\n')) + 1;
      auto breach = [&](const std::string& reason) {
        breaches.push_back({relative, line, "catch (" + Trimmed(clause) + ")", reason});
      };
      // A clause naming neither type, such as catch (...), is not reported. For an abort only a
      // bare "throw;" passes; a comment beside it does no harm, being blanked and trimmed away.
      if (std::regex_search(clause, kAbort)) {
        if (body != "throw;") breach("an abort is handled only by form_support::Protegido (it is silent there)");
      } else if (std::regex_search(clause, kException) && std::regex_search(body, kBoxOfWhat)) {
        breach(
            "a handler guard of its own: run the handler under form_support::Protegido, which keeps an abort silent");
      }
    }
  }
  return breaches;
}

std::string Describe(const std::vector<TGuardBreach>& breaches) {
  std::string text;
  for (const TGuardBreach& b : breaches)
    text += b.file + ":" + std::to_string(b.line) + ": " + b.clause + ": " + b.reason + "\n";
  return text;
}

std::vector<TWiringBreach> FindWiringBreaches(const fs::path& srcRoot) {
  static const std::regex kConnect(R"(\bconnect\s*\()");
  static const std::regex kGuard(R"(\bProtegido\s*\()");
  // A function or a named lambda that is opened; its name is the first group.
  static const std::regex kFunction(R"(\b(\w+)\s*\(([^();]|\([^();]*\))*\)\s*(const\s*)?(noexcept\s*)?\{)");
  static const std::regex kNamedLambda(R"(\b(\w+)\s*=\s*\[[^\]]*\]\s*(\([^)]*\))?[^{;]*\{)");
  // "guardar" (to save) is not a guard's name.
  static const std::regex kGuardName(R"(protegid|proteger|guardad|guarded|^guard$|falha)", std::regex::icase);
  static const std::string kUseLigar =
      "wire the handler with form_support::Ligar(emitter, &Signal, receiver, handler, caption)";
  const std::vector<fs::path> files = SourceFiles(srcRoot);
  std::vector<TWiringBreach> breaches;
  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, srcRoot).generic_string();
    if (relative.rfind("database/forms/form_support.", 0) == 0) continue;
    const std::string code = CodeOnly(ReadAll(file));
    // Without this word the guard pattern cannot match, so the slower searches are skipped. Unlike
    // FindGuardBreaches, this check covers source files outside forms/ folders too.
    if (code.find("Protegido") == std::string::npos) continue;
    auto lineAt = [&code](size_t offset) {
      return static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) + 1;
    };
    // From an opening bracket to the one that closes it (or the end).
    auto span = [&code](size_t open, char opening, char closing) {
      size_t close = open + 1;
      for (int depth = 1; close < code.size() && depth > 0; ++close)
        depth += code[close] == opening ? 1 : code[close] == closing ? -1 : 0;
      return code.substr(open, close - open);
    };
    auto guards = [&](const std::string& text) { return std::regex_search(text, kGuard); };
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kConnect); it != std::sregex_iterator(); ++it) {
      const size_t open = static_cast<size_t>(it->position(0) + it->length(0)) - 1;
      // The whole argument list is searched, so a lambda written inside the connect is seen; a
      // handler passed by name is not followed to its body.
      if (guards(span(open, '(', ')')))
        breaches.push_back({relative, lineAt(static_cast<size_t>(it->position(0))),
                            "a connect whose handler calls form_support::Protegido: " + kUseLigar});
    }
    for (const std::regex* opened : {&kFunction, &kNamedLambda}) {
      for (auto it = std::sregex_iterator(code.begin(), code.end(), *opened); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (!std::regex_search(name, kGuardName)) continue;
        const size_t open = static_cast<size_t>(it->position(0) + it->length(0)) - 1;
        if (guards(span(open, '{', '}')))
          breaches.push_back({relative, lineAt(static_cast<size_t>(it->position(0))),
                              "a guard of its own (" + name + ") around form_support::Protegido: " + kUseLigar});
      }
    }
  }
  // Connects, functions and lambdas are found in separate passes, so without this a file's
  // breaches would not be in line order.
  std::sort(breaches.begin(), breaches.end(), [](const TWiringBreach& a, const TWiringBreach& b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  return breaches;
}

std::string Describe(const std::vector<TWiringBreach>& breaches) {
  std::string text;
  for (const TWiringBreach& b : breaches) text += b.file + ":" + std::to_string(b.line) + ": " + b.reason + "\n";
  return text;
}

// Like the other overloads, gives an empty string for an empty list.
std::string Describe(const std::vector<TBreach>& breaches) {
  std::string text;
  for (const TBreach& b : breaches)
    text += b.file + ":" + std::to_string(b.line) + ": #include \"" + b.include + "\": " + b.reason + "\n";
  return text;
}

}  // namespace layering
