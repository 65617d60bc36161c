#pragma once
// MIME messages: a tree of parts with Base64 leaves under the top header, encoded to the text that SMTP's
// DATA carries (lines end in CR LF). Texts are bytes in the header's charset; header texts with bytes
// outside ASCII travel as RFC 2047 words and file names as RFC 2231 parameters, and no text given here can
// add a header line of its own.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"

namespace net {

// Base64 of the bytes; with a line length, CR LF after every that many characters (none after the last).
std::string EncodeBase64(std::string_view bytes, size_t lineLength = 0);

// "application/pdf" for "nota.PDF"; "application/octet-stream" for an unknown extension.
std::string MimeTypeFromFileName(std::string_view fileName);

enum class TMessPriority { MP_unknown, MP_low, MP_normal, MP_high };

class TMimePart {
 public:
  // Content type; "multipart" makes the part a container of its sub-parts.
  std::string Primary = "text";
  std::string Secondary = "plain";
  std::string Charset;      // empty: no charset parameter
  std::string Description;  // Content-Description
  std::string Disposition;  // "inline", "attachment" or empty
  std::string ContentID;    // without the angle brackets
  std::string FileName;     // without folder
  std::string Content;      // the bytes, Base64-encoded on output (leaves only)

  bool IsMultipart() const { return Primary == "multipart"; }
  TMimePart& AddSubPart();
  const std::vector<std::unique_ptr<TMimePart>>& SubParts() const { return subParts_; }
  void Clear();

  // Header lines, a blank line and the body.
  void Encode(std::string& out, const std::string& headerCharset) const;

 private:
  std::vector<std::unique_ptr<TMimePart>> subParts_;
};

class TMessHeader {
 public:
  std::string CharsetCode = "UTF-8";  // the charset of the texts below (RFC 2047 words)
  std::string From;                   // "address" or "\"Name\" <address>"
  std::vector<std::string> ToList;
  std::vector<std::string> CCList;
  std::vector<std::string> ReplyTo;
  std::string Subject;
  std::string Organization;
  std::vector<std::string> CustomHeaders;  // "Name: value", in order
  TDateTime Date = 0;                      // 0: the time of encoding
  std::string XMailer;
  TMessPriority Priority = TMessPriority::MP_unknown;

  void Clear();
  void Encode(std::string& out) const;
};

class TMimeMessage {
 public:
  TMessHeader Header;
  TMimePart MessagePart;  // the top part

  void Clear();
  // The whole message.
  std::string EncodeMessage() const;
};

// Splits an entry made as "\"Name\" <address>", "Name <address>" or a bare address.
void SplitMailAddress(std::string_view entry, std::string& name, std::string& address);

}  // namespace net
