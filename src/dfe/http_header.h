#pragma once
// HTTP header lines, one per line as "Name: value".
#include <string>
#include <string_view>
#include <vector>

class THttpHeader {
 public:
  int Count() const { return static_cast<int>(fLines.size()); }
  // EOutOfRange outside 0 to Count - 1.
  const std::string& Strings(int Index) const;
  const std::string& operator[](int Index) const { return Strings(Index); }
  int Add(std::string line);
  void Delete(int Index);
  void Clear() { fLines.clear(); }
  const std::vector<std::string>& Lines() const { return fLines; }

  // The first line beginning with AHeader exactly (case-sensitive, no separator check); -1 when none.
  int GetHeaderIndex(std::string_view AHeader) const;
  std::string GetHeaderValue(std::string_view AHeader) const;
  // The trimmed text after the line's first ":"; empty outside the list or without ":".
  std::string GetHeaderValue(int AIndex) const;
  // Replaces the line GetHeaderIndex finds for AHeader, or appends; the line's index.
  int AddHeader(std::string_view AHeader, std::string_view AValue);

 private:
  size_t Checked(int Index) const;

  std::vector<std::string> fLines;
};
