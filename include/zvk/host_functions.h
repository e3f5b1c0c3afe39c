// Every function a host offers plug-ins, by the name the plug-in looks it up under, with its C
// signature. The host's resolver answers these names; a plug-in casts what it gets back to the
// type given here. Host values are opaque to plug-ins and are only passed back to the host.
//
// Ownership: a host object or string returned by a host function carries one reference for the
// caller (dropped with "REALUnlockObject" / "REALUnlockString"); arguments are borrowed, and a
// host function that keeps one takes its own reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/zvk/plugin_records.h"

// Platform types that cross the host interface only by pointer: declared here, defined by the
// platform (platform/text/CFString.h, platform/files/Files.h), so that this header stays the
// host's and the plug-ins' common ground without pulling the platform into either.
class NSString;
using CFStringRef = const NSString*;
struct FSRef;
struct FSSpec;
struct HFSUniStr255;

struct REALobjectStruct;       // host objects; also every variant
struct REALstringStruct;       // host strings: bytes with an encoding tag
struct RuntimeTextStruct;      // host texts
struct REALarrayStruct;        // host arrays
struct REALclassRefStruct;     // class references
struct REALmemoryBlockStruct;  // a host object of class "MemoryBlock"
struct REALfolderItemStruct;   // a host object of class "FolderItem"

using REALobject = REALobjectStruct*;
using REALstring = REALstringStruct*;
using RuntimeText = const RuntimeTextStruct*;
using REALarray = REALarrayStruct*;
using REALclassRef = REALclassRefStruct*;
using REALmemoryBlock = REALmemoryBlockStruct*;
using REALfolderItem = REALfolderItemStruct*;

// A string's bytes as the host hands them out: pointer, byte length without terminator, encoding.
struct REALstringData {
  const void* data;
  uint32_t length;
  uint32_t encoding;
};

// The procedures an array hands out for direct element access. The get procedure stores the
// element at its natural size through `out` (strings, texts and objects with a reference for the
// caller); the insert procedure inserts `value` (an object, string or text; the array takes its
// own reference) at `index`.
using REALArrayGetProc = void (*)(REALarray array, intptr_t index, void* out);
using REALArrayInsertProc = void (*)(REALarray array, intptr_t index, const void* value);

// Old hosts' string record, read directly by plug-ins: word 1 points to the storage, whose first
// byte precedes the NUL-terminated text; word 3 is the text's length in bytes.
struct REALstringRecord {
  zvk::abi::Word hostUse0;
  const char* storage;
  zvk::abi::Word hostUse2;
  zvk::abi::Word length;
};
static_assert(!zvk::abi::kThirtyTwoBitWords ||
              (sizeof(REALstringData) == 12 && offsetof(REALstringData, encoding) == 8));
static_assert(!zvk::abi::kThirtyTwoBitWords ||
              (offsetof(REALstringRecord, storage) == 4 && offsetof(REALstringRecord, length) == 12));

// X(name looked up, result type, parameter list)
#define ZVK_HOST_FUNCTIONS(X)                                                                        \
  /* entry and classes */                                                                            \
  X(REALGetRBVersion, double, ())                                                                    \
  X(RegisterPluginVersion, void, (int32_t layoutVersion))                                            \
  X(PluginRegisterClass, void, (REALclassDefinition * definition))                                   \
  X(GetEventInstance, zvk::abi::Proc, (REALobject instance, zvk::abi::Word eventIdentifier))         \
  /* objects, classes and exceptions */                                                              \
  X(PluginNewInstance, REALobject, (const char* className))                                          \
  X(REALLockObject, void, (REALobject object))                                                       \
  X(REALUnlockObject, void, (REALobject object))                                                     \
  X(pluginObjectType, REALclassRef, (const char* className))                                         \
  X(RuntimeObjectIsa, bool, (REALobject object, REALclassRef cls))                                   \
  X(RuntimeRaiseException, void, (REALobject exception))                                             \
  X(REALGetPropValueInt, bool, (REALobject object, const char* name, int32_t* out))                  \
  X(REALGetPropValueInt64, bool, (REALobject object, const char* name, int64_t* out))                \
  X(REALGetPropValueDouble, bool, (REALobject object, const char* name, double* out))                \
  X(REALGetPropValueSingle, bool, (REALobject object, const char* name, float* out))                 \
  X(REALGetPropValueString, bool, (REALobject object, const char* name, REALstring* out))            \
  X(REALGetPropValueObject, bool, (REALobject object, const char* name, REALobject* out))            \
  X(REALSetPropValueInt, void, (REALobject object, const char* name, int32_t value))                 \
  X(REALSetPropValueString, void, (REALobject object, const char* name, REALstring value))           \
  X(REALLoadObjectMethod, zvk::abi::Proc, (REALobject object, const char* declaration))              \
  X(REALLoadGlobalMethod, zvk::abi::Proc, (const char* unused, const char* declaration))             \
  /* strings and texts */                                                                            \
  X(PluginGetStringData, bool, (REALstring string, uint32_t encoding, REALstringData * out))         \
  X(StringGetCString, const char*, (REALstring string))                                              \
  X(PluginDisposeStringData, void, (REALstringData * data))                                          \
  X(REALBuildString, REALstring, (const char* bytes, int32_t length))                                \
  X(REALBuildStringWithEncoding, REALstring, (const char* bytes, int32_t length, uint32_t encoding)) \
  X(REALSetStringEncoding, void, (REALstring string, uint32_t encoding))                             \
  X(REALConvertString, REALstring, (REALstring string, uint32_t encoding))                           \
  X(REALGetStringEncoding, uint32_t, (REALstring string))                                            \
  X(REALGetStringCFString, CFStringRef, (REALstring string, uint8_t flag))                           \
  X(REALLockString, void, (REALstring string))                                                       \
  X(REALUnlockString, void, (REALstring string))                                                     \
  X(REALLockText, void, (RuntimeText text))                                                          \
  X(REALUnlockText, void, (RuntimeText text))                                                        \
  X(PluginNewVariantText, REALobject, (RuntimeText text))                                            \
  X(PluginCopyTextCFString, CFStringRef, (RuntimeText text))                                         \
  /* variants */                                                                                     \
  X(StringToVariant, REALobject, (REALstring value))                                                 \
  X(Int32ToVariant, REALobject, (int32_t value))                                                     \
  X(UInt32ToVariant, REALobject, (uint32_t value))                                                   \
  X(Int64ToVariant, REALobject, (int64_t value))                                                     \
  X(UInt64ToVariant, REALobject, (uint64_t value))                                                   \
  X(SingleToVariant, REALobject, (float value))                                                      \
  X(DoubleToVariant, REALobject, (double value))                                                     \
  X(BooleanToVariant, REALobject, (bool value))                                                      \
  X(VariantToString, REALstring, (REALobject variant))                                               \
  X(VariantToInt32, int32_t, (REALobject variant))                                                   \
  X(VariantToInt64, int64_t, (REALobject variant))                                                   \
  X(VariantToDouble, double, (REALobject variant))                                                   \
  X(VariantToSingle, float, (REALobject variant))                                                    \
  /* arrays */                                                                                       \
  X(RuntimeArrayCreateSingleDimBoundedArray, REALarray, (int32_t type, intptr_t upperBound))         \
  X(RuntimeArrayDirectGetInsertProc, REALArrayInsertProc, (REALarray array))                         \
  X(RuntimeArrayDirectGetGetProc, REALArrayGetProc, (REALarray array))                               \
  X(RuntimeUBound, intptr_t, (REALarray array))                                                      \
  X(RuntimeDirectReadStringArray, REALstring, (REALarray array, int32_t index))                      \
  X(RuntimeDirectReadObjectArray, REALobject, (REALarray array, int32_t index))                      \
  /* memory blocks and folder items */                                                               \
  X(newMemoryBlock, REALmemoryBlock, (int32_t size))                                                 \
  X(memoryBlockGetPtr, void*, (REALmemoryBlock block))                                               \
  X(memoryBlockGetSize, intptr_t, (REALmemoryBlock block))                                           \
  X(REALFSRefFromFolderItem, bool, (REALfolderItem item, FSRef * ref, HFSUniStr255 * name))          \
  X(REALFolderItemFromParentFSRef, REALfolderItem, (const FSRef* parent, const HFSUniStr255* name))  \
  X(FolderItemFromFSSpec, REALfolderItem, (const FSSpec* fileSpec))

namespace zvk::abi {

// HostFunction<&hostFunctionName>: one alias per host function, e.g. HostFunctions::PluginNewInstance.
namespace HostFunctions {
#define ZVK_DECLARE_HOST_FUNCTION_TYPE(name, result, params) using name = result(*) params;
ZVK_HOST_FUNCTIONS(ZVK_DECLARE_HOST_FUNCTION_TYPE)
#undef ZVK_DECLARE_HOST_FUNCTION_TYPE
}  // namespace HostFunctions

// The resolver handed to REALPluginMain: a host function's address by name, or null.
using Resolver = void* (*)(const char* name);
using PluginMain = void (*)(Resolver resolver);

// Framework and object methods loaded by declaration, with the signatures they are called with.
namespace FrameworkMethods {
constexpr const char* kLenB = "LenB( s as string ) as integer";
using LenB = intptr_t (*)(REALstring string);
constexpr const char* kVarType = "VarType(value As Variant) As Int32";
using VarType = int32_t (*)(REALobject variant);
constexpr const char* kDictionarySetValue = "Value(key As Variant, Assigns _value As Variant)";
using DictionarySetValue = void (*)(REALobject dictionary, REALobject key, REALobject value);
constexpr const char* kDictionaryValue = "Value(key As Variant) As Variant";
using DictionaryValue = REALobject (*)(REALobject dictionary, REALobject key);
constexpr const char* kDictionaryKey = "Key(index As Integer) As Variant";
using DictionaryKey = REALobject (*)(REALobject dictionary, intptr_t index);
constexpr const char* kTrueItem = "TrueItem(Index as integer) as Folderitem";
}  // namespace FrameworkMethods

// How declaration types cross as C arguments and results of plug-in member functions (the
// instance comes first for methods and accessors; shared methods have none):
//   Integer -> intptr_t; UInteger -> uintptr_t; Int32 -> int32_t; UInt32 -> uint32_t; Int64 -> int64_t;
//   UInt64 -> uint64_t; Int8/UInt8/Byte -> int8_t/uint8_t; Int16/UInt16 -> int16_t/uint16_t;
//   Single -> float; Double -> double; Boolean -> bool; String -> REALstring; Text -> RuntimeText;
//   Ptr -> void*; arrays "x() as T" -> REALarray; Variant, Object and every class -> REALobject;
//   "Assigns v as T": the setter function takes the assigned value last.

}  // namespace zvk::abi
