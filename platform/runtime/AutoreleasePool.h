// Thread-local autorelease pools. An AutoreleasePool scope drains on exit what was autoreleased
// inside it on its thread; pools nest. Autoreleasing with no pool in place is logged and leaks,
// as on the platform.
//
// A pool left by a propagating exception hands its objects to the enclosing pool instead of
// releasing them: the thrown NSException* is itself autoreleased, and must outlive the unwinding
// until the handler, which runs in an enclosing pool, has seen it.
#pragma once

#include "platform/runtime/objc.h"

class ZVK_EXPORT AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

  // Releases what the innermost pool holds now and keeps the pool (a run-loop turn).
  void drain();

  static void addObject(NSObject* object);
  // Objects waiting in this thread's innermost pool, for tests.
  static size_t pendingCount();

 private:
  size_t depth_;
  int uncaughtAtEntry_;
};
