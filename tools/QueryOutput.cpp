// Attribute values of search results as zvk query prints them.
#include "tools/QueryOutput.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zvk::tool {

using Kind = AttributeValue::Kind;

namespace {

// Writes the shortest text that to_chars gives for an exact round trip. NaN and infinities get
// fixed words first, and a failed conversion yields empty text.
std::string numberText(double real) {
  if (std::isnan(real)) return "nan";
  if (std::isinf(real)) return real > 0 ? "inf" : "-inf";
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, real);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t utf8SequenceLength(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  // ASCII has length 1. C0, C1, F5 to FF, continuation bytes used as leads, and a sequence cut off
  // by the end all give 0.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // Only the second byte can reveal overlongs, surrogates and values past U+10FFFF; for example,
  // ED A0 80 (U+D800) is rejected.
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
  if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
  return length;
}

}  // namespace

std::string isoDate(double secondsSince1970, DateZone zone) {
  // Flooring also rounds negative times down, so -0.5 becomes 1969-12-31T23:59:59Z.
  std::time_t seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
  std::tm fields{};
  if (zone == DateZone::UTC)
    gmtime_r(&seconds, &fields);
  else
    localtime_r(&seconds, &fields);
  char buffer[48];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &fields);
  std::string text = buffer;
  if (zone == DateZone::UTC) return text + "Z";
  // tm_gmtoff is seconds east of UTC, so -12600 prints as -03:30 (12600/3600 = 3, 12600/60 % 60 =
  // 30).
  long offset = fields.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", sign, offset / 3600, offset / 60 % 60);
  return text + buffer;
}

std::string plainText(const AttributeValue& value, DateZone zone) {
  switch (value.kind) {
    case Kind::Missing: return "";
    case Kind::Boolean: return value.integer ? "true" : "false";
    case Kind::Integer: return std::to_string(value.integer);
    // The stored bits are read as unsigned, so an integer of -1 prints as 18446744073709551615.
    case Kind::Unsigned: return std::to_string(static_cast<uint64_t>(value.integer));
    case Kind::Real: return numberText(value.real);
    case Kind::Text: return value.text;
    case Kind::Date: return isoDate(value.real, zone);
    case Kind::List: {
      std::string out;
      // Nested lists flatten into one comma-joined text, and a missing element leaves an empty
      // field between commas.
      for (size_t i = 0; i < value.list.size(); ++i) out += (i ? "," : "") + plainText(value.list[i], zone);
      return out;
    }
  }
  return "";
}

void appendJSONString(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t at = 0; at < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c < 0x20 || c == 0x7F) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
      ++at;
      continue;
    }
    if (size_t length = utf8SequenceLength(bytes, at)) {
      out.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    out += "\\udc";
    out += kHex[c >> 4];
    out += kHex[c & 15];
    ++at;
  }
  out += '"';
}

void appendJSON(std::string& out, const AttributeValue& value, DateZone zone) {
  switch (value.kind) {
    case Kind::Missing: out += "null"; return;
    // JSON has no NaN or infinity, so non-finite reals become null.
    case Kind::Real: out += std::isfinite(value.real) ? numberText(value.real) : "null"; return;
    case Kind::Boolean:
    case Kind::Integer:
    // Integers and booleans are written as plainText writes them, which is already valid JSON.
    case Kind::Unsigned: out += plainText(value); return;
    case Kind::Text: appendJSONString(out, value.text); return;
    case Kind::Date: appendJSONString(out, isoDate(value.real, zone)); return;
    case Kind::List:
      out += '[';
      for (size_t i = 0; i < value.list.size(); ++i) {
        if (i) out += ',';
        appendJSON(out, value.list[i], zone);
      }
      out += ']';
      return;
  }
}

}  // namespace zvk::tool
