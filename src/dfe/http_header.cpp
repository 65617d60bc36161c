/*
 * Keeps HTTP header lines in the order they were added and finds them by how the line begins.
 * Lookups by name go through GetHeaderIndex, whose -1 makes GetHeaderValue return an empty string
 * and AddHeader append a line, while Strings and Delete pass their index through Checked first.
 */
#include "dfe/http_header.h"

#include "dfe/list_index.h"
#include "platform/rtl/text.h"

size_t THttpHeader::Checked(int Index) const { return CheckedListIndex(Index, fLines.size()); }

const std::string& THttpHeader::Strings(int Index) const { return fLines[Checked(Index)]; }

int THttpHeader::Add(std::string line) {
  fLines.push_back(std::move(line));
  return Count() - 1;
}

void THttpHeader::Delete(int Index) { fLines.erase(fLines.begin() + static_cast<std::ptrdiff_t>(Checked(Index))); }

int THttpHeader::GetHeaderIndex(std::string_view AHeader) const {
  for (int i = 0; i < Count(); ++i)
    if (fLines[static_cast<size_t>(i)].starts_with(AHeader)) return i;
  return -1;
}

std::string THttpHeader::GetHeaderValue(std::string_view AHeader) const {
  return GetHeaderValue(GetHeaderIndex(AHeader));
}

std::string THttpHeader::GetHeaderValue(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return {};
  const std::string& line = fLines[static_cast<size_t>(AIndex)];
  // Only the first colon separates, so "Host: a:80" gives "a:80".
  size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  return std::string(TrimView(std::string_view(line).substr(colon + 1)));
}

// An existing line is replaced where it stands, so the other indexes stay valid.
int THttpHeader::AddHeader(std::string_view AHeader, std::string_view AValue) {
  std::string line = std::string(AHeader) + ": " + std::string(AValue);
  int index = GetHeaderIndex(AHeader);
  if (index < 0) return Add(std::move(line));
  fLines[static_cast<size_t>(index)] = std::move(line);
  return index;
}
