// Typed arguments as host values.
#include "tools/ArgumentValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace zvk::tool {

using zvk::host::HostValue;

std::optional<double> readISODate(std::string_view text) {
  std::tm fields{};
  int consumed = 0;
  double seconds = 0;
  std::string copy(text);
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%lfZ%n", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                  &fields.tm_hour, &fields.tm_min, &seconds, &consumed) != 6 ||
      static_cast<size_t>(consumed) != copy.size() || !std::isfinite(seconds) || seconds < 0 || seconds >= 61)
    return std::nullopt;
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  fields.tm_sec = 0;
  const std::tm asRead = fields;
  time_t whole = timegm(&fields);
  // No such day or time (2024-02-30, 25:00): the conversion moved it.
  if (fields.tm_mday != asRead.tm_mday || fields.tm_mon != asRead.tm_mon || fields.tm_hour != asRead.tm_hour ||
      fields.tm_min != asRead.tm_min)
    return std::nullopt;
  return static_cast<double>(whole) + seconds;
}

HostValue argumentValue(zvk::host::Host& host, const std::string& text, std::string& error) {
  const char* end = text.data() + text.size();
  long long integer = 0;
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
  if (!when) {
    error = "not a date (want @date:YYYY-MM-DDTHH:MM:SSZ): " + text;
    return HostValue();
  }
  // A host date holds the local wall-clock time, to the second.
  std::time_t seconds = static_cast<std::time_t>(std::floor(*when));
  std::tm local{};
  localtime_r(&seconds, &local);
  zvk::host::ObjectRef date = host.newInstance("Date");
  const std::pair<const char*, int> fields[] = {{"Year", local.tm_year + 1900}, {"Month", local.tm_mon + 1},
                                                {"Day", local.tm_mday},         {"Hour", local.tm_hour},
                                                {"Minute", local.tm_min},       {"Second", local.tm_sec}};
  for (const auto& [name, value] : fields) host.set(date, name, HostValue::int32(value));
  return HostValue(date);
}

}  // namespace zvk::tool
