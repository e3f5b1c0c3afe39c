// The plug-in's side of the host entry table: one wrapper per host function the plug-in uses,
// each resolved by name on first use. A wrapper whose host function is missing does nothing and
// gives null, 0 or false (the result type's empty value); callers go on with that. A wrapper
// keeps the name the plug-in's code has always called it by; where the host function it looks up
// is named otherwise, that name (for a framework method, its declaration) stands beside it.
#pragma once

#include <cstdint>

#include "include/zvk/host_functions.h"

namespace zvk::plugin {

using abi::Proc;
using abi::Word;

// Stored once by REALPluginMain; every lookup goes through it.
void setHostResolver(abi::Resolver resolver);
abi::Resolver hostResolver();

// Entry and classes.
void REALRegisterClass(REALclassDefinition* definition);  // "PluginRegisterClass"
// The handler the host program attached to an event of `instance`, by the event identifier the
// host wrote into the registered event record (see registeredEventIdentifier); null for none.
Proc REALGetEventInstance(REALobject instance, Word eventIdentifier);  // "GetEventInstance"

// Objects, classes and exceptions.
REALobject REALnewInstance(const char* className);  // "PluginNewInstance"
// The lock wrappers tell whether a reference was taken (false: the host lacks the function), so
// that only what was locked is unlocked again.
bool REALLockObject(REALobject object);
void REALUnlockObject(REALobject object);
REALclassRef REALGetClassRef(const char* className);                            // "pluginObjectType"
bool REALObjectIsA(REALobject object, REALclassRef cls);                        // "RuntimeObjectIsa"
void REALRaiseException(REALobject exception);                                  // "RuntimeRaiseException"
bool REALGetPropValueInt32(REALobject object, const char* name, int32_t* out);  // "REALGetPropValueInt"
bool REALGetPropValueInt64(REALobject object, const char* name, int64_t* out);
bool REALGetPropValueDouble(REALobject object, const char* name, double* out);
bool REALGetPropValueSingle(REALobject object, const char* name, float* out);
bool REALGetPropValueString(REALobject object, const char* name, REALstring* out);
bool REALGetPropValueObject(REALobject object, const char* name, REALobject* out);
void REALSetPropValueInt32(REALobject object, const char* name, int32_t value);  // "REALSetPropValueInt"
void REALSetPropValueString(REALobject object, const char* name, REALstring value);
Proc REALLoadObjectMethod(REALobject object, const char* declaration);
Proc REALLoadFrameworkMethod(const char* declaration);  // "REALLoadGlobalMethod"

// Strings and texts.
// The string's bytes in `encoding` (0xFFFF: as stored). Hosts without "PluginGetStringData" are
// served by FillStringDataByHand (HostEntryTable.cpp), which copies the bytes itself.
bool REALGetStringData(REALstring string, uint32_t encoding, REALstringData* out);  // "PluginGetStringData"
const char* REALStringGetCString(REALstring string);                                // "StringGetCString"
// Releases a record REALGetStringData filled: through the host's "PluginDisposeStringData", or,
// when the host lacks it, by freeing the bytes (the record then holds malloc memory).
void REALDisposeStringData(REALstringData* data);                       // "PluginDisposeStringData"
REALstring originalREALBuildString(const char* bytes, int32_t length);  // "REALBuildString"
REALstring REALBuildStringWithEncoding(const char* bytes, int32_t length, uint32_t encoding);
void REALSetStringEncoding(REALstring string, uint32_t encoding);
REALstring REALConvertString(REALstring string, uint32_t encoding);
uint32_t REALGetStringEncoding(REALstring string);
CFStringRef REALGetStringCFString(REALstring string, uint8_t flag);
CFStringRef REALCopyStringCFString(REALstring string);  // "REALGetStringCFString"
bool REALLockString(REALstring string);
void REALUnlockString(REALstring string);
bool REALLockText(RuntimeText text);
void REALUnlockText(RuntimeText text);
REALobject REALNewVariantText(RuntimeText text);     // "PluginNewVariantText"
CFStringRef REALCopyTextCFString(RuntimeText text);  // "PluginCopyTextCFString"

// New variants, one reference for the caller.
REALobject REALNewVariantString(REALstring value);  // "StringToVariant"
REALobject REALNewVariantInteger(int32_t value);    // "Int32ToVariant"
REALobject REALNewVariantUInt32(uint32_t value);    // "UInt32ToVariant"
REALobject REALNewVariantInt64(int64_t value);      // "Int64ToVariant"
REALobject REALNewVariantUInt64(uint64_t value);    // "UInt64ToVariant"
REALobject REALNewVariantSingle(float value);       // "SingleToVariant"
REALobject REALNewVariantDouble(double value);      // "DoubleToVariant"
REALobject REALNewVariantBoolean(bool value);       // "BooleanToVariant"

// Reading variants: the host's accessor when it has one, else the variant's property of the
// same meaning ("Type", "StringValue", "Int32Value", "LongValue", "DoubleValue", "SingleValue");
// 0 or null when that cannot be read either.
int32_t REALGetVariantType(REALobject variant);       // "VarType(value As Variant) As Int32"
REALstring REALGetVariantString(REALobject variant);  // "VariantToString"
int32_t REALGetVariantInt32(REALobject variant);      // "VariantToInt32"
int64_t REALGetVariantInt64(REALobject variant);      // "VariantToInt64"
double REALGetVariantDouble(REALobject variant);      // "VariantToDouble"
float REALGetVariantSingle(REALobject variant);       // "VariantToSingle"

// Arrays. Arrays are created empty (upper bound -1) and filled through the insert procedure.
REALarray REALCreateArray(int32_t type, intptr_t upperBound);  // "RuntimeArrayCreateSingleDimBoundedArray"
void REALInsertArrayValueObject(REALarray array, intptr_t index,
                                REALobject value);  // "RuntimeArrayDirectGetInsertProc"
void REALInsertArrayValueString(REALarray array, intptr_t index,
                                REALstring value);  // "RuntimeArrayDirectGetInsertProc"
// Element `index` through the array's get procedure; `out` keeps what the caller put there when
// the host cannot read it. Strings, texts and objects come with a reference for the caller.
void REALGetArrayValue(REALarray array, intptr_t index, int32_t* out);      // "RuntimeArrayDirectGetGetProc"
void REALGetArrayValue(REALarray array, intptr_t index, int64_t* out);      // "RuntimeArrayDirectGetGetProc"
void REALGetArrayValue(REALarray array, intptr_t index, uint8_t* out);      // "RuntimeArrayDirectGetGetProc"
void REALGetArrayValue(REALarray array, intptr_t index, float* out);        // "RuntimeArrayDirectGetGetProc"
void REALGetArrayValue(REALarray array, intptr_t index, double* out);       // "RuntimeArrayDirectGetGetProc"
void REALGetArrayValue(REALarray array, intptr_t index, REALstring* out);   // "RuntimeArrayDirectGetGetProc"
void REALGetArrayValue(REALarray array, intptr_t index, RuntimeText* out);  // "RuntimeArrayDirectGetGetProc"
void REALGetArrayValue(REALarray array, intptr_t index, REALobject* out);   // "RuntimeArrayDirectGetGetProc"
intptr_t REALGetArrayUBound(void* array);                                   // "RuntimeUBound"
REALstring REALGetArrayString(REALarray array, int32_t index);              // "RuntimeDirectReadStringArray"
REALobject REALGetArrayObject(REALarray array, int32_t index);              // "RuntimeDirectReadObjectArray"

// Memory blocks and folder items.
REALmemoryBlock REALNewMemoryBlockOriginal(int32_t size);  // "newMemoryBlock"
void* REALMemoryBlockGetPtr(REALmemoryBlock block);        // "memoryBlockGetPtr"
intptr_t REALMemoryBlockGetSize(REALmemoryBlock block);    // "memoryBlockGetSize"
bool REALFSRefFromFolderItem(REALfolderItem item, FSRef* ref, HFSUniStr255* name);
REALfolderItem REALFolderItemFromParentFSRef(const FSRef& parent, const HFSUniStr255& name);
REALfolderItem REALFolderItemFromFSSpec(const FSSpec* fileSpec);  // "FolderItemFromFSSpec"

// Methods of a host "Dictionary", loaded anew whenever a different dictionary comes in. Each is
// skipped (null result) when the dictionary's class lacks it.
void REALDictionarySetValue(REALobject dictionary, REALobject key,
                            REALobject value);  // "Value(key As Variant, Assigns _value As Variant)"
REALobject REALDictionaryValue(REALobject dictionary, REALobject key);  // "Value(key As Variant) As Variant"
REALobject REALDictionaryKey(REALobject dictionary, intptr_t index);    // "Key(index As Integer) As Variant"
// Ends one dictionary conversion: the next one loads the methods again, even for the same
// dictionary object (a host may reuse a freed object's address for a new one).
void EndDictionaryConversion();

// Ends the dictionary conversion in which it lives on every way out.
class DictionaryConversionScope {
 public:
  DictionaryConversionScope() = default;
  DictionaryConversionScope(const DictionaryConversionScope&) = delete;
  DictionaryConversionScope& operator=(const DictionaryConversionScope&) = delete;
  ~DictionaryConversionScope() { EndDictionaryConversion(); }
};

}  // namespace zvk::plugin
