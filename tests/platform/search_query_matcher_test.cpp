// The query matcher: its decisions on raw records agree with evaluating the predicate on an item,
// and its verdicts from names alone never reject an entry that matches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/search/QueryMatcher.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNumber.h"
#include "tests/support/TempFolder.h"

using zvk::search::EntryType;
using zvk::search::ItemRecord;
using zvk::search::QueryMatcher;

namespace {

void makeFile(const std::string& path, size_t size, mode_t mode = 0644) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path;
  std::string bytes(size, 'x');
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(size));
  ::close(fd);
}

// Seconds since 1970 for the modification times the fixture sets.
constexpr std::int64_t k2010 = 1262304000, k2020 = 1577836800;

void setModification(const std::string& path, std::int64_t seconds, long nanoseconds) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

NSDate* dateAt(std::int64_t seconds, long nanoseconds) {
  return NSDate::dateWithTimeIntervalSinceReferenceDate(static_cast<double>(seconds) - NSTimeIntervalSince1970 +
                                                        nanoseconds * 1e-9);
}

// The reference: the predicate evaluated on an item by the engine; a raise is no match.
bool evaluatedOnItem(NSPredicate* predicate, const ItemRecord& record) {
  AutoreleasePool outer;
  try {
    AutoreleasePool pool;
    Ref<NSMetadataItem> item = adopt(new NSMetadataItem(record));
    return predicate->evaluateWithObject(item.get());
  } catch (NSException*) {
    return false;
  }
}

// A folder of entries with awkward names, types, sizes and times, each read as a record, and each
// again without a birth time (as on file systems that do not record one).
class QueryMatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zvk::test::makeTempFolder("matcher");
    ASSERT_FALSE(root.empty());
    makeFile(root + "/Report.TXT", 10);
    makeFile(root + "/notes.txt", 5000);
    makeFile(root + "/R\xC3\xA9sum\xC3\xA9.txt", 100);    // NFC
    makeFile(root + "/re\xCC\x81sume\xCC\x81.md", 4096);  // NFD
    makeFile(root + "/bad\xFF.h", 4097);                  // not UTF-8
    makeFile(root + "/header.h", 8192);
    makeFile(root + "/HEADER.H", 1);
    makeFile(root + "/.hidden", 3);
    makeFile(root + "/script", 20, 0755);
    makeFile(root + "/data", 20);
    makeFile(root + "/photo.JPG", 300);
    ASSERT_EQ(::mkdir((root + "/folder.h").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/Folder").c_str(), 0755), 0);
    makeFile(root + "/Folder/inner.h", 5);
    ASSERT_EQ(::symlink("header.h", (root + "/link.h").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0644), 0);
    setModification(root + "/notes.txt", k2020, 500000000);
    setModification(root + "/header.h", k2010, 0);
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
      std::optional<ItemRecord> record = ItemRecord::fromPath(item.path().string());
      ASSERT_TRUE(record) << item.path();
      records.push_back(*record);
      record->birth = {};
      records.push_back(*record);
    }
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::string root;
  std::vector<ItemRecord> records;
};

struct Case {
  const char* format;
  // The plain predicate whose evaluation on an item is the query's rule, when that differs (an
  // array attribute compared element-wise); null when it is the predicate itself.
  const char* reference = nullptr;
  // The format's %@ is notes.txt's modification date, to the nanosecond.
  bool notesDate = false;
};

TEST_F(QueryMatcherTest, DecisionsOnRecordsAgreeWithEvaluationOnItems) {
  AutoreleasePool pool;
  long liveAtStart = NSObject::liveObjectCount();
  const Case cases[] = {
      // Names: every operator, options, non-ASCII and non-UTF-8 names, the key on either side.
      {"kMDItemFSName LIKE[c] '*.h'"},
      {"kMDItemFSName LIKE '*.TXT'"},
      {"kMDItemFSName LIKE[cd] 'resume*'"},
      {"kMDItemFSName LIKE[d] 'R?sum?.txt'"},
      {"kMDItemFSName LIKE 'bad?.h'"},
      {"kMDItemFSName LIKE[c] '*\\\\.H'"},
      {"kMDItemFSName == 'notes.txt'"},
      {"kMDItemFSName ==[c] 'NOTES.TXT'"},
      {"kMDItemFSName ==[cd] 'RESUME.txt'"},
      {"kMDItemFSName ==[n] 'notes.txt'"},
      {"kMDItemFSName != 'notes.txt'"},
      {"kMDItemFSName BEGINSWITH[c] 'r'"},
      {"kMDItemFSName BEGINSWITH ''"},
      {"kMDItemFSName ENDSWITH '.h'"},
      {"kMDItemFSName ENDSWITH[cd] 'E.MD'"},
      {"kMDItemFSName CONTAINS[cd] 'sum'"},
      {"kMDItemFSName CONTAINS 'é'"},
      {"kMDItemFSName MATCHES '.*\\\\.h'"},
      {"kMDItemFSName MATCHES[c] 'r.*'"},
      {"kMDItemFSName MATCHES[cd] 'resume.*'"},
      {"kMDItemFSName MATCHES 'R.sum.\\\\.txt'"},
      {"kMDItemFSName MATCHES[d] 're.*'"},
      {"kMDItemFSName MATCHES[d] 'R.sum.\\\\.txt'"},
      {"kMDItemFSName MATCHES 'bad.\\\\.h'"},
      {"kMDItemFSName MATCHES 'bad\\\\W\\\\.h'"},
      {"kMDItemFSName MATCHES '\\\\w+\\\\.md'"},
      {"kMDItemFSName MATCHES[c] 'HEADER\\\\.H'"},
      {"kMDItemFSName IN {'notes.txt', 'HEADER.H', 3}"},
      {"kMDItemFSName IN[c] {'notes.txt', 'HEADER.H'}"},
      {"kMDItemFSName IN[cd] {'résumé.TXT'}"},
      {"kMDItemFSName IN 'xxheader.hyy'"},
      {"kMDItemFSName < 'n'"},
      {"kMDItemFSName >=[c] 'N'"},
      {"kMDItemDisplayName LIKE '*.md'"},
      {"'notes.txt' == kMDItemFSName"},
      {"'header.h' LIKE kMDItemFSName"},
      {"kMDItemFSName == 3"},
      // A comparison that raises rejects the entry whatever surrounds it, unless it is never reached.
      {"kMDItemFSSize BEGINSWITH '4'"},
      {"NOT kMDItemFSSize BEGINSWITH '4'"},
      {"kMDItemFSName == 'notes.txt' OR kMDItemFSSize BEGINSWITH '4'"},
      {"kMDItemFSSize > 4096 OR kMDItemFSSize BEGINSWITH '4'"},
      {"kMDItemFSName BEGINSWITH 5"},
      {"kMDItemFSSize > 'abc'"},
      // Sizes (none for folders and pipes), owners, numbers of every kind on either side.
      {"kMDItemFSSize > 4096"},
      {"kMDItemFSSize >= 4096.5"},
      {"kMDItemFSSize <= 4096"},
      {"kMDItemFSSize == 5000"},
      {"kMDItemFSSize != 10"},
      {"4096 < kMDItemFSSize"},
      {"kMDItemFSSize > -1"},
      {"kMDItemFSSize != -5"},
      {"kMDItemFSSize > -9223372036854775807 AND kMDItemFSSize < 9223372036854775807"},
      {"kMDItemFSSize < 1e30"},
      {"kMDItemFSSize == 4097.0"},
      {"kMDItemFSSize BETWEEN {10, 300}"},
      {"kMDItemFSOwnerUserID >= 0"},
      {"kMDItemFSOwnerGroupID != 123456"},
      // Dates, with and without a birth time.
      {"kMDItemFSContentChangeDate < CAST(315532800.0, 'NSDate')"},
      {"kMDItemFSCreationDate < CAST(315532800.0, 'NSDate')"},
      {"kMDItemContentCreationDate >= CAST(315532800.0, 'NSDate')"},
      {"kMDItemAttributeChangeDate > CAST(0, 'NSDate')"},
      {"kMDItemFSContentChangeDate == %@", nullptr, true},
      {"kMDItemFSCreationDate >= %@", nullptr, true},
      {"%@ > kMDItemContentModificationDate", nullptr, true},
      {"kMDItemContentModificationDate BETWEEN {CAST(0, 'NSDate'), %@}", nullptr, true},
      // Content types, kinds and other attributes.
      {"kMDItemContentType == 'public.folder'"},
      {"kMDItemContentType ==[c] 'PUBLIC.UNIX-EXECUTABLE'"},
      {"kMDItemContentType UTI-CONFORMS-TO 'public.text'"},
      {"kMDItemContentType UTI-EQUALS 'PUBLIC.JPEG'"},
      {"kMDItemContentTypeTree == 'public.text'", "ANY kMDItemContentTypeTree == 'public.text'"},
      {"kMDItemContentTypeTree LIKE[c] '*IMAGE'", "ANY kMDItemContentTypeTree LIKE[c] '*IMAGE'"},
      {"ANY kMDItemContentTypeTree == 'public.data'"},
      {"'public.text' IN kMDItemContentTypeTree"},
      {"kMDItemKind ==[c] 'folder'"},
      {"kMDItemFSInvisible == YES"},
      {"kMDItemFSLabel == 0 AND kMDItemFSIsExtensionHidden == NO"},
      {"kMDItemPath ENDSWITH '/notes.txt'"},
      {"kMDItemFSNodeCount > 0"},
      {"kMDItemFSName.length > 8"},
      {"kMDItemTextContent CONTAINS 'xxx'"},
      {"kMDItemNoSuchKey == nil"},
      // Compounds.
      {"kMDItemFSName LIKE[c] '*.h' AND kMDItemFSSize > 4096"},
      {"NOT (kMDItemFSSize > 4096)"},
      {"kMDItemFSName LIKE '*.txt' OR kMDItemContentType == 'public.folder'"},
      {"TRUEPREDICATE"},
      {"FALSEPREDICATE"},
  };
  size_t matched = 0, rejected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    NSArray* arguments = c.notesDate ? NSArray::arrayWithObject(dateAt(k2020, 500000000)) : nullptr;
    NSPredicate* predicate = NSPredicate::predicateWithFormat(NSString::stringWithUTF8String(c.format), arguments);
    NSPredicate* reference =
        c.reference ? NSPredicate::predicateWithFormat(NSString::stringWithUTF8String(c.reference)) : predicate;
    QueryMatcher matcher(predicate);
    for (const ItemRecord& record : records) {
      SCOPED_TRACE(record.path() + (record.birth == zvk::search::Timestamp{} ? " (no birth time)" : ""));
      bool expected = evaluatedOnItem(reference, record);
      EXPECT_EQ(matcher.matches(record), expected);
      (expected ? matched : rejected)++;
      if (expected) {
        EXPECT_TRUE(matcher.mayMatchName(record.name(), record.type));
        EXPECT_TRUE(matcher.mayMatchName(record.name(), std::nullopt));
      }
      if (!matcher.needsMetadata()) {
        EXPECT_EQ(matcher.mayMatchName(record.name(), record.type), expected);
      }
    }
  }
  EXPECT_GT(matched, records.size() * 10);
  EXPECT_GT(rejected, records.size() * 10);
  pool.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), liveAtStart);
}

TEST_F(QueryMatcherTest, NamesAloneRejectWhatCannotMatch) {
  AutoreleasePool pool;
  struct Verdict {
    const char* format;
    const char* name;
    std::optional<EntryType> type;
    bool mayMatch;
  } verdicts[] = {
      {"kMDItemFSName LIKE[c] '*.h' AND kMDItemFSSize > 4096", "notes.txt", EntryType::File, false},
      {"kMDItemFSName LIKE[c] '*.h' AND kMDItemFSSize > 4096", "x.H", EntryType::File, true},
      {"kMDItemFSName LIKE[c] '*.h' AND kMDItemFSSize > 4096", "x.h", std::nullopt, true},
      {"kMDItemFSName LIKE[c] '*.h' AND kMDItemFSSize > 4096", "folder.h", EntryType::Directory, false},
      {"kMDItemFSSize != 3", "folder", EntryType::Directory, true},  // nil differs from 3
      {"kMDItemContentType == 'public.folder'", "a.txt", EntryType::File, false},
      {"kMDItemContentType == 'public.folder'", "a.txt", std::nullopt, true},
      {"kMDItemContentType == 'public.data'", "noextension", EntryType::File, true},  // unless executable
      {"kMDItemFSInvisible == NO", ".profile", std::nullopt, false},
      // An unknown comparison before one that raises: either way the entry cannot match.
      {"kMDItemFSSize > 1 AND kMDItemFSName BEGINSWITH 5", "a", EntryType::File, false},
      {"kMDItemFSSize > 1 OR kMDItemFSName BEGINSWITH 5", "a", EntryType::File, true},
      {"NOT (kMDItemFSName ENDSWITH '.o' OR kMDItemFSSize > 9)", "a.o", EntryType::File, false},
      {"FALSEPREDICATE OR kMDItemPath CONTAINS 'x'", "a", EntryType::File, true},
  };
  for (const Verdict& v : verdicts) {
    SCOPED_TRACE(std::string(v.format) + " / " + v.name);
    QueryMatcher matcher(NSPredicate::predicateWithFormat(NSString::stringWithUTF8String(v.format)));
    EXPECT_EQ(matcher.mayMatchName(v.name, v.type), v.mayMatch);
  }
  struct Needs {
    const char* format;
    bool needsMetadata;
  } needs[] = {
      {"kMDItemFSName LIKE[c] '*.h' OR kMDItemDisplayName == 'x'", false},
      {"NOT kMDItemFSInvisible == YES AND TRUEPREDICATE", false},
      {"kMDItemFSName LIKE[c] '*.h' AND kMDItemFSSize > 4096", true},
      {"kMDItemContentType == 'public.folder'", true},
  };
  for (const Needs& n : needs) {
    SCOPED_TRACE(n.format);
    EXPECT_EQ(QueryMatcher(NSPredicate::predicateWithFormat(NSString::stringWithUTF8String(n.format))).needsMetadata(),
              n.needsMetadata);
  }
  // Without a predicate nothing matches.
  QueryMatcher none(nullptr);
  EXPECT_FALSE(none.mayMatchName("a", EntryType::File));
  EXPECT_FALSE(none.matches(records.front()));
}

TEST_F(QueryMatcherTest, WhatFailsForEveryEntryIsRefusedWhenPrepared) {
  AutoreleasePool pool;
  struct Refusal {
    const char* format;
    const char* reason;
  } refusals[] = {
      {"kMDItemFSName MATCHES '('",
       "Can't create a regex expression from object (: U_REGEX_MISMATCHED_PAREN at offset 1."},
      {"NOT kMDItemFSName MATCHES[c] '('",
       "Can't create a regex expression from object (: U_REGEX_MISMATCHED_PAREN at offset 1."},
      // Even where evaluation might never reach it: the predicate itself is wrong.
      {"kMDItemFSSize > 4096 OR kMDItemPath MATCHES 'a{2'",
       "Can't create a regex expression from object a{2: U_REGEX_BAD_INTERVAL at offset 3."},
      {"kMDItemFSName == 'x' AND 1 > 'a'", "Can't compare 1 with a"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.format);
    NSPredicate* predicate = NSPredicate::predicateWithFormat(NSString::stringWithUTF8String(r.format));
    try {
      QueryMatcher matcher(predicate);
      ADD_FAILURE() << "prepared without an error";
    } catch (NSException* exception) {
      EXPECT_EQ(exception->name()->utf8(), "NSInvalidArgumentException");
      EXPECT_EQ(exception->reason()->utf8(), r.reason);
    }
  }
  // A pattern read from each entry can fail for some entries only: those do not match.
  QueryMatcher perEntry(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName MATCHES kMDItemDisplayName")));
  for (const ItemRecord& record : records) EXPECT_NO_THROW(perEntry.matches(record)) << record.path();
}

}  // namespace

// The reason a call raises, or "(no exception)".
template <class Call>
std::string raisedBy(const Call& call) {
  AutoreleasePool pool;
  try {
    call();
  } catch (NSException* exception) {
    return exception->reason()->utf8();
  }
  return "(no exception)";
}

// A search's regular expressions share one budget. A pattern that backtracks without end in ICU
// but means the same in RE2 answers every name; one only ICU can decide spends the budget once for
// the whole search, and from then on every decision that needs it raises instead of saying "no".
TEST(QueryMatcherRegexBudget, HostilePatternsAnswerOrRaiseForTheWholeSearch) {
  AutoreleasePool pool;
  const std::string run(30, 'a');
  QueryMatcher linear(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName MATCHES '((a+)+b|.*d)'")));
  for (int entry = 0; entry < 200; ++entry) {
    ASSERT_TRUE(linear.mayMatchName(run + "d", EntryType::File)) << "entry " << entry;
    ASSERT_FALSE(linear.mayMatchName(run + "c", EntryType::File)) << "entry " << entry;
  }
  EXPECT_FALSE(linear.regexBudgetExhausted());

  const std::string timeOut = "The regular expression ^(a+)+\\1b$ took too long to match";
  QueryMatcher backtracking(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName MATCHES '^(a+)+\\\\1b$'")));
  EXPECT_TRUE(backtracking.mayMatchName("aab", EntryType::File));
  int answered = 0;
  std::string reason = "(no exception)";
  while (reason == "(no exception)" && answered < 200) {
    reason = raisedBy([&] { EXPECT_FALSE(backtracking.mayMatchName(run + "c", EntryType::File)); });
    if (reason == "(no exception)") ++answered;
  }
  EXPECT_EQ(reason, timeOut);
  EXPECT_LT(answered, 3) << "each entry spent a budget of its own";
  EXPECT_TRUE(backtracking.regexBudgetExhausted());
  // Spent for the whole search: even a name ICU would decide at once now raises, with no new work.
  EXPECT_EQ(raisedBy([&] { backtracking.mayMatchName("aab", EntryType::File); }), timeOut);

  std::string root = zvk::test::makeTempFolder("budget");
  ASSERT_FALSE(root.empty());
  makeFile(root + "/" + run + "c", 1);
  std::optional<ItemRecord> record = ItemRecord::fromPath(root + "/" + run + "c");
  ASSERT_TRUE(record);
  QueryMatcher full(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName MATCHES '^(a+)+\\\\1b$'")));
  EXPECT_EQ(raisedBy([&] { full.matches(*record); }), timeOut);
  EXPECT_EQ(raisedBy([&] { full.matches(*record); }), timeOut);
  std::filesystem::remove_all(root);
}
