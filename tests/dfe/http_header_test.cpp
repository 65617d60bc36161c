/*
 * Checks a list of "Name: value" lines that are filled by AddHeader from a name and a value, or by
 * Add as whole lines, and then looked up by position or by the start of the line.
 */
#include <gtest/gtest.h>

#include "dfe/http_header.h"

namespace {

TEST(THttpHeader, AddHeaderReplacesTheLineOfTheSameName) {
  THttpHeader header;
  EXPECT_EQ(header.AddHeader("Content-Type", "text/xml"), 0);
  EXPECT_EQ(header.AddHeader("SOAPAction", "\"urn:x\""), 1);
  // The old line is overwritten in place, so index 0 comes back and the count stays at 2.
  EXPECT_EQ(header.AddHeader("Content-Type", "application/soap+xml"), 0);
  ASSERT_EQ(header.Count(), 2);
  EXPECT_EQ(header[0], "Content-Type: application/soap+xml");
  EXPECT_EQ(header.GetHeaderValue("Content-Type"), "application/soap+xml");
  EXPECT_EQ(header.GetHeaderValue("SOAPAction"), "\"urn:x\"");
}

TEST(THttpHeader, LookUpByPrefixAndValueAfterTheFirstColon) {
  THttpHeader header;
  header.Add("Content-Length:  42 ");
  header.Add("Location: http://host:8080/ws");
  header.Add("sem separador");
  header.Add("Content-Type: text/xml");
  struct Case {
    const char* name;
    int index;
    const char* value;
  };
  const Case cases[] = {
      {"Content-Length", 0, "42"},
      {"Content", 0, "42"},  // a prefix finds the first line, no separator check
      {"content-length", -1, ""},
      {"Location", 1, "http://host:8080/ws"},
      {"sem", 2, ""},  // no ":"
      {"Accept", -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header.GetHeaderIndex(c.name), c.index) << c.name;
    EXPECT_EQ(header.GetHeaderValue(c.name), c.value) << c.name;
  }
  // Four lines are stored, so -1 and 4 lie just outside the range and give an empty value.
  EXPECT_EQ(header.GetHeaderValue(-1), "");
  EXPECT_EQ(header.GetHeaderValue(4), "");
}

}  // namespace
