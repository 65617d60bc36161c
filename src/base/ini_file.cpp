/*
 * Loads the whole file into a list of parsed lines, answers reads from that list and, on a write,
 * changes a copy, swaps it in and saves the complete file. Each line keeps its raw text, which is
 * what Save writes, so comments and spacing in untouched lines survive. A failed save puts the old
 * list back, so memory does not claim a value that was not stored.
 */
#include "base/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/ini_line.h"
#include "platform/rtl/text.h"

namespace {

bool SameName(const std::string& a, const std::string& b) { return SameText(a, b); }

}  // namespace

TIniFile::TLine TIniFile::Parse(const std::string& text) {
  TLine l;
  l.text = text;
  TIniLine parsed = ParseIniLine(text);
  if (parsed.Kind == TIniLineKind::Section) {
    l.isSection = true;
    l.section = std::move(parsed.Name);
  } else if (parsed.Kind == TIniLineKind::Value) {
    l.isValue = true;
    l.key = std::move(parsed.Name);
    l.value = Trim(parsed.Value);  // the settings files rely on trimmed values
  }
  return l;
}

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  exists_ = true;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string content = Win1252ToUtf8(ss.str());
  // LF is chosen only when the file has line breaks and none is CRLF; a mixed file is saved with
  // CRLF throughout.
  if (content.find("\r\n") == std::string::npos && content.find('\n') != std::string::npos) eol_ = '\n';
  size_t start = 0;
  // A final line break ends the last line and does not start an empty one: "a=1\n" gives one line.
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    std::string line = content.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(Parse(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

std::optional<std::string> TIniFile::Read(const std::string& section, const std::string& key) const {
  bool inSection = false;
  for (const TLine& l : lines_) {
    // A section with another name ends the search area, but a later section of the same name
    // reopens it.
    if (l.isSection) inSection = SameName(l.section, section);
    else if (inSection && l.isValue && SameName(l.key, key)) return l.value;
  }
  return std::nullopt;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  return Read(section, key).value_or(def);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::vector<TLine> lines = lines_;
  // The key where Read finds it; otherwise at the end of the first matching section.
  bool inSection = false, replaced = false;
  size_t insertAt = std::string::npos;
  bool inFirst = false;
  for (size_t i = 0; i < lines.size() && !replaced; ++i) {
    TLine& l = lines[i];
    if (l.isSection) {
      inSection = SameName(l.section, section);
      inFirst = inSection && insertAt == std::string::npos;
      if (inFirst) insertAt = i + 1;
    } else if (inSection && l.isValue && SameName(l.key, key)) {
      l = Parse(l.key + "=" + value);  // the name as the file spells it
      replaced = true;
    } else if (inFirst && !Trim(l.text).empty()) {
      // Blank lines do not move the insertion point: with "[A]", "x=1", "", "[B]", a new key of A
      // goes in at index 2, before the blank.
      insertAt = i + 1;
    }
  }
  if (!replaced) {
    if (insertAt == std::string::npos) {
      if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(Parse(""));
      lines.push_back(Parse("[" + section + "]"));
      lines.push_back(Parse(key + "=" + value));
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), Parse(key + "=" + value));
    }
  }
  std::vector<TLine> old = std::move(lines_);
  lines_ = std::move(lines);
  try {
    Save();
  } catch (...) {
    lines_ = std::move(old);
    throw;
  }
  exists_ = true;
}

void TIniFile::Save() const {
  std::string content;
  for (const TLine& l : lines_) content += l.text + eol_;
  // Converted before open truncates the file, so an exception here leaves the file on disk as it
  // was.
  AnsiString bytes = Utf8ToWin1252(content, TUnmappable::Refuse);
  // New files hold the scrambled connection password: owner-only. An existing file keeps its permissions.
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EFileError(path_, errno);
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from done.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      close(fd);
      throw EFileError(path_, err);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) throw EFileError(path_, errno);
}
