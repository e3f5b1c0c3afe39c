// Exceptions at the edges of a plug-in of the family: the platform exception guard its members run
// their platform calls in, and the telling apart of whatever reaches a boundary the host (or a
// platform thread) calls through. Each plug-in bridges, raises or logs by its own means.
#pragma once

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/runtime/NSException.h"

namespace zvk::frame {

// What a member gives the host when it cannot give a result: nil, null, 0, false, 0.0.
template <class T>
struct EmptyValue {
  static constexpr T value() { return T{}; }
};

// How a plug-in raises a platform exception in the host (it never throws).
using RaisePlatformException = void (*)(NSException* exception);

// The platform exception guard: runs `body` and returns its result. A platform exception
// (NSException* or a subclass) thrown inside is handed to `raise` and the empty value of the
// result type is returned instead; what the body changed before the throw stays changed. Anything
// else thrown passes on, to the member's shield (ClassRecords.h).
template <RaisePlatformException raise, class Body>
auto guarded(Body&& body) -> decltype(std::forward<Body>(body)()) {
  using Result = decltype(std::forward<Body>(body)());
  static_assert(!std::is_reference_v<Result>, "a guarded body gives a value");
  try {
    return std::forward<Body>(body)();
  } catch (NSException* exception) {
    raise(exception);
    if constexpr (!std::is_void_v<Result>) return EmptyValue<Result>::value();
  }
}

// What a host program reads in the RuntimeException raised for a C++ exception without a message
// of its own.
constexpr const char* kOutOfMemoryMessage = "out of memory";
constexpr const char* kUnknownExceptionMessage = "an unknown C++ exception was thrown";

// Called inside a catch block: hands a platform exception to `platform(NSException*)` and any
// other exception's message to `other(const char*)` (out of memory, what(), or a generic text).
// Never throws: when handling fails in turn (out of memory again), nothing more can be told.
template <class Platform, class Other>
void handleEscapedException(Platform platform, Other other) noexcept {
  try {
    try {
      throw;
    } catch (NSException* exception) {
      platform(exception);
    } catch (const std::bad_alloc&) {
      other(kOutOfMemoryMessage);
    } catch (const std::exception& exception) {
      other(exception.what());
    } catch (...) {
      other(kUnknownExceptionMessage);
    }
  } catch (...) {
  }
}

}  // namespace zvk::frame
