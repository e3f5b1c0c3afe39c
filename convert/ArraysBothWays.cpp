// Walking host arrays into platform arrays, and filling host string arrays.
#include "convert/ArraysBothWays.h"

#include "convert/ArrayElementsFromHost.h"
#include "convert/FolderItemsBothWays.h"
#include "convert/StringsBothWays.h"
#include "convert/VariantsFromHost.h"
#include "platform/collections/NSEnumerator.h"
#include "platform/runtime/NSException.h"
#include "platform/text/CFString.h"
#include "platform/values/NSNull.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {

namespace {

// One element with the reference held for it: the stored one (locked here when the host can) on
// hosts that expose the storage, else through `read`, the accessor of newer hosts, which gives a
// reference. Null skips the element.
template <class Element, class Read>
HostRef<Element> ownedElement(REALarray array, intptr_t index, Read read) {
  if (std::optional<Element> stored = StoredArrayElement<Element>(array, index))
    return HostRef<Element>::retain(*stored);
  return HostRef<Element>::adopt(read(array, index));
}

REALobject readObject(REALarray array, intptr_t index) {
  return REALGetArrayObject(array, static_cast<int32_t>(index));
}
REALstring readString(REALarray array, intptr_t index) {
  return REALGetArrayString(array, static_cast<int32_t>(index));
}
REALobject readThroughGetProc(REALarray array, intptr_t index) {
  REALobject element = nullptr;
  REALGetArrayValue(array, index, &element);
  return element;
}

// The walk the four array builders share: `convert` gives the platform element or nil (left out).
template <class Element, class Read, class Convert>
NSMutableArray* collect(REALarray array, bool nilWhenEmpty, Read read, Convert convert) {
  if (!array) return nullptr;
  intptr_t upperBound = REALGetArrayUBound(array);
  intptr_t count = upperBound + 1;
  if (nilWhenEmpty && count == 0) return nullptr;
  NSMutableArray* result = NSMutableArray::arrayWithCapacity(count > 0 ? static_cast<NSUInteger>(count) : 0);
  if (!result || upperBound < 0) return result;
  for (intptr_t index = 0; index <= upperBound; ++index) {
    HostRef<Element> element = ownedElement<Element>(array, index, read);
    if (!element) continue;
    if (NSObject* converted = convert(element.get())) result->addObject(converted);
  }
  return result;
}

// A folder item's POSIX path; nil when it has none.
NSObject* folderItemPath(REALobject element) {
  CFURLRef url = CreateCFURLfromFolderItem(reinterpret_cast<REALfolderItem>(element));
  if (!url) return nullptr;
  autoreleased(const_cast<NSURL*>(url));
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  return path ? autoreleased(const_cast<NSString*>(path)) : nullptr;
}

}  // namespace

NSMutableArray* CreateVariantArray(REALarray array, uint8_t nilWhenEmpty) {
  if (!array) return nullptr;
  intptr_t upperBound = REALGetArrayUBound(array);
  if (nilWhenEmpty && upperBound < 0) return nullptr;
  NSMutableArray* result =
      NSMutableArray::arrayWithCapacity(upperBound >= 0 ? static_cast<NSUInteger>(upperBound + 1) : 0);
  if (!result) return nullptr;
  // Every position is kept: an element that is nil or converts to nothing stands as NSNull, so
  // the arguments after it are not taken for earlier ones.
  for (intptr_t index = 0; index <= upperBound; ++index) {
    HostRef<REALobject> element = ownedElement<REALobject>(array, index, &readObject);
    NSObject* converted = element.get() ? GetVariantAsNSObject(element.get()) : nullptr;
    result->addObject(converted ? converted : NSNull::null());
  }
  return result;
}

NSMutableArray* CreateNSObjectArray(REALarray array) {
  return collect<REALobject>(array, false, &readObject, [](REALobject element) { return Handle(element); });
}

NSMutableArray* CreateNSStringArray(REALarray array) {
  return collect<REALstring>(array, false, &readString,
                             [](REALstring element) -> NSObject* { return NewNSString(element); });
}

NSMutableArray* CreatePathesArray(REALarray array) {
  return collect<REALobject>(array, false, &readThroughGetProc, &folderItemPath);
}

namespace {

// Null elements are left out as in the builders above; an element that is there and gives no
// path raises when `refuseUnreadable` is set (it names something, but no folder), and is left out
// otherwise. Whether a list that had elements and gives none may stand is the query's to say.
// The walk lets go of every element before raising.
template <class Element, class Read, class Convert>
NSMutableArray* collectScopes(REALarray array, Read read, Convert convert, bool refuseUnreadable) {
  if (!array) return nullptr;
  intptr_t upperBound = REALGetArrayUBound(array);
  NSMutableArray* result =
      NSMutableArray::arrayWithCapacity(upperBound >= 0 ? static_cast<NSUInteger>(upperBound + 1) : 0);
  intptr_t unreadable = -1;
  for (intptr_t index = 0; index <= upperBound; ++index) {
    NSObject* converted = nullptr;
    {
      HostRef<Element> element = ownedElement<Element>(array, index, read);
      if (!element) continue;
      converted = convert(element.get());
    }
    if (converted) {
      result->addObject(converted);
    } else if (refuseUnreadable && unreadable < 0) {
      unreadable = index;
    }
  }
  if (unreadable >= 0) {
    NSException::raise(NSInvalidArgumentException, "search scope %ld cannot be read as a path",
                       static_cast<long>(unreadable));
  }
  return result;
}

}  // namespace

NSMutableArray* CreateScopePathsArray(REALarray array) {
  return collectScopes<REALstring>(
      array, &readString,
      [](REALstring element) -> NSObject* {
        NSString* path = NewNSStringForPath(element);
        return path && path->length() > 0 ? path : nullptr;  // "" names no folder
      },
      true);
}

NSMutableArray* CreateScopeFoldersArray(REALarray array) {
  return collectScopes<REALobject>(array, &readThroughGetProc, &folderItemPath, false);
}

void FillStringArray(REALarray array, NSArray* strings) {
  if (!array || !strings) return;
  NSEnumerator* elements = strings->objectEnumerator();
  intptr_t index = 0;
  for (NSObject* element = elements->nextObject(); element; element = elements->nextObject(), ++index) {
    // An empty string, or an element that is no string, gives a null host string, inserted too.
    auto string = HostRef<REALstring>::adopt(CFString2RBStringReadable(dynamic_cast<NSString*>(element)));
    REALInsertArrayValueString(array, index, string.get());
  }
}

}  // namespace zvk::plugin
