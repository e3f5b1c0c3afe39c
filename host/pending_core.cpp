// TEMPORARY stand-in for the host core while strings and arrays are built alone: counts object
// references, holds the host version, offers no object functions.
#include <atomic>

#include "host/HostFunctionTable.h"
#include "host/HostVersion.h"

namespace zvk::host {
namespace {
std::atomic<long> objectLocks{0}, objectUnlocks{0};
double hostVersion = 0;
}  // namespace

void lockObject(REALobject) { ++objectLocks; }
void unlockObject(REALobject) { ++objectUnlocks; }
double currentHostVersion() { return hostVersion; }
void setCurrentHostVersion(double version) { hostVersion = version; }
std::span<const HostFunctionEntry> objectFunctions() { return {}; }

}  // namespace zvk::host
