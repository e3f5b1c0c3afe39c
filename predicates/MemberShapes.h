// The shapes the members of the four predicate and expression classes share: host strings from
// platform strings, the Handle of an argument object, constructors that refuse a second call, and
// object arrays filled element by element so that a platform exception leaves what was built.
#pragma once

#include "convert/Strings.h"
#include "include/zvk/host_functions.h"
#include "platform/collections/NSArray.h"
#include "platform/predicate/NSExpression.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/send.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin::predicates {

// A host string for a member's string result; null for nil.
inline REALstring hostString(NSString* string) { return CFString2RBString(string); }

// The platform object an argument object wraps, as the platform class the member needs: nil for a
// nil object or a Handle of another class (the platform then rejects nil where it needs a value).
template <class T>
T* handleOf(REALobject object) {
  return object == nullptr ? nullptr : dynamic_cast<T*>(Handle(object));
}

// `object` with one more retain (the caller's), nil for nil: for the factories' autoreleased results.
inline NSObject* retainedOrNil(NSObject* object) { return object == nullptr ? nullptr : object->retain(); }

// The first step of the constructors that build an object once: true, after raising the host
// exception for it, when the object already holds one.
inline bool refusedAsConstructedAlready(REALobject instance) {
  if (Handle(instance) == nullptr) return false;
  RaiseException(kConstructorCalledTooOften);
  return true;
}

// Their next steps: `make` gives, inside the guard, the +1 object (or nil) that Handle takes
// over, and the instances dictionary learns this host object as its wrapper.
template <class Make>
void adoptAsHandle(REALobject instance, Make make) {
  guarded([&] { setHandle(instance, make()); });
  NSObject* handle = Handle(instance);
  if (handle != nullptr && InstancesDictionary != nullptr)
    CFDictionarySetValue(InstancesDictionary, handle, instance);
}

template <class Make>
void constructOnce(REALobject instance, Make make) {
  if (!refusedAsConstructedAlready(instance)) adoptAsHandle(instance, make);
}

// The shape of the constructors that may run again: `make` gives a +1 object (alloc and init)
// inside the guard, which replaces the one held before. On a platform exception Handle stays.
template <class Make>
void constructAgain(REALobject instance, Make make) {
  guarded([&] {
    NSObject* made = make();
    NSObject* previous = Handle(instance);
    setHandle(instance, made);
    if (previous != nullptr) {
      // The replaced object no longer has this host object as its wrapper.
      if (InstancesDictionary != nullptr && CFDictionaryGetValue(InstancesDictionary, previous) == instance)
        CFDictionaryRemoveValue(InstancesDictionary, previous);
      previous->release();
    }
  });
}

// The shape of the shared factories: CocoaInit, then inside the guard the platform object that
// `make` gives (autoreleased, or nil) wrapped as a host object.
template <class Make>
REALobject sharedPredicate(Make make) {
  CocoaInit();
  return guarded([&] { return NewNSPredicateZVK(make()); });
}
template <class Make>
REALobject sharedExpression(Make make) {
  CocoaInit();
  return guarded([&] { return NewNSExpressionZVK(make()); });
}

// An empty host array of element type `type` made before the guard, then filled inside it with
// `convert(element)` for each element of `elements()` in order, each at the next index through
// `insert`; `convert` gives one reference or null (inserted too, so that positions match), which
// `unlock` drops once the array holds its own. After a platform exception the array holds what
// was inserted so far.
template <class Elements, class Convert, class Insert, class Unlock>
REALarray filledArrayOf(int32_t type, Elements elements, Convert convert, Insert insert, Unlock unlock) {
  REALarray array = REALCreateArray(type, -1);
  guarded([&] {
    NSArray* list = elements();
    if (list == nullptr) return;
    NSEnumerator* enumerator = list->objectEnumerator();
    intptr_t index = 0;
    while (NSObject* element = enumerator->nextObject()) {
      auto converted = convert(element);
      insert(array, index++, converted);
      if (converted != nullptr) unlock(converted);
    }
  });
  return array;
}

// A host object array of the converted elements (a null conversion inserts a nil entry).
template <class Elements, class Convert>
REALarray objectArrayOf(Elements elements, Convert convert) {
  return filledArrayOf(abi::kArrayOfObjects, elements, convert, &REALInsertArrayValueObject, &REALUnlockObject);
}

}  // namespace zvk::plugin::predicates
