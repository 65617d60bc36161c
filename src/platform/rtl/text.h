#pragma once
// The runtime's plain text helpers: trimming (every character up to the space, as the fiscal layouts
// expect) and ASCII-only case changes, which keep byte positions of UTF-8 text unchanged.
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/utf8_text.h"  // Utf8Length

std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equal ignoring ASCII letter case.
bool SameText(std::string_view a, std::string_view b);
// The first count characters of UTF-8 text.
std::string Utf8Left(std::string_view text, size_t count);
// Lines split at CR LF, LF or CR; a last line without a break counts, an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);
