#pragma once
// An INI document held in memory: "[section]" headers and "key=value" lines. Section and key names
// compare without ASCII letter case; lines are trimmed when loaded; ";" lines are comments.
#include <string>
#include <vector>

class TMemIniFile {
 public:
  void Clear() { sections_.clear(); }
  // Replaces the content with the given lines.
  void SetStrings(const std::vector<std::string>& lines);
  std::vector<std::string> GetStrings() const;

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // The default when the value is missing or no integer.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // Any integer other than 0 is true; the default when the value is missing or no integer.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  // "1" or "0".
  void WriteBool(const std::string& section, const std::string& key, bool value);
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  const Section* Find(const std::string& name) const;
  std::vector<Section> sections_;
};
