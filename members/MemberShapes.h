// The shapes the members of the plug-in's seven classes share. One adapter makes every instance
// member from its message: Handle, then inside the guard the host arguments converted in, the
// message sent, and its result converted out (member<>, setter<>). Beside it: the constructors
// that build the Handle, the shared factories, and the Handle of an argument object.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "convert/ArraysBothWays.h"
#include "convert/StringsBothWays.h"
#include "include/zvk/host_functions.h"
#include "platform/collections/NSArray.h"
#include "platform/runtime/send.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {

// ---- converting a message's result for the host ----

// The result as the message gives it (booleans, doubles, nothing).
struct AsIs {};
inline constexpr AsIs asIs{};

// A host object array, one element per element of the message's NSArray, each converted by
// `element` to one reference or null (inserted too, so that positions match).
template <REALobject (*element)(NSObject*)>
struct ObjectArray {};
// A host string array, the same way.
template <REALstring (*element)(NSObject*)>
struct StringArray {};
// A host string array of an array of strings, an element of another kind as a null string
// (FillStringArray).
struct StringArrayOfStrings {};

// The result the message gives, or `failed` (instead of the empty value) when it raises.
template <auto failed>
struct OrOnFailure {};

// A platform count or enumeration value as the host's Integer.
struct AsInteger {};
inline constexpr AsInteger asInteger{};

// ---- converting the host's arguments for the message ----

// An argument passed on as the host gives it.
template <class T>
T passed(T value) {
  return value;
}

// An index from the host; the platform judges it (one past the end raises there).
inline NSUInteger asIndex(intptr_t index) { return static_cast<NSUInteger>(index); }

// The platform object an argument object wraps, as the platform class the message needs: nil for
// a nil object or a Handle of another class (the platform then rejects nil where it needs a value).
template <class T>
T* handleOf(REALobject object) {
  return object == nullptr ? nullptr : dynamic_cast<T*>(Handle(object));
}

namespace detail {

template <class Converter>
struct HostParameter;
template <class Result, class Parameter>
struct HostParameter<Result (*)(Parameter)> {
  using type = Parameter;
};
template <auto Converter>
using HostParameterOf = typename HostParameter<decltype(Converter)>::type;

template <class Kind>
struct ArrayResult : std::false_type {};
template <REALobject (*element)(NSObject*)>
struct ArrayResult<ObjectArray<element>> : std::true_type {
  static constexpr bool elementwise = true;
  static constexpr int32_t type = abi::kArrayOfObjects;
  static constexpr auto convert = element;
  static constexpr auto insert = &REALInsertArrayValueObject;
};
template <REALstring (*element)(NSObject*)>
struct ArrayResult<StringArray<element>> : std::true_type {
  static constexpr bool elementwise = true;
  static constexpr int32_t type = abi::kArrayOfStrings;
  static constexpr auto convert = element;
  static constexpr auto insert = &REALInsertArrayValueString;
};
template <>
struct ArrayResult<StringArrayOfStrings> : std::true_type {
  static constexpr bool elementwise = false;
  static constexpr int32_t type = abi::kArrayOfStrings;
};

template <class Kind>
struct FailureValue : std::false_type {};
template <auto failed>
struct FailureValue<OrOnFailure<failed>> : std::true_type {
  static constexpr auto value = failed;
};

// The message: a platform member sent through send<> (nil gives the empty value, another class
// raises), or a function of the receiver for what is more than one message.
template <auto Message, class... Arguments>
decltype(auto) sendTo(NSObject* receiver, Arguments&&... arguments) {
  if constexpr (std::is_member_function_pointer_v<decltype(Message)>) {
    return send<Message>(receiver, std::forward<Arguments>(arguments)...);
  } else {
    return Message(receiver, std::forward<Arguments>(arguments)...);
  }
}

template <auto ToHost, class Sent>
auto converted(Sent&& sent) {
  using Kind = std::remove_cvref_t<decltype(ToHost)>;
  if constexpr (std::is_same_v<Kind, AsIs> || FailureValue<Kind>::value) {
    return std::forward<Sent>(sent);
  } else if constexpr (std::is_same_v<Kind, AsInteger>) {
    return static_cast<intptr_t>(sent);
  } else {
    return ToHost(std::forward<Sent>(sent));
  }
}

// A host array made before the guard and filled inside it with `convert(element)` for each
// element of the NSArray `elements()` gives, each at the next index through `insert`; the
// converted reference is dropped once the array holds its own. After a platform exception the
// array holds what was inserted so far.
template <class Elements, class Element, class Insert>
REALarray filledArrayOf(int32_t type, Elements elements, Element (*convert)(NSObject*), Insert insert) {
  REALarray array = REALCreateArray(type, -1);
  guarded([&] {
    NSArray* list = elements();
    if (list == nullptr) return;
    NSEnumerator* enumerator = list->objectEnumerator();
    intptr_t index = 0;
    while (NSObject* element = enumerator->nextObject()) {
      const auto converted = HostRef<Element>::adopt(convert(element));
      insert(array, index++, converted.get());
    }
  });
  return array;
}

template <class Kind, class Elements>
REALarray arrayFrom(Elements elements) {
  using Array = ArrayResult<Kind>;
  if constexpr (Array::elementwise) {
    return filledArrayOf(Array::type, elements, Array::convert, Array::insert);
  } else {
    REALarray array = REALCreateArray(Array::type, -1);
    guarded([&] { FillStringArray(array, elements()); });
    return array;
  }
}

enum class WhenUnconstructed { send, doNothing };

template <WhenUnconstructed unconstructed, auto Message, auto ToHost, auto... FromHost>
auto runMember(REALobject instance, HostParameterOf<FromHost>... arguments) {
  NSObject* receiver = Handle(instance);
  // The arguments are converted in order, inside the guard, as the message needs them.
  auto message = [&] {
    return std::apply([&](auto&&... in) -> decltype(auto) { return sendTo<Message>(receiver, in...); },
                      std::tuple{FromHost(arguments)...});
  };
  using Kind = std::remove_cvref_t<decltype(ToHost)>;
  using Sent = decltype(message());
  if constexpr (ArrayResult<Kind>::value) {
    return arrayFrom<Kind>(message);
  } else if constexpr (std::is_void_v<Sent>) {
    if (unconstructed == WhenUnconstructed::doNothing && receiver == nullptr) return;
    guarded([&] { message(); });
  } else if constexpr (FailureValue<Kind>::value) {
    Sent result = FailureValue<Kind>::value;
    guarded([&] { result = message(); });
    return result;
  } else {
    return guarded([&] { return converted<ToHost>(message()); });
  }
}

}  // namespace detail

// An instance member: `Message` sent to the instance's Handle with the host's arguments, each
// converted by its `FromHost`, and the result converted by `ToHost`, all inside the platform
// exception guard; on a platform exception the empty value (an array: what was filled so far).
// The host calls it as (instance, host arguments...):
//   methodRecord<&member<&NSMetadataQuery::resultAtIndex, &NewNSMetadataItemZVK, &asIndex>>(...)
template <auto Message, auto ToHost = asIs, auto... FromHost>
auto member(REALobject instance, detail::HostParameterOf<FromHost>... arguments) {
  return detail::runMember<detail::WhenUnconstructed::send, Message, ToHost, FromHost...>(instance, arguments...);
}

// A member without a result that does nothing at all while the object holds no platform object:
// not even its arguments are converted.
template <auto Message, auto... FromHost>
void setter(REALobject instance, detail::HostParameterOf<FromHost>... arguments) {
  detail::runMember<detail::WhenUnconstructed::doNothing, Message, asIs, FromHost...>(instance, arguments...);
}

// ---- constructors and shared factories ----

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
  if (handle != nullptr && InstancesDictionary != nullptr) CFDictionarySetValue(InstancesDictionary, handle, instance);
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
// `make` gives (autoreleased, or nil) wrapped as a host object by `wrap`.
template <REALobject (*wrap)(NSObject*), class Make>
REALobject sharedFactory(Make make) {
  CocoaInit();
  return guarded([&] { return wrap(make()); });
}
template <class Make>
REALobject sharedPredicate(Make make) {
  return sharedFactory<&NewNSPredicateZVK>(make);
}
template <class Make>
REALobject sharedExpression(Make make) {
  return sharedFactory<&NewNSExpressionZVK>(make);
}

}  // namespace zvk::plugin
