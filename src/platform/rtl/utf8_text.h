#pragma once
// UTF-8 text as characters: code points, and letter case for ASCII and the Latin-1 letters
// (À-Þ / à-þ), which cover Portuguese. Other characters keep their case.
#include <string>
#include <string_view>

#include "platform/rtl/encoding.h"  // Utf8ToUtf32 and Utf32ToUtf8
// Characters, not bytes (defined with the runtime's text helpers).
size_t Utf8Length(std::string_view text);

// Bytes that are not UTF-8 pass unchanged.
std::string UpperCaseUtf8(std::string_view text);
std::string LowerCaseUtf8(std::string_view text);
