#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/rtl/text.h"

namespace {

// The table scan answers as find_first_of does, bytes above 0x7F and starts past the end included.
TEST(Text, FindFirstOfAnyAgreesWithFindFirstOf) {
  const std::string utf8 = "Preço `Comissão` -- \"%%\"";
  const struct {
    std::string_view text;
    std::string_view set;
    size_t from;
  } cases[] = {
      {"SELECT a FROM t WHERE b = :b", "'\"`#-/:", 0},
      {"SELECT a FROM t WHERE b = :b", "'\"`#-/:", 27},
      {"SELECT a FROM t WHERE b = :b", "'\"`#-/:", 28},
      {"SELECT a FROM t WHERE b = :b", "'\"`#-/:", 100},
      {"no markers at all", "'\"`#-/:", 0},
      {"", "'\"`#-/:", 0},
      {"abc", "", 0},
      {utf8, "'\"`-#/", 0},
      {utf8, "'\"`-#/", 7},
      {utf8, "\xA7", 0},  // the second byte of "ç"
      {utf8, "\xC3\xA3", 8},
      {std::string_view("a\0b", 3), std::string_view("\0", 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.set) + " from " + std::to_string(c.from));
    EXPECT_EQ(FindFirstOfAny(c.text, c.set, c.from), c.text.find_first_of(c.set, c.from));
  }
}

}  // namespace
