// Host methods the plug-in loads by declaration: the variant readers with their property
// fallbacks and the methods of the host dictionary being converted.
#include "plugin/HostEntryTable.h"
#include "plugin/HostSlot.h"

namespace zvk::plugin {

void* loadFrameworkMethod(const char* declaration) {
  // The loaded procedure is cast to an untyped pointer for callers that cast it on to the declared
  // signature; a null result passes through unchanged.
  return reinterpret_cast<void*>(REALLoadFrameworkMethod(declaration));
}

namespace {

namespace Methods = abi::FrameworkMethods;

template <class Value, class Slot>
Value readVariant(Slot& slot, REALobject variant, const char* fallbackProperty,
                  bool (*readProperty)(REALobject, const char*, Value*)) {
  // The host accessor is used whenever the slot resolves, and only otherwise is the property read.
  // After a failed read the value is reset, so a variant without "LongValue" reads as 0 and one
  // without "StringValue" as null.
  if (auto read = slot.function()) return read(variant);
  Value value{};
  if (!readProperty(variant, fallbackProperty, &value)) value = Value{};
  return value;
}

}  // namespace

int32_t REALGetVariantType(REALobject variant) {
  // VarType is a framework method found by its declaration, not by a host function name, which is
  // why it uses a FrameworkMethodSlot.
  static constinit FrameworkMethodSlot<Methods::VarType> slot{Methods::kVarType};
  return readVariant(slot, variant, "Type", REALGetPropValueInt32);
}

REALstring REALGetVariantString(REALobject variant) {
  static constinit auto slot = ZVK_HOST_SLOT(VariantToString);
  return readVariant(slot, variant, "StringValue", REALGetPropValueString);
}

int32_t REALGetVariantInt32(REALobject variant) {
  static constinit auto slot = ZVK_HOST_SLOT(VariantToInt32);
  return readVariant(slot, variant, "Int32Value", REALGetPropValueInt32);
}

int64_t REALGetVariantInt64(REALobject variant) {
  static constinit auto slot = ZVK_HOST_SLOT(VariantToInt64);
  return readVariant(slot, variant, "LongValue", REALGetPropValueInt64);
}

double REALGetVariantDouble(REALobject variant) {
  static constinit auto slot = ZVK_HOST_SLOT(VariantToDouble);
  return readVariant(slot, variant, "DoubleValue", REALGetPropValueDouble);
}

float REALGetVariantSingle(REALobject variant) {
  static constinit auto slot = ZVK_HOST_SLOT(VariantToSingle);
  return readVariant(slot, variant, "SingleValue", REALGetPropValueSingle);
}

// The dictionary method cache: the methods belong to the dictionary's class, so they are loaded
// once per dictionary and conversion rather than once per element.
namespace {

// Holds the methods loaded for the last dictionary seen; a null member is skipped by the wrappers
// below.
struct DictionaryMethods {
  REALobject dictionary = nullptr;  // LastDictionary
  Methods::DictionarySetValue setter = nullptr;
  Methods::DictionaryValue getter = nullptr;
  Methods::DictionaryKey keyGetter = nullptr;
};
// Being zero-filled before any code runs, the first methodsFor call loads methods for any non-null
// dictionary. A null dictionary matches the empty cache, so every method stays null and each call
// is skipped.
constinit DictionaryMethods lastDictionary;

template <class Function>
Function loadObjectMethod(REALobject object, const char* declaration) {
  return reinterpret_cast<Function>(REALLoadObjectMethod(object, declaration));
}

const DictionaryMethods& methodsFor(REALobject dictionary) {
  // Only the object address is compared, so two dictionaries at the same address share methods.
  // EndDictionaryConversion clears the address to force a reload.
  if (dictionary != lastDictionary.dictionary) {
    lastDictionary.dictionary = dictionary;
    lastDictionary.setter = loadObjectMethod<Methods::DictionarySetValue>(dictionary, Methods::kDictionarySetValue);
    lastDictionary.getter = loadObjectMethod<Methods::DictionaryValue>(dictionary, Methods::kDictionaryValue);
    lastDictionary.keyGetter = loadObjectMethod<Methods::DictionaryKey>(dictionary, Methods::kDictionaryKey);
  }
  return lastDictionary;
}

}  // namespace

void REALDictionarySetValue(REALobject dictionary, REALobject key, REALobject value) {
  if (auto setter = methodsFor(dictionary).setter) setter(dictionary, key, value);
}

REALobject REALDictionaryValue(REALobject dictionary, REALobject key) {
  auto getter = methodsFor(dictionary).getter;
  return getter != nullptr ? getter(dictionary, key) : nullptr;
}

REALobject REALDictionaryKey(REALobject dictionary, intptr_t index) {
  auto keyGetter = methodsFor(dictionary).keyGetter;
  return keyGetter != nullptr ? keyGetter(dictionary, index) : nullptr;
}

// Resetting to the default clears the address along with the methods.
void EndDictionaryConversion() { lastDictionary = DictionaryMethods{}; }

}  // namespace zvk::plugin
