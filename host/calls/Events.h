// Event handlers attached by host programs, handed to plug-ins as libffi closures built from the
// event's declaration.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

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
  using BindingList = std::vector<std::unique_ptr<Binding>>;
  // Takes `binding` out of use (the caller holds the lock): into `dropped` to be destroyed outside
  // the lock, or, while a call of it is in progress, into the retired list.
  void retire(std::unique_ptr<Binding> binding, BindingList& dropped);
  // Moves the retired bindings no call runs any more into `dropped` (the caller holds the lock).
  void collectRetired(BindingList& dropped) const;

  mutable std::mutex mutex_;
  std::map<std::pair<REALobject, zvk::abi::Word>, std::unique_ptr<Binding>> bindings_;
  // Detached while running. Freed at a later use of the table, once their calls have returned
  // through libffi (which reads the closure's description after the handler returns).
  mutable BindingList retired_;
};

}  // namespace zvk::host
