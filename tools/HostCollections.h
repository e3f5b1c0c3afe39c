// Host arrays of objects and strings, to and from the command's own vectors.
#pragma once

#include <string>
#include <vector>

#include "host/Host.h"

namespace zvk::tool {

// The objects a host array holds, each with a reference of its own.
std::vector<zvk::host::ObjectRef> objectsOf(const zvk::host::HostValue& array);
zvk::host::HostValue objectArray(const std::vector<zvk::host::ObjectRef>& objects);
zvk::host::HostValue stringArray(const std::vector<std::string>& strings);

}  // namespace zvk::tool
