/*
 * Builds a complete mail message as one string with CRLF line ends. EncodeMessage lets the header
 * append its lines first, then the body part, which adds its own Content lines, the blank line
 * that ends all headers, and its content or, recursively, its sub-parts. Text passes through the
 * helpers on the way: printable ASCII stays readable, other text becomes encoded words or extended
 * parameters, so a line break in a value cannot start a new header line. Charsets are only named,
 * never converted: the caller's bytes must already be in the charset given.
 */
#include "platform/net/mime_message.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/rtl/text.h"

namespace net {

namespace {

const char kCrLf[] = "\r\n";
// Header lines are folded before this width (RFC 5322 recommends 78).
constexpr size_t kFoldWidth = 76;
constexpr size_t kBase64LineLength = 76;

// Empty text counts as printable. CR, LF and tab do not, which sends values containing them to the
// encoders.
bool PrintableAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Without the characters that would end a header line or a bracketed field.
std::string WithoutControls(std::string_view text, std::string_view alsoRemove = {}) {
  // Bytes from 0x80 up are kept, so UTF-8 text stays whole.
  std::string out;
  for (unsigned char c : text)
    if (c >= 0x20 && c != 0x7F && alsoRemove.find(static_cast<char>(c)) == std::string_view::npos) out += static_cast<char>(c);
  return out;
}

bool IsUtf8Charset(std::string_view charset) { return SameText(charset, "UTF-8") || SameText(charset, "UTF8"); }

// RFC 2047 "B" words of at most 75 characters, a UTF-8 sequence never split between two of them. The first
// word is shorter when it follows the field name on the first line (`offset` characters).
std::string EncodeWords(std::string_view text, const std::string& charset, size_t offset = 0) {
  // Plain text that contains "=?" is encoded too, or a reader could take it for an encoded word.
  if (PrintableAscii(text) && text.find("=?") == std::string_view::npos) return std::string(text);
  const std::string prefix = "=?" + charset + "?B?";
  // Raw bytes per word: four Base64 characters carry three bytes. With UTF-8 the prefix has 10
  // characters, so (75 - 10 - 2) / 4 * 3 = 45 bytes, which make a word of 10 + 60 + 2 = 72.
  const size_t room = (75 - prefix.size() - 2) / 4 * 3;
  // For "Subject: " the offset is 9: (76 - 9 - 10 - 2) / 4 * 3 = 39 bytes, a word of 64 and a
  // first line of 73. At least 3 bytes are kept so that the loop always advances.
  const size_t firstRoom = std::max<size_t>(3, (kFoldWidth - std::min(offset, kFoldWidth - 20) - prefix.size() - 2) / 4 * 3);
  const bool utf8 = IsUtf8Charset(charset);
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(text.size(), pos + (pos == 0 ? std::min(room, firstRoom) : room));
    // A byte of the form 10xxxxxx continues a character, so the cut moves back until the next word
    // starts on a lead byte. The end never falls below pos + 1, which ensures progress on
    // malformed text.
    if (utf8)
      while (end > pos + 1 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // Readers drop the blank between two neighbouring encoded words, and Fold needs it to break
    // the line there.
    if (!out.empty()) out += ' ';
    out += prefix + EncodeBase64(text.substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

std::string QuotedString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One address for an address header: the display name quoted or encoded, the address bracketed.
std::string FormatAddress(std::string_view entry, const std::string& charset, size_t offset = 0) {
  std::string name, address;
  SplitMailAddress(entry, name, address);
  // Brackets inside the address would end the bracketed field early.
  address = WithoutControls(address, "<>");
  if (TrimView(name).empty()) return address;
  std::string shownName = PrintableAscii(name) ? QuotedString(name) : EncodeWords(name, charset, offset);
  return shownName + " <" + address + ">";
}

// The receipt requests carry an address like From.
bool IsAddressHeader(std::string_view name) {
  return SameText(name, "Disposition-Notification-To") || SameText(name, "Return-Receipt-To");
}

// `offset`: the length of the field name and ": " before the first address.
std::string JoinAddresses(const std::vector<std::string>& entries, const std::string& charset, size_t offset) {
  std::string out;
  for (const std::string& entry : entries) {
    if (!out.empty()) out += ", ";
    // Only the first address shares its line with the field name; later ones follow a ", " where
    // Fold can break, so they need no offset.
    out += FormatAddress(entry, charset, out.empty() ? offset : 0);
  }
  return out;
}

// Folds a header line at blanks so that no line passes the width when a blank allows it.
std::string Fold(const std::string& line) {
  if (line.size() <= kFoldWidth) return line;
  std::string out;
  std::string current;
  size_t pos = 0;
  while (pos < line.size()) {
    // Each segment keeps its leading blank: "To: a b" gives "To:", " a" and " b". A line that
    // begins with a blank is read as a continuation of the previous one. A single word longer than
    // the width stays whole.
    size_t next = line.find(' ', pos + 1);
    if (next == std::string::npos) next = line.size();
    std::string_view segment(line.data() + pos, next - pos);
    // Never right after the field name: the value would then begin with a blank.
    if (!current.empty() && current.size() + segment.size() > kFoldWidth && current.find(' ') != std::string::npos &&
        segment.front() == ' ') {
      out += current + kCrLf;
      current.clear();
    }
    current += segment;
    pos = next;
  }
  return out + current;
}

void AddHeader(std::string& out, std::string_view name, const std::string& value) {
  out += Fold(std::string(name) + ": " + value);
  out += kCrLf;
}

// A parameter as a quoted string, or (with other bytes) as an RFC 2231 extended value.
std::string Parameter(std::string_view name, std::string_view value, const std::string& charset) {
  if (PrintableAscii(value)) return std::string("; ") + std::string(name) + "=" + QuotedString(value);
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      encoded += static_cast<char>(c);
    } else {
      // A byte outside the plain set becomes a percent sign and two hex digits: the UTF-8 bytes C3
      // A7 give "%C3%A7".
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return std::string("; ") + std::string(name) + "*=" + LowerCase(charset) + "''" + encoded;
}

// The 12 random bytes give 24 hex digits after the 7-character prefix. Every multipart gets its
// own boundary at each encoding, so encoding the same message twice gives different text.
std::string NewBoundary() {
  unsigned char random[12];
  if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("MIME: no random bytes for a boundary");
  static const char hex[] = "0123456789abcdef";
  // "=_" never occurs in Base64 lines, so no content can contain the boundary.
  std::string boundary = "=_vlmr_";
  for (unsigned char b : random) boundary += hex[b >> 4], boundary += hex[b & 15];
  return boundary;
}

// Writes the value as local time with its zone offset. The day and month names are fixed in
// English, as mail requires, whatever the program's locale.
std::string FormatDate(TDateTime value) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(value, d, t);
  std::tm local{};
  local.tm_year = d.year - 1900;
  local.tm_mon = d.month - 1;
  local.tm_mday = d.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  // -1 lets mktime work out whether daylight saving applies on that date; the call also fills in
  // tm_gmtoff, read below.
  local.tm_isdst = -1;
  std::mktime(&local);
  // From seconds to minutes east of UTC. The sign is taken off first so that division and
  // remainder are positive: -10800 gives -180, then '-', 180 / 60 = 3 and 0, printed as -0300.
  long offset = local.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[DayOfWeek(value) - 1], d.day,
                months[d.month - 1], d.year, t.hour, t.minute, t.second, sign, offset / 60, offset % 60);
  return text;
}

}  // namespace

// A lineLength of 0 gives one unbroken line. The last line gets no CRLF; the caller adds it.
std::string EncodeBase64(std::string_view bytes, size_t lineLength) {
  // Every started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
  std::string flat(4 * ((bytes.size() + 2) / 3), '\0');
  if (!bytes.empty())
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(flat.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
  if (lineLength == 0 || flat.size() <= lineLength) return flat;
  std::string out;
  out.reserve(flat.size() + flat.size() / lineLength * 2);
  for (size_t pos = 0; pos < flat.size(); pos += lineLength) {
    if (pos) out += kCrLf;
    out.append(flat, pos, lineLength);
  }
  return out;
}

// The look-up ignores case and uses the last extension only, so "notas.tar.GZ" gives
// application/gzip.
std::string MimeTypeFromFileName(std::string_view fileName) {
  static const std::pair<const char*, const char*> types[] = {
      {"pdf", "application/pdf"},  {"xml", "application/xml"},  {"zip", "application/zip"},
      {"gz", "application/gzip"},  {"txt", "text/plain"},       {"csv", "text/csv"},
      {"htm", "text/html"},        {"html", "text/html"},       {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"png", "image/png"},        {"gif", "image/gif"},
      {"bmp", "image/bmp"},        {"json", "application/json"}, {"rtf", "application/rtf"},
      {"doc", "application/msword"}, {"xls", "application/vnd.ms-excel"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  size_t dot = fileName.rfind('.');
  size_t slash = fileName.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "v1.2/leia" has no extension and gets the
  // general type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string extension = LowerCase(fileName.substr(dot + 1));
    for (const auto& [ext, type] : types)
      if (extension == ext) return type;
  }
  return "application/octet-stream";
}

// Splits at the last pair of angle brackets: "Loja" <x> gives the name Loja, without its quotes,
// and the address x. Without a proper pair the whole trimmed text is the address and the name is
// empty.
void SplitMailAddress(std::string_view entry, std::string& name, std::string& address) {
  std::string_view text = TrimView(entry);
  size_t open = text.rfind('<');
  size_t close = text.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    name.clear();
    address = std::string(text);
    return;
  }
  address = Trim(text.substr(open + 1, close - open - 1));
  std::string_view shown = TrimView(text.substr(0, open));
  if (shown.size() >= 2 && shown.front() == '"' && shown.back() == '"') shown = shown.substr(1, shown.size() - 2);
  name = std::string(shown);
}

// Each sub-part is allocated on its own, so the returned reference stays valid while more parts
// are added. The parent owns it, and Clear ends its life.
TMimePart& TMimePart::AddSubPart() {
  subParts_.push_back(std::make_unique<TMimePart>());
  return *subParts_.back();
}

void TMimePart::Clear() { *this = TMimePart(); }

// Appends this part to out and calls itself for the sub-parts. A multipart writes only its
// sub-parts, not its own Content. headerCharset labels the encoded header texts; the part's
// Charset describes the content.
void TMimePart::Encode(std::string& out, const std::string& headerCharset) const {
  std::string boundary = IsMultipart() ? NewBoundary() : std::string();
  std::string type = WithoutControls(Primary, " ;\"") + "/" + WithoutControls(Secondary, " ;\"");
  if (!Charset.empty()) type += Parameter("charset", Charset, headerCharset);
  if (!FileName.empty()) type += Parameter("name", FileName, headerCharset);
  if (IsMultipart()) type += Parameter("boundary", boundary, headerCharset);
  AddHeader(out, "Content-Type", type);
  if (!IsMultipart()) AddHeader(out, "Content-Transfer-Encoding", "base64");
  if (!Disposition.empty()) {
    std::string disposition = WithoutControls(Disposition, " ;\"");
    if (!FileName.empty()) disposition += Parameter("filename", FileName, headerCharset);
    AddHeader(out, "Content-Disposition", disposition);
  }
  if (!Description.empty())
    AddHeader(out, "Content-Description", EncodeWords(Description, headerCharset, sizeof "Content-Description: " - 1));
  if (!ContentID.empty()) AddHeader(out, "Content-ID", Concat("<", WithoutControls(ContentID, "<>"), ">"));
  out += kCrLf;
  if (IsMultipart()) {
    for (const auto& part : subParts_) {
      out += "--" + boundary + kCrLf;
      part->Encode(out, headerCharset);
      // The line break before a boundary belongs to the boundary, so this one is in addition to
      // the CRLF that ends the content.
      out += kCrLf;
    }
    out += "--" + boundary + "--" + kCrLf;
  } else if (!Content.empty()) {
    out += EncodeBase64(Content, kBase64LineLength);
    out += kCrLf;
  }
}

void TMessHeader::Clear() { *this = TMessHeader(); }

// Writes no closing blank line: the message part must follow with its Content lines, and its blank
// line ends the whole header.
void TMessHeader::Encode(std::string& out) const {
  AddHeader(out, "From", FormatAddress(From, CharsetCode, sizeof "From: " - 1));
  if (!ToList.empty()) AddHeader(out, "To", JoinAddresses(ToList, CharsetCode, sizeof "To: " - 1));
  if (!CCList.empty()) AddHeader(out, "CC", JoinAddresses(CCList, CharsetCode, sizeof "CC: " - 1));
  if (!ReplyTo.empty()) AddHeader(out, "Reply-To", JoinAddresses(ReplyTo, CharsetCode, sizeof "Reply-To: " - 1));
  AddHeader(out, "Subject", EncodeWords(Subject, CharsetCode, sizeof "Subject: " - 1));
  // A Date of 0 means not set, and the time of encoding is used.
  AddHeader(out, "Date", FormatDate(Date != 0 ? Date : Now()));
  if (!Organization.empty())
    AddHeader(out, "Organization", EncodeWords(Organization, CharsetCode, sizeof "Organization: " - 1));
  switch (Priority) {
    case TMessPriority::MP_low: AddHeader(out, "X-Priority", "5 (Lowest)"); break;
    case TMessPriority::MP_normal: AddHeader(out, "X-Priority", "3 (Normal)"); break;
    case TMessPriority::MP_high: AddHeader(out, "X-Priority", "1 (Highest)"); break;
    case TMessPriority::MP_unknown: break;
  }
  if (!XMailer.empty()) AddHeader(out, "X-Mailer", EncodeWords(XMailer, CharsetCode));
  for (const std::string& line : CustomHeaders) {
    size_t colon = line.find(':');
    // Lines without a colon, or with nothing left of the name, are left out without an error. Only
    // the first colon separates, so a value may contain more of them.
    if (colon == std::string::npos) continue;
    std::string name = WithoutControls(Trim(line.substr(0, colon)), " ");
    if (name.empty()) continue;
    std::string value = Trim(line.substr(colon + 1));
    AddHeader(out, name,
              IsAddressHeader(name) ? FormatAddress(value, CharsetCode, name.size() + 2)
                                    : EncodeWords(value, CharsetCode, name.size() + 2));
  }
  AddHeader(out, "MIME-Version", "1.0");
}

void TMimeMessage::Clear() {
  Header.Clear();
  MessagePart.Clear();
}

// The order matters, since the header section is closed by the part. The message is not changed,
// so it can be encoded again.
std::string TMimeMessage::EncodeMessage() const {
  std::string out;
  Header.Encode(out);
  MessagePart.Encode(out, Header.CharsetCode);
  return out;
}

}  // namespace net
