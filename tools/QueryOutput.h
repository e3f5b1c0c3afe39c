// zvk query's output: attribute values as the command prints them (plain text and JSON).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zvk::tool {

struct AttributeValue {
  enum class Kind { Missing, Boolean, Integer, Unsigned, Real, Text, Date, List };
  Kind kind = Kind::Missing;
  int64_t integer = 0;  // Boolean (0/1), Integer, Unsigned (its bits)
  double real = 0;      // Real; Date: seconds since 1970
  std::string text;     // Text: bytes (file names need not be UTF-8)
  std::vector<AttributeValue> list;
};

// Where printed dates are told: UTC ("2024-01-31T12:00:00Z") or the local zone, with its offset
// ("2024-01-31T13:00:00+01:00").
enum class DateZone { UTC, Local };

// Plain text: numbers as written, booleans true/false, dates ISO 8601 to the second, lists joined
// with ",", nothing for a missing value.
std::string plainText(const AttributeValue& value, DateZone zone = DateZone::UTC);
// JSON text; strings that are not UTF-8 keep each stray byte as the escape \udcXX (the lone
// surrogate the platform maps it to), so no byte is lost.
void appendJSON(std::string& out, const AttributeValue& value, DateZone zone = DateZone::UTC);
void appendJSONString(std::string& out, std::string_view bytes);

// Seconds since 1970 in ISO 8601, rounded down to the second.
std::string isoDate(double secondsSince1970, DateZone zone);

}  // namespace zvk::tool
