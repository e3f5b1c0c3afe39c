// Date and folder item conversions of the plug-in, driven against the host stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "convert/DatesBothWays.h"
#include "convert/FolderItemsBothWays.h"
#include "host/Host.h"
#include "platform/files/CFURL.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/Ref.h"
#include "plugin/PluginMain.h"

namespace {

using zvk::host::Host;
using zvk::host::HostValue;
using zvk::host::ObjectRef;
using namespace zvk::plugin;

// This host never names a missing item with an empty name. A host that does is played by
// answering "REALFSRefFromFolderItem" in front of it for the items listed here: the parent
// folder's reference and an empty name.
std::set<REALfolderItem> namelessItems;
zvk::abi::HostFunctions::REALFSRefFromFolderItem hostFSRefFromFolderItem = nullptr;

bool fsRefFromFolderItem(REALfolderItem item, FSRef* ref, HFSUniStr255* name) {
  if (!namelessItems.count(item)) return hostFSRefFromFolderItem(item, ref, name);
  if (!name) return false;
  name->length = 0;
  return FSPathMakeRef(reinterpret_cast<const uint8_t*>("/"), ref, nullptr) == noErr;
}

void* resolve(const char* name) {
  if (std::string_view(name) == "REALFSRefFromFolderItem") {
    hostFSRefFromFolderItem = reinterpret_cast<zvk::abi::HostFunctions::REALFSRefFromFolderItem>(Host::resolve(name));
    return reinterpret_cast<void*>(&fsRefFromFolderItem);
  }
  return Host::resolve(name);
}

// A host date class whose "Minute" can be written but not read.
REALproperty unreadableMinute() {
  REALproperty record{};
  record.name = "Minute";
  record.type = "Int32";
  record.setter = zvk::abi::directAccess();
  return record;
}
REALproperty stoppedClockProperties[] = {unreadableMinute()};
REALclassDefinition stoppedClockDate = [] {
  REALclassDefinition record{};
  record.version = zvk::abi::kNewestLayoutVersion;
  record.name = "StoppedClockDate";
  record.superName = "Date";
  record.dataSize = sizeof(int32_t);
  record.properties = stoppedClockProperties;
  record.propertyCount = 1;
  return record;
}();

// One host for the process: the plug-in's entry state is process-wide.
Host& sharedHost() {
  static Host* host = [] {
    auto* made = new Host(2013.04);
    startPlugin(&resolve);
    reinterpret_cast<zvk::abi::HostFunctions::PluginRegisterClass>(Host::resolve("PluginRegisterClass"))(
        &stoppedClockDate);
    return made;
  }();
  return *host;
}

// Sets TZ for one test and puts back what was there.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Every test ends with as many host and platform objects alive as it started with.
class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = &sharedHost();
    pool_.emplace();
    hostObjects_ = Host::liveObjectCount();
    platformObjects_ = NSObject::liveObjectCount();
  }
  void TearDown() override {
    pool_.reset();
    EXPECT_EQ(Host::liveObjectCount(), hostObjects_);
    EXPECT_EQ(NSObject::liveObjectCount(), platformObjects_);
  }
  Host& host() { return *host_; }

 private:
  Host* host_ = nullptr;
  std::optional<AutoreleasePool> pool_;
  long hostObjects_ = 0, platformObjects_ = 0;
};

struct Fields {
  int32_t year, month, day, hour, minute, second;
  bool operator==(const Fields&) const = default;
};
void PrintTo(const Fields& f, std::ostream* out) {
  *out << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":" << f.second;
}
constexpr const char* kFieldNames[] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};

ObjectRef newHostDate(Host& host, const char* className, const Fields& f) {
  ObjectRef date = host.newInstance(className);
  const int32_t values[] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
  for (size_t i = 0; i < 6; ++i) host.set(date, kFieldNames[i], HostValue::int32(values[i]));
  return date;
}
Fields fieldsOf(Host& host, const ObjectRef& date) {
  int32_t values[6];
  for (size_t i = 0; i < 6; ++i) values[i] = static_cast<int32_t>(host.get(date, kFieldNames[i]).toInt64());
  return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

using DateConversion = Conversion;

// The fraction is dropped, also before the reference date, where it must not round up to the
// next second.
TEST_F(DateConversion, FractionalSecondsComeBackWhole) {
  LocalZone zone("UTC");
  struct Case {
    NSTimeInterval sinceReferenceDate;
    Fields expected;
  } cases[] = {
      {0.75, {2001, 1, 1, 0, 0, 0}},
      {-0.25, {2000, 12, 31, 23, 59, 59}},
      {745'000'000.999, {2024, 8, 10, 16, 26, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sinceReferenceDate);
    ObjectRef date = ObjectRef::adopt(NSDateRB(NSDate::dateWithTimeIntervalSinceReferenceDate(c.sinceReferenceDate)));
    ASSERT_TRUE(date);
    EXPECT_EQ(date.className(), "Date");
    EXPECT_EQ(fieldsOf(host(), date), c.expected);
  }
}

TEST_F(DateConversion, AnUnreadableFieldGivesNil) {
  ObjectRef date = newHostDate(host(), "StoppedClockDate", {2024, 7, 4, 12, 34, 56});
  EXPECT_EQ(NewNSDate(date.get()), nullptr);
  // The other five fields alone are not a date; the same fields in a plain "Date" are.
  EXPECT_NE(NewNSDate(newHostDate(host(), "Date", {2024, 7, 4, 12, 34, 56}).get()), nullptr);
}

// Wall-clock times read in the local zone, on both sides of its transitions; the instant checks
// that the zone is the local one and not UTC.
TEST_F(DateConversion, RoundTripKeepsTheFieldsInADaylightSavingZone) {
  LocalZone zone("America/New_York");
  struct Case {
    Fields fields;
    NSTimeInterval since1970;
  } cases[] = {
      {{2024, 1, 15, 8, 0, 0}, 1705323600},    // EST
      {{2024, 7, 4, 12, 34, 56}, 1720110896},  // EDT
      {{2024, 3, 10, 3, 30, 0}, 1710055800},   // just after the spring change
      {{2024, 11, 3, 1, 30, 0}, 1730615400},   // repeated hour: its later occurrence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.fields));
    NSCalendarDate* date = NewNSDate(newHostDate(host(), "Date", c.fields).get());
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->timeIntervalSince1970(), c.since1970);
    ObjectRef back = ObjectRef::adopt(NSDateRB(date));
    ASSERT_TRUE(back);
    EXPECT_EQ(fieldsOf(host(), back), c.fields);
  }
}

TEST_F(DateConversion, NullGivesNull) {
  EXPECT_EQ(NewNSDate(nullptr), nullptr);
  EXPECT_EQ(NSDateRB(nullptr), nullptr);
}

// A fresh folder for each test, with a file and a sub-folder in it; its path has no symbolic
// links, so the paths the file references give back are the ones made here.
class FolderItemConversion : public Conversion {
 protected:
  void SetUp() override {
    Conversion::SetUp();
    const char* base = std::getenv("ZVK_TEST_TMP");
    std::string parent = base && *base ? base : "/tmp";
    mkdir(parent.c_str(), 0700);
    std::string pattern = parent + "/convert-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(pattern.c_str(), resolved), nullptr);
    root_ = resolved;
    ASSERT_EQ(mkdir((root_ + "/folder").c_str(), 0700), 0);
    std::ofstream(root_ + "/file.txt") << "x";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    Conversion::TearDown();
  }

  const std::string& root() const { return root_; }

  ObjectRef folderItemFor(CFURLRef url) { return ObjectRef::adopt(reinterpret_cast<REALobject>(CFURL2RBFile(url))); }
  static REALfolderItem asFolderItem(const ObjectRef& item) { return reinterpret_cast<REALfolderItem>(item.get()); }
  static Ref<NSURL> fileURL(const std::string& path, bool isDirectory = false) {
    return adopt(const_cast<NSURL*>(CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(path.data()), CFIndex(path.size()), isDirectory)));
  }
  static std::string pathOf(CFURLRef url) {
    uint8_t buffer[PATH_MAX];
    return url && CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)
               ? reinterpret_cast<const char*>(buffer)
               : "(none)";
  }
  static std::u16string lastComponentOf(CFURLRef url) {
    Ref<NSString> component = adopt(const_cast<NSString*>(CFURLCopyLastPathComponent(url)));
    return component ? component->characters() : u"(none)";
  }

 private:
  std::string root_;
};

TEST_F(FolderItemConversion, ExistingItemsCrossBothWays) {
  for (const char* name : {"/file.txt", "/folder", ""}) {
    std::string path = root() + name;
    SCOPED_TRACE(path);
    bool isFolder = std::string_view(name) != "/file.txt";
    Ref<NSURL> url = adopt(const_cast<NSURL*>(CreateCFURLfromFolderItem(asFolderItem(host().newFolderItem(path)))));
    ASSERT_TRUE(url);
    EXPECT_EQ(pathOf(url.get()), path);
    EXPECT_EQ(url->absoluteString()->utf8().back() == '/', isFolder);

    ObjectRef item = folderItemFor(fileURL(path, isFolder).get());
    ASSERT_TRUE(item);
    EXPECT_EQ(host().folderItemPath(item), path);
  }
}

TEST_F(FolderItemConversion, MissingItemsCrossAsTheirFolderAndADecomposedName) {
  struct Case {
    const char* given;     // UTF-8, precomposed where it differs
    const char* expected;  // decomposed
  } cases[] = {
      {"new.txt", "new.txt"},
      {"caf\u00e9 \u00c5.txt", "cafe\u0301 A\u030a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::string folder = root() + "/folder";
    Ref<NSURL> url = adopt(
        const_cast<NSURL*>(CreateCFURLfromFolderItem(asFolderItem(host().newFolderItem(folder + "/" + c.given)))));
    ASSERT_TRUE(url);
    EXPECT_EQ(pathOf(url.get()), folder + "/" + c.expected);
    EXPECT_EQ(lastComponentOf(url.get()), NSString::stringWithUTF8(c.expected)->characters());

    ObjectRef item = folderItemFor(fileURL(folder + "/" + c.given).get());
    ASSERT_TRUE(item);
    EXPECT_EQ(host().folderItemPath(item), folder + "/" + c.expected);
  }
}

TEST_F(FolderItemConversion, AMissingItemNamingNothingGivesNull) {
  ObjectRef item = host().newFolderItem(root() + "/unnamed");
  namelessItems.insert(asFolderItem(item));
  EXPECT_EQ(CreateCFURLfromFolderItem(asFolderItem(item)), nullptr);
  namelessItems.erase(asFolderItem(item));
}

TEST_F(FolderItemConversion, ItemsOutsideAnyExistingFolderGiveNull) {
  EXPECT_EQ(folderItemFor(fileURL(root() + "/no-folder/new.txt").get()).get(), nullptr);
  EXPECT_EQ(CreateCFURLfromFolderItem(asFolderItem(host().newFolderItem(root() + "/no-folder/new.txt"))), nullptr);
  for (const char* text : {"https://example.com/folder/file.txt", "mailto:someone@example.com"}) {
    SCOPED_TRACE(text);
    Ref<NSURL> url =
        adopt(const_cast<NSURL*>(CFURLCreateWithString(kCFAllocatorDefault, NSString::stringWithUTF8(text), nullptr)));
    ASSERT_TRUE(url);
    EXPECT_EQ(folderItemFor(url.get()).get(), nullptr);
  }
}

// The root folder has no parent to name it in; it goes as its FSSpec.
TEST_F(FolderItemConversion, TheRootFolderCrossesAsItsFSSpec) {
  ObjectRef item = folderItemFor(fileURL("/", true).get());
  ASSERT_TRUE(item);
  EXPECT_EQ(host().folderItemPath(item), "/");
  Ref<NSURL> url = adopt(const_cast<NSURL*>(CreateCFURLfromFolderItem(asFolderItem(item))));
  EXPECT_EQ(pathOf(url.get()), "/");
}

TEST_F(FolderItemConversion, ALongLastComponentIsCutTo255Units) {
  struct Case {
    std::string given, expected;
  } cases[] = {
      {std::string(300, 'a'), std::string(255, 'a')},
      {std::string(255, 'b'), std::string(255, 'b')},
      // 128 "é" decompose to 256 units: the last accent is cut off.
      {[] {
         std::string s;
         for (int i = 0; i < 128; ++i) s += "\u00e9";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 127; ++i) s += "e\u0301";
         return s + "e";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.size());
    ObjectRef item = folderItemFor(fileURL(root() + "/" + c.given).get());
    ASSERT_TRUE(item);
    EXPECT_EQ(host().folderItemPath(item), root() + "/" + c.expected);
  }
}

TEST_F(FolderItemConversion, NullGivesNull) {
  EXPECT_EQ(CreateCFURLfromFolderItem(nullptr), nullptr);
  EXPECT_EQ(CFURL2RBFile(nullptr), nullptr);
}

}  // namespace
