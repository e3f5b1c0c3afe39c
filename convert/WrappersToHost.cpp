// The steps that wrap objects by the platform class they are a kind of: path controls, the wrapper
// table for objects of other roots, and the classes that exist only on some systems or only once
// the sibling plug-in has loaded, all looked up by name.
#include <array>
#include <cstdint>
#include <cstdio>

#include "convert/VariantsToHostSteps.h"
#include "platform/collections/NSSortDescriptor.h"
#include "platform/events/NSNotification.h"
#include "platform/values/NSValue.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {

namespace {

// A platform class by name, remembered once found (classes are never removed; a class that is
// missing is asked for again, since a plug-in may define it later).
Class lookUpOnce(const char* name, Class& found) {
  if (found == nullptr) found = objc_lookUpClass(name);
  return found;
}

// Wrapper host classes are named after the platform class with "ZVK" appended.
struct HostClassName {
  explicit HostClassName(const char* className) { std::snprintf(text, sizeof text, "%sZVK", className); }
  char text[64];
};

REALobject wrapByClassName(const char* className, NSObject* object) {
  return NewWrapperZVK(HostClassName(className).text, object);
}

// Classes whose wrapper is simply named after them, tried in order.
template <size_t Count>
struct NamedClasses {
  const std::array<const char*, Count> names;
  std::array<Class, Count> found{};

  VariantStep wrap(NSObject* object) {
    for (size_t i = 0; i < Count; ++i) {
      Class cls = lookUpOnce(names[i], found[i]);
      if (cls != nullptr && object->isKindOfClass(cls)) return wrapByClassName(names[i], object);
    }
    return std::nullopt;
  }
};

NamedClasses<3> pathControls{{"NSPathComponentCell", "NSPathCell", "NSPathControl"}};
NamedClasses<2> optionalClasses{{"NSDraggingImageComponent", "QuartzFilter"}};

// ---- the wrapper table ----

enum class Wrapping : uint8_t {
  byName,        // a wrapper named after the row's class, entered in the instances dictionary
  byClassChain,  // NewNSObjectZVK(object, row's class)
  view,          // the sibling plug-in's NSValue NewQTKitNSViewZVK: first, then as byClassChain
  notification,  // the fixed wrapping functions of WrapperObjects.h
  metadataItem,
  predicate,
  sortDescriptor,
  resultGroup,
  expression,
};

struct WrapperRow {
  const char* className;
  Wrapping wrapping;
};

constexpr Wrapping N = Wrapping::byName;
constexpr Wrapping C = Wrapping::byClassChain;

// Tried in exactly this order: a class that descends from an earlier row's class is caught there.
constexpr WrapperRow kWrapperRows[] = {
    {"NSPipe", N},
    {"NSTask", N},
    {"NSFileHandle", N},
    {"NSClipView", N},
    {"NSAnimation", N},
    {"NSCoder", N},
    {"NSTimeZone", N},
    {"NSDateComponents", N},
    {"NSAnimationContext", N},
    {"NSTimer", N},
    {"NSBox", N},
    {"NSComboBox", N},
    {"NSImageView", N},
    {"NSPopUpButton", N},
    {"NSTextField", N},
    {"NSSearchFieldCell", N},
    {"NSSecureTextField", N},
    {"NSSecureTextFieldCell", N},
    {"NSApplication", N},
    {"NSSearchField", N},
    {"NSTabView", N},
    {"NSTabViewItem", N},
    {"NSStepper", N},
    {"NSURLRequest", N},
    {"NSURLDownload", N},
    {"NSURLConnection", N},
    {"NSFontPanel", N},
    {"NSFontManager", N},
    {"NSImage", N},
    {"NSImageRep", C},
    {"NSAffineTransform", N},
    {"NSFont", N},
    {"NSToolbarItem", N},
    {"NSToolbar", N},
    {"NSScreen", N},
    {"NSCharacterSet", N},
    {"NSTextStorage", N},
    {"NSColor", N},
    {"NSAttributedString", C},
    {"NSAssertionHandler", N},
    {"NSMenu", N},
    {"NSFontDescriptor", N},
    {"NSMenuItem", N},
    {"NSError", N},
    {"NSViewController", N},
    {"NSWindowController", N},
    {"NSHTTPCookie", N},
    {"NSHTTPCookieStorage", N},
    {"NSPasteboard", N},
    {"NSBundle", N},
    {"NSEnumerator", N},
    {"NSDirectoryEnumerator", N},
    {"NSRunningApplication", N},
    {"NSURLCache", N},
    {"NSCell", C},
    {"NSFileManager", N},
    {"NSSound", N},
    {"NSBezierPath", N},
    {"NSCursor", N},
    {"NSEvent", N},
    {"NSIndexSet", C},
    {"NSCalendar", N},
    {"NSView", Wrapping::view},
    {"NSWindow", C},
    {"NSColorList", N},
    {"NSColorSpace", N},
    {"NSTableColumn", N},
    {"NSUndoManager", N},
    {"NSScroller", N},
    {"NSResponder", C},
    {"NSTextFieldCell", C},
    {"NSText", C},
    {"NSTableHeaderView", N},
    {"NSOperation", N},
    {"NSNotification", Wrapping::notification},
    {"NSNotificationCenter", C},
    {"NSDistributedNotificationCenter", N},
    {"NSUserDefaults", N},
    {"NSDockTile", N},
    {"NSLocale", N},
    {"NSAppleEventDescriptor", N},
    {"NSAppleScript", N},
    {"NSTableView", N},
    {"NSLayoutManager", N},
    {"NSTextContainer", N},
    {"NSTextView", C},
    {"NSTextTab", N},
    {"NSParagraphStyle", N},
    {"NSPasteboardItem", N},
    {"NSRunLoop", N},
    {"NSMetadataQuery", N},
    {"NSMetadataItem", Wrapping::metadataItem},
    {"NSPredicate", Wrapping::predicate},
    {"NSCompoundPredicate", N},
    {"NSSortDescriptor", Wrapping::sortDescriptor},
    {"NSMetadataQueryResultGroup", Wrapping::resultGroup},
    {"NSComparisonPredicate", N},
    {"NSFileWrapper", N},
    {"NSTextAttachment", N},
    {"NSExpression", Wrapping::expression},
};
static_assert(std::size(kWrapperRows) == 100);

std::array<Class, std::size(kWrapperRows)> wrapperClasses{};

// The sibling plug-in's class method on NSValue for views of its own kind.
constexpr SEL kNewQTKitNSView = "NewQTKitNSViewZVK:";

REALobject viewVariant(NSObject* object, Class viewClass) {
  Class valueClass = NSValue::classObject();
  if (class_respondsToClassSelector(valueClass, kNewQTKitNSView)) {
    if (REALobject view = objc_msgSendClass<REALobject(NSObject*)>(valueClass, kNewQTKitNSView, object)) return view;
  }
  return NewNSObjectZVK(object, viewClass);
}

REALobject wrapAsRow(const WrapperRow& row, Class cls, NSObject* object) {
  switch (row.wrapping) {
    case Wrapping::byName: return wrapByClassName(row.className, object);
    case Wrapping::byClassChain: return NewNSObjectZVK(object, cls);
    case Wrapping::view: return viewVariant(object, cls);
    case Wrapping::notification: {
      auto* notification = dynamic_cast<NSNotification*>(object);
      return notification != nullptr ? NewNSNotificationZVK(notification) : nullptr;
    }
    case Wrapping::metadataItem: return NewNSMetadataItemZVK(object);
    case Wrapping::predicate: return NewNSPredicateZVK(object);
    case Wrapping::sortDescriptor: {
      auto* descriptor = dynamic_cast<NSSortDescriptor*>(object);
      return descriptor != nullptr ? NewNSSortDescriptorZVK(descriptor) : nullptr;
    }
    case Wrapping::resultGroup: return NewNSMetadataQueryResultGroupZVK(object);
    case Wrapping::expression: return NewNSExpressionZVK(object);
  }
  return nullptr;
}

// The sibling plug-in's platform class carrying a host object, and its selector giving it back
// with one reference for the caller.
constexpr const char* kREALobjectWrapperClass = "ZVKREALobjectWrapper";
constexpr SEL kUnwrap = "unwrap";
Class realObjectWrapperClass = nullptr;

}  // namespace

VariantStep PathControlVariant(NSObject* object) { return pathControls.wrap(object); }

VariantStep WrapperTableVariant(NSObject* object) {
  for (size_t i = 0; i < std::size(kWrapperRows); ++i) {
    Class cls = lookUpOnce(kWrapperRows[i].className, wrapperClasses[i]);
    if (cls != nullptr && object->isKindOfClass(cls)) return wrapAsRow(kWrapperRows[i], cls, object);
  }
  return std::nullopt;
}

VariantStep NamedClassVariant(NSObject* object) {
  if (VariantStep wrapped = optionalClasses.wrap(object)) return wrapped;
  Class wrapperClass = lookUpOnce(kREALobjectWrapperClass, realObjectWrapperClass);
  if (wrapperClass != nullptr && object->isKindOfClass(wrapperClass)) {
    return objc_msgSend<REALobject()>(object, kUnwrap);
  }
  return std::nullopt;
}

}  // namespace zvk::plugin
