// URLs and file references against a real fixture tree: the path byte mapping, URL syntax, file
// URLs, FSRef/FSSpec/catalog information, names that are not UTF-8, replaced items, volume roots.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/CFURL.h"
#include "platform/files/Files.h"
#include "platform/files/paths.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"
#include "tests/support/TempFolder.h"

namespace {

using zvk::paths::pathBytesFromString;
using zvk::paths::stringFromPathBytes;

// Takes over a +1 CoreFoundation result (CF references are const pointers).
template <class T>
Ref<T> adoptCF(const T* object) {
  // adopt takes over the +1 reference the CF create or copy call already returned, without adding
  // another retain.
  return adopt(const_cast<T*>(object));
}
// The string is autoreleased, so callers need an active pool.
NSString* str(std::u16string text) { return autoreleased(new NSString(std::move(text))); }
NSString* utf8(const char* text) { return NSString::stringWithUTF8String(text); }
// This records a test failure when the string has no byte form, for example when it holds a lone
// high surrogate.
std::string bytesOf(const NSString* string) {
  std::string bytes;
  EXPECT_TRUE(zvk::paths::pathBytesFromNSString(string, bytes));
  return bytes;
}
std::string pathOfRef(const FSRef& ref) {
  std::vector<uint8_t> buffer(8192);
  EXPECT_EQ(FSRefMakePath(&ref, buffer.data(), uint32_t(buffer.size())), noErr);
  // The char constructor stops at the first NUL, so this relies on FSRefMakePath writing a
  // NUL-terminated path.
  return reinterpret_cast<const char*>(buffer.data());
}
FSRef refOfPath(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}
uint32_t nodeIDOf(const FSRef& ref) {
  FSCatalogInfo info{};
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
  return info.nodeID;
}
std::u16string nameOf(const FSRef& ref) {
  HFSUniStr255 name{};
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr), noErr);
  return std::u16string(name.unicode, name.length);
}
void makeFile(const std::string& path) {
  // O_TRUNC leaves an empty file. An ASSERT failure inside this helper returns only from makeFile,
  // not from the calling test.
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// FSSpec and FSCatalogInfo are packed as on the platform, so the checks read their fields as
// values (unary +) rather than binding references to possibly unaligned members.

// A fresh folder tree per test, under $ZVK_TEST_TMP or /tmp, named by its real path.
class Files : public ::testing::Test {
 protected:
  // Each test gets a fresh tree holding folder/ and folder/file.txt.
  void SetUp() override {
    root = zvk::test::makeTempFolder("files");
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(::mkdir((root + "/folder").c_str(), 0755), 0);
    makeFile(root + "/folder/file.txt");
    // The baseline is taken after setup. Each test's own AutoreleasePool is destroyed before
    // TearDown, so leftover objects show up as a count mismatch.
    startObjects = NSObject::liveObjectCount();
  }
  void TearDown() override {
    EXPECT_EQ(NSObject::liveObjectCount(), startObjects);
    std::filesystem::remove_all(root);
  }
  std::string root;
  long startObjects = 0;
};

// Valid UTF-8 decodes as usual. Each byte that is not part of a valid sequence becomes U+DC00 plus
// that byte, for example 0xFF becomes U+DCFF, and the conversion back restores those bytes
// exactly.
TEST(PathMapping, BytesRoundTripExactlyAndBadBytesBecomeLoneSurrogates) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain name.txt", u"plain name.txt"},
      {"caf\xC3\xA9", u"caf\u00E9"},        // NFC
      {"cafe\xCC\x81", u"cafe\u0301"},      // NFD stays decomposed
      {"\xF0\x9F\x93\x81", u"\U0001F4C1"},  // outside the BMP: a surrogate pair
      {"bad\xFF", u"bad\xDCFF"},
      {"cut\xC3", u"cut\xDCC3"},                // truncated sequence
      {"\xC0\xAF", u"\xDCC0\xDCAF"},            // overlong "/"
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},  // an encoded surrogate is not UTF-8
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"\xC3\xA9\xFF\xC3\xA9", u"\u00E9\xDCFF\u00E9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stringFromPathBytes(c.bytes), c.text) << c.bytes;
    std::string back;
    ASSERT_TRUE(pathBytesFromString(c.text, back));
    EXPECT_EQ(back, c.bytes);
  }
  std::string out;
  // These surrogates have no byte form, so pathBytesFromString reports failure.
  for (std::u16string refused : {std::u16string(u"a\xD800"), std::u16string(u"\xDC41"), std::u16string(u"\xDBFF")})
    EXPECT_FALSE(pathBytesFromString(refused, out));
}

TEST(URLSyntax, StringsAreCheckedAgainstRFC3986) {
  AutoreleasePool pool;
  struct Case {
    const char* text;
    bool valid;
    const char* scheme;
    const char* host;
    const char* path;
  } cases[] = {
      {"http://example.com/a/b.html?x=1#top", true, "http", "example.com", "/a/b.html"},
      {"file:///tmp/a%20b/%25.txt", true, "file", nullptr, "/tmp/a b/%.txt"},
      {"http://user@[::1]:8080/", true, "http", "[::1]", "/"},
      {"mailto:someone@example.com", true, "mailto", nullptr, "someone@example.com"},
      {"relative/path", true, nullptr, nullptr, "relative/path"},
      {"a b", false, nullptr, nullptr, nullptr},
      {"http://x/%zz", false, nullptr, nullptr, nullptr},
      {"http://x/%4", false, nullptr, nullptr, nullptr},
      {"http://x/a#b#c", false, nullptr, nullptr, nullptr},
      {"http://x/[a]", false, nullptr, nullptr, nullptr},
      {"http://x:8o/", false, nullptr, nullptr, nullptr},
      {"1abc:x", false, nullptr, nullptr, nullptr},
      {"http://x/caf\xC3\xA9", false, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // URLWithString returns nil for text that fails the syntax check, as the rows marked invalid
    // require.
    NSURL* url = NSURL::URLWithString(utf8(c.text));
    ASSERT_EQ(url != nullptr, c.valid) << c.text;
    if (!url) continue;
    // A valid URL keeps its text exactly as given; only path() is percent-decoded, so "a%20b"
    // reads back as "a b".
    EXPECT_EQ(url->absoluteString()->utf8(), c.text);
    EXPECT_EQ(url->scheme() ? url->scheme()->utf8() : "(nil)", c.scheme ? c.scheme : "(nil)") << c.text;
    EXPECT_EQ(url->host() ? url->host()->utf8() : "(nil)", c.host ? c.host : "(nil)") << c.text;
    EXPECT_EQ(url->path()->utf8(), c.path) << c.text;
  }
  EXPECT_EQ(NSURL::URLWithString(nullptr), nullptr);
}

TEST(URLSyntax, ReferencesResolveAgainstABase) {
  AutoreleasePool pool;
  NSURL* base = NSURL::URLWithString(NSSTR("http://a/b/c/d;p?q"));
  struct Case {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"g", "http://a/b/c/g"},        {"./g", "http://a/b/c/g"},    {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},           {"//g", "http://g"},          {"?y", "http://a/b/c/d;p?y"},
      {"#s", "http://a/b/c/d;p?q#s"}, {"", "http://a/b/c/d;p?q"},   {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},       {"../../../g", "http://a/g"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"https:x", "https:x"},
  };
  for (const Case& c : cases) {
    NSURL* url = NSURL::URLWithString(utf8(c.reference), base);
    ASSERT_NE(url, nullptr) << c.reference;
    EXPECT_EQ(url->absoluteString()->utf8(), c.resolved) << c.reference;
    // The CF constructor given the same base must produce a URL equal to the one from NSURL.
    Ref<NSURL> viaCF = adoptCF(CFURLCreateWithString(kCFAllocatorDefault, utf8(c.reference), base));
    EXPECT_TRUE(viaCF->isEqual(url));
  }
}

TEST(FileURLs, PathsArePercentEncodedAndComeBackWhole) {
  AutoreleasePool pool;
  struct Case {
    std::u16string path;
    bool isDirectory;
    const char* url;
    std::u16string backPath;
  } cases[] = {
      {u"/tmp/a b/%.txt", false, "file:///tmp/a%20b/%25.txt", u"/tmp/a b/%.txt"},
      {u"/tmp/q?#[x]", false, "file:///tmp/q%3F%23%5Bx%5D", u"/tmp/q?#[x]"},
      {u"/tmp/caf\u00E9", false, "file:///tmp/caf%C3%A9", u"/tmp/caf\u00E9"},
      {u"/tmp/cafe\u0301", false, "file:///tmp/cafe%CC%81", u"/tmp/cafe\u0301"},
      {u"/tmp/bad\xDCFF", false, "file:///tmp/bad%FF", u"/tmp/bad\xDCFF"},
      {u"/tmp/keep:@!$&'()*+,;=~", false, "file:///tmp/keep:@!$&'()*+,;=~", u"/tmp/keep:@!$&'()*+,;=~"},
      {u"/tmp/dir", true, "file:///tmp/dir/", u"/tmp/dir"},
      {u"/tmp/dir/", false, "file:///tmp/dir", u"/tmp/dir"},
      {u"/", true, "file:///", u"/"},
  };
  for (const Case& c : cases) {
    // Characters that cannot appear in a path are percent-encoded, for example "?" becomes %3F. A
    // U+DCxx escape becomes its original byte, so U+DCFF becomes %FF. isDirectory decides the
    // trailing slash whether or not the given path had one.
    NSURL* url = NSURL::fileURLWithPath(str(c.path), c.isDirectory);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->absoluteString()->utf8(), c.url);
    EXPECT_EQ(url->path()->characters(), c.backPath) << c.url;
    EXPECT_TRUE(url->isFileURL());
    NSURL* reparsed = NSURL::URLWithString(url->absoluteString());
    // The URL's text must parse back to an equal URL with the same hash.
    EXPECT_TRUE(reparsed && reparsed->isEqual(url) && reparsed->hash() == url->hash()) << c.url;
    Ref<NSURL> viaCF =
        adoptCF(CFURLCreateWithFileSystemPath(nullptr, str(c.path), kCFURLPOSIXPathStyle, c.isDirectory));
    EXPECT_TRUE(viaCF->isEqual(url)) << c.url;
  }
  // A lone high surrogate has no byte form and an empty path is refused, both giving nil; a nil
  // path throws instead.
  EXPECT_EQ(NSURL::fileURLWithPath(str(u"/tmp/\xD800")), nullptr);
  EXPECT_EQ(NSURL::fileURLWithPath(NSSTR("")), nullptr);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, NSSTR("/tmp"), kCFURLHFSPathStyle, false), nullptr);
  EXPECT_THROW(NSURL::fileURLWithPath(nullptr), NSException*);
}

TEST_F(Files, FileURLsKnowFoldersOnDiskAndRelativePathsStartAtTheCurrentFolder) {
  AutoreleasePool pool;
  // Without an isDirectory argument, fileURLWithPath checks the disk, so an existing folder gets a
  // trailing slash and a file does not.
  NSURL* folder = NSURL::fileURLWithPath(NSString::stringWithUTF8(root + "/folder"));
  EXPECT_EQ(folder->absoluteString()->utf8(), "file://" + root + "/folder/");
  EXPECT_TRUE(folder->hasDirectoryPath());
  EXPECT_FALSE(NSURL::fileURLWithPath(NSString::stringWithUTF8(root + "/folder/file.txt"))->hasDirectoryPath());

  std::filesystem::path saved = std::filesystem::current_path();
  // A relative path is resolved against the current folder at the moment of the call, and its "."
  // and ".." steps are removed.
  std::filesystem::current_path(root);
  NSURL* relative = NSURL::fileURLWithPath(utf8("./folder/../folder/file.txt"));
  // The current folder is restored right away, before root is deleted in TearDown.
  std::filesystem::current_path(saved);
  EXPECT_EQ(relative->path()->utf8(), root + "/folder/file.txt");
}

// Appending adds a slash before the new component and keeps any query. Deleting from a root or
// empty path appends "../" rather than failing.
TEST(FileURLs, PathComponentsAreAppendedAndDeletedAsOnThePlatform) {
  AutoreleasePool pool;
  struct Case {
    const char* url;
    const char* appended;        // + "c d", not a folder
    const char* appendedFolder;  // + "c d", a folder
    const char* deleted;
    const char* last;
    const char* extension;
  } cases[] = {
      {"file:///a/b", "file:///a/b/c%20d", "file:///a/b/c%20d/", "file:///a/", "b", ""},
      {"file:///a/b/", "file:///a/b/c%20d", "file:///a/b/c%20d/", "file:///a/", "b", ""},
      {"file:///a/x.tar.gz", "file:///a/x.tar.gz/c%20d", "file:///a/x.tar.gz/c%20d/", "file:///a/", "x.tar.gz", "gz"},
      {"file:///a/.hidden", "file:///a/.hidden/c%20d", "file:///a/.hidden/c%20d/", "file:///a/", ".hidden", ""},
      {"file:///", "file:///c%20d", "file:///c%20d/", "file:///../", "/", ""},
      {"file:///a/..", "file:///a/../c%20d", "file:///a/../c%20d/", "file:///a/../../", "..", ""},
      {"http://h/p?q", "http://h/p/c%20d?q", "http://h/p/c%20d/?q", "http://h/?q", "p", ""},
      {"http://h", "http://h/c%20d", "http://h/c%20d/", "http://h/../", "", ""},
  };
  for (const Case& c : cases) {
    NSURL* url = NSURL::URLWithString(utf8(c.url));
    ASSERT_NE(url, nullptr) << c.url;
    EXPECT_EQ(url->URLByAppendingPathComponent(NSSTR("c d"), false)->absoluteString()->utf8(), c.appended);
    EXPECT_EQ(url->URLByDeletingLastPathComponent()->absoluteString()->utf8(), c.deleted);
    EXPECT_EQ(url->lastPathComponent()->utf8(), c.last) << c.url;
    EXPECT_EQ(url->pathExtension()->utf8(), c.extension) << c.url;
    // The CF append is called with isDirectory true, so its result ends in a slash, unlike the
    // NSURL call above.
    Ref<NSURL> appended = adoptCF(CFURLCreateCopyAppendingPathComponent(nullptr, url, NSSTR("c d"), true));
    EXPECT_EQ(appended->absoluteString()->utf8(), c.appendedFolder);
    Ref<NSURL> deleted = adoptCF(CFURLCreateCopyDeletingLastPathComponent(nullptr, url));
    EXPECT_EQ(deleted->absoluteString()->utf8(), c.deleted);
    Ref<NSString> last = adoptCF(CFURLCopyLastPathComponent(url));
    EXPECT_EQ(last->utf8(), c.last);
  }
}

TEST(FileURLs, BridgingEqualityAndOwnership) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    // The scheme is matched without regard to case, so "FILE:" still makes a file URL.
    CFURLRef url = CFURLCreateWithString(nullptr, utf8("FILE:///tmp/x"), nullptr);
    EXPECT_EQ(CFGetTypeID(url), CFURLGetTypeID());
    // A CFURLRef is also an object that answers messages, and its description is its URL string.
    EXPECT_TRUE(url->respondsToSelector("_cfTypeID"));
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->description(), CFURLGetString(url));
    // Copying an immutable URL returns the same object with an extra reference, which must be
    // released.
    NSObject* copy = url->copy();
    EXPECT_EQ(copy, url);
    copy->release();
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    EXPECT_EQ(path->utf8(), "/tmp/x");
    CFRelease(path);
    // "/tmp/x" needs 6 bytes plus a NUL, so the 6-byte buffer is refused and the 7-byte one
    // succeeds.
    uint8_t small[6], enough[7];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, small, sizeof small));
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, enough, sizeof enough));
    EXPECT_STREQ(reinterpret_cast<char*>(enough), "/tmp/x");
    CFRelease(url);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST_F(Files, ExistingItemsHaveRefsThatAgreeWithTheirURLs) {
  AutoreleasePool pool;
  for (const char* name : {"/folder", "/folder/file.txt"}) {
    std::string path = root + name;
    FSRef ref{};
    // isDirectory starts at 2, which is neither result, so the check shows FSPathMakeRef overwrote
    // it.
    Boolean isDirectory = 2;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, &isDirectory), noErr);
    bool folder = std::string(name) == "/folder";
    EXPECT_EQ(isDirectory, folder);
    EXPECT_EQ(pathOfRef(ref), path);

    Ref<NSURL> url = adoptCF(CFURLCreateFromFSRef(nullptr, &ref));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString()->utf8(), "file://" + path + (folder ? "/" : ""));
    FSRef again{};
    ASSERT_TRUE(CFURLGetFSRef(url.get(), &again));
    // noErr from FSCompareFSRefs means both refs name the same item.
    EXPECT_EQ(FSCompareFSRefs(&ref, &again), noErr);

    FSCatalogInfo info{};
    FSRef parent{};
    ASSERT_EQ(
        FSGetCatalogInfo(&ref, kFSCatInfoNodeID | kFSCatInfoParentDirID | kFSCatInfoNodeFlags | kFSCatInfoDataSizes,
                         &info, nullptr, nullptr, &parent),
        noErr);
    EXPECT_NE(+info.nodeID, fsRtDirID);
    EXPECT_EQ(+info.nodeID, nodeIDOf(again));  // stable
    EXPECT_EQ((info.nodeFlags & kFSNodeIsDirectoryMask) != 0, folder);
    // The parent ref names the containing folder, for example root + "/folder" for the file.
    EXPECT_EQ(pathOfRef(parent), path.substr(0, path.rfind('/')));
    EXPECT_EQ(+info.parentDirID, nodeIDOf(parent));
    // The catalog name is the last path component decoded with the same byte mapping as the paths.
    EXPECT_EQ(nameOf(ref), stringFromPathBytes(path.substr(path.rfind('/') + 1)));

    FSRef copied;
    // An FSRef is plain bytes, so a byte copy still names the same item.
    std::memcpy(&copied, &ref, sizeof ref);
    EXPECT_EQ(FSCompareFSRefs(&copied, &ref), noErr);
  }
  FSRef file = refOfPath(root + "/folder/file.txt"), folder = refOfPath(root + "/folder");
  EXPECT_EQ(FSCompareFSRefs(&file, &folder), errFSRefsDifferent);
}

TEST_F(Files, MissingItemsHaveNoRef) {
  AutoreleasePool pool;
  std::string missing = root + "/folder/missing.txt";
  FSRef ref{};
  // A missing last component gives fnfErr, while a path that passes through a file gives dirNFErr.
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(missing.c_str()), &ref, nullptr), fnfErr);
  std::string underFile = root + "/folder/file.txt/x";
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(underFile.c_str()), &ref, nullptr), dirNFErr);
  NSURL* url = NSURL::fileURLWithPath(NSString::stringWithUTF8(missing));
  EXPECT_FALSE(CFURLGetFSRef(url, &ref));

  // As a caller converting a URL of a file yet to be made: its folder has a ref, its name is kept.
  Ref<NSURL> parentURL = adoptCF(CFURLCreateCopyDeletingLastPathComponent(nullptr, url));
  FSRef parent{};
  ASSERT_TRUE(CFURLGetFSRef(parentURL.get(), &parent));
  EXPECT_EQ(pathOfRef(parent), root + "/folder");
  Ref<NSString> name = adoptCF(CFURLCopyLastPathComponent(url));
  const std::u16string& units = name->characters();
  // The parent is valid but the name does not exist, so this gives fnfErr rather than a bad-name
  // error.
  EXPECT_EQ(FSMakeFSRefUnicode(&parent, units.size(), units.data(), 0, &ref), fnfErr);

  // An empty name, "..", and a name containing a slash are all refused as bad names.
  for (std::u16string bad : {std::u16string(), std::u16string(u".."), std::u16string(u"a/b")})
    EXPECT_EQ(FSMakeFSRefUnicode(&parent, bad.size(), bad.data(), 0, &ref), bdNamErr);
}

TEST_F(Files, InvalidRefsAreRefused) {
  FSRef zero{};
  FSRef garbage;
  // Arbitrary bytes that were never produced by the file manager.
  std::memset(&garbage, 0x5A, sizeof garbage);
  FSCatalogInfo info{};
  uint8_t path[64];
  for (const FSRef* ref : {&zero, &garbage}) {
    // An FSRef that was not made by the file manager, whether zeroed or filled with arbitrary
    // bytes, is refused with nsvErr by every call tried.
    EXPECT_EQ(FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), nsvErr);
    EXPECT_EQ(FSGetCatalogInfo(ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), nsvErr);
    EXPECT_EQ(FSRefMakePath(ref, path, sizeof path), nsvErr);
    EXPECT_EQ(CFURLCreateFromFSRef(nullptr, ref), nullptr);
  }
  FSRef file = refOfPath(root + "/folder/file.txt");
  // A 4-byte buffer cannot hold the path, so FSRefMakePath fails with paramErr instead of
  // truncating.
  EXPECT_EQ(FSRefMakePath(&file, path, 4), paramErr);
  EXPECT_EQ(FSGetCatalogInfo(nullptr, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), paramErr);
}

TEST_F(Files, TheRootFolderIsAVolumeRootWithNodeID2) {
  AutoreleasePool pool;
  FSRef root = refOfPath("/");
  FSCatalogInfo info{};
  FSSpec fileSpec{};
  FSRef parent;
  // parent starts with nonzero bytes, so the later nsvErr check shows the call overwrote it.
  std::memset(&parent, 0xEE, sizeof parent);
  ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNodeID | kFSCatInfoParentDirID | kFSCatInfoVolume, &info, nullptr,
                             &fileSpec, &parent),
            noErr);
  EXPECT_EQ(+info.nodeID, fsRtDirID);
  EXPECT_EQ(+info.parentDirID, fsRtParID);
  EXPECT_EQ(+fileSpec.vRefNum, +info.volume);
  EXPECT_EQ(+fileSpec.parID, int32_t(fsRtParID));
  // FSSpec names are Pascal strings: name[0] holds the length and the characters follow it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fileSpec.name + 1), fileSpec.name[0]), "/");
  EXPECT_EQ(FSGetCatalogInfo(&parent, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), nsvErr);  // all zero

  FSRef resolved{};
  ASSERT_EQ(FSpMakeFSRef(&fileSpec, &resolved), noErr);
  EXPECT_EQ(pathOfRef(resolved), "/");
  Ref<NSURL> url = adoptCF(CFURLCreateFromFSRef(nullptr, &root));
  EXPECT_EQ(url->absoluteString()->utf8(), "file:///");
  EXPECT_EQ(nameOf(root), u"/");

  // Any other mount point is a volume root as well.
  struct stat slash {
  }, proc{};
  // /proc counts as a separate mount only when it is on a different device from "/"; otherwise the
  // rest is skipped.
  if (stat("/", &slash) != 0 || stat("/proc", &proc) != 0 || slash.st_dev == proc.st_dev)
    GTEST_SKIP() << "no separate mount at /proc";
  FSRef mount = refOfPath("/proc");
  EXPECT_EQ(nodeIDOf(mount), fsRtDirID);
  ASSERT_EQ(FSGetCatalogInfo(&mount, kFSCatInfoVolume, &info, nullptr, &fileSpec, nullptr), noErr);
  // A volume reference number of zero would not resolve back to /proc below.
  EXPECT_NE(+fileSpec.vRefNum, FSVolumeRefNum(0));
  ASSERT_EQ(FSpMakeFSRef(&fileSpec, &resolved), noErr);
  EXPECT_EQ(pathOfRef(resolved), "/proc");
}

TEST_F(Files, AccentedNamesAreKeptInTheFormGiven) {
  AutoreleasePool pool;
  const std::u16string nfc = u"caf\u00E9 cr\u00E8me", nfd = u"cafe\u0301 cre\u0300me";
  FSRef refs[2];
  int index = 0;
  for (const std::u16string& name : {nfc, nfd}) {
    // NFC and NFD spell the name with different bytes, so they make two separate files.
    std::string path = root + "/folder/" + bytesOf(str(name));
    makeFile(path);
    NSURL* url = NSURL::fileURLWithPath(str(stringFromPathBytes(path)));
    FSRef& ref = refs[index++];
    ASSERT_TRUE(CFURLGetFSRef(url, &ref));
    EXPECT_EQ(pathOfRef(ref), path);
    EXPECT_EQ(nameOf(ref), name);
    EXPECT_EQ(url->lastPathComponent()->characters(), name);
  }
  EXPECT_EQ(FSCompareFSRefs(&refs[0], &refs[1]), errFSRefsDifferent);
}

TEST_F(Files, NamesThatAreNotUTF8RoundTripThroughRefsURLsAndNames) {
  AutoreleasePool pool;
  // These bytes are not valid UTF-8, so the name travels as U+DCxx escapes in strings and as
  // percent escapes in URLs.
  const std::string name = "bad\xFF\xFE name\xC3";
  std::string path = root + "/folder/" + name;
  makeFile(path);

  FSRef ref = refOfPath(path);
  Ref<NSURL> url = adoptCF(CFURLCreateFromFSRef(nullptr, &ref));
  ASSERT_TRUE(url);
  // Each invalid byte is percent-encoded as that byte, for example 0xFF becomes %FF.
  EXPECT_NE(url->absoluteString()->utf8().find("/bad%FF%FE%20name%C3"), std::string::npos);
  FSRef again{};
  ASSERT_TRUE(CFURLGetFSRef(url.get(), &again));
  EXPECT_EQ(pathOfRef(again), path);

  uint8_t buffer[4096];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(url.get(), true, buffer, sizeof buffer));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), path);
  EXPECT_EQ(bytesOf(url->path()), path);
  EXPECT_TRUE(NSURL::fileURLWithPath(url->path())->isEqual(url.get()));

  HFSUniStr255 unicodeName{};
  FSRef parent{};
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &unicodeName, nullptr, &parent), noErr);
  FSRef found{};
  // The escaped UTF-16 name given back to FSMakeFSRefUnicode finds the same file.
  ASSERT_EQ(FSMakeFSRefUnicode(&parent, unicodeName.length, unicodeName.unicode, 0, &found), noErr);
  EXPECT_EQ(FSCompareFSRefs(&found, &ref), noErr);
  EXPECT_EQ(pathOfRef(found), path);
}

TEST_F(Files, URLsWithSpacesAndPercentSignsFindTheirItems) {
  AutoreleasePool pool;
  std::string folder = root + "/a b%20c";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  makeFile(folder + "/100% sure.txt");
  NSURL* url = NSURL::fileURLWithPath(NSString::stringWithUTF8(folder + "/100% sure.txt"));
  // A literal "%20" in the folder name is encoded as "%2520", so parsing gives the exact name
  // back.
  EXPECT_EQ(url->absoluteString()->utf8(), "file://" + root + "/a%20b%2520c/100%25%20sure.txt");
  FSRef ref{};
  ASSERT_TRUE(CFURLGetFSRef(url, &ref));
  EXPECT_EQ(pathOfRef(ref), folder + "/100% sure.txt");
  NSURL* parsed = NSURL::URLWithString(url->absoluteString());
  EXPECT_EQ(parsed->path()->utf8(), folder + "/100% sure.txt");
}

TEST_F(Files, URLsThatAreNotFileURLsHaveNoRef) {
  AutoreleasePool pool;
  FSRef ref{};
  for (const char* text : {"http://example.com/tmp", "relative/path"}) {
    NSURL* url = NSURL::URLWithString(utf8(text));
    ASSERT_NE(url, nullptr);
    EXPECT_FALSE(url->isFileURL());
    EXPECT_FALSE(CFURLGetFSRef(url, &ref));
    // Removing a path component does not turn a non-file URL into a file URL.
    EXPECT_FALSE(CFURLGetFSRef(url->URLByDeletingLastPathComponent(), &ref));
    uint8_t buffer[64];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer));
  }
}

TEST_F(Files, AReplacedItemInvalidatesOldRefs) {
  AutoreleasePool pool;
  std::string path = root + "/folder/file.txt";
  FSRef old = refOfPath(path);
  // Holding the old file open keeps its inode number from being reused by the new file.
  int held = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  uint8_t buffer[4096];
  // After the unlink, the old ref fails with fnfErr even though the inode is still held open.
  EXPECT_EQ(FSRefMakePath(&old, buffer, sizeof buffer), fnfErr);  // gone
  makeFile(path);
  // A new file at the same path does not revive the old ref, because it is a different item.
  EXPECT_EQ(FSGetCatalogInfo(&old, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);  // replaced
  EXPECT_EQ(CFURLCreateFromFSRef(nullptr, &old), nullptr);
  FSRef fresh = refOfPath(path);
  EXPECT_EQ(FSCompareFSRefs(&old, &fresh), fnfErr);
  EXPECT_EQ(nodeIDOf(fresh) != 0, true);
  ::close(held);
}

TEST_F(Files, FSSpecsResolveBackToTheirItems) {
  std::string longName(70, 'x');
  longName.replace(60, 2, "\xC3\xA9");  // a character across the cut
  makeFile(root + "/folder/" + longName);
  for (std::string name : {std::string("file.txt"), longName}) {
    FSRef ref = refOfPath(root + "/folder/" + name);
    FSSpec fileSpec{};
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoParentDirID | kFSCatInfoVolume, &info, nullptr, &fileSpec, nullptr),
              noErr);
    EXPECT_EQ(+fileSpec.parID, int32_t(info.parentDirID));
    EXPECT_EQ(+fileSpec.vRefNum, +info.volume);
    // A shortened FSSpec name must still resolve back to the same item below.
    EXPECT_LE(fileSpec.name[0], 63);
    FSRef resolved{};
    ASSERT_EQ(FSpMakeFSRef(&fileSpec, &resolved), noErr) << name;
    EXPECT_EQ(FSCompareFSRefs(&resolved, &ref), noErr);
  }
  FSSpec unknown{};
  unknown.vRefNum = 1;
  FSRef ref{};
  // A spec with volume reference 1, parent ID 0, and an empty name is refused with nsvErr.
  EXPECT_EQ(FSpMakeFSRef(&unknown, &ref), nsvErr);
}

TEST_F(Files, RefsAreMadeConsistentlyFromManyThreads) {
  for (int i = 0; i < 20; ++i) makeFile(root + "/folder/f" + std::to_string(i));
  std::vector<std::vector<uint32_t>> seen(4);
  std::vector<std::thread> workers;
  for (auto& ids : seen)
    workers.emplace_back([&, ids = &ids] {
      for (int i = 0; i < 20; ++i) {
        FSRef ref{};
        std::string path = root + "/folder/f" + std::to_string(i);
        // On failure the worker stops early, which leaves its vector short and fails the
        // comparisons below.
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) != noErr) return;
        FSCatalogInfo info{};
        FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr);
        ids->push_back(info.nodeID);
      }
    });
  for (auto& worker : workers) worker.join();
  ASSERT_EQ(seen[0].size(), 20u);
  // All four workers must see the same 20 node IDs in the same order.
  for (auto& ids : seen) EXPECT_EQ(ids, seen[0]);
}

}  // namespace
