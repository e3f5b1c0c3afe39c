// An exception caught on one thread and thrown again on another. A platform exception is an
// autoreleased object: the pool of the thread that raised it releases it when that thread's work
// ends, so it is carried with a reference of its own and thrown again autoreleased into the
// receiving thread's pool. Any other exception is carried as std::exception_ptr.
#pragma once

#include <exception>

#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"

class CarriedException {
 public:
  // Takes the exception being handled; call it inside a catch block.
  static CarriedException current() {
    CarriedException carried;
    try {
      throw;
    } catch (NSException* exception) {
      carried.platform_ = retained(exception);
    } catch (...) {
      carried.other_ = std::current_exception();
    }
    return carried;
  }

  explicit operator bool() const { return platform_ || other_; }

  // Throws the carried exception on the calling thread (nothing when empty). A platform
  // exception goes into the calling thread's innermost pool.
  void rethrow() {
    if (platform_) {
      NSException* exception = platform_.autorelease();
      throw exception;
    }
    if (other_) std::rethrow_exception(std::exchange(other_, nullptr));
  }

 private:
  Ref<NSException> platform_;
  std::exception_ptr other_;
};
