// libffi calls from value kinds: one call interface prepared per call (cheap next to the member).
#include "host/calls/Invoke.h"

#include <ffi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zvk::host {

RawValue invoke(zvk::abi::Proc function, ValueType result, std::span<const RawValue> arguments) {
  ArgumentTable<ffi_type*> types(arguments.size());
  ArgumentTable<void*> pointers(arguments.size());
  // Small integer kinds are passed from storage of their own size.
  ArgumentTable<uint64_t> storage(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    types[i] = ffiTypeOf(arguments[i].type);
    arguments[i].store(&storage[i]);
    pointers[i] = &storage[i];
  }
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(arguments.size()), ffiTypeOf(result), types.data()) !=
      FFI_OK) {
    std::fprintf(stderr, "zvkhost: libffi cannot prepare a call of %zu arguments\n", arguments.size());
    std::abort();
  }
  alignas(16) unsigned char buffer[16] = {};
  ffi_call(&cif, function, buffer, pointers.data());
  if (result == ValueType::Void) return RawValue();
  // libffi widens small integer results to a full ffi_arg.
  if (isIntegerType(result) || result == ValueType::Boolean) {
    if (valueSize(result) < sizeof(ffi_arg)) {
      ffi_arg wide;
      std::memcpy(&wide, buffer, sizeof wide);
      RawValue narrow = RawValue::ofInt(result, static_cast<int64_t>(wide));
      unsigned char bytes[8] = {};
      narrow.store(bytes);
      return RawValue::load(result, bytes);
    }
  }
  return RawValue::load(result, buffer);
}

}  // namespace zvk::host
