// Host arrays: typed contiguous element storage, the storage word of older hosts, element
// references, and the array host functions.
#include "host/arrays/HostArray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <type_traits>

#include "host/HostVersion.h"
#include "host/strings/HostString.h"
#include "host/strings/HostText.h"
#include "host/strings/LiveValues.h"

using zvk::host::ArrayElementType;

// The layout plug-ins see: seven words for the host, then the element-storage pointer in word 7.
// The fields after it are private to the host.
struct REALarrayStruct {
  zvk::abi::Word hostUse[7];
  const void* elementStorage;  // word 7: what plug-ins of older hosts read
  ArrayElementType type;
  bool exposesStorage;
  size_t elementSize;
  size_t count;
  size_t capacity;
  unsigned char* elements;
};
// These assertions pin word 7 at offset 28 when words are 32-bit.
static_assert(offsetof(REALarrayStruct, elementStorage) == 7 * sizeof(zvk::abi::Word));
static_assert(!zvk::abi::kThirtyTwoBitWords || offsetof(REALarrayStruct, elementStorage) == 28);

namespace zvk::host {
namespace {

// The newest release whose plug-ins read the element storage through word 7.
constexpr double kLastVersionReadingStorage = 2015.011;

// Lock and unlock used for Object and Date elements; setObjectReferenceFunctions can replace them.
ObjectReferenceFunctions objectReferences{&lockObject, &unlockObject};

LiveValues& liveArrays() {
  static LiveValues* values = new LiveValues;  // never destroyed: arrays may die during exit
  return *values;
}

// A type number is valid exactly when elementSize knows it, since elementSize answers 0 for
// anything else.
bool isElementType(int32_t type) { return elementSize(type) != 0; }

// Null elements are skipped. Date elements are locked as objects, like Object elements.
void takeReference(ArrayElementType type, const void* element) {
  if (!element) return;
  switch (type) {
    case ArrayElementType::String: lockString(static_cast<REALstring>(const_cast<void*>(element))); break;
    case ArrayElementType::Text: lockText(static_cast<RuntimeText>(element)); break;
    case ArrayElementType::Object:
    case ArrayElementType::Date: objectReferences.lock(static_cast<REALobject>(const_cast<void*>(element))); break;
    default: break;
  }
}

void dropReference(ArrayElementType type, const void* element) {
  if (!element) return;
  switch (type) {
    case ArrayElementType::String: unlockString(static_cast<REALstring>(const_cast<void*>(element))); break;
    case ArrayElementType::Text: unlockText(static_cast<RuntimeText>(element)); break;
    case ArrayElementType::Object:
    case ArrayElementType::Date: objectReferences.unlock(static_cast<REALobject>(const_cast<void*>(element))); break;
    default: break;
  }
}

// Copies the element's bytes out as a pointer. This is meaningful only for the reference types,
// whose element size is the size of a pointer.
const void* referenceAt(REALarray array, size_t index) {
  const void* element;
  std::memcpy(&element, array->elements + index * array->elementSize, sizeof element);
  return element;
}

// Must follow every change of elements (realloc can move them). When storage is not exposed, word
// 7 points at the poisoned page, so an old-style read through it faults instead of reading
// elements.
void publishStorage(REALarray array) {
  array->elementStorage = array->exposesStorage ? array->elements : poisonedElementStorage();
}

// Capacity starts at 4 and doubles. For example, growing an empty array to 5 elements gives
// capacity 8. The overflow guard and realloc failure both return false and leave the array
// unchanged.
bool reserve(REALarray array, size_t count) {
  if (count <= array->capacity) return true;
  size_t capacity = array->capacity ? array->capacity : 4;
  while (capacity < count) capacity *= 2;
  if (capacity > std::numeric_limits<intptr_t>::max() / array->elementSize) return false;
  void* moved = std::realloc(array->elements, capacity * array->elementSize);
  if (!moved) return false;
  array->elements = static_cast<unsigned char*>(moved);
  array->capacity = capacity;
  publishStorage(array);
  return true;
}

// Null-safe, and rejects negative indices before the unsigned comparison.
bool inRange(REALarray array, intptr_t index) {
  return array && index >= 0 && static_cast<size_t>(index) < array->count;
}

// Each element's reference is dropped before the storage is freed; called by unlockArray on the
// last release.
void freeArray(REALarray array) {
  if (holdsReferences(array->type))
    for (size_t i = 0; i < array->count; ++i) dropReference(array->type, referenceAt(array, i));
  std::free(array->elements);
  delete array;
}

// ---- element procedures and host functions ----

void getElement(REALarray array, intptr_t index, void* out) {
  // A null out or an out-of-range index does nothing, and out is left untouched.
  if (!out || !inRange(array, index)) return;
  std::memcpy(out, array->elements + static_cast<size_t>(index) * array->elementSize, array->elementSize);
  // The copy handed out carries its own reference, so the caller must release it.
  if (holdsReferences(array->type)) takeReference(array->type, referenceAt(array, static_cast<size_t>(index)));
}

// Both procedures are handed out only for a non-null array.
REALArrayGetProc getGetProc(REALarray array) { return array ? &getElement : nullptr; }
REALArrayInsertProc getInsertProc(REALarray array) { return array ? &insertArrayElement : nullptr; }

// An upper bound of -1 gives an empty array; an upper bound of 2 gives 3 zero-filled elements.
REALarray createArray(int32_t type, intptr_t upperBound) {
  if (!isElementType(type) || upperBound < -1) return nullptr;
  return newHostArray(static_cast<ArrayElementType>(type), upperBound + 1);
}

// An empty array and a null array both report -1.
intptr_t upperBoundOf(REALarray array) { return array ? static_cast<intptr_t>(array->count) - 1 : -1; }

// Returns a locked reference the caller must release. Null comes back for a wrong element type or
// an out-of-range index.
REALstring readStringElement(REALarray array, int32_t index) {
  if (!inRange(array, index) || array->type != ArrayElementType::String) return nullptr;
  auto element = static_cast<REALstring>(const_cast<void*>(referenceAt(array, static_cast<size_t>(index))));
  lockString(element);
  return element;
}

REALobject readObjectElement(REALarray array, int32_t index) {
  if (!inRange(array, index) || (array->type != ArrayElementType::Object && array->type != ArrayElementType::Date))
    return nullptr;
  auto element = static_cast<REALobject>(const_cast<void*>(referenceAt(array, static_cast<size_t>(index))));
  // A null element is returned without locking.
  if (element) objectReferences.lock(element);
  return element;
}

// REALobject matches both Object and Date arrays; any type not listed matches nothing.
template <class T>
constexpr bool elementTypeMatches(ArrayElementType type) {
  if constexpr (std::is_same_v<T, int32_t>) return type == ArrayElementType::Int32;
  if constexpr (std::is_same_v<T, int64_t>) return type == ArrayElementType::Int64;
  if constexpr (std::is_same_v<T, uint8_t>) return type == ArrayElementType::UInt8;
  if constexpr (std::is_same_v<T, float>) return type == ArrayElementType::Single;
  if constexpr (std::is_same_v<T, double>) return type == ArrayElementType::Double;
  if constexpr (std::is_same_v<T, bool>) return type == ArrayElementType::Boolean;
  if constexpr (std::is_same_v<T, REALstring>) return type == ArrayElementType::String;
  if constexpr (std::is_same_v<T, RuntimeText>) return type == ArrayElementType::Text;
  if constexpr (std::is_same_v<T, REALobject>)
    return type == ArrayElementType::Object || type == ArrayElementType::Date;
  return false;
}

template <class Value>
REALarray arrayOf(ArrayElementType type, const std::vector<Value>& values) {
  REALarray array = newHostArray(type);
  if (!array) return nullptr;
  // Each value is appended by address, so the element bytes are copied from value.
  for (const Value& value : values) appendArrayElement(array, &value);
  return array;
}

}  // namespace

// Values outside the enumeration fall out of the switch and give 0, which isElementType and
// newHostArray rely on.
size_t elementSize(int32_t type) {
  switch (static_cast<ArrayElementType>(type)) {
    case ArrayElementType::Int32: return sizeof(int32_t);
    case ArrayElementType::Int64: return sizeof(int64_t);
    case ArrayElementType::Single: return sizeof(float);
    case ArrayElementType::Double: return sizeof(double);
    case ArrayElementType::Boolean: return sizeof(bool);
    case ArrayElementType::UInt8: return sizeof(uint8_t);
    case ArrayElementType::String:
    case ArrayElementType::Object:
    case ArrayElementType::Text:
    case ArrayElementType::Date: return sizeof(void*);
  }
  return 0;
}

bool holdsReferences(ArrayElementType type) {
  return type == ArrayElementType::String || type == ArrayElementType::Object || type == ArrayElementType::Text ||
         type == ArrayElementType::Date;
}

const void* poisonedElementStorage() {
  // One inaccessible page, never unmapped; a read through it faults (and ASan reports it).
  static const void* page = [] {
    void* mapped =
        mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If mmap fails, a fixed non-null low address is used instead of MAP_FAILED.
    return mapped == MAP_FAILED ? reinterpret_cast<const void*>(uintptr_t{16}) : mapped;
  }();
  return page;
}

REALarray newHostArray(ArrayElementType type, intptr_t count) {
  size_t size = elementSize(static_cast<int32_t>(type));
  // Rejects unknown types, negative counts, and counts whose byte size would exceed intptr_t.
  if (!size || count < 0 || static_cast<size_t>(count) > std::numeric_limits<intptr_t>::max() / size) return nullptr;
  auto* array = new (std::nothrow) REALarrayStruct{};
  if (!array) return nullptr;
  array->type = type;
  array->elementSize = size;
  double version = currentHostVersion();
  // Decided once at creation from the current host version. A version of 0 (not reported) is also
  // at or below the limit, so those arrays expose their storage too.
  array->exposesStorage = version <= kLastVersionReadingStorage;
  if (count > 0) {
    // calloc zero-fills, so number elements start at 0 and reference elements start null.
    array->elements = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(count), size));
    if (!array->elements) {
      delete array;
      return nullptr;
    }
    array->count = array->capacity = static_cast<size_t>(count);
  }
  publishStorage(array);
  // Registered so lockArray and unlockArray can tell live arrays from stale pointers.
  liveArrays().add(array);
  return array;
}

REALarray newStringArray(const std::vector<std::string>& utf8) {
  REALarray array = newHostArray(ArrayElementType::String);
  if (!array) return nullptr;
  for (const std::string& text : utf8) {
    REALstring string = newHostString(text);
    appendArrayElement(array, string);
    // Appending took the array's own reference, so unlocking here leaves the array holding the
    // only one. The same holds for texts below.
    unlockString(string);
  }
  return array;
}

REALarray newTextArray(const std::vector<std::string>& utf8) {
  REALarray array = newHostArray(ArrayElementType::Text);
  if (!array) return nullptr;
  for (const std::string& characters : utf8) {
    RuntimeText text = newText(characters);
    appendArrayElement(array, text);
    unlockText(text);
  }
  return array;
}

// Appending locks each non-null object; the caller's own references stay as they were.
REALarray newObjectArray(const std::vector<REALobject>& objects) {
  REALarray array = newHostArray(ArrayElementType::Object);
  if (!array) return nullptr;
  for (REALobject object : objects) appendArrayElement(array, object);
  return array;
}

REALarray newNumberArray(const std::vector<int32_t>& values) { return arrayOf(ArrayElementType::Int32, values); }
REALarray newNumberArray(const std::vector<int64_t>& values) { return arrayOf(ArrayElementType::Int64, values); }
REALarray newNumberArray(const std::vector<uint8_t>& values) { return arrayOf(ArrayElementType::UInt8, values); }
REALarray newNumberArray(const std::vector<float>& values) { return arrayOf(ArrayElementType::Single, values); }
REALarray newNumberArray(const std::vector<double>& values) { return arrayOf(ArrayElementType::Double, values); }
// Built by hand because iterating std::vector<bool> yields proxies, not addressable bools; each
// value is copied into a real bool first.
REALarray newNumberArray(const std::vector<bool>& values) {
  REALarray array = newHostArray(ArrayElementType::Boolean);
  if (!array) return nullptr;
  for (bool value : values) appendArrayElement(array, &value);
  return array;
}

// A null array gives the value-initialized element type.
ArrayElementType arrayElementType(REALarray array) { return array ? array->type : ArrayElementType{}; }

intptr_t arrayCount(REALarray array) { return array ? static_cast<intptr_t>(array->count) : 0; }

// The index may equal count, which appends. For example, inserting at 1 with count 3 moves
// elements 1..2 up to 2..3. For reference types, value is the element itself and is stored as
// pointer bytes. For other types it points at the data, and a null value stores zeros.
void insertArrayElement(REALarray array, intptr_t index, const void* value) {
  if (!array || index < 0 || static_cast<size_t>(index) > array->count) return;
  // If growth fails, nothing is inserted and the array is unchanged.
  if (!reserve(array, array->count + 1)) return;
  size_t size = array->elementSize;
  unsigned char* at = array->elements + static_cast<size_t>(index) * size;
  std::memmove(at + size, at, (array->count - static_cast<size_t>(index)) * size);
  if (holdsReferences(array->type)) {
    takeReference(array->type, value);
    std::memcpy(at, &value, size);
  } else if (array->type == ArrayElementType::Boolean) {
    // Any non-zero byte is true; only 0 and 1 are stored, as a bool must hold.
    *at = value && *static_cast<const unsigned char*>(value) ? 1 : 0;
  } else if (value) {
    std::memcpy(at, value, size);
  } else {
    std::memset(at, 0, size);
  }
  ++array->count;
}

void appendArrayElement(REALarray array, const void* value) {
  if (array) insertArrayElement(array, static_cast<intptr_t>(array->count), value);
}

// Takes no reference, unlike getElement and readStringElement. An out-of-range index or a
// mismatched type gives T{}. For example, reading an Int32 array as int64_t gives 0.
template <class T>
T arrayElement(REALarray array, intptr_t index) {
  T element{};
  if (inRange(array, index) && elementTypeMatches<T>(array->type))
    // An element may be a pointer (strings, objects): its bytes are what the array stores.
    std::memcpy(&element, array->elements + static_cast<size_t>(index) * array->elementSize,
                sizeof element);  // NOLINT(bugprone-sizeof-expression)
  return element;
}
// Explicit instantiations for the nine element types, so other files can call the template defined
// here.
template int32_t arrayElement<int32_t>(REALarray, intptr_t);
template int64_t arrayElement<int64_t>(REALarray, intptr_t);
template uint8_t arrayElement<uint8_t>(REALarray, intptr_t);
template float arrayElement<float>(REALarray, intptr_t);
template double arrayElement<double>(REALarray, intptr_t);
template bool arrayElement<bool>(REALarray, intptr_t);
template REALstring arrayElement<REALstring>(REALarray, intptr_t);
template RuntimeText arrayElement<RuntimeText>(REALarray, intptr_t);
template REALobject arrayElement<REALobject>(REALarray, intptr_t);

// Elements are read without taking references, so the array keeps ownership while each is
// converted to UTF-8.
std::vector<std::string> arrayStringsUTF8(REALarray array) {
  std::vector<std::string> strings;
  for (intptr_t i = 0; i < arrayCount(array); ++i)
    strings.push_back(hostStringUTF8(arrayElement<REALstring>(array, i)));
  return strings;
}

void lockArray(REALarray array) {
  // Locking an array that is not alive is reported as misuse instead of being counted.
  if (array && !liveArrays().retain(array)) reportHostValueMisuse("lockArray", array);
}

void unlockArray(REALarray array) {
  if (!array) return;
  // Only the release that drops the last reference frees the array; a release of a dead array is
  // reported as misuse.
  switch (liveArrays().release(array)) {
    case LiveValues::Release::kept: return;
    case LiveValues::Release::last: freeArray(array); return;
    case LiveValues::Release::notAlive: reportHostValueMisuse("unlockArray", array); return;
  }
}

long liveArrayCount() { return static_cast<long>(liveArrays().size()); }

bool isLiveArray(const void* value) { return value && liveArrays().alive(value); }

intptr_t arrayReferences(REALarray array) { return liveArrays().references(array); }

// Returns the previous pair so a caller can restore it afterwards.
ObjectReferenceFunctions setObjectReferenceFunctions(ObjectReferenceFunctions functions) {
  ObjectReferenceFunctions previous = objectReferences;
  objectReferences = functions;
  return previous;
}

std::span<const HostFunctionEntry> arrayFunctions() {
  // The names plug-ins resolve, each tied by ZVK_HOST_FUNCTION to its checked signature.
  static const HostFunctionEntry functions[] = {
      ZVK_HOST_FUNCTION(RuntimeArrayCreateSingleDimBoundedArray, &createArray),
      ZVK_HOST_FUNCTION(RuntimeArrayDirectGetInsertProc, &getInsertProc),
      ZVK_HOST_FUNCTION(RuntimeArrayDirectGetGetProc, &getGetProc),
      ZVK_HOST_FUNCTION(RuntimeUBound, &upperBoundOf),
      ZVK_HOST_FUNCTION(RuntimeDirectReadStringArray, &readStringElement),
      ZVK_HOST_FUNCTION(RuntimeDirectReadObjectArray, &readObjectElement),
  };
  return functions;
}

}  // namespace zvk::host
