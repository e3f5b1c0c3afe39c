// The index of a keyed storage: from a key's hash to the entry's position, in one flat table
// (open addressing, linear probing, at most half full). A lookup costs one probe run in one block
// of memory instead of a bucket list of separately allocated nodes, which matters once a
// dictionary holds hundreds of thousands of entries (the instances dictionary of a large search).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvk::collections {

class HashIndex {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  void clear() {
    slots_.clear();
    count_ = 0;
  }

  // Room for `count` entries without growing.
  void reserve(size_t count) {
    if (count * 2 > slots_.size()) grow(count);
  }

  // The position of the first entry of this hash that `matches(position)` accepts; npos if none.
  template <class Matches>
  size_t find(size_t hash, const Matches& matches) const {
    if (slots_.empty()) return npos;
    for (size_t at = home(hash);; at = next(at)) {
      const Slot& slot = slots_[at];
      if (slot.empty()) return npos;
      if (slot.hash == hash && matches(slot.position())) return slot.position();
    }
  }

  // Enters a position under its hash; may throw std::bad_alloc, leaving the index as it was.
  void insert(size_t hash, size_t position) {
    if ((count_ + 1) * 2 > slots_.size()) grow(count_ + 1);
    place(hash, position);
    ++count_;
  }

  // Takes out the one slot holding `position` under `hash`.
  void erase(size_t hash, size_t position) {
    if (slots_.empty()) return;
    size_t at = home(hash);
    for (;; at = next(at)) {
      if (slots_[at].empty()) return;
      if (slots_[at].hash == hash && slots_[at].position() == position) break;
    }
    // Backward shift: the slots after the hole that would no longer be reached move into it.
    size_t hole = at;
    for (size_t probe = next(hole); !slots_[probe].empty(); probe = next(probe)) {
      size_t wanted = home(slots_[probe].hash);
      bool reachable = hole <= probe ? (wanted > hole && wanted <= probe) : (wanted > hole || wanted <= probe);
      if (reachable) continue;
      slots_[hole] = slots_[probe];
      hole = probe;
    }
    slots_[hole] = Slot{};
    --count_;
  }

 private:
  struct Slot {
    size_t hash = 0;
    size_t positionPlusOne = 0;  // 0: empty
    bool empty() const { return positionPlusOne == 0; }
    size_t position() const { return positionPlusOne - 1; }
  };

  // Fibonacci hashing: the table's size is a power of two, and the multiplication spreads hashes
  // that differ only in their high or low bits (small integers, aligned addresses).
  size_t home(size_t hash) const {
    return static_cast<size_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  size_t next(size_t at) const { return (at + 1) & (slots_.size() - 1); }

  void place(size_t hash, size_t position) {
    size_t at = home(hash);
    while (!slots_[at].empty()) at = next(at);
    slots_[at] = Slot{hash, position + 1};
  }

  void grow(size_t count) {
    size_t size = 8;
    unsigned bits = 3;
    while (size < count * 2) {
      size *= 2;
      ++bits;
    }
    std::vector<Slot> old(size);  // allocated before anything changes
    old.swap(slots_);
    shift_ = 64 - bits;
    for (const Slot& slot : old)
      if (!slot.empty()) place(slot.hash, slot.position());
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
  unsigned shift_ = 61;  // 64 minus the bits of the table size (8 until it grows)
};

}  // namespace zvk::collections
