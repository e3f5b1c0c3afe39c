// One attached handler with its libffi closure (complete type for the table's owners).
#pragma once

#include <ffi.h>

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

  ~Binding() {
    if (closure) ffi_closure_free(closure);
  }
};

}  // namespace zvk::host
