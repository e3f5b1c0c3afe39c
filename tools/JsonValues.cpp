/*
 * Turns JSON typed on the command line into platform objects. nlohmann parses it without throwing,
 * and convert then walks the tree recursively: numbers become NSNumber, booleans the shared
 * CFBoolean constants, strings NSString, or NSDate when they carry the @date: prefix, and arrays
 * and objects become mutable collections. An error at any depth is passed up through the one
 * shared error string. Each collection checks that string after every element, so the first bad
 * date ends the whole conversion with nil.
 */
#include "tools/JsonValues.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/time/NSDate.h"
#include "platform/values/CFNumber.h"
#include "platform/values/NSNull.h"
#include "platform/values/NSNumber.h"
#include "tools/IsoDates.h"

namespace zvk::tool {
namespace {

NSObject* convert(const nlohmann::json& value, bool topLevel, std::string& error) {
  switch (value.type()) {
    // Only a top-level null becomes nil; inside an array or dictionary NSNull is used in its
    // place.
    case nlohmann::json::value_t::null: return topLevel ? nullptr : NSNull::null();
    case nlohmann::json::value_t::boolean:
      return const_cast<NSNumber*>(static_cast<const NSNumber*>(value.get<bool>() ? kCFBooleanTrue : kCFBooleanFalse));
    case nlohmann::json::value_t::number_integer: return NSNumber::numberWithLongLong(value.get<long long>());
    case nlohmann::json::value_t::number_unsigned:
      return NSNumber::numberWithUnsignedLongLong(value.get<unsigned long long>());
    case nlohmann::json::value_t::number_float: return NSNumber::numberWithDouble(value.get<double>());
    case nlohmann::json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      if (text.starts_with(kDatePrefix)) {
        std::optional<double> since1970 = readISODate(std::string_view(text).substr(kDatePrefix.size()));
        if (!since1970) {
          error = "not a date (want @date:YYYY-MM-DDTHH:MM:SSZ): " + text;
          return nullptr;
        }
        // readISODate gives seconds since 1970; subtracting NSTimeIntervalSince1970 moves that
        // count to the reference-date epoch this constructor takes.
        return NSDate::dateWithTimeIntervalSinceReferenceDate(*since1970 - NSTimeIntervalSince1970);
      }
      return NSString::stringWithUTF8(text);
    }
    case nlohmann::json::value_t::array: {
      NSMutableArray* array = NSMutableArray::arrayWithCapacity(value.size());
      for (const auto& element : value) {
        NSObject* converted = convert(element, false, error);
        // The check is made on ERROR rather than on the result, so ERROR must be empty on entry,
        // or the first element of any collection ends the conversion.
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
    default: error = "unsupported JSON value"; return nullptr;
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
