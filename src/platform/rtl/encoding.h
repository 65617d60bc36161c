#pragma once
// Text is UTF-8 in std::string everywhere; byte strings in a Windows code page travel as AnsiString,
// converted only where a file or a peer needs them.
#include <string>
#include <cstddef>
#include <string_view>

// Bytes in a Windows code page (Windows-1252 unless a routine says otherwise), never UTF-8.
using AnsiString = std::string;

enum class TUnmappable {
  Refuse,   // EConvertError naming the character
  Replace,  // the character becomes '?'
};

// Between UTF-8 and any single-byte code page iconv knows ("WINDOWS-1252", "CP850", "ISO-8859-1" ...).
AnsiString Utf8ToCodePage(std::string_view utf8, const char* codePage, TUnmappable mode);
// Bytes the code page does not define become U+FFFD with Replace and are refused with Refuse.
std::string CodePageToUtf8(std::string_view bytes, const char* codePage, TUnmappable mode = TUnmappable::Replace);

inline AnsiString Utf8ToWin1252(std::string_view utf8, TUnmappable mode) {
  return Utf8ToCodePage(utf8, "WINDOWS-1252", mode);
}
inline std::string Win1252ToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, "WINDOWS-1252"); }

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t i);
