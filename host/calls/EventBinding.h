// One attached handler with its libffi closure (complete type for the table's owners).
#pragma once

#include <ffi.h>

#include <atomic>
#include <vector>

#include "host/calls/Events.h"

namespace zvk::host {

struct EventTable::Binding {
  const EventInfo* event = nullptr;
  EventHandler handler;
  std::vector<ffi_type*> types;
  ffi_cif cif{};
  ffi_closure* closure = nullptr;
  void* code = nullptr;
  // Calls of this handler in progress: a binding detached while it runs (a handler that detaches
  // or replaces itself) is kept until the calls are over, with its closure and libffi's frame.
  std::atomic<int> running{0};

  ~Binding() {
    if (closure) ffi_closure_free(closure);
  }
};

}  // namespace zvk::host
