// Host dictionaries to platform dictionaries, entry by entry through the dictionary's own
// "Count", "Key" and "Value" members.
#include "convert/DictionariesFromHost.h"

#include "convert/VariantsFromHost.h"
#include "platform/values/NSNull.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"

namespace zvk::plugin {

namespace {

NSObject* orNull(NSObject* object) { return object ? object : NSNull::null(); }

}  // namespace

NSDictionary* NewNSDictionary(REALobject dictionary) {
  if (!dictionary) return nullptr;
  // Whatever way the conversion ends, the next one loads the dictionary methods anew.
  DictionaryConversionScope scope;
  int32_t count = 0;
  REALGetPropValueInt32(dictionary, "Count", &count);
  if (count < 1) return NSDictionary::dictionary();
  NSMutableDictionary* result = NSMutableDictionary::dictionaryWithCapacity(static_cast<NSUInteger>(count));
  if (!result) return nullptr;
  for (int32_t index = 0; index < count; ++index) {
    // Each call checks the method cache: converting a nested dictionary loaded its methods.
    const auto key = HostRef<REALobject>::adopt(REALDictionaryKey(dictionary, index));
    const auto value = HostRef<REALobject>::adopt(REALDictionaryValue(dictionary, key.get()));
    if (key) {
      NSObject* convertedKey = orNull(GetVariantAsNSObject(key.get()));
      NSObject* convertedValue = orNull(GetVariantAsNSObject(value.get()));
      result->setObject(convertedValue, convertedKey);
    }
  }
  return result;
}

}  // namespace zvk::plugin
