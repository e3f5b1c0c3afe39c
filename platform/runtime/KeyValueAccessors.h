// Key-value coding's accessor search: the zero-argument methods a class answers by key, kept as
// entries of its run-time method table, so that a subclass answers its superclass's keys and a
// class defined at run time may add its own. valueForKey: (NSObject.cpp) looks them up by key.
#pragma once

#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "platform/runtime/send.h"

namespace zvk::runtime {

// An accessor's type: the receiver in, the value out (nil allowed), autoreleased or borrowed.
using KeyValueGetter = NSObject* (*)(NSObject*);

struct KeyValueAccessor {
  SEL key;
  KeyValueGetter get;
};

// Enters each accessor in cls's method table under its key (replacing a selector of that name).
ZVK_EXPORT void registerKeyValueAccessors(Class cls, std::initializer_list<KeyValueAccessor> accessors);

// The accessor that answers key (a string's UTF-16 units) for objects of cls (its own table, then
// its superclasses'); null when none does. Methods of other signatures in the tables are never
// called by key.
ZVK_EXPORT KeyValueGetter findKeyValueAccessor(Class cls, std::u16string_view key);

// The accessor of the key "description" that every object answers (ObjectStrings.cpp, where
// strings are).
ZVK_EXPORT NSObject* descriptionValue(NSObject* receiver);

// A scalar result as the platform's key-value coding returns it: an NSNumber (NSNumber.cpp).
ZVK_EXPORT NSObject* boxedKeyValue(bool value);
ZVK_EXPORT NSObject* boxedKeyValue(long long value);
ZVK_EXPORT NSObject* boxedKeyValue(unsigned long long value);
ZVK_EXPORT NSObject* boxedKeyValue(float value);
ZVK_EXPORT NSObject* boxedKeyValue(double value);

// The accessor made from a member function without parameters: accessorOf<&NSString::length>.
template <auto Member>
NSObject* accessorOf(NSObject* receiver) {
  using Result = typename MemberTraits<decltype(Member)>::Result;
  static_assert(MemberTraits<decltype(Member)>::arity == 0, "an accessor takes no arguments");
  if constexpr (std::is_pointer_v<Result>) {
    return const_cast<std::remove_const_t<std::remove_pointer_t<Result>>*>(send<Member>(receiver));
  } else if constexpr (std::is_same_v<Result, bool>) {
    return boxedKeyValue(send<Member>(receiver));
  } else if constexpr (std::is_floating_point_v<Result>) {
    return boxedKeyValue(send<Member>(receiver));
  } else if constexpr (std::is_signed_v<Result>) {
    return boxedKeyValue(static_cast<long long>(send<Member>(receiver)));
  } else {
    return boxedKeyValue(static_cast<unsigned long long>(send<Member>(receiver)));
  }
}

}  // namespace zvk::runtime
