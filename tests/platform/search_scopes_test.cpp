// Search scopes: lists of paths, URLs and scope constants mapped to folders, the lists refused,
// and the mount table that the computer and network scopes are drawn from.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/collections/NSArray.h"
#include "platform/files/NSURL.h"
#include "platform/files/paths.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/search/MountTable.h"
#include "platform/search/Scopes.h"
#include "platform/values/NSNull.h"
#include "platform/values/NSNumber.h"
#include "tests/support/TempFolder.h"

using zvk::search::checkSearchScopes;
using zvk::search::classifyMount;
using zvk::search::excludedMountPoints;
using zvk::search::MountKind;
using zvk::search::MountPoint;
using zvk::search::parseMountInfo;
using zvk::search::resolveSearchScopes;
using zvk::search::ScopeFolders;

namespace {

// Builds a string from UTF-8 text, for paths, URLs and odd strings that are known to be valid
// UTF-8.
NSString* str(const std::string& utf8) { return NSString::stringWithUTF8(utf8); }
// Builds the string from raw path bytes, so the odd-name cases can pass a path that is not UTF-8
// and expect those same bytes back as a root.
NSString* pathString(const std::string& bytes) { return zvk::paths::NSStringFromPathBytes(bytes); }
NSURL* fileURL(const std::string& path) { return NSURL::fileURLWithPath(pathString(path)); }

// The scope constants are matched by their exact spelling; the last case in
// NamedFoldersBecomeRoots shows that the same text in lower case is taken as a relative path
// instead.
NSString* const kHome = NSString::constant("kMDQueryScopeHome");
NSString* const kComputer = NSString::constant("kMDQueryScopeComputer");
NSString* const kComputerIndexed = NSString::constant("kMDQueryScopeComputerIndexed");
NSString* const kNetwork = NSString::constant("kMDQueryScopeNetwork");
NSString* const kNetworkIndexed = NSString::constant("kMDQueryScopeNetworkIndexed");
NSString* const kAllIndexed = NSString::constant("kMDQueryScopeAllIndexed");
NSString* const kCloudDocuments = NSString::constant("NSMetadataQueryUbiquitousDocumentsScope");
NSString* const kCloudData = NSString::constant("NSMetadataQueryUbiquitousDataScope");
NSString* const kCloudExternal = NSString::constant("NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope");

// Brackets each item so empty strings and trailing spaces show in failure messages; for example,
// {"/", ""} prints "[/] [] ".
std::string joined(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += "[" + item + "] ";
  return text;
}

// Each test runs in a fresh folder (the current folder while it runs) with $HOME inside it.
class Scopes : public ::testing::Test {
 protected:
  // top becomes the current folder, so relative scopes resolve under it ("rel/b" gives top +
  // "/rel/b"), and HOME points at top/home, so the home scope resolves inside the test folder.
  void SetUp() override {
    top = zvk::test::makeTempFolder("scopes");
    ASSERT_FALSE(top.empty());
    home = top + "/home";
    std::filesystem::create_directory(home);
    // HOME is saved only when it is set, so TearDown can unset it again instead of leaving an
    // empty value behind.
    if (const char* value = std::getenv("HOME")) savedHome = value;
    ::setenv("HOME", home.c_str(), 1);
    savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(top);
    // Each test drains its own pool before TearDown runs, so an object left alive by the scope
    // code shows up as a difference from this count.
    startObjects = NSObject::liveObjectCount();
  }
  void TearDown() override {
    EXPECT_EQ(NSObject::liveObjectCount(), startObjects);
    // The old current folder is restored before top is removed, so the process is not left inside
    // the folder being deleted.
    std::filesystem::current_path(savedFolder);
    if (savedHome) {
      ::setenv("HOME", savedHome->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::filesystem::remove_all(top);
  }

  std::string top, home;
  std::optional<std::string> savedHome;
  std::filesystem::path savedFolder;
  long startObjects = 0;
};

// Roots come out in order with trailing slashes dropped, relative paths made absolute against the
// current folder, and missing folders kept; non-file URLs, empty strings and cloud scopes give no
// root, and a folder named several ways appears only once, at its first place.
TEST_F(Scopes, NamedFoldersBecomeRoots) {
  AutoreleasePool pool;
  const std::string odd = top + "/odd\xFF name";
  struct Case {
    const char* what;
    std::function<NSArray*()> scopes;
    std::vector<std::string> roots;
  };
  const std::vector<Case> cases = {
      {"path", [&] { return NSArray::arrayWithObject(str(top + "/a")); }, {top + "/a"}},
      {"path with trailing slash", [&] { return NSArray::arrayWithObject(str(top + "/a/")); }, {top + "/a"}},
      {"missing path kept", [&] { return NSArray::arrayWithObject(str(top + "/missing")); }, {top + "/missing"}},
      {"relative path", [&] { return NSArray::arrayWithObject(str("rel/b")); }, {top + "/rel/b"}},
      {"file URL", [&] { return NSArray::arrayWithObject(fileURL(top + "/c")); }, {top + "/c"}},
      {"folder URL", [&] { return NSArray::arrayWithObject(fileURL(home)); }, {home}},
      {"bytes that are not UTF-8", [&] { return NSArray::arrayWithObject(pathString(odd)); }, {odd}},
      {"URL of bytes that are not UTF-8", [&] { return NSArray::arrayWithObject(fileURL(odd)); }, {odd}},
      {"non-file URL",
       [&] { return NSArray::arrayWithObject(NSURL::URLWithString(str("https://example.com/x"))); },
       {}},
      {"empty string", [&] { return NSArray::arrayWithObject(str("")); }, {}},
      {"home", [&] { return NSArray::arrayWithObject(kHome); }, {home}},
      {"same folder twice",
       [&] {
         // A plain string, the home constant and a file URL all name home, so it appears once,
         // followed by top/a.
         return NSArray::arrayWithObjects({str(home), kHome, fileURL(home), str(top + "/a")});
       },
       {home, top + "/a"}},
      {"each cloud scope",
       [&] {
         return NSArray::arrayWithObjects({kCloudDocuments, kCloudData, kCloudExternal});
       },
       {}},
      {"cloud scope with a path",
       [&] {
         return NSArray::arrayWithObjects({kCloudDocuments, str(top + "/a")});
       },
       {top + "/a"}},
      {"constant in another case is a path",
       [&] { return NSArray::arrayWithObject(str("kmdqueryscopehome")); },
       {top + "/kmdqueryscopehome"}},
  };
  for (const Case& c : cases) {
    ScopeFolders folders = resolveSearchScopes(c.scopes());
    EXPECT_EQ(folders.roots, c.roots) << c.what << ": " << joined(folders.roots);
  }
}

TEST_F(Scopes, HomeFallsBackToThePasswordDatabase) {
  AutoreleasePool pool;
  passwd* entry = ::getpwuid(::getuid());
  // Without a password entry or its home folder there is nothing to compare the fallback with.
  if (!entry || !entry->pw_dir || !*entry->pw_dir) GTEST_SKIP() << "no password entry for this user";
  std::string expected = entry->pw_dir;
  ::unsetenv("HOME");
  // With HOME unset, the home scope must resolve to the password database's folder.
  EXPECT_EQ(resolveSearchScopes(NSArray::arrayWithObject(kHome)).roots, std::vector<std::string>{expected});
  ::setenv("HOME", "", 1);
  // An empty HOME is treated as absent as well.
  EXPECT_EQ(resolveSearchScopes(NSArray::arrayWithObject(kHome)).roots, std::vector<std::string>{expected});
}

// nil, the empty list and the three computer-style constants must each give "/" as the first root
// and home among the roots; "/" is never excluded, the excluded list is sorted, and no excluded
// folder may be home or lie above it, because that would cut home out of the search.
TEST_F(Scopes, ComputerScopeIsTheRootPlusHomeWithoutPseudoFileSystems) {
  AutoreleasePool pool;
  std::vector<MountPoint> mounts = zvk::search::readMountTable();
  // The /proc exclusion is checked only where the mount table shows proc mounted at /proc.
  bool procMounted = std::any_of(mounts.begin(), mounts.end(),
                                 [](const MountPoint& m) { return m.path == "/proc" && m.type == "proc"; });
  for (NSArray* scopes : {static_cast<NSArray*>(nullptr), NSArray::array(), NSArray::arrayWithObject(kComputer),
                          NSArray::arrayWithObject(kComputerIndexed), NSArray::arrayWithObject(kAllIndexed)}) {
    ScopeFolders folders = resolveSearchScopes(scopes);
    // The description is used only to label failures.
    std::string what = scopes ? joined({scopes->description()->utf8()}) : "nil";
    EXPECT_EQ(folders.roots.front(), "/") << what;
    EXPECT_NE(std::find(folders.roots.begin(), folders.roots.end(), home), folders.roots.end()) << what;
    EXPECT_EQ(std::count(folders.excluded.begin(), folders.excluded.end(), "/"), 0) << what;
    if (procMounted) {
      EXPECT_NE(std::find(folders.excluded.begin(), folders.excluded.end(), "/proc"), folders.excluded.end()) << what;
    }
    EXPECT_TRUE(std::is_sorted(folders.excluded.begin(), folders.excluded.end())) << what;
    for (const std::string& folder : folders.excluded) {
      // The appended slash keeps a sibling with a shared prefix from counting as a parent: an
      // excluded "/ho" does not contain "/home".
      EXPECT_FALSE(home.starts_with(folder + "/") || home == folder) << folder;
    }
  }
}

// The expected roots are the mounts that classifyMount calls network, in mount-table order; both
// network constants must give exactly this list, which is empty when nothing of that kind is
// mounted.
TEST_F(Scopes, NetworkScopeIsTheNetworkMounts) {
  AutoreleasePool pool;
  std::vector<std::string> expected;
  for (const MountPoint& mount : zvk::search::readMountTable()) {
    if (classifyMount(mount) == MountKind::Network) expected.push_back(mount.path);
  }
  for (NSString* scope : {kNetwork, kNetworkIndexed}) {
    EXPECT_EQ(resolveSearchScopes(NSArray::arrayWithObject(scope)).roots, expected) << scope->utf8();
  }
}

// Each raise must be NSInvalidArgumentException with a non-empty reason; cloud scopes pass when
// alone or mixed with plain paths and URLs, but not when mixed with the home, computer, network or
// indexed constants, and anything that is not a string or URL is refused.
TEST_F(Scopes, CheckRefusesMixedCloudScopesAndOtherObjects) {
  AutoreleasePool pool;
  struct Case {
    const char* what;
    std::function<NSArray*()> scopes;
    bool raises;
  };
  // nil is refused here, although resolveSearchScopes takes nil as the computer scope, so checking
  // and resolving are separate steps.
  const std::vector<Case> cases = {
      {"nil", [] { return static_cast<NSArray*>(nullptr); }, true},
      {"empty", [] { return NSArray::array(); }, false},
      {"locations",
       [&] {
         return NSArray::arrayWithObjects({kHome, kComputer, kNetwork, str("/tmp")});
       },
       false},
      {"cloud scopes",
       [] {
         return NSArray::arrayWithObjects({kCloudDocuments, kCloudData, kCloudExternal});
       },
       false},
      {"cloud and path",
       [&] {
         return NSArray::arrayWithObjects({kCloudData, str("/tmp"), fileURL("/tmp")});
       },
       false},
      {"cloud and home",
       [] {
         return NSArray::arrayWithObjects({kCloudDocuments, kHome});
       },
       true},
      {"computer and cloud",
       [] {
         return NSArray::arrayWithObjects({kComputer, kCloudData});
       },
       true},
      {"indexed network and cloud",
       [] {
         return NSArray::arrayWithObjects({kNetworkIndexed, kCloudExternal});
       },
       true},
      {"all indexed and cloud",
       [] {
         return NSArray::arrayWithObjects({kCloudData, kAllIndexed});
       },
       true},
      {"number", [] { return NSArray::arrayWithObject(NSNumber::numberWithInt(3)); }, true},
      {"null after a path",
       [&] {
         return NSArray::arrayWithObjects({str("/tmp"), NSNull::null()});
       },
       true},
      {"array", [] { return NSArray::arrayWithObject(NSArray::array()); }, true},
  };
  for (const Case& c : cases) {
    bool raised = false;
    try {
      checkSearchScopes(c.scopes());
    } catch (NSException* exception) {
      raised = true;
      EXPECT_TRUE(exception->name()->isEqualToString(NSInvalidArgumentException)) << c.what;
      EXPECT_GT(exception->reason()->length(), 0u) << c.what;
    }
    // Both directions fail with the case name: a raise where none is expected, and no raise where
    // one is.
    EXPECT_EQ(raised, c.raises) << c.what;
  }
}

// In mountinfo, optional fields run until a lone "-", which is followed by the type, the source
// and the super options; lines with no separator, a relative mount point or too few fields after
// it are dropped, and the octal escapes \040, \011 and \134 become a space, a tab and a backslash.
TEST(MountTable, ParsesMountInfoLines) {
  const char* text =
      "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
      "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
      "30 1 0:25 / /mnt/my\\040disk rw shared:5 master:2 - cifs //server/share\\040x rw,vers=3.0\n"
      "31 1 0:26 /sub /mnt/tab\\011back\\134slash rw - fuse.sshfs user@host: rw\n"
      "not a mount line\n"
      "32 1 0:27 / /no/separator rw shared:1 ext4 /dev/x rw\n"
      "33 1 0:28 / relative rw - ext4 /dev/y rw\n"
      "34 1 0:29 / /short rw - ext4\n"
      "40 1 0:30 / /over rw - tmpfs tmpfs rw\n"
      "41 40 0:31 / /over rw - ext4 /dev/sdb rw\n"
      "49 50 0:41 / /under rw - xfs /dev/sdd rw\n"
      "50 1 0:40 / /under rw - ext4 /dev/sdc rw\n"
      "60 1 0:50 / /end\\04 rw - ext4 /dev/sde rw";  // a cut-off escape stays as it is; no final newline
  struct Expected {
    std::string path, type, source;
  };
  // Where two mounts share a point, only the one on top is kept: mount 41's parent is 40, so ext4
  // hides the tmpfs, and mount 49's parent is 50, so xfs wins even though it is listed first.
  const std::vector<Expected> expected = {
      {"/proc", "proc", "proc"},
      {"/", "ext4", "/dev/sda1"},
      {"/mnt/my disk", "cifs", "//server/share x"},
      {"/mnt/tab\tback\\slash", "fuse.sshfs", "user@host:"},
      {"/over", "ext4", "/dev/sdb"},  // mounted over the tmpfs
      {"/under", "xfs", "/dev/sdd"},  // on top although listed first
      {"/end\\04", "ext4", "/dev/sde"},
  };
  std::vector<MountPoint> mounts = parseMountInfo(text);
  ASSERT_EQ(mounts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(mounts[i].path, expected[i].path) << i;
    EXPECT_EQ(mounts[i].type, expected[i].type) << i;
    EXPECT_EQ(mounts[i].source, expected[i].source) << i;
  }
  // Empty text gives no mounts.
  EXPECT_TRUE(parseMountInfo("").empty());
}

TEST(MountTable, ClassifiesFileSystems) {
  struct Case {
    const char* type;
    const char* path;
    MountKind kind;
  };
  // tmpfs is pseudo only at /run or under it, so "/runner" is local because the test compares
  // whole path parts; overlay is local at "/" but pseudo inside a Docker overlay2 store; and gvfs
  // under /run/user counts as local, while sshfs counts as network.
  const Case cases[] = {
      {"ext4", "/", MountKind::Local},
      {"btrfs", "/home", MountKind::Local},
      {"proc", "/proc", MountKind::Pseudo},
      {"sysfs", "/sys", MountKind::Pseudo},
      {"cgroup2", "/sys/fs/cgroup", MountKind::Pseudo},
      {"devpts", "/dev/pts", MountKind::Pseudo},
      {"binfmt_misc", "/proc/sys/fs/binfmt_misc", MountKind::Pseudo},
      {"tmpfs", "/run", MountKind::Pseudo},
      {"tmpfs", "/run/user/1000", MountKind::Pseudo},
      {"ramfs", "/run/credentials", MountKind::Pseudo},
      {"tmpfs", "/tmp", MountKind::Local},
      {"tmpfs", "/runner", MountKind::Local},
      {"overlay", "/", MountKind::Local},
      {"overlay", "/var/lib/docker/overlay2/x/merged", MountKind::Pseudo},
      {"nfs4", "/mnt/nfs", MountKind::Network},
      {"cifs", "/mnt/share", MountKind::Network},
      {"fuse.sshfs", "/mnt/ssh", MountKind::Network},
      {"9p", "/mnt/c", MountKind::Network},
      {"fuse.gvfsd-fuse", "/run/user/1000/gvfs", MountKind::Local},
  };
  for (const Case& c : cases) {
    MountPoint mount;
    mount.type = c.type;
    mount.path = c.path;
    EXPECT_EQ(classifyMount(mount), c.kind) << c.type << " on " << c.path;
  }
}

// Pseudo mounts, and network mounts when excludeNetwork is set, are excluded, except a mount that
// is a root, holds a root or holds a kept folder; for example, "/sys/class" lies inside /sys, so
// nothing is excluded, while "/sys/fs" holds /sys/fs/cgroup, so only that mount is.
TEST(MountTable, ExcludesPseudoAndNetworkMountsButNeverANamedRoot) {
  std::vector<MountPoint> mounts;
  for (auto [path, type] :
       std::vector<std::pair<const char*, const char*>>{{"/", "ext4"},
                                                        {"/proc", "proc"},
                                                        {"/sys", "sysfs"},
                                                        {"/sys/fs/cgroup", "cgroup2"},
                                                        {"/run", "tmpfs"},
                                                        {"/run/user/1000", "tmpfs"},
                                                        {"/tmp", "tmpfs"},
                                                        {"/mnt/nfs", "nfs4"},
                                                        {"/home", "nfs"},
                                                        {"/mnt/data", "ext4"},
                                                        {"/var/lib/docker/overlay2/x/merged", "overlay"}}) {
    MountPoint mount;
    mount.path = path;
    mount.type = type;
    mounts.push_back(mount);
  }
  using List = std::vector<std::string>;
  struct Case {
    const char* what;
    List roots, kept;
    bool excludeNetwork;
    List excluded;
  };
  const List pseudo = {"/proc", "/run",           "/run/user/1000",
                       "/sys",  "/sys/fs/cgroup", "/var/lib/docker/overlay2/x/merged"};
  List pseudoAndNetwork = pseudo;
  // The result is sorted, and "/mnt/nfs" sorts before "/proc"; "/home" is nfs but stays searched
  // because it holds the kept "/home/u".
  pseudoAndNetwork.insert(pseudoAndNetwork.begin(), "/mnt/nfs");
  const Case cases[] = {
      {"computer, home on the network", {"/", "/home/u"}, {"/home/u"}, true, pseudoAndNetwork},
      {"computer and network", {"/", "/home/u", "/mnt/nfs", "/home"}, {"/home/u", "/mnt/nfs", "/home"}, false, pseudo},
      {"a folder inside a pseudo file system", {"/sys/class"}, {"/sys/class"}, false, {}},
      {"a folder under /run", {"/run/user/1000/x"}, {"/run/user/1000/x"}, false, {}},
      {"a folder holding a pseudo mount", {"/sys/fs"}, {"/sys/fs"}, false, {"/sys/fs/cgroup"}},
      {"a pseudo mount named itself", {"/run"}, {"/run"}, false, {"/run/user/1000"}},
  };
  for (const Case& c : cases) {
    // On failure, the actual list is printed again through joined beside the case name.
    EXPECT_EQ(excludedMountPoints(mounts, c.roots, c.kept, c.excludeNetwork), c.excluded)
        << c.what << ": " << joined(excludedMountPoints(mounts, c.roots, c.kept, c.excludeNetwork));
  }
}

}  // namespace
