// Host exceptions as the command reports them.
#pragma once

#include <string>

#include "host/calls/HostException.h"

namespace zvk::tool {

// The exception's reason: its message without the exception names the message starts with
// ("NSInvalidArgumentException: REASON"), which the command does not repeat; the class name when
// there is no message.
std::string reasonOf(const zvk::host::HostException& exception);

}  // namespace zvk::tool
