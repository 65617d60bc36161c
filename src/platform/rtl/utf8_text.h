#pragma once
// UTF-8 text as characters: code points, and letter case for ASCII and the Latin-1 letters
// (À-Þ / à-þ), which cover Portuguese. Other characters keep their case.
#include <string>
#include <string_view>

// A byte that does not start a well-formed sequence reads as U+FFFD.
std::u32string Utf8ToUtf32(std::string_view text);
std::string Utf32ToUtf8(std::u32string_view text);
// The bytes with every one that does not start a well-formed sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view bytes);
// Characters, not bytes.
size_t Utf8Length(std::string_view text);

// Bytes that are not UTF-8 pass unchanged.
std::string UpperCaseUtf8(std::string_view text);
std::string LowerCaseUtf8(std::string_view text);
