// Host variants to platform objects: dispatch on the variant's type code, arrays element by
// element, and object variants through an ordered chain of host class tests.
#include "convert/VariantsFromHost.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "convert/ArrayElementsFromHost.h"
#include "convert/DatesBothWays.h"
#include "convert/DictionariesFromHost.h"
#include "convert/FolderItemsBothWays.h"
#include "convert/StringsBothWays.h"
#include "platform/collections/NSArray.h"
#include "platform/text/CFString.h"
#include "platform/values/NSData.h"
#include "platform/values/NSNumber.h"
#include "platform/values/NSValue.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {

namespace {

// ---- type codes ----

// What a type code stands for. Arrays name their element kind.
enum class VariantKind {
  Int32,
  Int64,
  Single,
  Double,
  Date,
  String,
  Object,
  Boolean,
  // Every kind from Int32Array down is an array kind: GetVariantAsNSObject has a case for each
  // scalar kind and sends all the rest to arrayOf through its default branch.
  Int32Array,
  Int64Array,
  SingleArray,
  DoubleArray,
  DateArray,
  StringArray,
  ObjectArray,
  BooleanArray,
  // Text array elements are read as RuntimeText and turned into strings through textString.
  TextArray,
};

// One row per code, and several codes may share a kind: 2 and 16 both read as Int32, and seven
// codes read as String.
struct TypeCodeRow {
  int32_t code;
  VariantKind kind;
};

// Every code not listed (0, 1, 10, 12 to 15, 17, 22, 24 to 36, 0x1006, 0x100A, ...) gives nil.
constexpr TypeCodeRow kTypeCodes[] = {
    {2, VariantKind::Int32},
    {16, VariantKind::Int32},
    {3, VariantKind::Int64},
    {4, VariantKind::Single},
    {5, VariantKind::Double},
    {6, VariantKind::Double},
    {7, VariantKind::Date},
    {8, VariantKind::String},
    {18, VariantKind::String},
    {19, VariantKind::String},
    {20, VariantKind::String},
    {21, VariantKind::String},
    {23, VariantKind::String},
    {37, VariantKind::String},
    {9, VariantKind::Object},
    {11, VariantKind::Boolean},
    {0x1002, VariantKind::Int32Array},
    {0x1003, VariantKind::Int64Array},
    {0x1004, VariantKind::SingleArray},
    {0x1005, VariantKind::DoubleArray},
    {0x1007, VariantKind::DateArray},
    {0x1008, VariantKind::StringArray},
    {0x1009, VariantKind::ObjectArray},
    {0x100B, VariantKind::BooleanArray},
    {0x1025, VariantKind::TextArray},
};

// A linear search of kTypeCodes, so a code listed twice would take its first row. An unlisted code
// gives null, which GetVariantAsNSObject turns into nil.
const TypeCodeRow* rowFor(int32_t code) {
  auto row = std::find_if(std::begin(kTypeCodes), std::end(kTypeCodes),
                          [code](const TypeCodeRow& r) { return r.code == code; });
  return row == std::end(kTypeCodes) ? nullptr : row;
}

// ---- strings and texts ----

NSString* emptyString() { return NSSTR(""); }

// Used where a nil would otherwise be lost. arrayOf skips nil elements, so an unreadable string
// element stays in place as an empty string and later elements keep their indexes.
NSString* stringOrEmpty(NSString* text) { return text ? text : emptyString(); }

// A host string's text, the string released; the empty string when it has none.
NSString* takeString(REALstring string) {
  // Adopting first releases the host string on every path, including when NewNSString gives nil.
  const auto taken = HostRef<REALstring>::adopt(string);
  return stringOrEmpty(NewNSString(taken.get()));
}

// Hands the CFString, bridged to NSString, to the autorelease pool, so callers of textString never
// release it.
NSString* autoreleasedCFString(CFStringRef string) { return autoreleased(const_cast<NSString*>(string)); }

// A host text's characters: the host's copy, else through a temporary variant's string.
NSString* textString(RuntimeText text) {
  // A null text gives nil here, which arrayElement turns into an empty string.
  if (!text) return nullptr;
  // First route: the host copies the text straight into a CFString.
  if (CFStringRef copied = REALCopyTextCFString(text)) return autoreleasedCFString(copied);
  // Fallback route: wrap the text in a temporary variant and read its string. Both the variant and
  // the string are released by their guards when this returns.
  const auto variant = HostRef<REALobject>::adopt(REALNewVariantText(text));
  if (!variant) return nullptr;
  const auto string = HostRef<REALstring>::adopt(REALGetVariantString(variant.get()));
  return string ? autoreleasedCFString(REALGetStringCFString(string.get(), 0)) : nullptr;
}

// ---- arrays ----

// A host date's NSDate; the date reference released.
NSObject* takeDate(REALobject date) {
  // NewNSDate reads the date while the guard still holds it; the reference is released on return.
  const auto taken = HostRef<REALobject>::adopt(date);
  return NewNSDate(taken.get());
}

// Element `index` of an array of `kind` as a platform object; nil leaves it out.
NSObject* arrayElement(REALarray array, intptr_t index, VariantKind kind) {
  switch (kind) {
    // Int32 elements go through numberWithLong, the same way scalar Int32 variants do in
    // GetVariantAsNSObject.
    case VariantKind::Int32Array: return NSNumber::numberWithLong(ReadArrayElement<int32_t>(array, index).get());
    case VariantKind::Int64Array: return NSNumber::numberWithLongLong(ReadArrayElement<int64_t>(array, index).get());
    case VariantKind::SingleArray: return NSNumber::numberWithFloat(ReadArrayElement<float>(array, index).get());
    case VariantKind::DoubleArray: return NSNumber::numberWithDouble(ReadArrayElement<double>(array, index).get());
    // Boolean elements are read as one byte each, and any non-zero byte is YES.
    case VariantKind::BooleanArray: return NSNumber::numberWithBool(ReadArrayElement<uint8_t>(array, index).get() != 0);
    // A date element that gives nil is left out by arrayOf, so every later element moves down one
    // index.
    case VariantKind::DateArray: return NewNSDate(ReadArrayElement<REALobject>(array, index).get());
    case VariantKind::StringArray: return stringOrEmpty(NewNSString(ReadArrayElement<REALstring>(array, index).get()));
    // Object elements recurse through GetVariantAsNSObject, so an element that is itself an array
    // variant becomes a nested NSMutableArray.
    case VariantKind::ObjectArray: return GetVariantAsNSObject(ReadArrayElement<REALobject>(array, index).get());
    case VariantKind::TextArray: return stringOrEmpty(textString(ReadArrayElement<RuntimeText>(array, index).get()));
    // Never reached from arrayOf's callers, since only array kinds get here.
    default: return nullptr;
  }
}

// An array variant is the host array itself.
NSMutableArray* arrayOf(REALobject variant, VariantKind kind) {
  // The variant pointer is reinterpreted as the host array itself; nothing is copied or retained
  // here.
  auto array = reinterpret_cast<REALarray>(variant);
  NSMutableArray* result = NSMutableArray::array();
  // The upper bound is inclusive: a bound of 2 visits indexes 0, 1 and 2. Any negative bound runs
  // no iteration and gives an empty array.
  intptr_t upperBound = REALGetArrayUBound(array);
  for (intptr_t index = 0; index <= upperBound; ++index) {
    // Nil elements are skipped, so result indexes can differ from host indexes.
    if (NSObject* element = arrayElement(array, index, kind)) result->addObject(element);
  }
  return result;
}

// ---- object variants ----

bool isInstanceOf(REALobject object, const char* className) {
  // A class name the host does not know gives a null class and so false, without calling
  // REALObjectIsA.
  REALclassRef cls = REALGetClassRef(className);
  return cls != nullptr && REALObjectIsA(object, cls);
}

// The bytes of the instance data, where wrapper classes keep their values.
const unsigned char* instanceData(REALobject object) {
  // newGeometry in ValuesToHost.cpp writes through the same instanceDataOffset, so reads here
  // start where those writes start.
  return reinterpret_cast<const unsigned char*>(object) + instanceDataOffset();
}

template <class Value>
Value storedValue(REALobject object) {
  // memcpy instead of a cast makes no assumption about the alignment or aliasing of the instance
  // data.
  Value value;
  // Value may be a pointer (a wrapper's reference): its bytes are what the instance data holds.
  std::memcpy(&value, instanceData(object), sizeof value);  // NOLINT(bugprone-sizeof-expression)
  return value;
}

NSObject* memoryBlockData(REALobject object) {
  // Retained, not adopted: the caller's reference to the variant stays as it was, and this guard
  // only keeps the block alive while its bytes are copied.
  const auto block = HostRef<REALmemoryBlock>::retain(reinterpret_cast<REALmemoryBlock>(object));
  // A negative size is clamped to 0. Zero size or a null pointer then gives nil rather than empty
  // NSData.
  intptr_t size = std::max<intptr_t>(REALMemoryBlockGetSize(block.get()), 0);
  const void* bytes = REALMemoryBlockGetPtr(block.get());
  return bytes != nullptr && size != 0 ? NSData::dataWithBytes(bytes, static_cast<NSUInteger>(size)) : nullptr;
}

NSObject* folderItemURL(REALobject object) {
  // The URL that CreateCFURLfromFolderItem makes is handed to the autorelease pool.
  return autoreleased(const_cast<NSURL*>(CreateCFURLfromFolderItem(reinterpret_cast<REALfolderItem>(object))));
}

// The time values are class methods the sibling plug-in adds to NSValue. Sent only when NSValue
// answers them: without the sibling plug-in the message would raise instead of giving nil.
using TimeValueMethod = NSObject*(REALobject);
// For example, a QTKitTimeZVK object with no sibling plug-in loaded gives nil here instead of an
// exception.
NSObject* timeValue(REALobject object, SEL selector) {
  Class valueClass = NSValue::classObject();
  if (!class_respondsToClassSelector(valueClass, selector)) return nullptr;
  // The host object itself is the only argument; the sibling's class method builds the NSValue
  // from it.
  return objc_msgSendClass<TimeValueMethod>(valueClass, selector, object);
}

// What a matching host class gives.
enum class ClassResult {
  // Handle passes the object to Handle(). Size, Rect, Range and Point copy the stored struct into
  // an NSValue. The five time kinds ask NSValue through timeValue, and CFObject reads data word 0
  // directly.
  Handle,
  Size,
  Rect,
  Range,
  Point,
  QTTime,
  QTTimeRange,
  CMTimeMapping,
  CMTimeRange,
  CMTime,
  CFObject
};

// One link of the chain: a host class name and what an instance of it gives.
struct ClassRow {
  const char* name;
  ClassResult result;
};

using R = ClassResult;
// Tested in this order; the first class the object is an instance of (or of a subclass) decides.
constexpr ClassRow kClassChain[] = {
    {"NSPathComponentCellZVK", R::Handle},
    {"NSPathCellZVK", R::Handle},
    {"NSPathControlZVK", R::Handle},
    {"NSObjectZVK", R::Handle},
    {"NSPipeZVK", R::Handle},
    {"NSTaskZVK", R::Handle},
    {"NSFileHandleZVK", R::Handle},
    {"NSClipViewZVK", R::Handle},
    {"NSAnimationZVK", R::Handle},
    {"NSCoderZVK", R::Handle},
    {"NSTimeZoneZVK", R::Handle},
    {"NSDateComponentsZVK", R::Handle},
    {"NSAnimationContextZVK", R::Handle},
    {"NSTimerZVK", R::Handle},
    {"NSBoxZVK", R::Handle},
    {"NSComboBoxZVK", R::Handle},
    {"NSImageViewZVK", R::Handle},
    {"NSPopUpButtonZVK", R::Handle},
    {"NSTextFieldZVK", R::Handle},
    {"NSSearchFieldCellZVK", R::Handle},
    {"NSSecureTextFieldZVK", R::Handle},
    {"NSSecureTextFieldCellZVK", R::Handle},
    {"NSApplicationZVK", R::Handle},
    {"NSSearchFieldZVK", R::Handle},
    {"NSTabViewZVK", R::Handle},
    {"NSTabViewItemZVK", R::Handle},
    {"NSStepperZVK", R::Handle},
    {"NSURLRequestZVK", R::Handle},
    {"NSURLDownloadZVK", R::Handle},
    {"NSURLConnectionZVK", R::Handle},
    {"NSFontPanelZVK", R::Handle},
    {"NSFontManagerZVK", R::Handle},
    {"NSImageZVK", R::Handle},
    {"NSImageRepZVK", R::Handle},
    {"NSAffineTransformZVK", R::Handle},
    {"NSFontZVK", R::Handle},
    {"NSToolbarItemZVK", R::Handle},
    {"NSToolbarZVK", R::Handle},
    {"NSScreenZVK", R::Handle},
    {"NSCharacterSetZVK", R::Handle},
    {"NSTextStorageZVK", R::Handle},
    {"NSColorZVK", R::Handle},
    {"NSAttributedStringZVK", R::Handle},
    {"NSAssertionHandlerZVK", R::Handle},
    {"NSMenuZVK", R::Handle},
    {"NSFontDescriptorZVK", R::Handle},
    {"NSMenuItemZVK", R::Handle},
    {"NSErrorZVK", R::Handle},
    {"NSViewControllerZVK", R::Handle},
    {"NSWindowControllerZVK", R::Handle},
    {"NSHTTPCookieZVK", R::Handle},
    {"NSHTTPCookieStorageZVK", R::Handle},
    {"NSPasteboardZVK", R::Handle},
    {"NSBundleZVK", R::Handle},
    {"NSEnumeratorZVK", R::Handle},
    {"NSDirectoryEnumeratorZVK", R::Handle},
    {"NSRunningApplicationZVK", R::Handle},
    {"NSURLCacheZVK", R::Handle},
    {"NSCellZVK", R::Handle},
    {"NSFileManagerZVK", R::Handle},
    {"NSSoundZVK", R::Handle},
    {"NSBezierPathZVK", R::Handle},
    {"NSCursorZVK", R::Handle},
    {"NSEventZVK", R::Handle},
    {"NSIndexSetZVK", R::Handle},
    {"NSCalendarZVK", R::Handle},
    {"NSViewZVK", R::Handle},
    {"NSWindowZVK", R::Handle},
    {"NSColorListZVK", R::Handle},
    {"NSColorSpaceZVK", R::Handle},
    {"NSTableColumnZVK", R::Handle},
    {"NSUndoManagerZVK", R::Handle},
    {"NSScrollerZVK", R::Handle},
    {"NSResponderZVK", R::Handle},
    {"NSFileWrapperZVK", R::Handle},
    {"NSTextAttachmentZVK", R::Handle},
    {"NSTextFieldCellZVK", R::Handle},
    {"NSTextZVK", R::Handle},
    {"NSTableHeaderViewZVK", R::Handle},
    {"NSOperationZVK", R::Handle},
    {"NSNotificationZVK", R::Handle},
    {"NSNotificationCenterZVK", R::Handle},
    {"NSDistributedNotificationCenterZVK", R::Handle},
    {"QuartzFilterZVK", R::Handle},
    {"NSUserDefaultsZVK", R::Handle},
    {"NSDockTileZVK", R::Handle},
    {"NSLocaleZVK", R::Handle},
    {"NSAppleEventDescriptorZVK", R::Handle},
    {"NSAppleScriptZVK", R::Handle},
    {"NSTableViewZVK", R::Handle},
    {"NSLayoutManagerZVK", R::Handle},
    {"NSTextContainerZVK", R::Handle},
    {"NSTextViewZVK", R::Handle},
    {"NSTextTabZVK", R::Handle},
    {"NSParagraphStyleZVK", R::Handle},
    {"NSDraggingImageComponentZVK", R::Handle},
    {"NSPasteboardItemZVK", R::Handle},
    {"NSRunLoopZVK", R::Handle},
    {"NSMetadataQueryZVK", R::Handle},
    {"NSMetadataItemZVK", R::Handle},
    {"NSPredicateZVK", R::Handle},
    {"NSCompoundPredicateZVK", R::Handle},
    {"NSSortDescriptorZVK", R::Handle},
    {"NSMetadataQueryResultGroupZVK", R::Handle},
    {"NSComparisonPredicateZVK", R::Handle},
    {"NSExpressionZVK", R::Handle},
    {"WebUIDelegateZVK", R::Handle},
    {"WebResourceLoadDelegateZVK", R::Handle},
    {"WebFrameLoadDelegateZVK", R::Handle},
    {"WebDownloadDelegateZVK", R::Handle},
    {"DRBurnZVK", R::Handle},
    {"PDFAnnotationZVK", R::Handle},
    {"PDFActionZVK", R::Handle},
    {"NSSizeZVK", R::Size},
    {"NSRectZVK", R::Rect},
    {"NSRangeZVK", R::Range},
    {"NSPointZVK", R::Point},
    {"QTKitTimeZVK", R::QTTime},
    {"QTKitTimeRangeZVK", R::QTTimeRange},
    {"CMTimeMappingZVK", R::CMTimeMapping},
    {"CMTimeRangeZVK", R::CMTimeRange},
    {"CMTimeZVK", R::CMTime},
    {"WebPolicyDelegateZVK", R::Handle},
    {"CFObjectZVK", R::CFObject},
    {"CGColorZVK", R::Handle},
    {"CGFontZVK", R::Handle},
    {"CGImageZVK", R::Handle},
    {"CGColorSpaceZVK", R::Handle},
    {"CGPathZVK", R::Handle},
    {"CGContextZVK", R::Handle},
    {"CGLayerZVK", R::Handle},
};
// Pins the chain's length, so adding or dropping a row fails to compile until this count is
// changed too.
static_assert(std::size(kClassChain) == 131);

// The switch names every enumerator, so the trailing null return runs only for a value outside the
// enumeration.
NSObject* classResult(REALobject object, ClassResult result) {
  switch (result) {
    case R::Handle: return Handle(object);
    case R::Size: return NSValue::valueWithSize(storedValue<NSSize>(object));
    case R::Rect: return NSValue::valueWithRect(storedValue<NSRect>(object));
    case R::Range: return NSValue::valueWithRange(storedValue<NSRange>(object));
    case R::Point: return NSValue::valueWithPoint(storedValue<NSPoint>(object));
    case R::QTTime: return timeValue(object, "valueWithQTTimeZVK:");
    case R::QTTimeRange: return timeValue(object, "valueWithQTTimeRangeZVK:");
    case R::CMTimeMapping: return timeValue(object, "valueWithCMTimeMappingZVK:");
    case R::CMTimeRange: return timeValue(object, "valueWithCMTimeRangeZVK:");
    case R::CMTime: return timeValue(object, "valueWithCMTimeZVK:");
    // The CoreFoundation reference lies in data word 0, where the other wrappers keep Handle.
    case R::CFObject: return storedValue<NSObject*>(object);
  }
  return nullptr;
}

// Host objects of other classes travel inside the sibling plug-in's carrier.
using WrapMethod = NSObject*(REALobject);
NSObject* wrappedHostObject(REALobject object) {
  // The class is looked up anew on each call; while no such class is registered, the object gives
  // nil.
  Class wrapper = objc_lookUpClass("ZVKREALobjectWrapper");
  return wrapper != nullptr ? objc_msgSendClass<WrapMethod>(wrapper, "wrap:", object) : nullptr;
}

// Memory blocks, then folder items, then dictionaries are tested before the class chain. An object
// that matches several tests takes the first one.
NSObject* objectOf(REALobject object) {
  if (isInstanceOf(object, "MemoryBlock")) return memoryBlockData(object);
  // Anything the host finds this framework method on is treated as a folder item, whatever its
  // class.
  if (REALLoadObjectMethod(object, abi::FrameworkMethods::kTrueItem) != nullptr) return folderItemURL(object);
  if (isInstanceOf(object, "Dictionary")) return NewNSDictionary(object);
  // A linear walk of up to 131 names, each resolved through REALGetClassRef on every call. A
  // wrapper subclass matches its own row only if no earlier row names one of its ancestors.
  for (const ClassRow& row : kClassChain) {
    if (isInstanceOf(object, row.name)) return classResult(object, row.result);
  }
  // Host objects that no test matched travel inside the carrier class instead.
  return wrappedHostObject(object);
}

// ---- scalars ----

NSObject* dateOf(REALobject variant) {
  REALobject date = nullptr;
  // A failed property read gives nil. On success takeDate takes over the returned date reference
  // and releases it.
  if (!REALGetPropValueObject(variant, "DateValue", &date)) return nullptr;
  return takeDate(date);
}

}  // namespace

// For example, type code 16 is read through REALGetVariantInt32 into an NSNumber, 0x1002 goes to
// arrayOf as an Int32 array, and 12 gives nil.
NSObject* GetVariantAsNSObject(REALobject variant) {
  if (!variant) return nullptr;
  // A null variant has already returned; an unlisted type code returns nil next.
  const TypeCodeRow* row = rowFor(REALGetVariantType(variant));
  if (!row) return nullptr;
  switch (row->kind) {
    case VariantKind::Int32: return NSNumber::numberWithLong(REALGetVariantInt32(variant));
    case VariantKind::Int64: return NSNumber::numberWithLongLong(REALGetVariantInt64(variant));
    case VariantKind::Single: return NSNumber::numberWithFloat(REALGetVariantSingle(variant));
    case VariantKind::Double: return NSNumber::numberWithDouble(REALGetVariantDouble(variant));
    case VariantKind::Date: return dateOf(variant);
    // A string variant never gives nil: a string the host cannot give becomes the empty string.
    case VariantKind::String: return takeString(REALGetVariantString(variant));
    case VariantKind::Object: return objectOf(variant);
    // A BOOL is the integer's low byte: 256 is NO.
    case VariantKind::Boolean: return NSNumber::numberWithBool(static_cast<uint8_t>(REALGetVariantInt32(variant)) != 0);
    // Only array kinds remain here, since each scalar kind has its own case above.
    default: return arrayOf(variant, row->kind);
  }
}

}  // namespace zvk::plugin
