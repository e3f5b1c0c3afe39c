// zvk query's output: attribute values as the command prints them (plain text and JSON), read from
// host values or, where the host cannot carry a value exactly, from the platform object itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/calls/HostValue.h"
#include "platform/runtime/NSObject.h"

namespace zvk::tool {

struct AttributeValue {
  enum class Kind { Missing, Boolean, Integer, Unsigned, Real, Text, Date, List };
  Kind kind = Kind::Missing;
  int64_t integer = 0;  // Boolean (0/1), Integer, Unsigned (its bits)
  double real = 0;      // Real; Date: seconds since 1970
  std::string text;     // Text: bytes (file names need not be UTF-8)
  std::vector<AttributeValue> list;
};

// The value of a host value (variants already unwrapped). Nothing when the host's form loses
// something: dates (the host's keep local wall-clock fields only), other objects (folder items for
// URLs), and text the host could not hold (names that are not UTF-8 come back null or with U+FFFD).
std::optional<AttributeValue> attributeFromHost(const zvk::host::HostValue& value);
// The value of a platform object: strings (path bytes restored), numbers, dates, URLs (their
// absolute string), arrays; nil is Missing.
AttributeValue attributeFromPlatform(const NSObject* object);

// Plain text: numbers as written, booleans true/false, dates ISO 8601 in UTC to the second,
// lists joined with ",", nothing for a missing value.
std::string plainText(const AttributeValue& value);
// JSON text; strings that are not UTF-8 keep each stray byte as the escape \udcXX (the lone
// surrogate the platform maps it to), so no byte is lost.
void appendJSON(std::string& out, const AttributeValue& value);
void appendJSONString(std::string& out, std::string_view bytes);

// Seconds since 1970 as "2024-01-31T12:00:00Z" (rounded down to the second).
std::string isoDateUTC(double secondsSince1970);

}  // namespace zvk::tool
