// NSDictionaryRB: a new host "Dictionary" filled through its setter, each key and value a variant.
#include "convert/DictionariesToHost.h"

#include "convert/VariantsToHost.h"
#include "platform/runtime/send.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"

namespace zvk::plugin {

REALobject NSDictionaryRB(const NSDictionary* dictionary) {
  if (dictionary == nullptr) return nullptr;
  auto hostDictionary = HostRef<REALobject>::adopt(REALnewInstance("Dictionary"));
  if (!hostDictionary) return nullptr;
  // The setter is looked up again whenever a nested conversion used another dictionary's.
  DictionaryConversionScope conversion;
  NSArray* keys = send<&NSDictionary::allKeys>(dictionary);
  for (NSUInteger index = 0; index < send<&NSArray::count>(keys); ++index) {
    NSObject* key = send<&NSArray::objectAtIndex>(keys, index);
    NSObject* value = send<&NSDictionary::objectForKey>(dictionary, key);
    auto keyVariant = HostRef<REALobject>::adopt(NewVariantFromNSObject(key));
    auto valueVariant = HostRef<REALobject>::adopt(NewVariantFromNSObject(value));
    REALDictionarySetValue(hostDictionary.get(), keyVariant.get(), valueVariant.get());
  }
  return hostDictionary.release();
}

}  // namespace zvk::plugin
