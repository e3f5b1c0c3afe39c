// The host function wrappers: each owns its cache slot and gives the empty value without the host.
#include "plugin/HostEntryTable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "plugin/HostRef.h"
#include "plugin/HostSlot.h"
#include "plugin/HostStrings.h"

namespace zvk::plugin {

namespace {
// Null until setHostResolver runs; while it is null, resolveHostFunction finds nothing.
abi::Resolver storedResolver = nullptr;
}  // namespace

void setHostResolver(abi::Resolver resolver) { storedResolver = resolver; }
abi::Resolver hostResolver() { return storedResolver; }

// Gives null both when no resolver was stored and when the resolver finds no function by that
// name, so a caller cannot tell the two cases apart.
void* resolveHostFunction(const char* name) { return storedResolver != nullptr ? storedResolver(name) : nullptr; }

// Entry and classes.

void REALRegisterClass(REALclassDefinition* definition) {
  // A function-local static with constant initialisation exists before any dynamic initialiser
  // runs, and each wrapper keeps its own cache this way.
  static constinit auto slot = ZVK_HOST_SLOT(PluginRegisterClass);
  slot(definition);
}

Proc REALGetEventInstance(REALobject instance, Word eventIdentifier) {
  static constinit auto slot = ZVK_HOST_SLOT(GetEventInstance);
  return slot(instance, eventIdentifier);
}

// Objects, classes and exceptions.

REALobject REALnewInstance(const char* className) {
  static constinit auto slot = ZVK_HOST_SLOT(PluginNewInstance);
  return slot(className);
}

bool REALLockObject(REALobject object) {
  // This calls the host function directly rather than through slot(...), so it can report whether
  // a lock was taken. HostRef::retain relies on that false to skip the later unlock.
  static constinit auto slot = ZVK_HOST_SLOT(REALLockObject);
  auto host = slot.function();
  if (host == nullptr) return false;
  host(object);
  return true;
}

void REALUnlockObject(REALobject object) {
  static constinit auto slot = ZVK_HOST_SLOT(REALUnlockObject);
  slot(object);
}

REALclassRef REALGetClassRef(const char* className) {
  static constinit auto slot = ZVK_HOST_SLOT(pluginObjectType);
  return slot(className);
}

bool REALObjectIsA(REALobject object, REALclassRef cls) {
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeObjectIsa);
  return slot(object, cls);
}

void REALRaiseException(REALobject exception) {
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeRaiseException);
  slot(exception);
}

bool REALGetPropValueInt32(REALobject object, const char* name, int32_t* out) {
  // The host's success flag is passed through. readVariant in HostMethods.cpp does not trust `out`
  // after a false and resets it to the empty value.
  static constinit auto slot = ZVK_HOST_SLOT(REALGetPropValueInt);
  return slot(object, name, out);
}

bool REALGetPropValueInt64(REALobject object, const char* name, int64_t* out) {
  static constinit auto slot = ZVK_HOST_SLOT(REALGetPropValueInt64);
  return slot(object, name, out);
}

bool REALGetPropValueDouble(REALobject object, const char* name, double* out) {
  static constinit auto slot = ZVK_HOST_SLOT(REALGetPropValueDouble);
  return slot(object, name, out);
}

bool REALGetPropValueSingle(REALobject object, const char* name, float* out) {
  static constinit auto slot = ZVK_HOST_SLOT(REALGetPropValueSingle);
  return slot(object, name, out);
}

bool REALGetPropValueString(REALobject object, const char* name, REALstring* out) {
  static constinit auto slot = ZVK_HOST_SLOT(REALGetPropValueString);
  return slot(object, name, out);
}

bool REALGetPropValueObject(REALobject object, const char* name, REALobject* out) {
  static constinit auto slot = ZVK_HOST_SLOT(REALGetPropValueObject);
  return slot(object, name, out);
}

void REALSetPropValueInt32(REALobject object, const char* name, int32_t value) {
  static constinit auto slot = ZVK_HOST_SLOT(REALSetPropValueInt);
  slot(object, name, value);
}

void REALSetPropValueString(REALobject object, const char* name, REALstring value) {
  static constinit auto slot = ZVK_HOST_SLOT(REALSetPropValueString);
  slot(object, name, value);
}

Proc REALLoadObjectMethod(REALobject object, const char* declaration) {
  static constinit auto slot = ZVK_HOST_SLOT(REALLoadObjectMethod);
  return slot(object, declaration);
}

Proc REALLoadFrameworkMethod(const char* declaration) {
  // The global loader takes an object argument; null is passed for it, the form used for a method
  // that belongs to no object.
  static constinit auto slot = ZVK_HOST_SLOT(REALLoadGlobalMethod);
  return slot(nullptr, declaration);
}

// Strings and texts.

namespace {

// A copy of `string`'s stored bytes with four zero bytes after them, tagged `encoding`.
bool copyStoredBytes(REALstring string, uint32_t encoding, REALstringData* out) {
  // LenB is found by its declaration rather than by a host function name. Without it the byte
  // count is unknown, so no copy is made.
  static constinit FrameworkMethodSlot<abi::FrameworkMethods::LenB> lenB{abi::FrameworkMethods::kLenB};
  auto byteLength = lenB.function();
  if (byteLength == nullptr) return false;
  // The length comes from LenB rather than a terminator search, so zero bytes inside the string
  // are copied too.
  const char* bytes = REALStringGetCString(string);
  if (bytes == nullptr) return false;
  const intptr_t count = byteLength(string);
  // Negative counts, and counts that do not fit REALstringData's uint32_t length, are refused. For
  // example, 5368709120 bytes exceeds 4294967295 and returns false instead of a truncated length.
  if (count < 0 || static_cast<uintmax_t>(count) > std::numeric_limits<uint32_t>::max()) return false;
  // The caller owns this malloc block. For example, a count of 6 allocates 10 bytes, and the
  // memset below zeroes bytes 6 to 9.
  auto* copy = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 4));
  if (copy == nullptr) return false;
  std::memcpy(copy, bytes, static_cast<size_t>(count));
  std::memset(copy + count, 0, 4);
  *out = {copy, static_cast<uint32_t>(count), encoding};
  return true;
}

// REALGetStringData for hosts without "PluginGetStringData": the string's bytes in `encoding`
// (kNone: as stored) copied into malloc memory with four zero bytes after them. False when the
// host cannot give the bytes, the string is null or memory runs out.
bool FillStringDataByHand(REALstring string, uint32_t encoding, REALstringData* out) {
  // A null string or null record fails before any host call is made.
  if (string == nullptr || out == nullptr) return false;
  // No conversion is needed when the caller asked for the stored form or the string already has
  // that encoding. The record is then tagged with the requested value, kNone included.
  if (encoding == encodings::kNone || encoding == REALGetStringEncoding(string)) {
    return copyStoredBytes(string, encoding, out);
  }
  // The converted string is adopted as a reference the caller holds, so HostRef unlocks it on
  // every return path once its bytes are copied.
  const auto converted = HostRef<REALstring>::adopt(REALConvertString(string, encoding));
  // A null converted string fails the whole read; nothing is allocated.
  if (!converted) return false;
  return copyStoredBytes(converted.get(), encoding, out);
}

}  // namespace

bool REALGetStringData(REALstring string, uint32_t encoding, REALstringData* out) {
  // The host's own function wins, and the hand-made copy runs only when the slot resolves to
  // nothing. Which path filled the record decides how REALDisposeStringData must release it.
  static constinit auto slot = ZVK_HOST_SLOT(PluginGetStringData);
  if (auto host = slot.function()) return host(string, encoding, out);
  return FillStringDataByHand(string, encoding, out);
}

const char* REALStringGetCString(REALstring string) {
  static constinit auto slot = ZVK_HOST_SLOT(StringGetCString);
  return slot(string);
}

void REALDisposeStringData(REALstringData* data) {
  static constinit auto slot = ZVK_HOST_SLOT(PluginDisposeStringData);
  // A null record means there is nothing to release.
  if (data == nullptr) return;
  // With the host's dispose function, the host releases the record. Otherwise the bytes are
  // treated as the malloc block FillStringDataByHand made.
  if (auto host = slot.function()) {
    host(data);
    return;
  }
  // The record is then emptied but keeps its encoding tag. A second dispose frees a null pointer,
  // which does nothing.
  std::free(const_cast<void*>(data->data));
  *data = {nullptr, 0, data->encoding};
}

REALstring originalREALBuildString(const char* bytes, int32_t length) {
  static constinit auto slot = ZVK_HOST_SLOT(REALBuildString);
  return slot(bytes, length);
}

REALstring REALBuildStringWithEncoding(const char* bytes, int32_t length, uint32_t encoding) {
  static constinit auto slot = ZVK_HOST_SLOT(REALBuildStringWithEncoding);
  return slot(bytes, length, encoding);
}

void REALSetStringEncoding(REALstring string, uint32_t encoding) {
  static constinit auto slot = ZVK_HOST_SLOT(REALSetStringEncoding);
  slot(string, encoding);
}

REALstring REALConvertString(REALstring string, uint32_t encoding) {
  static constinit auto slot = ZVK_HOST_SLOT(REALConvertString);
  return slot(string, encoding);
}

uint32_t REALGetStringEncoding(REALstring string) {
  static constinit auto slot = ZVK_HOST_SLOT(REALGetStringEncoding);
  return slot(string);
}

CFStringRef REALGetStringCFString(REALstring string, uint8_t flag) {
  static constinit auto slot = ZVK_HOST_SLOT(REALGetStringCFString);
  return slot(string, flag);
}

// Same host function as REALGetStringCFString, kept in a slot of its own.
CFStringRef REALCopyStringCFString(REALstring string) {
  // This static slot is separate from REALGetStringCFString's, so the same host function is looked
  // up again on first use here. Flag 0 is passed on every call.
  static constinit auto slot = ZVK_HOST_SLOT(REALGetStringCFString);
  return slot(string, uint8_t{0});
}

bool REALLockString(REALstring string) {
  // Reports like REALLockObject: false means nothing was locked, so nothing must be unlocked.
  static constinit auto slot = ZVK_HOST_SLOT(REALLockString);
  auto host = slot.function();
  if (host == nullptr) return false;
  host(string);
  return true;
}

void REALUnlockString(REALstring string) {
  static constinit auto slot = ZVK_HOST_SLOT(REALUnlockString);
  slot(string);
}

bool REALLockText(RuntimeText text) {
  // Same reporting as the string lock; a text whose lock returns false must not be unlocked.
  static constinit auto slot = ZVK_HOST_SLOT(REALLockText);
  auto host = slot.function();
  if (host == nullptr) return false;
  host(text);
  return true;
}

void REALUnlockText(RuntimeText text) {
  static constinit auto slot = ZVK_HOST_SLOT(REALUnlockText);
  slot(text);
}

REALobject REALNewVariantText(RuntimeText text) {
  static constinit auto slot = ZVK_HOST_SLOT(PluginNewVariantText);
  return slot(text);
}

CFStringRef REALCopyTextCFString(RuntimeText text) {
  static constinit auto slot = ZVK_HOST_SLOT(PluginCopyTextCFString);
  return slot(text);
}

// New variants.

REALobject REALNewVariantString(REALstring value) {
  static constinit auto slot = ZVK_HOST_SLOT(StringToVariant);
  return slot(value);
}

REALobject REALNewVariantInteger(int32_t value) {
  static constinit auto slot = ZVK_HOST_SLOT(Int32ToVariant);
  return slot(value);
}

REALobject REALNewVariantUInt32(uint32_t value) {
  static constinit auto slot = ZVK_HOST_SLOT(UInt32ToVariant);
  return slot(value);
}

REALobject REALNewVariantInt64(int64_t value) {
  static constinit auto slot = ZVK_HOST_SLOT(Int64ToVariant);
  return slot(value);
}

REALobject REALNewVariantUInt64(uint64_t value) {
  static constinit auto slot = ZVK_HOST_SLOT(UInt64ToVariant);
  return slot(value);
}

REALobject REALNewVariantSingle(float value) {
  static constinit auto slot = ZVK_HOST_SLOT(SingleToVariant);
  return slot(value);
}

REALobject REALNewVariantDouble(double value) {
  static constinit auto slot = ZVK_HOST_SLOT(DoubleToVariant);
  return slot(value);
}

REALobject REALNewVariantBoolean(bool value) {
  static constinit auto slot = ZVK_HOST_SLOT(BooleanToVariant);
  return slot(value);
}

// Arrays.

REALarray REALCreateArray(int32_t type, intptr_t upperBound) {
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeArrayCreateSingleDimBoundedArray);
  return slot(type, upperBound);
}

namespace {

// The host hands out an insert or get procedure per array; each typed wrapper asks through a slot
// of its own and calls what it gets.
template <class Slot>
void insertThrough(Slot& slot, REALarray array, intptr_t index, const void* value) {
  // The slot returns a per-array procedure rather than doing the insert. When no procedure comes
  // back, the insert is skipped and the array is left unchanged.
  if (REALArrayInsertProc insert = slot(array)) insert(array, index, value);
}

template <class Slot, class Value>
void getThrough(Slot& slot, REALarray array, intptr_t index, Value* out) {
  // `out` is written only by the get procedure. Each ZVK_ARRAY_GET_WRAPPER instance fixes the
  // pointee type the procedure fills.
  if (REALArrayGetProc get = slot(array)) get(array, index, out);
}

}  // namespace

void REALInsertArrayValueObject(REALarray array, intptr_t index, REALobject value) {
  // Object and string inserts use the same host function, each through its own slot; the value
  // reaches the procedure as an untyped pointer.
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeArrayDirectGetInsertProc);
  insertThrough(slot, array, index, value);
}

void REALInsertArrayValueString(REALarray array, intptr_t index, REALstring value) {
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeArrayDirectGetInsertProc);
  insertThrough(slot, array, index, value);
}

// ValueType is a type name, which parentheses would not let stand in a declaration.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZVK_ARRAY_GET_WRAPPER(ValueType)                                      \
  void REALGetArrayValue(REALarray array, intptr_t index, ValueType* out) {   \
    static constinit auto slot = ZVK_HOST_SLOT(RuntimeArrayDirectGetGetProc); \
    getThrough(slot, array, index, out);                                      \
  }
// NOLINTEND(bugprone-macro-parentheses)
ZVK_ARRAY_GET_WRAPPER(int32_t)
ZVK_ARRAY_GET_WRAPPER(int64_t)
ZVK_ARRAY_GET_WRAPPER(uint8_t)
ZVK_ARRAY_GET_WRAPPER(float)
ZVK_ARRAY_GET_WRAPPER(double)
ZVK_ARRAY_GET_WRAPPER(REALstring)
ZVK_ARRAY_GET_WRAPPER(RuntimeText)
ZVK_ARRAY_GET_WRAPPER(REALobject)
#undef ZVK_ARRAY_GET_WRAPPER

intptr_t REALGetArrayUBound(void* array) {
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeUBound);
  // Takes void* so any array handle can be passed, and casts it to REALarray for the host.
  return slot(static_cast<REALarray>(array));
}

REALstring REALGetArrayString(REALarray array, int32_t index) {
  // This reads directly without a get procedure; its index is 32-bit, while the get and insert
  // procedures take intptr_t.
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeDirectReadStringArray);
  return slot(array, index);
}

REALobject REALGetArrayObject(REALarray array, int32_t index) {
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeDirectReadObjectArray);
  return slot(array, index);
}

// Memory blocks and folder items.

REALmemoryBlock REALNewMemoryBlockOriginal(int32_t size) {
  // The size is an int32_t, so blocks beyond 2147483647 bytes cannot be requested through this
  // wrapper.
  static constinit auto slot = ZVK_HOST_SLOT(newMemoryBlock);
  return slot(size);
}

void* REALMemoryBlockGetPtr(REALmemoryBlock block) {
  static constinit auto slot = ZVK_HOST_SLOT(memoryBlockGetPtr);
  return slot(block);
}

intptr_t REALMemoryBlockGetSize(REALmemoryBlock block) {
  static constinit auto slot = ZVK_HOST_SLOT(memoryBlockGetSize);
  return slot(block);
}

bool REALFSRefFromFolderItem(REALfolderItem item, FSRef* ref, HFSUniStr255* name) {
  static constinit auto slot = ZVK_HOST_SLOT(REALFSRefFromFolderItem);
  return slot(item, ref, name);
}

REALfolderItem REALFolderItemFromParentFSRef(const FSRef& parent, const HFSUniStr255& name) {
  static constinit auto slot = ZVK_HOST_SLOT(REALFolderItemFromParentFSRef);
  // Taking references and passing their addresses means the host always receives non-null pointers
  // here.
  return slot(&parent, &name);
}

REALfolderItem REALFolderItemFromFSSpec(const FSSpec* fileSpec) {
  static constinit auto slot = ZVK_HOST_SLOT(FolderItemFromFSSpec);
  return slot(fileSpec);
}

}  // namespace zvk::plugin
