// Dates typed as text: the @date: form the commands read.
#include "tools/IsoDates.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace zvk::tool {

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

}  // namespace zvk::tool
