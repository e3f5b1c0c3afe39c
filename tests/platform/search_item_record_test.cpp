// Result records: paths kept as a shared folder and a name, ordered as the whole paths' bytes;
// names kept in 16 bytes whatever their length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/search/ItemRecord.h"
#include "platform/search/NameBytes.h"

using zvk::search::ItemRecord;
using zvk::search::NameBytes;

namespace {

ItemRecord recordAt(const std::string& path) {
  ItemRecord record;
  record.setPath(path);
  return record;
}

int sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST(ItemRecord, PathsCompareAsTheirWholeBytesWithoutBeingPutTogether) {
  // The separator sorts between bytes: a sibling named "b-c" comes before the folder b's
  // entries, "b0" after them.
  const std::vector<std::string> paths = {"/",        "/a",  "/a/b",   "/a/b-c", "/a/b/x", "/a/b0",
                                          "/a/b/x/y", "/ab", "/a\xFF", "/b",     "/a/b/",  "/a/\xC3\xA9"};
  for (const std::string& a : paths) {
    ItemRecord left = recordAt(a);
    EXPECT_EQ(left.path(), a) << "a path put together again is the same";
    for (const std::string& b : paths) {
      ItemRecord right = recordAt(b);
      EXPECT_EQ(ItemRecord::comparePaths(left, right), sign(a.compare(b))) << a << " vs " << b;
      EXPECT_EQ(sign(left.comparePathTo(b)), sign(a.compare(b))) << a << " vs " << b;
      EXPECT_EQ(left.pathStartsWith(b), a.starts_with(b)) << a << " starts with " << b;
    }
  }
}

TEST(ItemRecord, EntriesOfOneFolderShareItsPath) {
  ItemRecord first = recordAt("/t/a"), second;
  second.folder = first.folder;
  second.leaf.assign("b");
  EXPECT_TRUE(second.folder.sameAs(first.folder));
  EXPECT_EQ(second.path(), "/t/b");
  EXPECT_LT(ItemRecord::comparePaths(first, second), 0);
  // Equal bytes in another block are the same path.
  EXPECT_EQ(ItemRecord::comparePaths(recordAt("/t/b"), second), 0);
  EXPECT_EQ(recordAt("/").name(), "/");
  EXPECT_EQ(recordAt("/x").folder.view(), "/");
}

TEST(NameBytes, KeepEveryLengthAndByteInSixteenBytes) {
  static_assert(sizeof(NameBytes) == 16);
  for (size_t length : {0, 1, 14, 15, 16, 17, 255, 4096}) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i % 2 ? 0xFF : 'a' + i % 26));
    NameBytes name(bytes);
    EXPECT_EQ(name.view(), bytes) << length;
    NameBytes copy = name;
    EXPECT_EQ(copy.view(), bytes) << length;
    NameBytes moved = std::move(copy);
    EXPECT_EQ(moved.view(), bytes) << length;
    EXPECT_EQ(copy.view(), "") << "a name moved from is empty";
    moved = name;
    EXPECT_EQ(moved, name);
    // A part of its own bytes (the source goes only once they are copied).
    moved.assign(moved.view().substr(length / 2));
    EXPECT_EQ(moved.view(), bytes.substr(length / 2)) << length;
    name = NameBytes("short");
    EXPECT_EQ(name.view(), "short");
  }
}

}  // namespace
