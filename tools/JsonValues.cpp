#include "tools/JsonValues.h"

#include <nlohmann/json.hpp>

#include <ctime>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/time/NSDate.h"
#include "platform/values/CFNumber.h"
#include "platform/values/NSNull.h"
#include "platform/values/NSNumber.h"

namespace zvk::tool {
namespace {

constexpr std::string_view kDatePrefix = "@date:";

// "2024-01-31T12:00:00Z", optionally with fractions of a second; UTC only.
bool readDate(std::string_view text, double& sinceReferenceDate) {
  std::tm fields{};
  int consumed = 0;
  double seconds = 0;
  std::string copy(text);
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%lfZ%n", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                  &fields.tm_hour, &fields.tm_min, &seconds, &consumed) != 6 ||
      static_cast<size_t>(consumed) != copy.size())
    return false;
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  fields.tm_sec = 0;
  time_t whole = timegm(&fields);
  sinceReferenceDate = static_cast<double>(whole) + seconds - NSTimeIntervalSince1970;
  return true;
}

NSObject* convert(const nlohmann::json& value, bool topLevel, std::string& error) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return topLevel ? nullptr : NSNull::null();
    case nlohmann::json::value_t::boolean:
      return const_cast<NSNumber*>(static_cast<const NSNumber*>(value.get<bool>() ? kCFBooleanTrue : kCFBooleanFalse));
    case nlohmann::json::value_t::number_integer:
      return NSNumber::numberWithLongLong(value.get<long long>());
    case nlohmann::json::value_t::number_unsigned:
      return NSNumber::numberWithUnsignedLongLong(value.get<unsigned long long>());
    case nlohmann::json::value_t::number_float:
      return NSNumber::numberWithDouble(value.get<double>());
    case nlohmann::json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      if (text.starts_with(kDatePrefix)) {
        double sinceReferenceDate = 0;
        if (!readDate(std::string_view(text).substr(kDatePrefix.size()), sinceReferenceDate)) {
          error = "not a date (want @date:YYYY-MM-DDTHH:MM:SSZ): " + text;
          return nullptr;
        }
        return NSDate::dateWithTimeIntervalSinceReferenceDate(sinceReferenceDate);
      }
      return NSString::stringWithUTF8(text);
    }
    case nlohmann::json::value_t::array: {
      NSMutableArray* array = NSMutableArray::arrayWithCapacity(value.size());
      for (const auto& element : value) {
        NSObject* converted = convert(element, false, error);
        if (!error.empty()) return nullptr;
        array->addObject(converted);
      }
      return array;
    }
    case nlohmann::json::value_t::object: {
      NSMutableDictionary* dictionary = NSMutableDictionary::dictionaryWithCapacity(value.size());
      for (const auto& [key, element] : value.items()) {
        NSObject* converted = convert(element, false, error);
        if (!error.empty()) return nullptr;
        dictionary->setObject(converted, NSString::stringWithUTF8(key));
      }
      return dictionary;
    }
    default:
      error = "unsupported JSON value";
      return nullptr;
  }
}

}  // namespace

NSObject* platformObjectFromJSON(const std::string& text, std::string& error) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    error = "not valid JSON: " + text;
    return nullptr;
  }
  return convert(parsed, true, error);
}

}  // namespace zvk::tool
