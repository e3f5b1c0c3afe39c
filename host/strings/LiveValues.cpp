// Reporting misused host values.
#include "host/strings/LiveValues.h"

#include <atomic>
#include <cstdio>

namespace zvk::host {

namespace {
// Relaxed ordering is enough: the counter only totals reports and orders no other memory.
std::atomic<long> misuses{0};
}

void reportHostValueMisuse(const char* operation, const void* value) {
  misuses.fetch_add(1, std::memory_order_relaxed);
  // The value is only printed as an address, never dereferenced, so a freed or foreign pointer may
  // be passed.
  std::fprintf(stderr, "zvk host: MISUSE: %s of %p, which is not a live host value; skipped\n", operation, value);
}

long hostValueMisuseCount() { return misuses.load(std::memory_order_relaxed); }

}  // namespace zvk::host
