/*
 * Keeps an INI document as an ordered list of sections, each with its ordered key and value pairs,
 * searched from the front. SetStrings loads it through ParseIniLine and GetStrings writes it out
 * again. The typed readers and writers go through ReadString and WriteString, so they share the
 * same lookup.
 */
#include "platform/rtl/mem_ini.h"

#include <charconv>

#include "platform/rtl/ini_line.h"
#include "platform/rtl/text.h"

void TMemIniFile::SetStrings(const std::vector<std::string>& lines) {
  sections_.clear();
  Section* current = nullptr;
  for (const std::string& raw : lines) {
    TIniLine line = ParseIniLine(raw);
    if (line.Kind == TIniLineKind::Section) {
      // A repeated header continues the first section of that name instead of adding a second one.
      current = const_cast<Section*>(Find(line.Name));
      if (!current) {
        sections_.push_back({line.Name, {}});
        // Adding a section may move the others, so the pointer is taken anew after each push_back.
        current = &sections_.back();
      }
    } else if (line.Kind == TIniLineKind::Value && current) {
      // Values before the first header are dropped. Duplicate keys are all kept, and lookups find
      // the first.
      current->values.emplace_back(std::move(line.Name), std::move(line.Value));
    }
  }
}

std::vector<std::string> TMemIniFile::GetStrings() const {
  std::vector<std::string> lines;
  for (const Section& s : sections_) {
    lines.push_back("[" + s.name + "]");
    for (const auto& [key, value] : s.values) lines.push_back(key + "=" + value);
    // A blank line closes each section; comments are not stored, so they do not come back.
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
  // The whole text must be one number that fits an int: "12x", "+5" and an empty value give the
  // default.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : def;
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // The default travels as 1 or 0, so it survives a missing or unreadable value.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = const_cast<Section*>(Find(section));
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  // Overwrites the first match, the same one ReadString returns; a new key goes to the end.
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
