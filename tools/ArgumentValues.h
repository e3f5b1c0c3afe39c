// The values typed for a format's %@ arguments (zvk predicate --arg, zvk query -arg), made into
// host values the way a host program passes them.
#pragma once

#include <optional>
#include <string>

#include "host/Host.h"
#include "tools/IsoDates.h"

namespace zvk::tool {

// An integer if the text reads as one, else a double, true/false as booleans, @date:... as a
// host date, otherwise the text itself. Sets ERROR for an @date: that does not read.
zvk::host::HostValue argumentValue(zvk::host::Host& host, const std::string& text, std::string& error);

}  // namespace zvk::tool
