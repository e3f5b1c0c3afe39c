// Helpers shared by the predicate tests: strings, numbers and arrays from literals, and the
// reason of the exception a call raises.
#pragma once

#include <functional>
#include <string>

#include "platform/collections/NSArray.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/NSException.h"
#include "platform/values/NSNumber.h"

namespace predicate_test {

inline NSString* S(const char* text) { return NSString::stringWithUTF8String(text); }
inline NSNumber* N(long long value) { return NSNumber::numberWithLongLong(value); }
inline NSPredicate* P(const char* format, NSArray* arguments = nullptr) {
  return NSPredicate::predicateWithFormat(S(format), arguments);
}
inline std::string formatOf(const char* format, NSArray* arguments = nullptr) {
  return P(format, arguments)->predicateFormat()->utf8();
}
// The reason of the NSException the call raises, or "(no exception)".
inline std::string reasonOf(const std::function<void()>& call) {
  try {
    call();
  } catch (NSException* exception) {
    return exception->reason()->utf8();
  }
  return "(no exception)";
}

}  // namespace predicate_test
