// Host arrays: one dimension, indexed from 0, typed by element kind, elements stored one after
// another at their natural sizes, reference counted like every host value.
//
// Layout: word 7 of the array (byte 7 * sizeof(void*)) holds, for hosts reporting version
// 2015.011 or less (0, not reported, counts as less), the element storage pointer, kept current
// as the storage moves and null while the array has no storage; for newer hosts it holds
// poisonedElementStorage(), the address of an inaccessible page, so a read through it faults.
// The kind of storage is fixed when the array is made, by the host version at that moment.
//
// Element procedures handed out by "RuntimeArrayDirectGetGetProc" / "...GetInsertProc":
// - get (array, index, out): stores the element at its natural size through out; strings, texts
//   and objects with one reference for the caller. A null array or out, or an index outside 0 to
//   the upper bound, does nothing and leaves out untouched.
// - insert (array, index, value): index 0 to the element count (the count appends); later
//   elements move up. For strings, texts and objects `value` is the reference itself (null
//   allowed) and the array takes its own reference; for the other kinds it points to the value at
//   its natural size (null inserts a zero). Any other index does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/HostFunctionTable.h"

namespace zvk::host {

// The type numbers "RuntimeArrayCreateSingleDimBoundedArray" takes. Strings and objects are the
// ones plug-ins pass (include/zvk/plugin_records.h); the rest are this host's.
enum class ArrayElementType : int32_t {
  Int32 = 1,                      // int32_t, 4 bytes
  Int64 = 2,                      // int64_t, 8 bytes
  String = abi::kArrayOfStrings,  // REALstring, one pointer
  Object = abi::kArrayOfObjects,  // REALobject, one pointer
  Single = 5,                     // float, 4 bytes
  Double = 6,                     // double, 8 bytes
  Boolean = 7,                    // bool, 1 byte
  UInt8 = 8,                      // uint8_t, 1 byte
  Text = 9,                       // RuntimeText, one pointer
  Date = 10,                      // REALobject of class "Date", one pointer
};

// Bytes one element takes; 0 for a number that is no element type.
size_t elementSize(int32_t type);
// True for the kinds whose elements are references (strings, texts, objects, dates).
bool holdsReferences(ArrayElementType type);

// A new array of `count` zero (null) elements with one reference for the caller; null for an
// unknown type or a count that cannot be stored.
REALarray newHostArray(ArrayElementType type, intptr_t count = 0);
// New arrays holding these values, with one reference for the caller; the array takes its own
// references on the elements (UTF-8 texts become host strings or texts).
REALarray newStringArray(const std::vector<std::string>& utf8);
REALarray newTextArray(const std::vector<std::string>& utf8);
REALarray newObjectArray(const std::vector<REALobject>& objects);
REALarray newNumberArray(const std::vector<int32_t>& values);
REALarray newNumberArray(const std::vector<int64_t>& values);
REALarray newNumberArray(const std::vector<uint8_t>& values);
REALarray newNumberArray(const std::vector<float>& values);
REALarray newNumberArray(const std::vector<double>& values);
REALarray newNumberArray(const std::vector<bool>& values);

ArrayElementType arrayElementType(REALarray array);  // ArrayElementType{} (0) for null
intptr_t arrayCount(REALarray array);                // 0 for null
// Insert as the insert procedure does (see above); append inserts at the count.
void insertArrayElement(REALarray array, intptr_t index, const void* value);
void appendArrayElement(REALarray array, const void* value);

// The element at index, borrowed (no reference taken); T{} for null, an index out of range or
// an array of another kind. T: int32_t, int64_t, uint8_t, float, double, bool, REALstring,
// RuntimeText, REALobject (object and date arrays).
template <class T>
T arrayElement(REALarray array, intptr_t index);
// The strings of a string array as UTF-8 ("" for null elements).
std::vector<std::string> arrayStringsUTF8(REALarray array);

// References: null is ignored, an array that is not alive is reported and left alone. The last
// unlock drops the array's references on its elements.
void lockArray(REALarray array);
void unlockArray(REALarray array);
long liveArrayCount();
// True for an array alive now. Arrays are their own variants, as objects are: an object reference
// may name an array (see host/builtins/Variant.h).
bool isLiveArray(const void* value);
intptr_t arrayReferences(REALarray array);

// What word 7 holds for newer hosts.
const void* poisonedElementStorage();

// How arrays take and drop references on object elements: the host's lockObject/unlockObject
// unless replaced (tests of arrays alone count them). Returns the functions it replaces.
struct ObjectReferenceFunctions {
  void (*lock)(REALobject);
  void (*unlock)(REALobject);
};
ObjectReferenceFunctions setObjectReferenceFunctions(ObjectReferenceFunctions functions);

}  // namespace zvk::host
