// Typed arguments as host values.
#include "tools/ArgumentValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace zvk::tool {

using zvk::host::HostValue;

// Tries readings in a fixed order (whole-text integer, whole-text double, the two boolean words,
// the date prefix) and keeps the text as a string when none applies; the empty-text guard makes ""
// a string.
HostValue argumentValue(zvk::host::Host& host, const std::string& text, std::string& error) {
  const char* end = text.data() + text.size();
  long long integer = 0;
  // Integers come first so "42" becomes int32 42, not 42.0, and 3000000000 becomes int64; "2.5" or
  // "1e3" stops the integer read early, so stop != end and the double reading takes it.
  if (auto [stop, failure] = std::from_chars(text.data(), end, integer);
      failure == std::errc() && stop == end && !text.empty())
    return integer >= INT32_MIN && integer <= INT32_MAX ? HostValue::int32(static_cast<int32_t>(integer))
                                                        : HostValue::int64(integer);
  double real = 0;
  if (auto [stop, failure] = std::from_chars(text.data(), end, real);
      failure == std::errc() && stop == end && !text.empty())
    return HostValue(real);
  if (text == "true" || text == "false") return HostValue(text == "true");
  if (!text.starts_with(kDatePrefix)) return HostValue(text);
  std::optional<double> when = readISODate(std::string_view(text).substr(kDatePrefix.size()));
  // An unreadable date sets error and returns an empty HostValue, so callers have to check error.
  if (!when) {
    error = "not a date (want @date:YYYY-MM-DDTHH:MM:SSZ): " + text;
    return HostValue();
  }
  // A host date holds the local wall-clock time, to the second.
  std::time_t seconds = static_cast<std::time_t>(std::floor(*when));
  std::tm local{};
  localtime_r(&seconds, &local);
  zvk::host::ObjectRef date = host.newInstance("Date");
  // tm_year counts years from 1900 and tm_mon counts months from zero, hence the offsets: a tm_mon
  // of 0 is written as Month 1.
  const std::pair<const char*, int> fields[] = {{"Year", local.tm_year + 1900}, {"Month", local.tm_mon + 1},
                                                {"Day", local.tm_mday},         {"Hour", local.tm_hour},
                                                {"Minute", local.tm_min},       {"Second", local.tm_sec}};
  for (const auto& [name, value] : fields) host.set(date, name, HostValue::int32(value));
  return HostValue(date);
}

}  // namespace zvk::tool
