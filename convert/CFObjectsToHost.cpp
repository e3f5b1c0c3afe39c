// CoreFoundation objects of other roots as instances of the CoreFoundation wrapper classes: the
// host class by type identifier, the tag check, the object retained in the instance data.
#include <cstdint>

#include "convert/VariantsToHostSteps.h"
#include "platform/corefoundation/CFBase.h"
#include "platform/runtime/NSException.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {

namespace {

struct CFTypeRow {
  CFTypeID (*typeID)();
  const char* hostClass;
};
// Compared in this order; CFData's class is the one not named after its type.
constexpr CFTypeRow kCFTypeRows[] = {
    {&CFURLGetTypeID, "CFURLZVK"},
    {&CFDictionaryGetTypeID, "CFDictionaryZVK"},
    {&CFStringGetTypeID, "CFStringZVK"},
    {&CFNumberGetTypeID, "CFNumberZVK"},
    {&CFArrayGetTypeID, "CFArrayZVK"},
    {&CFBooleanGetTypeID, "CFBooleanZVK"},
    {&CFDataGetTypeID, "CFBinaryDataZVK"},
    {&CFCharacterSetGetTypeID, "CFCharacterSetZVK"},
    {&CFBundleGetTypeID, "CFBundleZVK"},
    {&CFSetGetTypeID, "CFSetZVK"},
    {&CFBagGetTypeID, "CFBagZVK"},
    {&CFUUIDGetTypeID, "CFUUIDZVK"},
    {&CFTimeZoneGetTypeID, "CFTimeZoneZVK"},
    {&CFDateGetTypeID, "CFDateZVK"},
    {&CFAttributedStringGetTypeID, "CFAttributedStringZVK"},
    {&CFErrorGetTypeID, "CFErrorZVK"},
    {&CTFontGetTypeID, "CTFontZVK"},
    {&CTFontCollectionGetTypeID, "CTFontCollectionZVK"},
    {&CTFrameGetTypeID, "CTFrameZVK"},
    {&CTFramesetterGetTypeID, "CTFramesetterZVK"},
    {&CTGlyphInfoGetTypeID, "CTGlyphInfoZVK"},
    {&CTLineGetTypeID, "CTLineZVK"},
    {&CTParagraphStyleGetTypeID, "CTParagraphStyleZVK"},
    {&CTRunGetTypeID, "CTRunZVK"},
    {&CTTypesetterGetTypeID, "CTTypesetterZVK"},
    {&CTRunDelegateGetTypeID, "CTRunDelegateZVK"},
};
constexpr const char* kGenericCFClass = "CFObjectZVK";

const char* hostClassFor(CFTypeID type) {
  for (const CFTypeRow& row : kCFTypeRows) {
    if (row.typeID() == type) return row.hostClass;
  }
  return kGenericCFClass;
}

abi::Word* dataWords(REALobject instance) {
  return reinterpret_cast<abi::Word*>(reinterpret_cast<char*>(instance) + instanceDataOffset());
}

}  // namespace

VariantStep CFObjectVariant(NSObject* object) {
  if (!object->respondsToSelector("_cfTypeID")) return std::nullopt;
  try {
    // Type identifiers are 32-bit on the interface's platform; none is zero or negative there.
    if (static_cast<int32_t>(object->_cfTypeID()) <= 0) return std::nullopt;
    auto instance = HostRef<REALobject>::adopt(REALnewInstance(hostClassFor(CFGetTypeID(object))));
    if (!instance) instance = HostRef<REALobject>::adopt(REALnewInstance(kGenericCFClass));
    if (!instance) return nullptr;
    abi::Word* words = dataWords(instance.get());
    if (words[kCFTagWord] != kCFWrapperTag) return nullptr;
    words[kCFObjectWord] = reinterpret_cast<abi::Word>(CFRetain(object));
    return instance.release();
  } catch (NSException*) {
    return std::nullopt;
  }
}

}  // namespace zvk::plugin
