// Options that choose which host the zvk command plays: --host-version V|none and
// --missing NAME[,NAME...].
#pragma once

#include <optional>
#include <set>
#include <string>

#include "tools/Commands.h"

namespace zvk::tool {

struct HostOptions {
  std::optional<double> version = 2019.0;
  std::set<std::string, std::less<>> missing;
};

// Reads the host options from the arguments; the rest are returned in `remaining`. An error
// message (empty when all is well) says what was wrong.
std::string parseHostOptions(const Arguments& arguments, HostOptions& options, Arguments& remaining);

}  // namespace zvk::tool
