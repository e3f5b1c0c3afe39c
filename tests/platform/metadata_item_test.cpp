// Metadata items: item records, the attribute catalogue and its values read from a real tree,
// extended attributes, text content, the item's key-value answers and the search's constants.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/files/NSURL.h"
#include "platform/files/paths.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/Attributes.h"
#include "platform/search/FolderWalker.h"
#include "platform/search/ItemRecord.h"
#include "platform/search/MetadataConstants.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNumber.h"
#include "tests/support/Privileges.h"
#include "tests/support/TempFolder.h"

using zvk::search::Attribute;
using zvk::search::attributeKey;
using zvk::search::attributeNamed;
using zvk::search::attributeValue;
using zvk::search::EntryType;
using zvk::search::ItemRecord;
using zvk::search::textContentOf;
using zvk::search::Timestamp;

namespace {

NSString* S(const char* text) { return NSString::stringWithUTF8String(text); }

// Any value that is not an NSString, null included, gives a marker text. A wrong type then fails
// the comparison instead of crashing the test.
std::string textOf(NSObject* value) {
  auto* string = dynamic_cast<NSString*>(value);
  return string ? string->utf8() : "(not a string)";
}

// Only an NSArray yields texts, one per element. A null or any other value gives an empty vector,
// so "no value" compares like an empty list.
std::vector<std::string> textsOf(NSObject* value) {
  std::vector<std::string> texts;
  if (auto* array = dynamic_cast<NSArray*>(value))
    for (NSObject* element : array->objects()) texts.push_back(textOf(element));
  return texts;
}

// std::nullopt stands for "no number", whether the value is null or of another class. Tables can
// then expect a missing size or node count beside real ones.
std::optional<long long> numberOf(NSObject* value) {
  auto* number = dynamic_cast<NSNumber*>(value);
  if (!number) return std::nullopt;
  return number->longLongValue();
}

// Gives -1 for anything that is not an NSDate. No date these tests expect has that value.
double secondsOf(NSObject* value) {
  auto* date = dynamic_cast<NSDate*>(value);
  return date ? date->timeIntervalSince1970() : -1;
}

// The content goes out in a single write whose length is checked. An ASSERT that fails here
// records the failure and returns only from this helper, so the calling test keeps running.
void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);  // not narrowed by the umask
}

// A fresh tree per test under $ZVK_TEST_TMP (or /tmp), named by its real path:
//   report.txt ("héllo \xFF end\n")   folder/{a, b, .c}   .hidden   link -> folder   tool (0755)
//   picture.png ("hello")   "bad\xFF name.txt"
class MetadataItem : public ::testing::Test {
 protected:
  // Thirteen bytes in all: "h", the two bytes of é, "llo ", one byte that is not valid UTF-8, then
  // " end\n". The file size of 13 expected below comes from this count.
  static constexpr const char* kReport = "h\xC3\xA9llo \xFF end\n";

  // startObjects is read only after the whole tree exists, and TearDown compares against it. So
  // every object a test makes must be gone by then, which is why tests drain their own pools and
  // keep items only in local Refs.
  void SetUp() override {
    // An empty result means the folder could not be made, and the assertion below stops the test
    // before any path is built on it.
    root = zvk::test::makeTempFolder("items");
    ASSERT_FALSE(root.empty());
    writeFile(root + "/report.txt", kReport);
    ASSERT_EQ(::mkdir((root + "/folder").c_str(), 0755), 0);
    for (const char* name : {"a", "b", ".c"}) writeFile(root + "/folder/" + name, "");
    writeFile(root + "/.hidden", "x");
    // The link target is relative, so it resolves to the sibling "folder" wherever the root lies.
    ASSERT_EQ(::symlink("folder", (root + "/link").c_str()), 0);
    writeFile(root + "/tool", "#!/bin/sh\n", 0755);
    writeFile(root + "/picture.png", "hello");
    writeFile(root + "/bad\xFF name.txt", "abc");
    startObjects = NSObject::liveObjectCount();
  }
  // An object still alive here means a test leaked or kept an autoreleased object past its pool.
  // The tree is removed whether or not that check passes.
  void TearDown() override {
    EXPECT_EQ(NSObject::liveObjectCount(), startObjects);
    std::filesystem::remove_all(root);
  }

  // A path that gives no record fails the test, and a default ItemRecord comes back so the caller
  // can go on without an empty optional.
  ItemRecord record(const std::string& name) {
    std::optional<ItemRecord> found = ItemRecord::fromPath(root + "/" + name);
    EXPECT_TRUE(found) << name;
    return found ? *found : ItemRecord{};
  }
  // An item of the tree, autoreleased.
  NSMetadataItem* item(const std::string& name) { return autoreleased(new NSMetadataItem(record(name))); }

  std::string root;
  // The live-object count taken at the end of SetUp, which TearDown expects to see again.
  long startObjects = 0;
};

// Each record the walk produces must match the record read again from its path, field by field,
// including the path split into folder and name.
TEST_F(MetadataItem, RecordsFromTheWalkAndFromAPathAgree) {
  std::vector<ItemRecord> walked;
  zvk::search::FolderWalker({root}, 1).walk(
      [&](const zvk::search::Entry& entry) { walked.push_back(ItemRecord::fromEntry(entry)); });
  // Ten entries: the seven at the top of the tree plus the three inside "folder". The root itself
  // is not counted, and "link" is not followed into the folder again.
  ASSERT_EQ(walked.size(), 10u);
  for (const ItemRecord& fromWalk : walked) {
    std::optional<ItemRecord> read = ItemRecord::fromPath(fromWalk.path());
    ASSERT_TRUE(read) << fromWalk.path();
    EXPECT_EQ(read->name(), fromWalk.name());
    EXPECT_EQ(std::string(fromWalk.folder.view()) + "/" + std::string(fromWalk.name()), fromWalk.path());
    EXPECT_EQ(read->type, fromWalk.type) << fromWalk.path();
    EXPECT_EQ(read->mode, fromWalk.mode);
    EXPECT_EQ(read->size, fromWalk.size);
    EXPECT_EQ(read->inode, fromWalk.inode);
    EXPECT_EQ(read->device, fromWalk.device);
    EXPECT_EQ(read->uid, fromWalk.uid);
    EXPECT_EQ(read->birth, fromWalk.birth);
    EXPECT_EQ(read->modification, fromWalk.modification);
  }
}

TEST_F(MetadataItem, RecordsFromPathsTakeTheEntryItself) {
  // A trailing slash still names the link, not the folder it points to.
  std::optional<ItemRecord> link = ItemRecord::fromPath(root + "/link/");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->type, EntryType::Symlink);
  EXPECT_EQ(link->path(), root + "/link");
  EXPECT_EQ(link->name(), "link");

  // The root path has no last component, so its name is the whole "/".
  std::optional<ItemRecord> top = ItemRecord::fromPath("/");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->name(), "/");
  EXPECT_EQ(top->type, EntryType::Directory);

  // Every case must give no record: a missing entry, a relative name, the empty string, and a path
  // that runs through a regular file.
  for (const std::string& missing :
       {root + "/nothing", std::string("report.txt"), std::string(), root + "/report.txt/x"})
    EXPECT_FALSE(ItemRecord::fromPath(missing)) << missing;
}

TEST_F(MetadataItem, ARegularFileHasItsNamePathSizeDatesAndType) {
  AutoreleasePool pool;
  // A known modification time in the past, so dates are told apart from "now".
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 250000000}};
  // utimensat takes the access time first and the modification time second. Only the modification
  // time carries 250000000 ns, which is where the .25 in the dates below comes from.
  ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/report.txt").c_str(), times, 0), 0);
  NSMetadataItem* report = item("report.txt");
  struct stat info;
  ASSERT_EQ(::stat((root + "/report.txt").c_str(), &info), 0);

  EXPECT_EQ(textOf(report->valueForAttribute(NSMetadataItemFSNameKey)), "report.txt");
  EXPECT_EQ(textOf(report->valueForAttribute(NSMetadataItemDisplayNameKey)), "report.txt");
  EXPECT_EQ(textOf(report->valueForAttribute(NSMetadataItemPathKey)), root + "/report.txt");
  auto* url = dynamic_cast<NSURL*>(report->valueForAttribute(NSMetadataItemURLKey));
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->absoluteString()->utf8(), "file://" + root + "/report.txt");
  // 13 is the byte length of kReport.
  EXPECT_EQ(numberOf(report->valueForAttribute(NSMetadataItemFSSizeKey)), 13);
  EXPECT_DOUBLE_EQ(secondsOf(report->valueForAttribute(NSMetadataItemFSContentChangeDateKey)), 1000000000.25);
  EXPECT_DOUBLE_EQ(secondsOf(report->valueForAttribute(S("kMDItemContentModificationDate"))), 1000000000.25);
  // The attribute change date follows the inode change time, which the utimensat call above has
  // just moved. So the expectation is read from stat rather than fixed.
  EXPECT_DOUBLE_EQ(secondsOf(report->valueForAttribute(S("kMDItemAttributeChangeDate"))),
                   info.st_ctim.tv_sec + info.st_ctim.tv_nsec * 1e-9);
  // With a birth time the creation date is it (after the modification set above), else the
  // modification time.
  double created = secondsOf(report->valueForAttribute(NSMetadataItemFSCreationDateKey));
  // A zero Timestamp marks a missing birth time. A real birth time comes from creating the file,
  // which happened after the past modification time set above.
  if (report->record().birth == Timestamp{})
    EXPECT_DOUBLE_EQ(created, 1000000000.25);
  else
    EXPECT_GT(created, 1000000000.25);
  EXPECT_DOUBLE_EQ(secondsOf(report->valueForAttribute(S("kMDItemContentCreationDate"))), created);
  EXPECT_EQ(numberOf(report->valueForAttribute(S("kMDItemFSOwnerUserID"))), static_cast<long long>(info.st_uid));
  EXPECT_EQ(numberOf(report->valueForAttribute(S("kMDItemFSOwnerGroupID"))), static_cast<long long>(info.st_gid));
  // Nothing in the tree hides extensions or sets labels, so both read as the number 0.
  EXPECT_EQ(numberOf(report->valueForAttribute(S("kMDItemFSIsExtensionHidden"))), 0);
  EXPECT_EQ(numberOf(report->valueForAttribute(S("kMDItemFSLabel"))), 0);
  EXPECT_EQ(textOf(report->valueForAttribute(NSMetadataItemContentTypeKey)), "public.plain-text");
  EXPECT_EQ(
      textsOf(report->valueForAttribute(NSMetadataItemContentTypeTreeKey)),
      (std::vector<std::string>{"public.plain-text", "public.text", "public.data", "public.item", "public.content"}));
  EXPECT_EQ(textOf(report->valueForAttribute(S("kMDItemKind"))), "Plain Text");
}

// Times are 64-bit on every build: dates past 32-bit seconds, signed (2038) and unsigned (2106),
// come through the walk and the item's attributes unchanged.
TEST_F(MetadataItem, TimesOutsideThirtyTwoBitSecondsKeepTheirValue) {
  AutoreleasePool pool;
  // The second value is 2^32 + 1, which is beyond even unsigned 32-bit seconds. Each value also
  // sets half a second of nanoseconds.
  for (int64_t seconds : {int64_t{4102444800}, int64_t{4294967297}}) {  // 2100-01-01, 2106-02-07
    SCOPED_TRACE(seconds);
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 500000000}};
    // Skipping covers file systems that reject such times, so a failure here points only at the
    // code under test.
    if (::utimensat(AT_FDCWD, (root + "/report.txt").c_str(), times, 0) != 0)
      GTEST_SKIP() << "the test folder's file system refuses the time: " << std::strerror(errno);
    struct stat info;
    ASSERT_EQ(::stat((root + "/report.txt").c_str(), &info), 0);
    // A file system may take the time but store it clipped. Comparing stat's answer first avoids
    // blaming the walker for that.
    if (info.st_mtim.tv_sec != seconds) GTEST_SKIP() << "the test folder's file system cannot hold the time";

    std::optional<Timestamp> walked;
    zvk::search::FolderWalker({root}, 1).walk([&](const zvk::search::Entry& entry) {
      if (entry.path() == root + "/report.txt") walked = entry.modification;
    });
    ASSERT_TRUE(walked);
    EXPECT_EQ(*walked, (Timestamp{seconds, 500000000}));
    EXPECT_EQ(record("report.txt").modification, (Timestamp{seconds, 500000000}));
    // The 500000000 ns set above turns into the .5 fraction of the date.
    EXPECT_DOUBLE_EQ(secondsOf(item("report.txt")->valueForAttribute(NSMetadataItemFSContentChangeDateKey)),
                     static_cast<double>(seconds) + 0.5);
  }
}

TEST_F(MetadataItem, AMissingBirthTimeGivesTheModificationTime) {
  AutoreleasePool pool;
  ItemRecord file = record("report.txt");
  file.birth = {};
  // 978307200 is the offset in seconds from 1970 to NSDate's reference date. A modification time
  // 100.5 seconds past it should read back as 100.5 from timeIntervalSinceReferenceDate.
  file.modification = {978307200 + 100, 500000000};
  for (Attribute attribute : {Attribute::FSCreationDate, Attribute::ContentCreationDate}) {
    auto* date = dynamic_cast<NSDate*>(attributeValue(file, attribute));
    ASSERT_NE(date, nullptr);
    EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), 100.5);
  }
  // Once a birth time is present it wins: seven seconds past the reference date gives 7 even
  // though the modification time is still 100.5.
  file.birth = {978307200 + 7, 0};
  EXPECT_DOUBLE_EQ(
      static_cast<NSDate*>(attributeValue(file, Attribute::FSCreationDate))->timeIntervalSinceReferenceDate(), 7);
}

TEST_F(MetadataItem, EachKindOfEntryHasItsOwnSizeCountTypeAndVisibility) {
  AutoreleasePool pool;
  struct Case {
    const char* name;
    std::optional<long long> size;
    std::optional<long long> nodeCount;
    const char* contentType;
    const char* kind;
    bool invisible;
  } cases[] = {
      {"report.txt", 13, std::nullopt, "public.plain-text", "Plain Text", false},
      {"folder", std::nullopt, 3, "public.folder", "Folder", false},
      {".hidden", 1, std::nullopt, "public.data", "Document", true},
      {"folder/.c", 0, std::nullopt, "public.data", "Document", true},
      {"link", 6, std::nullopt, "public.symlink", "Alias", false},  // the link itself, not its folder
      {"tool", 10, std::nullopt, "public.unix-executable", "Unix executable", false},
      {"picture.png", 5, std::nullopt, "public.png", "PNG image", false},
  };
  // The expected sizes come from the written content: 6 for the link is the length of its target
  // "folder", and 10 for tool is "#!/bin/sh\n". The folder has no size but a node count of 3,
  // which counts its hidden ".c". The names starting with a dot are the invisible ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NSMetadataItem* entry = item(c.name);
    EXPECT_EQ(numberOf(entry->valueForAttribute(NSMetadataItemFSSizeKey)), c.size);
    EXPECT_EQ(numberOf(entry->valueForAttribute(S("kMDItemFSNodeCount"))), c.nodeCount);
    EXPECT_EQ(textOf(entry->valueForAttribute(NSMetadataItemContentTypeKey)), c.contentType);
    // The first element of the type tree is the content type itself.
    EXPECT_EQ(textsOf(entry->valueForAttribute(NSMetadataItemContentTypeTreeKey)).front(), c.contentType);
    EXPECT_EQ(textOf(entry->valueForAttribute(S("kMDItemKind"))), c.kind);
    EXPECT_EQ(numberOf(entry->valueForAttribute(S("kMDItemFSInvisible"))), c.invisible ? 1 : 0);
  }
  // Only folders' URLs end in "/"; the link is not followed to its folder.
  EXPECT_EQ(static_cast<NSURL*>(item("folder")->valueForAttribute(NSMetadataItemURLKey))->text(),
            "file://" + root + "/folder/");
  // The link's URL has no trailing slash because the item describes the link, not the folder it
  // points to.
  EXPECT_EQ(static_cast<NSURL*>(item("link")->valueForAttribute(NSMetadataItemURLKey))->text(),
            "file://" + root + "/link");
  EXPECT_EQ(textsOf(item("folder")->valueForAttribute(NSMetadataItemContentTypeTreeKey)),
            (std::vector<std::string>{"public.folder", "public.directory", "public.item"}));
}

TEST_F(MetadataItem, AFolderThatCannotBeListedHasNoNodeCount) {
  AutoreleasePool pool;
  ItemRecord gone = record("folder");
  // Once the folder is deleted it cannot be listed, so the node count comes back null instead of
  // zero.
  std::filesystem::remove_all(gone.path());
  EXPECT_EQ(attributeValue(gone, Attribute::FSNodeCount), nullptr);
  ASSERT_EQ(::mkdir(gone.path().c_str(), 0755), 0);
  // Mode 0 leaves the recreated folder unreadable to anyone without permission overrides. The
  // callback is told whether the drop of privileges actually took effect.
  ASSERT_EQ(::chmod(gone.path().c_str(), 0), 0);
  zvk::test::runUnprivileged(gone.path(), [&](bool enforced) {
    // The callback makes its own pool, so the objects it creates are released before it returns.
    AutoreleasePool threadPool;
    auto* count = dynamic_cast<NSNumber*>(item("folder")->valueForAttribute(S("kMDItemFSNodeCount")));
    if (enforced) {
      EXPECT_EQ(count, nullptr) << "a folder that cannot be listed";
    } else {  // permission overrides could not be dropped: the folder reads as empty
      ASSERT_NE(count, nullptr);
      EXPECT_EQ(count->unsignedLongLongValue(), 0u);
    }
  });
  // Restoring the mode lets TearDown's remove_all empty and delete the folder.
  ASSERT_EQ(::chmod(gone.path().c_str(), 0755), 0);
}

TEST_F(MetadataItem, ANameThatIsNotUTF8RoundTripsThroughPathNameAndURL) {
  AutoreleasePool pool;
  const std::string path = root + "/bad\xFF name.txt";
  NSMetadataItem* bad = item("bad\xFF name.txt");
  std::string bytes;
  ASSERT_TRUE(
      zvk::paths::pathBytesFromNSString(static_cast<NSString*>(bad->valueForAttribute(NSMetadataItemPathKey)), bytes));
  EXPECT_EQ(bytes, path);
  ASSERT_TRUE(zvk::paths::pathBytesFromNSString(static_cast<NSString*>(bad->valueForAttribute(NSMetadataItemFSNameKey)),
                                                bytes));
  EXPECT_EQ(bytes, "bad\xFF name.txt");
  auto* url = static_cast<NSURL*>(bad->valueForAttribute(NSMetadataItemURLKey));
  // Both the 0xFF byte and the space are percent-escaped in the URL's text.
  EXPECT_EQ(url->text(), "file://" + root + "/bad%FF%20name.txt");
  // An item made again from that escaped URL must point at the same raw-byte path.
  Ref<NSMetadataItem> again = Ref<NSMetadataItem>::adopt(NSMetadataItem::createWithURL(url));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->record().path(), path);
}

TEST_F(MetadataItem, ExtendedAttributesGiveCommentOriginAndTags) {
  AutoreleasePool pool;
  const std::string path = root + "/report.txt";
  auto set = [&](const char* name, const std::string& value) {
    // lsetxattr acts on the named entry without following links. Here that entry is the regular
    // file report.txt.
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
  };
  NSMetadataItem* report = item("report.txt");
  // Before any extended attribute is written, these keys have no value and are not listed among
  // the item's attributes.
  for (const char* key : {"kMDItemFinderComment", "kMDItemWhereFroms", "kMDItemUserTags"}) {
    EXPECT_EQ(report->valueForAttribute(S(key)), nullptr) << key;
    EXPECT_FALSE(report->attributes()->containsObject(S(key))) << key;
  }
  // A file system without user extended attributes skips the test, since none of the keys below
  // could ever get a value there.
  if (!set("user.xdg.comment", "quarterly figures")) GTEST_SKIP() << "no user extended attributes here: " << errno;
  ASSERT_TRUE(set("user.xdg.origin.url", "https://example.org/report.txt"));
  // Tags are split on commas, trimmed, and empty pieces are dropped. So " red, work ,,blue" gives
  // the three tags expected below.
  ASSERT_TRUE(set("user.xdg.tags", " red, work ,,blue"));

  EXPECT_EQ(textOf(report->valueForAttribute(S("kMDItemFinderComment"))), "quarterly figures");
  EXPECT_EQ(textsOf(report->valueForAttribute(S("kMDItemWhereFroms"))),
            (std::vector<std::string>{"https://example.org/report.txt"}));
  EXPECT_EQ(textsOf(report->valueForAttribute(S("kMDItemUserTags"))),
            (std::vector<std::string>{"red", "work", "blue"}));
  for (const char* key : {"kMDItemFinderComment", "kMDItemWhereFroms", "kMDItemUserTags"})
    EXPECT_TRUE(report->attributes()->containsObject(S(key))) << key;

  // Malformed text is shown with replacement characters rather than dropped.
  ASSERT_TRUE(set("user.xdg.comment", "caf\xC3\xA9 \xFF"));
  // The invalid 0xFF byte comes out as the UTF-8 encoding of U+FFFD.
  EXPECT_EQ(textOf(report->valueForAttribute(S("kMDItemFinderComment"))), "caf\xC3\xA9 \xEF\xBF\xBD");
}

TEST_F(MetadataItem, TextContentIsReadForTextFilesOnlyAndNeverListed) {
  AutoreleasePool pool;
  NSString* key = S("kMDItemTextContent");
  NSMetadataItem* report = item("report.txt");
  // The bad byte becomes U+FFFD; the text is searchable but not an attribute value.
  EXPECT_EQ(textOf(report->valueForKey(key)), "h\xC3\xA9llo \xEF\xBF\xBD end\n");
  // The text is reachable only through valueForKey. It is missing from valueForAttribute, from
  // valuesForAttributes and from the attribute list alike.
  EXPECT_EQ(report->valueForAttribute(key), nullptr);
  EXPECT_EQ(report->valuesForAttributes(NSArray::arrayWithObject(key))->count(), 0u);
  EXPECT_FALSE(report->attributes()->containsObject(key));
  // An image, a folder, a link and an executable all give no text content.
  for (const char* name : {"picture.png", "folder", "link", "tool"})
    EXPECT_EQ(item(name)->valueForKey(key), nullptr) << name;

  ItemRecord gone = record("report.txt");
  ASSERT_EQ(::unlink(gone.path().c_str()), 0);
  // The file is read when the text is asked for, so a record whose file has been removed gives
  // null.
  EXPECT_EQ(textContentOf(gone), nullptr);
}

TEST_F(MetadataItem, LongTextIsCutAtTheLimitWithoutSplittingACharacter) {
  AutoreleasePool pool;
  constexpr size_t kLimit = 16 * 1024 * 1024;
  // The é would need bytes kLimit and kLimit + 1, which lie past the limit. Cutting at the limit
  // must drop the whole character and not leave its first byte.
  writeFile(root + "/long.txt", std::string(kLimit - 1, 'a') + "\xC3\xA9 and more");
  auto* text = dynamic_cast<NSString*>(textContentOf(record("long.txt")));
  ASSERT_NE(text, nullptr);
  // What remains is kLimit - 1 characters, all of them 'a', and the é and everything after it are
  // gone.
  EXPECT_EQ(text->length(), kLimit - 1);
  EXPECT_EQ(text->characterAtIndex(text->length() - 1), u'a');
}

TEST_F(MetadataItem, PredicatesReadAttributesAndTextThroughKeys) {
  AutoreleasePool pool;
  struct Case {
    const char* format;
    bool report;   // report.txt
    bool picture;  // picture.png
  } cases[] = {
      {"kMDItemContentType UTI-CONFORMS-TO 'public.text'", true, false},
      {"kMDItemContentType UTI-CONFORMS-TO 'public.image'", false, true},
      {"kMDItemTextContent CONTAINS 'llo'", true, false},
      {"kMDItemFSSize > 10", true, false},
      {"kMDItemFSName ENDSWITH '.png'", false, true},
      {"kMDItemNoSuchKey == nil", true, true},
      {"kMDQueryResultContentRelevance == nil AND NSMetadataQueryResultContentRelevanceAttribute == nil", true, true},
  };
  for (const Case& c : cases) {
    NSPredicate* predicate = NSPredicate::predicateWithFormat(S(c.format));
    EXPECT_EQ(predicate->evaluateWithObject(item("report.txt")), c.report) << c.format;
    EXPECT_EQ(predicate->evaluateWithObject(item("picture.png")), c.picture) << c.format;
  }
}

TEST_F(MetadataItem, ValuesForAttributesKeepsOnlyKeysWithValues) {
  AutoreleasePool pool;
  NSMetadataItem* folder = item("folder");
  // The list mixes two valid keys, an unknown key, a non-string (the number 3), the size key that
  // a folder lacks, and the node count.
  NSArray* keys = NSArray::arrayWithObjects({NSMetadataItemFSNameKey, S("kMDItemNoSuchKey"), NSNumber::numberWithInt(3),
                                             NSMetadataItemFSSizeKey, S("kMDItemFSNodeCount")});
  NSDictionary* values = folder->valuesForAttributes(keys);
  // Only the name and the node count have values here, hence a count of 2.
  EXPECT_EQ(values->count(), 2u);
  EXPECT_EQ(textOf(values->objectForKey(S("kMDItemFSName"))), "folder");
  EXPECT_EQ(numberOf(values->objectForKey(S("kMDItemFSNodeCount"))), 3);
  // A null key list gives an empty dictionary and a null key gives null; neither raises.
  EXPECT_EQ(folder->valuesForAttributes(nullptr)->count(), 0u);
  EXPECT_EQ(folder->valueForAttribute(nullptr), nullptr);
  EXPECT_EQ(folder->valueForKey(S("kMDItemNoSuchKey")), nullptr);
  // The relevance key belongs to query results, so an item on its own answers nil for it instead
  // of raising.
  EXPECT_EQ(folder->valueForKey(NSMetadataQueryResultContentRelevanceAttribute), nullptr);
}

TEST_F(MetadataItem, AttributesListThoseWithValuesInCatalogueOrder) {
  AutoreleasePool pool;
  // report.txt has no extended attributes, and text content is never listed, so the common list is
  // everything a plain file shows.
  auto namesOf = [&](const char* name) { return textsOf(item(name)->attributes()); };
  std::vector<std::string> common = {"kMDItemFSName",
                                     "kMDItemDisplayName",
                                     "kMDItemPath",
                                     "kMDItemURL",
                                     "kMDItemFSSize",
                                     "kMDItemFSCreationDate",
                                     "kMDItemFSContentChangeDate",
                                     "kMDItemFSOwnerUserID",
                                     "kMDItemFSOwnerGroupID",
                                     "kMDItemFSInvisible",
                                     "kMDItemFSIsExtensionHidden",
                                     "kMDItemFSLabel",
                                     "kMDItemContentType",
                                     "kMDItemContentTypeTree",
                                     "kMDItemKind",
                                     "kMDItemContentCreationDate",
                                     "kMDItemContentModificationDate",
                                     "kMDItemAttributeChangeDate"};
  EXPECT_EQ(namesOf("report.txt"), common);
  std::vector<std::string> folder = common;
  // Index 4 is kMDItemFSSize. After it is removed, index 8 falls between the group ID and
  // kMDItemFSInvisible.
  folder.erase(folder.begin() + 4);                         // no size
  folder.insert(folder.begin() + 8, "kMDItemFSNodeCount");  // after the group ID
  EXPECT_EQ(namesOf("folder"), folder);
}

TEST_F(MetadataItem, InitWithURLTakesExistingFileURLsOnly) {
  AutoreleasePool pool;
  struct Case {
    NSURL* url;
    const char* path;  // relative to the root; null: no item
  } cases[] = {
      {NSURL::fileURLWithPath(S((root + "/report.txt").c_str())), "/report.txt"},
      {NSURL::fileURLWithPath(S((root + "/folder").c_str())), "/folder"},  // ends in "/"
      {NSURL::fileURLWithPath(S((root + "/link").c_str())), "/link"},
      {NSURL::fileURLWithPath(S((root + "/missing").c_str())), nullptr},
      {NSURL::URLWithString(S("https://example.org/report.txt")), nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // createWithURL gives null for a missing file, a URL that is not a file URL, and a nil URL. A
    // non-null result is adopted by the Ref.
    Ref<NSMetadataItem> made = Ref<NSMetadataItem>::adopt(NSMetadataItem::createWithURL(c.url));
    SCOPED_TRACE(c.url ? c.url->text() : "nil");
    if (!c.path) {
      EXPECT_FALSE(made);
      continue;
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(textOf(made->valueForAttribute(NSMetadataItemPathKey)), root + c.path);
  }
  NSMetadataItem* report =
      autoreleased(NSMetadataItem::createWithURL(NSURL::fileURLWithPath(S((root + "/report.txt").c_str()))));
  // The description starts with the class name followed by a value beginning with 0, and it ends
  // with the item's path.
  EXPECT_EQ(textOf(report->description()).substr(0, 17), "<NSMetadataItem 0");
  EXPECT_NE(textOf(report->description()).find(" " + root + "/report.txt>"), std::string::npos);
}

TEST_F(MetadataItem, ItemsAnswerFromSeveralThreadsAtOnce) {
  std::vector<std::string> names = {"report.txt", "folder", "link", "tool", "picture.png", ".hidden"};
  std::vector<Ref<NSMetadataItem>> items;
  // The items live in Refs outside any pool, so they outlast the pool drains on the worker threads
  // and are freed when the vector goes.
  for (const std::string& name : names) items.push_back(Ref<NSMetadataItem>::adopt(new NSMetadataItem(record(name))));
  std::vector<std::string> expected;
  {
    AutoreleasePool pool;
    // The expected types are collected on this thread, inside a pool that is drained before the
    // workers start.
    for (auto& entry : items) expected.push_back(textOf(entry->valueForKey(NSMetadataItemContentTypeKey)));
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  // Four threads each ask every item 50 times, comparing each content type against the
  // single-threaded answer.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      AutoreleasePool pool;
      for (int round = 0; round < 50; ++round)
        for (size_t i = 0; i < items.size(); ++i) {
          if (textOf(items[i]->valueForKey(S("kMDItemContentType"))) != expected[i]) ++mismatches;
          if (!items[i]->valueForKey(NSMetadataItemContentTypeTreeKey)) ++mismatches;
          // The text content is read only to run that path at the same time on several threads;
          // its result is ignored.
          items[i]->valueForKey(S("kMDItemTextContent"));
          // Draining after every item keeps the autoreleased values from piling up over the 300
          // lookups each thread makes.
          pool.drain();
        }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(MetadataCatalogue, KeysNameTheirAttributesWhateverStringObjectCarriesThem) {
  AutoreleasePool pool;
  // The catalogue holds 23 attributes, and each one's enum value equals its position in the
  // catalogue.
  std::span<const Attribute> all = zvk::search::allAttributes();
  ASSERT_EQ(all.size(), 23u);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(static_cast<size_t>(all[i]), i);
    NSString* key = attributeKey(all[i]);
    EXPECT_EQ(attributeNamed(key), all[i]);
    // The lookup goes by the text of the key and not by which string object holds it, so a fresh
    // copy finds the same attribute.
    EXPECT_EQ(attributeNamed(NSString::stringWithUTF8(key->utf8())), all[i]) << key->utf8();
  }
  EXPECT_EQ(attributeKey(Attribute::TextContent)->utf8(), "kMDItemTextContent");
  // Matching is exact: another capitalization, a trailing space, the empty string, and the
  // constant's symbol name all find nothing.
  for (const char* other : {"kMDItemfsname", "kMDItemFSName ", "", "NSMetadataItemFSNameKey"})
    EXPECT_FALSE(attributeNamed(S(other))) << other;
  EXPECT_FALSE(attributeNamed(nullptr));
}

TEST(MetadataConstants, HaveTheirStringsAndCloudOnesDoNotExist) {
  struct Case {
    NSString* constant;
    const char* text;
  } cases[] = {
      {NSMetadataQueryDidStartGatheringNotification, "NSMetadataQueryDidStartGatheringNotification"},
      {NSMetadataQueryGatheringProgressNotification, "NSMetadataQueryGatheringProgressNotification"},
      {NSMetadataQueryDidFinishGatheringNotification, "NSMetadataQueryDidFinishGatheringNotification"},
      {NSMetadataQueryDidUpdateNotification, "NSMetadataQueryDidUpdateNotification"},
      {NSMetadataQueryUpdateAddedItemsKey, "kMDQueryUpdateAddedItems"},
      {NSMetadataQueryUpdateChangedItemsKey, "kMDQueryUpdateChangedItems"},
      {NSMetadataQueryUpdateRemovedItemsKey, "kMDQueryUpdateRemovedItems"},
      {NSMetadataQueryResultContentRelevanceAttribute, "kMDQueryResultContentRelevance"},
      {NSMetadataQueryUserHomeScope, "kMDQueryScopeHome"},
      {NSMetadataQueryLocalComputerScope, "kMDQueryScopeComputer"},
      {NSMetadataQueryNetworkScope, "kMDQueryScopeNetwork"},
      {NSMetadataQueryIndexedLocalComputerScope, "kMDQueryScopeComputerIndexed"},
      {NSMetadataQueryIndexedNetworkScope, "kMDQueryScopeNetworkIndexed"},
      {NSMetadataItemFSNameKey, "kMDItemFSName"},
      {NSMetadataItemDisplayNameKey, "kMDItemDisplayName"},
      {NSMetadataItemURLKey, "kMDItemURL"},
      {NSMetadataItemPathKey, "kMDItemPath"},
      {NSMetadataItemFSSizeKey, "kMDItemFSSize"},
      {NSMetadataItemFSCreationDateKey, "kMDItemFSCreationDate"},
      {NSMetadataItemFSContentChangeDateKey, "kMDItemFSContentChangeDate"},
      {NSMetadataItemContentTypeKey, "kMDItemContentType"},
      {NSMetadataItemContentTypeTreeKey, "kMDItemContentTypeTree"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.constant, nullptr) << c.text;
    EXPECT_EQ(c.constant->utf8(), c.text);
  }
  // The key constants are exported symbols that dlsym can find in the running process.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "NSMetadataItemFSNameKey"), nullptr);
  // None of the cloud constants is exported, so a lookup by symbol name finds nothing for each of
  // them.
  for (const char* cloud :
       {"NSMetadataQueryUbiquitousDocumentsScope", "NSMetadataQueryUbiquitousDataScope",
        "NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope", "NSMetadataItemIsUbiquitousKey",
        "NSMetadataUbiquitousItemHasUnresolvedConflictsKey", "NSMetadataUbiquitousItemIsDownloadedKey",
        "NSMetadataUbiquitousItemIsDownloadingKey", "NSMetadataUbiquitousItemIsUploadedKey",
        "NSMetadataUbiquitousItemIsUploadingKey", "NSMetadataUbiquitousItemPercentDownloadedKey",
        "NSMetadataUbiquitousItemPercentUploadedKey", "NSMetadataUbiquitousItemDownloadingStatusKey"})
    EXPECT_EQ(dlsym(RTLD_DEFAULT, cloud), nullptr) << cloud;
}

}  // namespace
