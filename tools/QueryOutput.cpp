// Attribute values of search results as zvk query prints them.
#include "tools/QueryOutput.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "host/arrays/HostArray.h"
#include "host/calls/Conversions.h"
#include "platform/collections/NSArray.h"
#include "platform/files/NSURL.h"
#include "platform/files/paths.h"
#include "platform/text/NSString.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNumber.h"

namespace zvk::tool {

using zvk::host::HostValue;
using Kind = AttributeValue::Kind;

namespace {

AttributeValue make(Kind kind) {
  AttributeValue value;
  value.kind = kind;
  return value;
}

bool hostMayHaveLostText(const std::string& text) {
  return text.empty() || text.find("\xEF\xBF\xBD") != std::string::npos;  // null, or U+FFFD
}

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
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 0;                    // overlong
  if (lead == 0xED && second >= 0xA0) return 0;                   // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;                    // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;                   // beyond U+10FFFF
  return length;
}

}  // namespace

std::optional<AttributeValue> attributeFromHost(const HostValue& value) {
  switch (value.kind()) {
    case HostValue::Kind::Nil:
      return make(Kind::Missing);
    case HostValue::Kind::Boolean: {
      AttributeValue out = make(Kind::Boolean);
      out.integer = value.toBool();
      return out;
    }
    case HostValue::Kind::UInt32:
    case HostValue::Kind::UInt64: {
      AttributeValue out = make(Kind::Unsigned);
      out.integer = static_cast<int64_t>(value.toUInt64());
      return out;
    }
    case HostValue::Kind::Int32:
    case HostValue::Kind::Int64:
    case HostValue::Kind::Integer: {
      AttributeValue out = make(Kind::Integer);
      out.integer = value.toInt64();
      return out;
    }
    case HostValue::Kind::Single:
    case HostValue::Kind::Double: {
      AttributeValue out = make(Kind::Real);
      out.real = value.toDouble();
      return out;
    }
    case HostValue::Kind::String: {
      if (hostMayHaveLostText(value.string())) return std::nullopt;
      AttributeValue out = make(Kind::Text);
      out.text = value.string();
      return out;
    }
    case HostValue::Kind::Array: {
      AttributeValue out = make(Kind::List);
      REALarray array = value.array();
      for (intptr_t i = 0, count = zvk::host::arrayCount(array); i < count; ++i) {
        REALobject element = zvk::host::arrayElement<REALobject>(array, i);
        std::optional<AttributeValue> item =
            attributeFromHost(zvk::host::unwrapVariant(zvk::host::ObjectRef::retain(element)));
        if (!item) return std::nullopt;
        out.list.push_back(std::move(*item));
      }
      return out;
    }
    case HostValue::Kind::Object:
      return std::nullopt;
  }
  return std::nullopt;
}

AttributeValue attributeFromPlatform(const NSObject* object) {
  if (!object) return make(Kind::Missing);
  if (object->isKindOfClass(NSString::classObject())) {
    auto* string = static_cast<const NSString*>(object);
    AttributeValue out = make(Kind::Text);
    if (!zvk::paths::pathBytesFromNSString(string, out.text)) out.text = string->utf8();
    return out;
  }
  if (object->isKindOfClass(NSNumber::classObject())) {
    auto* number = static_cast<const NSNumber*>(object);
    char code = number->objCType()[0];
    if (number->isBoolean()) {
      AttributeValue out = make(Kind::Boolean);
      out.integer = number->boolValue();
      return out;
    }
    if (code == 'd' || code == 'f') {
      AttributeValue out = make(Kind::Real);
      out.real = number->doubleValue();
      return out;
    }
    bool isUnsigned = code == 'Q' || code == 'L' || code == 'I' || code == 'S' || code == 'C';
    AttributeValue out = make(isUnsigned ? Kind::Unsigned : Kind::Integer);
    out.integer = isUnsigned ? static_cast<int64_t>(number->unsignedLongLongValue()) : number->longLongValue();
    return out;
  }
  if (object->isKindOfClass(NSDate::classObject())) {
    AttributeValue out = make(Kind::Date);
    out.real = static_cast<const NSDate*>(object)->timeIntervalSince1970();
    return out;
  }
  if (object->isKindOfClass(NSURL::classObject())) {
    AttributeValue out = make(Kind::Text);
    out.text = static_cast<const NSURL*>(object)->absoluteString()->utf8();
    return out;
  }
  if (object->isKindOfClass(NSArray::classObject())) {
    auto* array = static_cast<const NSArray*>(object);
    AttributeValue out = make(Kind::List);
    for (NSUInteger i = 0; i < array->count(); ++i) out.list.push_back(attributeFromPlatform(array->objectAtIndex(i)));
    return out;
  }
  AttributeValue out = make(Kind::Text);
  NSString* description = object->description();
  out.text = description ? description->utf8() : "";
  return out;
}

std::string isoDateUTC(double secondsSince1970) {
  std::time_t seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

std::string plainText(const AttributeValue& value) {
  switch (value.kind) {
    case Kind::Missing: return "";
    case Kind::Boolean: return value.integer ? "true" : "false";
    case Kind::Integer: return std::to_string(value.integer);
    case Kind::Unsigned: return std::to_string(static_cast<uint64_t>(value.integer));
    case Kind::Real: return numberText(value.real);
    case Kind::Text: return value.text;
    case Kind::Date: return isoDateUTC(value.real);
    case Kind::List: {
      std::string out;
      for (size_t i = 0; i < value.list.size(); ++i) out += (i ? "," : "") + plainText(value.list[i]);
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

void appendJSON(std::string& out, const AttributeValue& value) {
  switch (value.kind) {
    case Kind::Missing: out += "null"; return;
    case Kind::Real:
      out += std::isfinite(value.real) ? numberText(value.real) : "null";
      return;
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Unsigned: out += plainText(value); return;
    case Kind::Text: appendJSONString(out, value.text); return;
    case Kind::Date: appendJSONString(out, isoDateUTC(value.real)); return;
    case Kind::List:
      out += '[';
      for (size_t i = 0; i < value.list.size(); ++i) {
        if (i) out += ',';
        appendJSON(out, value.list[i]);
      }
      out += ']';
      return;
  }
}

}  // namespace zvk::tool
