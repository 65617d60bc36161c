#pragma once
#include <string_view>

// The text without blanks and control characters at either end, as the toolkit trims.
inline std::string_view Trimmed(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(start, end - start);
}
