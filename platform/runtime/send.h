// Messaging a C++ member as the platform messages an object: a nil receiver gives the empty
// value (nil, 0, false, 0.0, a zeroed struct), and a receiver that is not a T raises
// NSInvalidArgumentException "-[Class selector]: unrecognized selector sent to instance 0x...".
//
//   NSString* format = send<&NSPredicate::predicateFormat>(handle);
//   send<&NSMutableArray::addObject>(array, item);
//
// The member is a template argument so that the error can name it.
#pragma once

#include <string_view>
#include <type_traits>

#include "platform/runtime/NSObject.h"

namespace zvk::runtime {

// The member's name, read from the compiler's spelling of this function's template argument.
template <auto Member>
constexpr std::string_view memberName() {
  std::string_view text = __PRETTY_FUNCTION__;
  auto start = text.find("Member = ");
  if (start == std::string_view::npos) return "?";
  text.remove_prefix(start + 9);
  auto end = text.find_first_of(";]");
  text = text.substr(0, end);
  auto scope = text.rfind("::");
  return scope == std::string_view::npos ? text : text.substr(scope + 2);
}

template <class F>
struct MemberTraits;
template <class R, class T, class... A>
struct MemberTraits<R (T::*)(A...)> {
  using Result = R;
  using Owner = T;
  static constexpr size_t arity = sizeof...(A);
};
template <class R, class T, class... A>
struct MemberTraits<R (T::*)(A...) const> : MemberTraits<R (T::*)(A...)> {};

// "name" for a member without parameters, "name:" with them.
template <auto Member>
std::string selectorFor() {
  std::string selector(memberName<Member>());
  if (MemberTraits<decltype(Member)>::arity > 0) selector += ':';
  return selector;
}

}  // namespace zvk::runtime

template <auto Member, class... Args>
decltype(auto) send(const NSObject* receiver, Args&&... args) {
  using Traits = zvk::runtime::MemberTraits<decltype(Member)>;
  using Result = typename Traits::Result;
  using Owner = typename Traits::Owner;
  if (!receiver) {
    if constexpr (std::is_void_v<Result>)
      return;
    else
      return Result{};
  }
  auto* target = dynamic_cast<Owner*>(const_cast<NSObject*>(receiver));
  if (!target) zvk::runtime::raiseUnrecognizedSelector(receiver, zvk::runtime::selectorFor<Member>());
  return (target->*Member)(std::forward<Args>(args)...);
}
