// The plug-in's side of the host entry table: one wrapper per host function the plug-in uses,
// each resolved by name on first use. A wrapper whose host function is missing does nothing and
// gives null, 0 or false (the result type's empty value); callers go on with that.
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
void REALRegisterClass(REALclassDefinition* definition);
// The handler the host program attached to an event of `instance`, by the event identifier the
// host wrote into the registered event record (see registeredEventIdentifier); null for none.
Proc REALGetEventInstance(REALobject instance, Word eventIdentifier);

// Objects, classes and exceptions.
REALobject REALnewInstance(const char* className);
// The lock wrappers tell whether a reference was taken (false: the host lacks the function), so
// that only what was locked is unlocked again.
bool REALLockObject(REALobject object);
void REALUnlockObject(REALobject object);
REALclassRef REALGetClassRef(const char* className);
bool REALObjectIsA(REALobject object, REALclassRef cls);
void REALRaiseException(REALobject exception);
bool REALGetPropValueInt32(REALobject object, const char* name, int32_t* out);
bool REALGetPropValueInt64(REALobject object, const char* name, int64_t* out);
bool REALGetPropValueDouble(REALobject object, const char* name, double* out);
bool REALGetPropValueSingle(REALobject object, const char* name, float* out);
bool REALGetPropValueString(REALobject object, const char* name, REALstring* out);
bool REALGetPropValueObject(REALobject object, const char* name, REALobject* out);
void REALSetPropValueInt32(REALobject object, const char* name, int32_t value);
void REALSetPropValueString(REALobject object, const char* name, REALstring value);
Proc REALLoadObjectMethod(REALobject object, const char* declaration);
Proc REALLoadFrameworkMethod(const char* declaration);

// Strings and texts.
// The string's bytes in `encoding` (0xFFFF: as stored). Hosts without "PluginGetStringData" are
// served by FillStringDataByHand (HostEntryTable.cpp), which copies the bytes itself.
bool REALGetStringData(REALstring string, uint32_t encoding, REALstringData* out);
const char* REALStringGetCString(REALstring string);
// Releases a record REALGetStringData filled: through the host's "PluginDisposeStringData", or,
// when the host lacks it, by freeing the bytes (the record then holds malloc memory).
void REALDisposeStringData(REALstringData* data);
REALstring originalREALBuildString(const char* bytes, int32_t length);
REALstring REALBuildStringWithEncoding(const char* bytes, int32_t length, uint32_t encoding);
void REALSetStringEncoding(REALstring string, uint32_t encoding);
REALstring REALConvertString(REALstring string, uint32_t encoding);
uint32_t REALGetStringEncoding(REALstring string);
CFStringRef REALGetStringCFString(REALstring string, uint8_t flag);
CFStringRef REALCopyStringCFString(REALstring string);
bool REALLockString(REALstring string);
void REALUnlockString(REALstring string);
bool REALLockText(RuntimeText text);
void REALUnlockText(RuntimeText text);
REALobject REALNewVariantText(RuntimeText text);
CFStringRef REALCopyTextCFString(RuntimeText text);

// New variants, one reference for the caller.
REALobject REALNewVariantString(REALstring value);
REALobject REALNewVariantInteger(int32_t value);
REALobject REALNewVariantUInt32(uint32_t value);
REALobject REALNewVariantInt64(int64_t value);
REALobject REALNewVariantUInt64(uint64_t value);
REALobject REALNewVariantSingle(float value);
REALobject REALNewVariantDouble(double value);
REALobject REALNewVariantBoolean(bool value);

// Reading variants: the host's accessor when it has one, else the variant's property of the
// same meaning ("Type", "StringValue", "Int32Value", "LongValue", "DoubleValue", "SingleValue");
// 0 or null when that cannot be read either.
int32_t REALGetVariantType(REALobject variant);
REALstring REALGetVariantString(REALobject variant);
int32_t REALGetVariantInt32(REALobject variant);
int64_t REALGetVariantInt64(REALobject variant);
double REALGetVariantDouble(REALobject variant);
float REALGetVariantSingle(REALobject variant);

// Arrays. Arrays are created empty (upper bound -1) and filled through the insert procedure.
REALarray REALCreateArray(int32_t type, intptr_t upperBound);
void REALInsertArrayValueObject(REALarray array, intptr_t index, REALobject value);
void REALInsertArrayValueString(REALarray array, intptr_t index, REALstring value);
// Element `index` through the array's get procedure; `out` keeps what the caller put there when
// the host cannot read it. Strings, texts and objects come with a reference for the caller.
void REALGetArrayValue(REALarray array, intptr_t index, int32_t* out);
void REALGetArrayValue(REALarray array, intptr_t index, int64_t* out);
void REALGetArrayValue(REALarray array, intptr_t index, uint8_t* out);
void REALGetArrayValue(REALarray array, intptr_t index, float* out);
void REALGetArrayValue(REALarray array, intptr_t index, double* out);
void REALGetArrayValue(REALarray array, intptr_t index, REALstring* out);
void REALGetArrayValue(REALarray array, intptr_t index, RuntimeText* out);
void REALGetArrayValue(REALarray array, intptr_t index, REALobject* out);
intptr_t REALGetArrayUBound(void* array);
REALstring REALGetArrayString(REALarray array, int32_t index);
REALobject REALGetArrayObject(REALarray array, int32_t index);

// Memory blocks and folder items.
REALmemoryBlock REALNewMemoryBlockOriginal(int32_t size);
void* REALMemoryBlockGetPtr(REALmemoryBlock block);
intptr_t REALMemoryBlockGetSize(REALmemoryBlock block);
bool REALFSRefFromFolderItem(REALfolderItem item, FSRef* ref, HFSUniStr255* name);
REALfolderItem REALFolderItemFromParentFSRef(const FSRef& parent, const HFSUniStr255& name);
REALfolderItem REALFolderItemFromFSSpec(const FSSpec* fileSpec);

// Methods of a host "Dictionary", loaded anew whenever a different dictionary comes in. Each is
// skipped (null result) when the dictionary's class lacks it.
void REALDictionarySetValue(REALobject dictionary, REALobject key, REALobject value);
REALobject REALDictionaryValue(REALobject dictionary, REALobject key);
REALobject REALDictionaryKey(REALobject dictionary, intptr_t index);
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
