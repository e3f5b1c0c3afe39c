// Conversions between C++ host values and the C values members take, with the overload fitness
// that picks among members of one name.
#pragma once

#include <vector>

#include "host/calls/HostValue.h"
#include "host/declarations/ValueType.h"

namespace zvk::host {

// References made for one call (host strings, variants), released when the call is over.
class Temporaries {
 public:
  Temporaries() = default;
  Temporaries(const Temporaries&) = delete;
  Temporaries& operator=(const Temporaries&) = delete;
  ~Temporaries();
  void keep(const RawValue& owned) { owned_.push_back(owned); }

 private:
  std::vector<RawValue> owned_;
};

// How well a value fits a declared type: -1 not at all, higher is closer.
int fitness(const HostValue& value, const TypeName& type);
// The C value to pass (borrowed; anything made is kept in temporaries). Expects fitness >= 0.
RawValue toRaw(const HostValue& value, const TypeName& type, Temporaries& temporaries);
// As toRaw, with a reference for the receiver (results of event handlers).
RawValue toOwnedRaw(const HostValue& value, const TypeName& type);
// A C value that carries a reference for us (results): the HostValue takes it over. Variants
// come out as the value they hold.
HostValue fromOwnedRaw(const RawValue& value);
HostValue fromBorrowedRaw(const RawValue& value);
// The value of a "Variant" object, or the object itself.
HostValue unwrapVariant(ObjectRef object);

}  // namespace zvk::host
