#pragma once
// Text measuring in report pixels, as the layout and the PDF use it: a text measured to fit a width is drawn
// within it. "Arial", "Times New Roman" and "Courier New" are measured and drawn as the Liberation fonts and
// "Lucida Console" as DejaVu Sans Mono on every machine; other names go through fontconfig.
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/controls.h"
#include "platform/report/report_types.h"

namespace report {

// The width of one line of text.
int TextWidth(const TFont& font, std::string_view text);
// The height of one line (ascent and descent).
int LineHeight(const TFont& font);
// The text broken into lines no wider than width: at "\n", then at blanks; a word wider than the width is
// broken between characters.
std::vector<std::string> WrapText(const TFont& font, std::string_view text, int width);
// The memo's lines as it prints them (wrapped to its width when WordWrap).
std::vector<std::string> MemoLines(const TMemo& memo);
// The height all of the memo's lines need.
int MemoTextHeight(const TMemo& memo);
// How many of the memo's lines fit whole in its height.
int MemoLinesThatFit(const TMemo& memo);
// The family the font is drawn with ("Liberation Sans" for "Arial").
std::string ResolvedFontFamily(const TFont& font);

}  // namespace report
