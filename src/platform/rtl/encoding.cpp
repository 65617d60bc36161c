/*
 * Converts text between UTF-8 and single-byte code pages through iconv. Both converters fetch a
 * descriptor kept per thread, hand pure ASCII back unchanged, and otherwise walk the text piece by
 * piece so that a failure can be named or replaced where it occurs. Utf8SequenceLength decides
 * what counts as one UTF-8 character, both for the validity check and for the conversion to a code
 * page.
 */
#include "platform/rtl/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rtl/exception.h"

namespace {

class Iconv {
 public:
  Iconv(const char* to, const char* from) : to_(to), from_(from), cd_(iconv_open(to, from)) {
    // iconv_open reports failure as -1. Throwing here means the destructor does not run, so
    // iconv_close never gets that value.
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw EConvertError(std::string("Conversão de texto não suportada: ") + from + " para " + to);
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool Is(const char* to, const char* from) const { return to_ == to && from_ == from; }
  // Back to the initial shift state, as a descriptor just opened.
  void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  // Converts one piece; false when iconv refuses it (EILSEQ/EINVAL).
  bool Convert(std::string_view in, std::string& out) {
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[64];
    while (srcLeft > 0) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      // Appended before the result is examined, because a call that fills the buffer reports an
      // error although its output counts.
      out.append(buf, static_cast<size_t>(dst - buf));
      // E2BIG only says that buf is full; src and srcLeft have advanced, so the next round goes on
      // with the rest.
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {
        // A refused piece must not leave shift state behind for the next one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return false;
      }
    }
    return true;
  }

 private:
  std::string to_;
  std::string from_;
  iconv_t cd_;
};

// Opening a descriptor costs far more than converting a field, and the writers convert every field: each thread
// keeps the descriptors it opened.
Iconv& Conversor(const char* to, const char* from) {
  // Held by pointer, so a returned reference stays valid when the vector grows.
  thread_local std::vector<std::unique_ptr<Iconv>> abertos;
  for (const std::unique_ptr<Iconv>& cv : abertos)
    if (cv->Is(to, from)) {
      cv->Reset();
      return *cv;
    }
  // An unsupported pair throws before anything is stored, so it is tried again at the next call.
  abertos.push_back(std::make_unique<Iconv>(to, from));
  return *abertos.back();
}

bool SoAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t len;
  uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed.
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (C0 80 decodes to 0, below the 0x80 that two bytes need), surrogates
  // and values past U+10FFFF.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

namespace {

std::string Describe(std::string_view sequence) {
  std::string hex;
  for (unsigned char c : sequence) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", c);
    hex += b;
  }
  return hex;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t len = Utf8SequenceLength(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

AnsiString Utf8ToCodePage(std::string_view utf8, const char* codePage, TUnmappable mode) {
  // Fetched before the ASCII shortcut, so an unsupported code page throws even for plain ASCII or
  // empty text.
  Iconv& cv = Conversor(codePage, "UTF-8");
  // ASCII bytes pass unchanged, as in the loop below.
  if (SoAscii(utf8)) return AnsiString(utf8);
  AnsiString out;
  out.reserve(utf8.size());
  // Character by character, so a refusal can name the character and a replacement keeps the rest.
  for (size_t i = 0; i < utf8.size();) {
    size_t len = Utf8SequenceLength(utf8, i);
    if (len == 0) {
      if (mode == TUnmappable::Refuse)
        throw EConvertError("Texto UTF-8 inválido (bytes " + Describe(utf8.substr(i, 1)) + ")");
      out += '?';
      // Only one byte is skipped, so a truncated E2 82 becomes two question marks.
      ++i;
      continue;
    }
    std::string_view ch = utf8.substr(i, len);
    if (len == 1) {
      out += ch[0];
    } else if (!cv.Convert(ch, out)) {
      if (mode == TUnmappable::Refuse)
        throw EConvertError("O caractere \"" + std::string(ch) + "\" não existe na página de código " + codePage);
      out += '?';
    }
    i += len;
  }
  return out;
}

std::string CodePageToUtf8(std::string_view bytes, const char* codePage, TUnmappable mode) {
  Iconv& cv = Conversor("UTF-8", codePage);
  if (SoAscii(bytes)) return std::string(bytes);
  std::string out;
  // The extra quarter is only a guess at the growth; the string still grows when more is needed.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (!cv.Convert(bytes.substr(i, 1), out)) {
      if (mode == TUnmappable::Refuse)
        throw EConvertError("O byte " + Describe(bytes.substr(i, 1)) + " não existe na página de código " + codePage);
      // U+FFFD written as its three UTF-8 bytes.
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}
