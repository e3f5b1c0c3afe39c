#include "platform/runtime/AutoreleasePool.h"

#include <exception>
#include <vector>

#include "platform/runtime/NSLog.h"
#include "platform/runtime/NSObject.h"

namespace {
// One stack of pools per thread; a pool is a run of this vector, marked by its start index.
struct PoolStack {
  std::vector<NSObject*> objects;
  std::vector<size_t> starts;
  ~PoolStack() { releaseFrom(0); }
  // Newest first, one at a time and without allocating: a pool is drained in destructors, and
  // when memory runs out. Releasing can autorelease more objects into the same pool; they land in
  // the room just freed and are released in turn.
  void releaseFrom(size_t start) noexcept {
    while (objects.size() > start) {
      NSObject* object = objects.back();
      objects.pop_back();
      object->release();
    }
  }
};
thread_local PoolStack pools;
}  // namespace

AutoreleasePool::AutoreleasePool() : depth_(pools.starts.size()), uncaughtAtEntry_(std::uncaught_exceptions()) {
  pools.starts.push_back(pools.objects.size());
}

AutoreleasePool::~AutoreleasePool() {
  if (std::uncaught_exceptions() <= uncaughtAtEntry_) pools.releaseFrom(pools.starts[depth_]);
  pools.starts.resize(depth_);
}

void AutoreleasePool::drain() { pools.releaseFrom(pools.starts[depth_]); }

void AutoreleasePool::addObject(NSObject* object) {
  if (pools.starts.empty()) {
    NSLog("*** %s %p autoreleased with no pool in place - just leaking", class_getName(object->getClass()),
          static_cast<void*>(object));
    return;
  }
  pools.objects.push_back(object);
}

size_t AutoreleasePool::pendingCount() { return pools.starts.empty() ? 0 : pools.objects.size() - pools.starts.back(); }
