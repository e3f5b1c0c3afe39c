// Dates typed as text: "@date:2024-01-31T12:00:00Z", as the commands' --eval and --arg read them.
// Free of the host, so that the fuzzers' JSON reading can share it.
#pragma once

#include <optional>
#include <string_view>

namespace zvk::tool {

// "2024-01-31T12:00:00Z" (fractions of a second allowed; UTC only): seconds since 1970, or
// nothing when TEXT is not such a date or names no real day and time.
std::optional<double> readISODate(std::string_view text);
constexpr std::string_view kDatePrefix = "@date:";

}  // namespace zvk::tool
