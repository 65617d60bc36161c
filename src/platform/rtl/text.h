#pragma once
// The runtime's plain text helpers: trimming (every character up to the space, as the fiscal layouts
// expect) and ASCII-only case changes, which keep byte positions of UTF-8 text unchanged.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/utf8_text.h"  // Utf8Length and the letter case of UTF-8 text

// Without blanks and control characters at either end; the view shares the text's bytes.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equal ignoring ASCII letter case.
bool SameText(std::string_view a, std::string_view b);
// The first count characters of UTF-8 text.
std::string Utf8Left(std::string_view text, size_t count);
// The first position at or after `from` holding one of the bytes of `set`, or npos: one table look-up per byte,
// where find_first_of searches the whole set for each one (long SQL texts are scanned on every statement).
size_t FindFirstOfAny(std::string_view text, std::string_view set, size_t from = 0);
// The pieces one after another, in one allocation. Built out of line, so GCC 12's optimiser does not inline
// std::string's insert into `"lit" + text` chains and misreport the copy as overlapping (-Wrestrict).
std::string ConcatViews(std::initializer_list<std::string_view> pieces);
template <typename... T>
std::string Concat(const T&... pieces) {
  return ConcatViews({std::string_view(pieces)...});
}
// Lines split at CR LF, LF or CR; a last line without a break counts, an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);
