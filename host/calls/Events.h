// Event handlers attached by host programs, handed to plug-ins as libffi closures built from the
// event's declaration.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "host/calls/HostValue.h"
#include "host/objects/HostClass.h"

namespace zvk::host {

// Called with the instance the event is raised on and the event's arguments; the result is
// converted to the event's declared type (ignored when it has none).
using EventHandler = std::function<HostValue(const HostValue& instance, std::span<const HostValue> arguments)>;

class EventTable {
 public:
  EventTable() = default;
  EventTable(const EventTable&) = delete;
  EventTable& operator=(const EventTable&) = delete;
  ~EventTable();  // defined where Binding is complete
  // Replaces a handler attached before to the same instance and event.
  void attach(REALobject instance, const EventInfo* event, EventHandler handler);
  bool detach(REALobject instance, zvk::abi::Word identifier);
  // The closure for the instance's handler of that event, or null.
  zvk::abi::Proc find(REALobject instance, zvk::abi::Word identifier) const;
  // Drops every handler of the instance (it is being destroyed).
  void forget(REALobject instance);
  size_t count() const;

  struct Binding;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<REALobject, zvk::abi::Word>, std::unique_ptr<Binding>> bindings_;
};

}  // namespace zvk::host
