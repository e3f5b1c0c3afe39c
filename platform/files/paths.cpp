// The mapping between path bytes and strings, and percent-encoding of path bytes (see paths.h).
#include "platform/files/paths.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/text/NSString.h"

namespace zvk::paths {
namespace {
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool keptInURLPath(unsigned char byte) {
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) return true;
  return std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(byte)) != std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::u16string stringFromPathBytes(std::string_view bytes) {
  // No byte gives more than one UTF-16 unit (a four-byte sequence gives two), so the units are
  // written in place and the string cut to their count: paths are converted for every result read.
  std::u16string out(bytes.size(), u'\0');
  char16_t* units = out.data();
  int32_t written = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    if (data[i] < 0x80) {
      units[written++] = data[i++];
      continue;
    }
    int32_t start = i;
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c >= 0) {
      U16_APPEND_UNSAFE(units, written, c);
    } else {
      // U8_NEXT skips the maximal ill-formed subsequence; each of its bytes (all >= 0x80) is kept.
      for (int32_t k = start; k < i; ++k) units[written++] = static_cast<char16_t>(kEscapeBase + data[k]);
    }
  }
  out.resize(static_cast<size_t>(written));
  return out;
}

bool pathBytesFromString(std::u16string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U16_NEXT(text.data(), i, length, c);
    if (U_IS_SURROGATE(c)) {
      if (c < kFirstEscape || c > kLastEscape) return false;
      out.push_back(static_cast<char>(c - kEscapeBase));
      continue;
    }
    char buffer[4];
    int32_t count = 0;
    U8_APPEND_UNSAFE(buffer, count, c);
    out.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

NSString* NSStringFromPathBytes(std::string_view bytes) {
  return autoreleased(new NSString(stringFromPathBytes(bytes)));
}

bool pathBytesFromNSString(const NSString* text, std::string& out) {
  return text && pathBytesFromString(text->characters(), out);
}

std::string percentEncodePath(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (keptInURLPath(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

bool percentDecode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

}  // namespace zvk::paths
