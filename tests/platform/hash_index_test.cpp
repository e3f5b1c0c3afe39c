// The flat index under dictionaries and sets: lookups stay right through growth and removals,
// including runs of equal hashes and runs that wrap around the end of the table.
#include "platform/collections/HashIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using zvk::collections::HashIndex;

// Finds `position` under `hash` the way a storage does: the matcher compares what the entry holds.
size_t lookup(const HashIndex& index, size_t hash, size_t position) {
  return index.find(hash, [&](size_t candidate) { return candidate == position; });
}

TEST(HashIndex, RandomInsertsAndRemovalsMatchAReference) {
  // Few distinct hashes, so most entries share a probe run with others, and removals in the
  // middle of a run must move the later ones back.
  for (size_t distinctHashes : {1u, 7u, 1000u}) {
    std::mt19937 random(static_cast<unsigned>(distinctHashes));
    HashIndex index;
    std::map<size_t, size_t> reference;  // position -> hash
    size_t nextPosition = 0;
    for (int step = 0; step < 20000; ++step) {
      if (reference.empty() || random() % 3 != 0) {
        size_t hash = random() % distinctHashes * 0x10000;  // equal low bits, as aligned addresses have
        index.insert(hash, nextPosition);
        reference[nextPosition++] = hash;
      } else {
        auto victim = reference.begin();
        std::advance(victim, random() % reference.size());
        index.erase(victim->second, victim->first);
        reference.erase(victim);
      }
    }
    for (const auto& [position, hash] : reference)
      ASSERT_EQ(lookup(index, hash, position), position) << distinctHashes << " hashes, position " << position;
    for (size_t gone = 0; gone < nextPosition; ++gone) {
      if (reference.contains(gone)) continue;
      for (size_t hash = 0; hash < distinctHashes; ++hash) {
        ASSERT_EQ(lookup(index, hash * 0x10000, gone), HashIndex::npos) << gone;
      }
    }
  }
}

TEST(HashIndex, EmptyClearedAndUnknownGiveNothing) {
  HashIndex index;
  EXPECT_EQ(lookup(index, 5, 0), HashIndex::npos);
  index.erase(5, 0);  // nothing there: nothing happens
  index.insert(5, 0);
  index.insert(5, 1);
  EXPECT_EQ(lookup(index, 5, 1), 1u);
  EXPECT_EQ(lookup(index, 6, 1), HashIndex::npos);
  index.erase(5, 3);  // a position the hash does not hold
  EXPECT_EQ(lookup(index, 5, 0), 0u);
  index.clear();
  EXPECT_EQ(lookup(index, 5, 0), HashIndex::npos);
  index.reserve(100);
  index.insert(9, 4);
  EXPECT_EQ(lookup(index, 9, 4), 4u);
}

}  // namespace
