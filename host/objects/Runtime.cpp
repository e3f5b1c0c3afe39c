// The runtime of the one host being played, reachable from the host functions.
#include "host/objects/Runtime.h"

#include "host/builtins/Builtins.h"
#include "host/calls/EventBinding.h"
#include "host/calls/Events.h"

namespace zvk::host {

namespace {
Runtime* current = nullptr;
}

Runtime::Runtime() : events(std::make_unique<EventTable>()) { registerBuiltinClasses(classes); }
Runtime::~Runtime() = default;

Runtime* currentRuntime() { return current; }
void setCurrentRuntime(Runtime* runtime) { current = runtime; }

}  // namespace zvk::host
