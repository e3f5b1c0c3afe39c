// Host variants: a built-in class "Variant" whose instances carry one scalar or string value with
// its type code. Objects of every other class are their own variants.
#pragma once

#include <span>

#include "host/HostFunctionTable.h"
#include "host/declarations/ValueType.h"

namespace zvk::host {

class ClassRegistry;

// The type codes "VarType" reports; arrays add kTypeArray to their element's code.
enum VariantTypeCode : int32_t {
  kTypeNil = 0,
  kTypeInt32 = 2,
  kTypeInt64 = 3,  // also unsigned 32- and 64-bit values, which keep all their bits there
  kTypeSingle = 4,
  kTypeDouble = 5,
  kTypeDate = 7,
  kTypeString = 8,
  kTypeObject = 9,
  kTypeBoolean = 11,
  kTypeText = 37,
  kTypeArray = 0x1000,
};

// A new variant (+1) holding a value of kind Int32, UInt32, Int64, UInt64, Single, Double,
// Boolean, String or Text (borrowed; the variant takes its own reference); null for other kinds
// and for null references. An Array is its own variant: the array itself comes back, locked once
// more; VarType, REALLockObject and REALUnlockObject take it like an object.
REALobject newVariant(const RawValue& value);
// The value a "Variant" instance holds (references borrowed), an array's own Array value; Void
// for other objects.
RawValue variantValue(REALobject object);
bool isVariant(REALobject object);
int32_t variantTypeCode(REALobject object);

void registerVariantClass(ClassRegistry& classes);
std::span<const HostFunctionEntry> variantFunctions();

}  // namespace zvk::host
