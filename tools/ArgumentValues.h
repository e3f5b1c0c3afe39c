// The values typed for a format's %@ arguments (zvk predicate --arg, zvk query -arg), made into
// host values the way a host program passes them.
#pragma once

#include <optional>
#include <string>

#include "host/Host.h"

namespace zvk::tool {

// "@date:2024-01-31T12:00:00Z" (fractions of a second allowed; UTC only), as --eval reads it:
// seconds since 1970, or nothing when TEXT is not such a date.
std::optional<double> readISODate(std::string_view text);
constexpr std::string_view kDatePrefix = "@date:";

// An integer if the text reads as one, else a double, true/false as booleans, @date:... as a
// host date, otherwise the text itself. Sets ERROR for an @date: that does not read.
zvk::host::HostValue argumentValue(zvk::host::Host& host, const std::string& text, std::string& error);

}  // namespace zvk::tool
