// NSMetadataItemZVK and NSMetadataQueryResultGroupZVK through the host: typed accessors with
// present and missing values, attributes by key, the key constants, and grouped results.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/Foundation.h"
#include "plugin/WrapperObjects.h"
#include "tests/metadata/MetadataTest.h"

namespace zvk::metadata_test {
namespace {

class Items : public MetadataTest {
 protected:
  // The host object of a platform item for a path of the tree.
  ObjectRef itemFor(const std::string& relative) {
    // The pool drains the autoreleased URL and name made while building the platform item.
    AutoreleasePool pool;
    Ref<NSMetadataItem> item = adopt(
        NSMetadataItem::createWithURL(NSURL::fileURLWithPath(NSString::stringWithUTF8String(path(relative).c_str()))));
    EXPECT_TRUE(item) << relative;
    // The adopted platform item is handed to the wrapper, which produces an NSMetadataItemZVK host
    // object.
    return ObjectRef::adopt(plugin::NewNSMetadataItemZVK(item.get()));
  }
};

// 2020-05-17 10:20:30 local time.
time_t knownLocalTime() {
  // The fields follow mktime's conventions, counting years from 1900 and months from zero.
  // tm_isdst of -1 lets mktime decide daylight saving, so the local hour stays as set.
  std::tm fields{};
  fields.tm_year = 120;
  fields.tm_mon = 4;
  fields.tm_mday = 17;
  fields.tm_hour = 10;
  fields.tm_min = 20;
  fields.tm_sec = 30;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

// Names that are not UTF-8 reach the host readable (U+FFFD for each such byte), never blank, while
// the URL and the folder item keep the exact bytes, so two such items stay two.
TEST_F(Items, NamesThatAreNotUTF8AreReadableAndStayDistinct) {
  // The two names differ only in one byte that is not UTF-8, so both map to the same readable
  // name.
  const std::string names[] = {"n\xFF.txt", "n\xFE.txt"};
  const std::string readable = "n\xEF\xBF\xBD.txt";
  for (const std::string& name : names) writeFile(path(name), 3);
  ObjectRef query = newQuery();
  // BEGINSWITH 'n' also matches notes.md, which is why three results are expected.
  host().set(query, "predicate", host().newInstance("NSPredicateZVK", {"kMDItemFSName BEGINSWITH 'n'"}));
  setScopePaths(query, {root});
  ASSERT_TRUE(gather(query));
  ASSERT_EQ(host().call(query, "resultCount").toInt64(), 3) << "notes.md and the two";
  std::set<std::string> urls, files;
  for (int index = 0; index < 3; ++index) {
    ObjectRef item = host().call(query, "resultAtIndex", {index}).objectRef();
    std::string name = host().call(item, "FileName").string();
    // notes.md is skipped instead of assuming a result order.
    if (name == "notes.md") continue;
    SCOPED_TRACE(index);
    EXPECT_EQ(name, readable);
    EXPECT_EQ(host().call(item, "DisplayName").string(), readable);
    EXPECT_EQ(host().call(item, "Path").string(), path(readable));
    EXPECT_EQ(host().call(item, "valueForAttribute", {"kMDItemFSName"}).string(), readable);
    EXPECT_EQ(host().call(item, "valueForAttribute", {"kMDItemPath"}).string(), path(readable));
    urls.insert(host().call(item, "URL").string());
    files.insert(host().folderItemPath(host().call(item, "File").objectRef()));
  }
  // The URL percent-escapes the raw byte, so the two items stay distinct; comparing sets ignores
  // their order.
  EXPECT_EQ(urls, (std::set<std::string>{"file://" + root + "/n%FE.txt", "file://" + root + "/n%FF.txt"}));
  EXPECT_EQ(files, (std::set<std::string>{path(names[0]), path(names[1])}));
  host().call(query, "stopQuery");
}

TEST_F(Items, TypedAccessorsOfAFileAFolderAndAnEmptyItem) {
  // Sets both the access time and the modification time to the known local time.
  const timespec times[2] = {{knownLocalTime(), 0}, {knownLocalTime(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("beta.txt").c_str(), times, 0), 0);
  ObjectRef file = itemFor("beta.txt");
  ObjectRef folder = itemFor("sub");
  // Constructed without any platform item, so every accessor below gives its empty value.
  ObjectRef empty = host().newInstance("NSMetadataItemZVK");
  // The log is captured so the final check can show that no accessor logged anything.
  CapturedLog log;

  EXPECT_EQ(host().call(file, "FileName").string(), "beta.txt");
  EXPECT_EQ(host().call(file, "DisplayName").string(), "beta.txt");
  EXPECT_EQ(host().call(file, "Path").string(), path("beta.txt"));
  EXPECT_EQ(host().call(file, "URL").string(), "file://" + path("beta.txt"));
  EXPECT_EQ(host().folderItemPath(host().call(file, "File").objectRef()), path("beta.txt"));
  EXPECT_EQ(host().call(file, "FileSize").toUInt64(), 2000u);
  ObjectRef changed = host().call(file, "FileContentChangeDate").objectRef();
  ASSERT_EQ(changed.className(), "Date");
  // Expected in local time: the Date's fields must match the tm fields knownLocalTime gave mktime.
  const std::pair<const char*, int> fields[] = {{"Year", 2020}, {"Month", 5},   {"Day", 17},
                                                {"Hour", 10},   {"Minute", 20}, {"Second", 30}};
  for (const auto& [field, value] : fields) EXPECT_EQ(host().get(changed, field).toInt64(), value) << field;
  EXPECT_EQ(host().call(file, "FileCreationDate").objectRef().className(), "Date");

  EXPECT_EQ(host().call(folder, "FileName").string(), "sub");
  // The folder's URL ends with "/", unlike the file's URL.
  EXPECT_EQ(host().call(folder, "URL").string(), "file://" + path("sub") + "/");
  EXPECT_EQ(host().call(folder, "FileSize").toUInt64(), 0u) << "folders have no size";

  EXPECT_EQ(host().call(empty, "FileName").string(), "");
  EXPECT_EQ(host().call(empty, "URL").string(), "");
  EXPECT_TRUE(host().call(empty, "File").isNil());
  EXPECT_TRUE(host().call(empty, "FileCreationDate").isNil());
  EXPECT_EQ(host().call(empty, "FileSize").toUInt64(), 0u);

  // No cloud store: every cloud accessor gives its empty value, for every item.
  for (const ObjectRef* item : {&file, &folder, &empty}) {
    // Each cloud status flag must read false for the file, the folder and the empty item alike.
    for (const char* flag : {"IsUbiquitous", "UbiquitousItemHasUnresolvedConflicts", "UbiquitousItemIsDownloaded",
                             "UbiquitousItemIsDownloading", "UbiquitousItemIsUploaded", "UbiquitousItemIsUploading"})
      EXPECT_FALSE(host().call(*item, flag).toBool()) << flag;
    EXPECT_EQ(host().call(*item, "UbiquitousItemPercentDownloaded").toDouble(), 0.0);
    EXPECT_EQ(host().call(*item, "UbiquitousItemPercentUploaded").toDouble(), 0.0);
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Items, AttributesByKey) {
  ObjectRef file = itemFor("alpha.txt");
  // The keys must include at least these four names; other keys may also be present.
  std::vector<std::string> keys = host::arrayStringsUTF8(host().call(file, "attributeKeys").array());
  for (const char* key : {"kMDItemFSName", "kMDItemFSSize", "kMDItemPath", "kMDItemContentType"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  EXPECT_EQ(host().call(file, "valueForAttribute", {"kMDItemFSName"}).string(), "alpha.txt");
  EXPECT_EQ(host().call(file, "valueForAttribute", {"kMDItemFSSize"}).toInt64(), 10);
  EXPECT_TRUE(host().call(file, "valueForAttribute", {"kMDItemNoSuchThing"}).isNil());
  // An empty key gives nil, the same as an unknown key.
  EXPECT_TRUE(host().call(file, "valueForAttribute", {HostValue(std::string())}).isNil());

  // One of the three requested keys has no value, so the dictionary must hold only the other two.
  ObjectRef values =
      host()
          .call(file, "valuesForAttributes",
                {ArrayRef::adopt(host::newStringArray({"kMDItemFSName", "kMDItemNoSuchThing", "kMDItemFSSize"}))})
          .objectRef();
  ASSERT_EQ(values.className(), "Dictionary");
  EXPECT_EQ(host().get(values, "Count").toInt64(), 2) << "keys without a value are left out";
  EXPECT_EQ(host().call(values, "Value", {"kMDItemFSSize"}).toInt64(), 10);

  ObjectRef empty = host().newInstance("NSMetadataItemZVK");
  // An item without a platform item has no keys and gives nil for any request.
  EXPECT_EQ(host::arrayCount(host().call(empty, "attributeKeys").array()), 0);
  EXPECT_TRUE(
      host().call(empty, "valuesForAttributes", {ArrayRef::adopt(host::newStringArray({"kMDItemFSName"}))}).isNil());
}

// Sizes are 64-bit on every build: a 5 GiB file (sparse, so it takes no room) keeps its size
// through the walk, the query's comparison, the item's attribute and the host's integers.
TEST_F(Items, FilesOverFourGibibytesKeepTheirSize) {
  // 5 << 30 is 5368709120 bytes, above 2^32 = 4294967296, the two numbers the predicates below
  // use.
  constexpr int64_t kSize = int64_t{5} << 30;
  const std::string big = path("big.bin");
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate extends the file sparsely. errno is saved at once because close may overwrite it.
  const int truncated = ::ftruncate(fd, kSize);
  const int error = errno;
  ::close(fd);
  // Only EFBIG means the file system cannot hold the size; any other failure fails the test.
  if (truncated != 0 && error == EFBIG) GTEST_SKIP() << "the test folder's file system cannot hold 5 GiB files";
  ASSERT_EQ(truncated, 0) << std::strerror(error);

  ObjectRef item = itemFor("big.bin");
  EXPECT_EQ(host().call(item, "FileSize").toUInt64(), static_cast<uint64_t>(kSize));
  EXPECT_EQ(host().call(item, "valueForAttribute", {"kMDItemFSSize"}).toInt64(), kSize);

  // One predicate compares strictly above 2^32 and one compares exactly equal; each must find
  // big.bin alone.
  for (const char* format : {"kMDItemFSSize > 4294967296", "kMDItemFSSize == 5368709120"}) {
    SCOPED_TRACE(format);
    ObjectRef query = newQuery();
    configure(query, format);
    ASSERT_TRUE(gather(query));
    ASSERT_EQ(host().call(query, "resultCount").toInt64(), 1);
    ObjectRef found = host().call(query, "resultAtIndex", {0}).objectRef();
    EXPECT_EQ(host().call(found, "Path").string(), big);
    EXPECT_EQ(host().call(found, "FileSize").toUInt64(), static_cast<uint64_t>(kSize));
  }
}

TEST_F(Items, SharedKeyConstants) {
  // The file-system keys must read as their kMDItem names; the cloud keys are expected empty.
  const std::pair<const char*, const char*> constants[] = {
      {"NSMetadataItemFSNameKey", "kMDItemFSName"},
      {"NSMetadataItemDisplayNameKey", "kMDItemDisplayName"},
      {"NSMetadataItemURLKey", "kMDItemURL"},
      {"NSMetadataItemPathKey", "kMDItemPath"},
      {"NSMetadataItemFSSizeKey", "kMDItemFSSize"},
      {"NSMetadataItemFSCreationDateKey", "kMDItemFSCreationDate"},
      {"NSMetadataItemFSContentChangeDateKey", "kMDItemFSContentChangeDate"},
      {"NSMetadataItemIsUbiquitousKey", ""},
      {"NSMetadataUbiquitousItemHasUnresolvedConflictsKey", ""},
      {"NSMetadataUbiquitousItemIsDownloadedKey", ""},
      {"NSMetadataUbiquitousItemIsDownloadingKey", ""},
      {"NSMetadataUbiquitousItemIsUploadedKey", ""},
      {"NSMetadataUbiquitousItemIsUploadingKey", ""},
      {"NSMetadataUbiquitousItemPercentDownloadedKey", ""},
      {"NSMetadataUbiquitousItemPercentUploadedKey", ""},
  };
  // Reads each shared constant by class name and constant name through the host.
  for (const auto& [name, value] : constants)
    EXPECT_EQ(host().callShared("NSMetadataItemZVK", name).string(), value) << name;
}

// .txt results grouped by size (10: alpha; 2000: beta, gamma), then by name.
TEST_F(Items, GroupedResults) {
  ObjectRef query = newQuery();
  configure(query, "kMDItemFSName LIKE '*.txt'");
  // The first attribute sets the top-level groups and the second sets their subgroups.
  host().call(query, "setGroupingAttributes",
              {ArrayRef::adopt(host::newStringArray({"kMDItemFSSize", "kMDItemFSName"}))});
  ASSERT_TRUE(gather(query));
  std::vector<ObjectRef> results = elementsOf(host().call(query, "results"));
  std::vector<ObjectRef> groups = elementsOf(host().call(query, "groupedResults"));
  // The .txt files come in two sizes, 10 and 2000, so there are two top-level groups.
  ASSERT_EQ(groups.size(), 2u);
  size_t grouped = 0;
  for (const ObjectRef& group : groups) {
    EXPECT_EQ(group.className(), "NSMetadataQueryResultGroupZVK");
    EXPECT_EQ(host().call(group, "attributeName").string(), "kMDItemFSSize");
    HostValue value = host().call(group, "value");
    EXPECT_TRUE(value.isNumber()) << value.describe();
    std::vector<ObjectRef> members = elementsOf(host().call(group, "results"));
    EXPECT_EQ(host().call(group, "resultCount").toInt64(), static_cast<int64_t>(members.size()));
    // The size-10 group holds alpha alone; the size-2000 group holds beta and gamma.
    EXPECT_EQ(members.size(), value.toInt64() == 10 ? 1u : 2u);
    grouped += members.size();
    for (size_t i = 0; i < members.size(); ++i) {
      ObjectRef byIndex = host().call(group, "resultAtIndex", {static_cast<int>(i)}).objectRef();
      // The index accessor must give the same platform item as the group's results array.
      EXPECT_EQ(handleOf(byIndex), handleOf(members[i]));
      // The same item as among the query's results: the same host object with the sibling plug-in.
      auto same = std::find_if(results.begin(), results.end(),
                               [&](const ObjectRef& result) { return handleOf(result) == handleOf(members[i]); });
      ASSERT_NE(same, results.end());
      // The wrappers are the same host object only when the sibling plug-in is loaded.
      EXPECT_EQ(same->get() == members[i].get(), siblingLoaded());
    }
    ObjectRef past;
    // An index equal to the member count is one past the end; the range exception is bridged and
    // leaves past empty.
    expectBridged([&] { past = host().call(group, "resultAtIndex", {static_cast<int>(members.size())}).objectRef(); },
                  "NSRangeException");
    EXPECT_FALSE(past);

    std::vector<ObjectRef> byName = elementsOf(host().call(group, "subgroups"));
    // Within a size group the names differ, so each member gets its own subgroup.
    EXPECT_EQ(byName.size(), members.size()) << "the names differ";
    for (const ObjectRef& subgroup : byName) {
      EXPECT_EQ(host().call(subgroup, "attributeName").string(), "kMDItemFSName");
      EXPECT_EQ(host().call(subgroup, "resultCount").toInt64(), 1);
      HostValue leaves = host().call(subgroup, "subgroups");
      ASSERT_EQ(leaves.kind(), HostValue::Kind::Array);
      EXPECT_EQ(host::arrayCount(leaves.array()), 0) << "the last level has no subgroups";
    }
  }
  // The groups together account for exactly as many items as the query's results.
  EXPECT_EQ(grouped, results.size());

  // A group made without any platform group gives an empty name, nil, a zero count and an empty
  // subgroup array.
  ObjectRef empty = host().newInstance("NSMetadataQueryResultGroupZVK");
  EXPECT_EQ(host().call(empty, "attributeName").string(), "");
  EXPECT_TRUE(host().call(empty, "value").isNil());
  EXPECT_EQ(host().call(empty, "resultCount").toInt64(), 0);
  EXPECT_EQ(host::arrayCount(host().call(empty, "subgroups").array()), 0);
}

}  // namespace
}  // namespace zvk::metadata_test
