/*
 * Checks the MIME encoder from its small pieces up to a whole message. Base64 text, file types and
 * address splitting are compared with fixed tables. The last test encodes a complete message and
 * parses it again with the fake reader, so quoting and non-ASCII names are judged by what a
 * receiver would read.
 */
#include "platform/net/mime_message.h"

#include <gtest/gtest.h>

#include "fakes/mime_outline.h"

using net::EncodeBase64;
using net::TMimeMessage;
using net::TMimePart;

TEST(MimeBase64, PaddingAndLineBreaks) {
  std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(EncodeBase64(bytes), text);
  // 120 bytes become 160 characters, split 76 + 76 + 8, which needs two breaks of two characters
  // each.
  std::string wrapped = EncodeBase64(std::string(120, 'a'), 76);
  EXPECT_EQ(wrapped.find("\r\n"), 76u);
  EXPECT_EQ(wrapped.size(), 160u + 2 * 2);
  // 57 bytes fill exactly one line of 76, and no break may follow a last line that is full.
  EXPECT_EQ(EncodeBase64(std::string(57, 'a'), 76).find('\r'), std::string::npos);
}

TEST(MimeTypes, ByExtensionWithoutLetterCase) {
  // The dot in "pasta.d/arquivo" belongs to the folder, so the file counts as having no extension.
  std::pair<const char*, const char*> cases[] = {
      {"DANFE.PDF", "application/pdf"},  {"/tmp/nota.xml", "application/xml"}, {"logo.png", "image/png"},
      {"semextensao", "application/octet-stream"}, {"pasta.d/arquivo", "application/octet-stream"},
      {"x.desconhecida", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(net::MimeTypeFromFileName(name), type) << name;
}

TEST(MimeAddresses, NameAndAddressOfAnEntry) {
  struct Case {
    const char* entry;
    const char* name;
    const char* address;
  } cases[] = {
      {"a@example.com", "", "a@example.com"},
      {" \"Loja X\" <a@example.com> ", "Loja X", "a@example.com"},
      {"Loja <a@example.com>", "Loja", "a@example.com"},
      {"<a@example.com>", "", "a@example.com"},
      {"\"a > b\" <a@example.com>", "a > b", "a@example.com"},
  };
  for (const Case& c : cases) {
    std::string name, address;
    net::SplitMailAddress(c.entry, name, address);
    EXPECT_EQ(name, c.name) << c.entry;
    EXPECT_EQ(address, c.address) << c.entry;
  }
}

TEST(MimeMessage, NamesWithQuotesAndNonAsciiFileNamesReadBackExactly) {
  TMimeMessage message;
  // The inner quotes and the backslash go in unescaped; the encoder has to escape them inside the
  // quoted name.
  message.Header.From = "\"Loja \"Boa\" \\ Cia\" <loja@example.com>";
  message.Header.ToList = {"\"Conceição\" <c@example.com>"};
  message.MessagePart.Primary = "multipart";
  message.MessagePart.Secondary = "mixed";
  TMimePart& file = message.MessagePart.AddSubPart();
  file.Primary = "application";
  file.Secondary = "pdf";
  file.Disposition = "attachment";
  file.FileName = "Relatório \"final\".pdf";
  file.Content = "%PDF";
  fakes::TMimeNode top = fakes::ParseMime(message.EncodeMessage());
  EXPECT_EQ(top.Header("From"), "\"Loja \\\"Boa\\\" \\\\ Cia\" <loja@example.com>");
  EXPECT_EQ(top.Header("To"), "Conceição <c@example.com>");
  ASSERT_EQ(top.parts.size(), 1u);
  EXPECT_EQ(top.parts[0].filename, "Relatório \"final\".pdf");
  EXPECT_EQ(top.parts[0].content, "%PDF");
  EXPECT_TRUE(top.defects.empty());
}
