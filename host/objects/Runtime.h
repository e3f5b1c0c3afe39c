// The state of the host being played: its configuration, classes and attached event handlers.
// One host at a time per process: plug-ins reach the host through a resolver without context.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/objects/ClassRegistry.h"

namespace zvk::host {

class EventTable;

struct Runtime {
  Runtime();
  ~Runtime();
  ClassRegistry classes;
  std::optional<double> version;
  std::set<std::string, std::less<>> lacking;
  std::vector<std::string> registrationErrors;
  std::optional<int32_t> announcedLayout;  // by "RegisterPluginVersion" during the current load
  std::unique_ptr<EventTable> events;
};

Runtime* currentRuntime();
void setCurrentRuntime(Runtime* runtime);

}  // namespace zvk::host
