// The reference counts of one kind of host value, kept beside the values so that a lock or unlock
// of a value that is already gone is reported instead of touching freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace zvk::host {

// Reports a misuse of a host value (an unlock too many, a value the host never made) on standard
// error and counts it; the operation itself is then skipped.
void reportHostValueMisuse(const char* operation, const void* value);
// Misuses reported since the process started; tests and host programs expect it to stay put.
long hostValueMisuseCount();

class LiveValues {
 public:
  enum class Release { kept, last, notAlive };

  // A new value with one reference.
  void add(const void* value) {
    std::lock_guard lock(mutex_);
    references_[value] = 1;
  }
  // False when the value is not alive.
  bool retain(const void* value) {
    std::lock_guard lock(mutex_);
    auto found = references_.find(value);
    if (found == references_.end()) return false;
    ++found->second;
    return true;
  }
  // On `last` the value is no longer alive and the caller frees it.
  Release release(const void* value) {
    std::lock_guard lock(mutex_);
    auto found = references_.find(value);
    if (found == references_.end()) return Release::notAlive;
    if (--found->second > 0) return Release::kept;
    references_.erase(found);
    return Release::last;
  }
  bool alive(const void* value) {
    std::lock_guard lock(mutex_);
    return references_.contains(value);
  }
  // References held on a value; 0 when it is not alive.
  intptr_t references(const void* value) {
    std::lock_guard lock(mutex_);
    auto found = references_.find(value);
    return found == references_.end() ? 0 : found->second;
  }
  size_t size() {
    std::lock_guard lock(mutex_);
    return references_.size();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, intptr_t> references_;
};

}  // namespace zvk::host
