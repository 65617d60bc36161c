#include "platform/rtl/mem_ini.h"

#include <charconv>

#include "platform/rtl/text.h"

void TMemIniFile::SetStrings(const std::vector<std::string>& lines) {
  sections_.clear();
  Section* current = nullptr;
  for (const std::string& raw : lines) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string name = Trim(line.substr(1, line.size() - 2));
      current = const_cast<Section*>(Find(name));
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    if (!current) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    current->values.emplace_back(Trim(line.substr(0, eq)), line.substr(eq + 1));
  }
}

std::vector<std::string> TMemIniFile::GetStrings() const {
  std::vector<std::string> lines;
  for (const Section& s : sections_) {
    lines.push_back("[" + s.name + "]");
    for (const auto& [key, value] : s.values) lines.push_back(key + "=" + value);
    lines.emplace_back();
  }
  return lines;
}

const TMemIniFile::Section* TMemIniFile::Find(const std::string& name) const {
  for (const Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

bool TMemIniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

bool TMemIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  if (!s) return false;
  for (const auto& kv : s->values)
    if (SameText(kv.first, key)) return true;
  return false;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& def) const {
  if (const Section* s = Find(section))
    for (const auto& kv : s->values)
      if (SameText(kv.first, key)) return kv.second;
  return def;
}

int TMemIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string text = Trim(ReadString(section, key, ""));
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : def;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = const_cast<Section*>(Find(section));
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  for (auto& kv : s->values)
    if (SameText(kv.first, key)) {
      kv.second = value;
      return;
    }
  s->values.emplace_back(key, value);
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> TMemIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = Find(section))
    for (const auto& kv : s->values) keys.push_back(kv.first);
  return keys;
}
