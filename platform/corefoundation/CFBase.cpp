/*
 * Maps CoreFoundation's reference counting and type queries onto the platform's objects, and hands
 * out one type identifier per bridged type. Each XGetTypeID function returns its own enumerator of
 * a private enum, so the numbers are distinct and fixed for the process, while CFGetTypeID asks
 * the object itself through its _cfTypeID override.
 */
#include "platform/corefoundation/CFBase.h"

namespace {
// One number per type, in one list so that no two functions can share an identifier.
enum TypeNumber : CFTypeID {
  // Reserved for null and for objects of no bridged type, so no real type is ever 0.
  notAType = 0,
  // The count starts at 1 and each later name takes the next number: typeCFNull is 2,
  // typeCFBoolean 3. A new type belongs in this list so that it gets a number of its own.
  typeCFType = 1,
  typeCFNull,
  typeCFBoolean,
  typeCFNumber,
  typeCFString,
  typeCFArray,
  typeCFDictionary,
  typeCFSet,
  typeCFBag,
  typeCFData,
  typeCFDate,
  typeCFTimeZone,
  typeCFURL,
  typeCFCharacterSet,
  typeCFBundle,
  typeCFUUID,
  typeCFAttributedString,
  typeCFError,
  typeCTFont,
  typeCTFontCollection,
  typeCTFrame,
  typeCTFramesetter,
  typeCTGlyphInfo,
  typeCTLine,
  typeCTParagraphStyle,
  typeCTRun,
  typeCTTypesetter,
  typeCTRunDelegate,
};
}  // namespace

// CFTypeRef points to a const object, so the const is cast away to change the retain count.
CFTypeRef CFRetain(CFTypeRef object) {
  if (object) const_cast<NSObject*>(object)->retain();
  return object;
}
void CFRelease(CFTypeRef object) {
  if (object) const_cast<NSObject*>(object)->release();
}
CFIndex CFGetRetainCount(CFTypeRef object) { return object ? static_cast<CFIndex>(object->retainCount()) : 0; }
// A null reference gives notAType instead of a call through it.
CFTypeID CFGetTypeID(CFTypeRef object) { return object ? object->_cfTypeID() : notAType; }

CFTypeID CFTypeGetTypeID() { return typeCFType; }
CFTypeID CFURLGetTypeID() { return typeCFURL; }
CFTypeID CFDictionaryGetTypeID() { return typeCFDictionary; }
CFTypeID CFStringGetTypeID() { return typeCFString; }
CFTypeID CFNumberGetTypeID() { return typeCFNumber; }
CFTypeID CFArrayGetTypeID() { return typeCFArray; }
CFTypeID CFBooleanGetTypeID() { return typeCFBoolean; }
CFTypeID CFDataGetTypeID() { return typeCFData; }
CFTypeID CFCharacterSetGetTypeID() { return typeCFCharacterSet; }
CFTypeID CFBundleGetTypeID() { return typeCFBundle; }
CFTypeID CFSetGetTypeID() { return typeCFSet; }
CFTypeID CFBagGetTypeID() { return typeCFBag; }
CFTypeID CFUUIDGetTypeID() { return typeCFUUID; }
CFTypeID CFTimeZoneGetTypeID() { return typeCFTimeZone; }
CFTypeID CFDateGetTypeID() { return typeCFDate; }
CFTypeID CFAttributedStringGetTypeID() { return typeCFAttributedString; }
CFTypeID CFErrorGetTypeID() { return typeCFError; }
CFTypeID CFNullGetTypeID() { return typeCFNull; }
CFTypeID CTFontGetTypeID() { return typeCTFont; }
CFTypeID CTFontCollectionGetTypeID() { return typeCTFontCollection; }
CFTypeID CTFrameGetTypeID() { return typeCTFrame; }
CFTypeID CTFramesetterGetTypeID() { return typeCTFramesetter; }
CFTypeID CTGlyphInfoGetTypeID() { return typeCTGlyphInfo; }
CFTypeID CTLineGetTypeID() { return typeCTLine; }
CFTypeID CTParagraphStyleGetTypeID() { return typeCTParagraphStyle; }
CFTypeID CTRunGetTypeID() { return typeCTRun; }
CFTypeID CTTypesetterGetTypeID() { return typeCTTypesetter; }
CFTypeID CTRunDelegateGetTypeID() { return typeCTRunDelegate; }

namespace zvk::runtime {
void registerBridgedClass(Class cls) { registerNativeSelectors(cls, {"_cfTypeID"}); }
}  // namespace zvk::runtime
