#pragma once
// A small INI file: sections and keys matched without regard to letter case, the file read and written in
// Windows-1252. Lines the program does not change are written back as they were.
#include <optional>
#include <string>
#include <vector>

class TIniFile {
 public:
  // Reads the file when it exists; a missing file is an empty one.
  explicit TIniFile(std::string path);

  bool Exists() const { return exists_; }
  // The value of the first matching key of the first matching section that has it; nullopt when missing.
  std::optional<std::string> Read(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Changes or adds the key (and the section) and writes the whole file at once. A file the program creates
  // is readable by its owner only. Failures raise.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

 private:
  struct TLine {
    std::string text;     // as read (UTF-8), without the line break
    std::string section;  // a section line: its name
    std::string key;      // a value line: its key
    std::string value;
    bool isSection = false;
    bool isValue = false;
  };
  static TLine Parse(const std::string& text);
  void Save() const;

  std::string path_;
  bool exists_ = false;
  std::string eol_ = "\r\n";
  std::vector<TLine> lines_;
};
