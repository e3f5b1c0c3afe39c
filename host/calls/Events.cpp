// Event closures: each attached handler gets a libffi closure whose C signature is the event's
// (instance first); the trampoline turns the C arguments into HostValues and back.
#include "host/calls/Events.h"
#include "host/calls/EventBinding.h"

#include <ffi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "host/calls/Conversions.h"
#include "host/calls/HostException.h"
#include "host/objects/HostObject.h"

namespace zvk::host {

namespace {

// Failures other than host exceptions are only written to standard error. The event then returns
// the default result built below.
void raiseFromHandler(const char* what) { std::fprintf(stderr, "zvkhost: an event handler failed: %s\n", what); }

// Runs when the plug-in calls the closure. userData is the Binding that attach gave to
// ffi_prep_closure_loc. arguments[0] points at the instance, and arguments[i + 1] at the event's
// i-th declared parameter.
void trampoline(ffi_cif*, void* result, void** arguments, void* userData) {
  auto* binding = static_cast<EventTable::Binding*>(userData);
  const Declaration& declaration = binding->event->declaration;
  REALobject instance;
  // The pointer itself is the argument libffi hands over.
  std::memcpy(&instance, arguments[0], sizeof instance);  // NOLINT(bugprone-sizeof-expression)
  std::vector<HostValue> values;
  values.reserve(declaration.parameters.size());
  for (size_t i = 0; i < declaration.parameters.size(); ++i) {
    // Arguments are borrowed from the plug-in's caller, so each HostValue takes its own reference.
    values.push_back(fromBorrowedRaw(RawValue::load(valueTypeOf(declaration.parameters[i].type), arguments[i + 1])));
  }
  // Counted before the handler runs, so a detach or replace from inside the handler retires this
  // binding instead of destroying it. The guard below decrements on every exit, including
  // exceptions.
  binding->running.fetch_add(1);
  struct RunningCall {
    EventTable::Binding* binding;
    ~RunningCall() { binding->running.fetch_sub(1); }
  } runningCall{binding};
  HostValue answer;
  // Host exceptions from the handler are raised again when the plug-in function returns to
  // the host, as the plug-in's own are; nothing unwinds through plug-in frames.
  try {
    // The instance is retained, since the plug-in's caller keeps its own reference.
    answer = binding->handler(HostValue(ObjectRef::retain(instance)), values);
  } catch (const HostException& exception) {
    raisePendingException(exception.object().get());
  } catch (const std::exception& exception) {
    raiseFromHandler(exception.what());
  }
  ValueType resultType = valueTypeOf(declaration.result);
  // An event with no result returns here, and the handler's answer is dropped.
  if (resultType == ValueType::Void) return;
  // A nil answer for a non-reference result, or an answer that fits not at all, becomes the zero
  // value of the result type. Otherwise the answer is converted with a reference that the plug-in
  // receives.
  RawValue raw = answer.isNil() && !isReferenceType(resultType) ? RawValue::convertNumber(resultType, RawValue())
                 : fitness(answer, *declaration.result) >= 0    ? toOwnedRaw(answer, *declaration.result)
                                                                : RawValue::convertNumber(resultType, RawValue());
  // Small integer and boolean results are written as a full ffi_arg. For example, an Int16 result
  // of -1 becomes an ffi_arg with every bit set.
  if ((isIntegerType(resultType) || resultType == ValueType::Boolean) && valueSize(resultType) < sizeof(ffi_arg)) {
    int64_t wide = 0;
    raw.toInt64(wide);
    ffi_arg word = static_cast<ffi_arg>(wide);
    std::memcpy(result, &word, sizeof word);
  } else {
    raw.store(result);
  }
}

}  // namespace

EventTable::~EventTable() = default;

// The closure is built fully before the lock is taken. Its C signature is a pointer for the
// instance, then each parameter's ffi type, with the declaration's result type.
void EventTable::attach(REALobject instance, const EventInfo* event, EventHandler handler) {
  auto binding = std::make_unique<Binding>();
  binding->event = event;
  binding->handler = std::move(handler);
  binding->types.push_back(&ffi_type_pointer);
  for (const Parameter& parameter : event->declaration.parameters)
    binding->types.push_back(ffiTypeOf(valueTypeOf(parameter.type)));
  if (ffi_prep_cif(&binding->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(binding->types.size()),
                   ffiTypeOf(valueTypeOf(event->declaration.result)), binding->types.data()) != FFI_OK) {
    // If either prepare step fails, this throws before the table changes. The unique_ptr then
    // frees the binding, along with any closure already allocated.
    throw std::bad_alloc();
  }
  binding->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &binding->code));
  if (!binding->closure ||
      ffi_prep_closure_loc(binding->closure, &binding->cif, trampoline, binding.get(), binding->code) != FFI_OK) {
    throw std::bad_alloc();
  }
  BindingList dropped;  // destroyed outside the lock: handlers may hold objects
  std::lock_guard lock(mutex_);
  // Each locked operation first collects the retired bindings whose calls have ended. `dropped` is
  // declared before the lock, so those bindings are destroyed after the lock is released.
  collectRetired(dropped);
  std::unique_ptr<Binding>& slot = bindings_[{instance, event->identifier}];
  // A handler already attached to this instance and event is retired, so the latest attach wins.
  if (slot) retire(std::move(slot), dropped);
  slot = std::move(binding);
}

bool EventTable::detach(REALobject instance, zvk::abi::Word identifier) {
  BindingList dropped;
  std::lock_guard lock(mutex_);
  collectRetired(dropped);
  auto it = bindings_.find({instance, identifier});
  if (it == bindings_.end()) return false;
  retire(std::move(it->second), dropped);
  bindings_.erase(it);
  return true;
}

zvk::abi::Proc EventTable::find(REALobject instance, zvk::abi::Word identifier) const {
  BindingList dropped;
  std::lock_guard lock(mutex_);
  collectRetired(dropped);
  auto it = bindings_.find({instance, identifier});
  // Returns the closure's executable address, which the plug-in calls with the event's C
  // signature.
  return it == bindings_.end() ? nullptr : reinterpret_cast<zvk::abi::Proc>(it->second->code);
}

void EventTable::forget(REALobject instance) {
  BindingList dropped;
  std::lock_guard lock(mutex_);
  collectRetired(dropped);
  // Keys sort by instance first, so all of one instance's bindings lie together, starting at
  // identifier 0.
  auto it = bindings_.lower_bound({instance, 0});
  while (it != bindings_.end() && it->first.first == instance) {
    retire(std::move(it->second), dropped);
    it = bindings_.erase(it);
  }
}

void EventTable::retire(std::unique_ptr<Binding> binding, BindingList& dropped) {
  (binding->running.load() > 0 ? retired_ : dropped).push_back(std::move(binding));
}

void EventTable::collectRetired(BindingList& dropped) const {
  // Bindings still running stay at the front, in order. Those from `done` onward have no call in
  // progress and move to `dropped`.
  auto done = std::stable_partition(retired_.begin(), retired_.end(), [](const std::unique_ptr<Binding>& binding) {
    return binding->running.load() > 0;
  });
  dropped.insert(dropped.end(), std::make_move_iterator(done), std::make_move_iterator(retired_.end()));
  retired_.erase(done, retired_.end());
}

size_t EventTable::count() const {
  std::lock_guard lock(mutex_);
  return bindings_.size();
}

}  // namespace zvk::host
