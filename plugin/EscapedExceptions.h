// Exceptions that reach a boundary the host (or a platform thread) calls through: told apart once
// for every module of the family, then bridged, raised or logged by the caller's own means.
#pragma once

#include <exception>
#include <new>

#include "platform/runtime/NSException.h"

namespace zvk::plugin {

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

}  // namespace zvk::plugin
