// The search for the other names of files of several names: what it finds, and that a search
// after changes finds what is there now, not what the listings it keeps from before said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/search/LinkNameSearch.h"
#include "tests/support/TempFolder.h"

using zvk::search::HardLinkIndex;
using zvk::search::LinkNameSearch;

namespace {

class LinkNames : public ::testing::Test {
 public:
  std::string path(const std::string& name) const { return root + "/" + name; }
  void folder(const std::string& name) { ASSERT_EQ(::mkdir(path(name).c_str(), 0755), 0) << name; }
  void link(const std::string& name) { ASSERT_EQ(::link(path("a.txt").c_str(), path(name).c_str()), 0) << name; }

 protected:
  void SetUp() override {
    root = zvk::test::makeTempFolder("link-names");
    ASSERT_FALSE(root.empty());
    int fd = ::open(path("a.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct stat info;
    ASSERT_EQ(::stat(path("a.txt").c_str(), &info), 0);
    wanted = {HardLinkIndex::File{info.st_dev, info.st_ino}};
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::set<std::string> search(LinkNameSearch& search) {
    std::atomic<bool> cancel{false};
    std::set<std::string> names;
    for (const std::string& found : search.find({root}, {path("skip")}, wanted, cancel)) {
      EXPECT_TRUE(names.insert(found.substr(root.size() + 1)).second) << found << " twice";
    }
    return names;
  }

  std::string root;
  std::set<HardLinkIndex::File> wanted;
};

TEST_F(LinkNames, FindsEveryNameInsideAtAnyDepthNeitherFollowingLinksNorEnteringExcludedFolders) {
  folder("sub");
  folder("sub/deeper");
  folder("skip");
  link("sub/deeper/a2.txt");
  link("skip/a3.txt");
  ASSERT_EQ(::symlink(path("sub").c_str(), path("via-link").c_str()), 0);
  ASSERT_EQ(::symlink(path("a.txt").c_str(), path("sub/to-a.txt").c_str()), 0);
  // Deeper than the walk holds descriptors for: the bottom is reached by path.
  std::string deep = "deep";
  folder(deep);
  for (int level = 0; level < 40; ++level) folder(deep += "/d" + std::to_string(level));
  link(deep + "/a4.txt");
  LinkNameSearch names;
  EXPECT_EQ(search(names), (std::set<std::string>{"a.txt", "sub/deeper/a2.txt", deep + "/a4.txt"}));
}

// Each change in a folder of its own, made once the first search holds every folder's listing and
// the folders have been quiet long enough for those listings to be trusted.
struct Change {
  const char* label;
  std::function<void(LinkNames&)> before, change;
  std::set<std::string> expected;  // in the folder, after the change
};

TEST_F(LinkNames, ASearchAfterChangesFindsWhatIsThereNow) {
  auto setTimesBack = [](const std::string& folder, const std::function<void()>& change) {
    struct stat before;
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    change();
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  };
  const std::vector<Change> changes = {
      {"a name made in a quiet folder",
       [](LinkNames& t) { t.folder("made"); },
       [](LinkNames& t) { t.link("made/new.txt"); },
       {"made/new.txt"}},
      {"a name made in a folder made",
       [](LinkNames& t) { t.folder("grown"); },
       [](LinkNames& t) {
         t.folder("grown/fresh");
         t.link("grown/fresh/new.txt");
       },
       {"grown/fresh/new.txt"}},
      {"a name removed",
       [](LinkNames& t) {
         t.folder("removed");
         t.link("removed/gone.txt");
       },
       [](LinkNames& t) { ASSERT_EQ(::unlink(t.path("removed/gone.txt").c_str()), 0); },
       {}},
      {"a name renamed",
       [](LinkNames& t) {
         t.folder("renamed");
         t.link("renamed/old.txt");
       },
       [](LinkNames& t) {
         ASSERT_EQ(::rename(t.path("renamed/old.txt").c_str(), t.path("renamed/new.txt").c_str()), 0);
       },
       {"renamed/new.txt"}},
      {"a folder replaced by another of its name",
       [](LinkNames& t) {
         t.folder("replaced");
         t.folder("replaced/inner");
         t.link("replaced/inner/old.txt");
       },
       [](LinkNames& t) {
         std::filesystem::remove_all(t.path("replaced/inner"));
         t.folder("replaced/inner");
         t.link("replaced/inner/new.txt");
       },
       {"replaced/inner/new.txt"}},
      {"a name made, the folder's times set back",
       [](LinkNames& t) { t.folder("backdated"); },
       [&](LinkNames& t) { setTimesBack(t.path("backdated"), [&] { t.link("backdated/new.txt"); }); },
       {"backdated/new.txt"}},
      {"a folder moved into another",
       [](LinkNames& t) {
         t.folder("moved");
         t.folder("away");
         t.link("away/in.txt");
       },
       [](LinkNames& t) { ASSERT_EQ(::rename(t.path("away").c_str(), t.path("moved/away").c_str()), 0); },
       {"moved/away/in.txt"}},
  };
  std::set<std::string> expected{"a.txt"};
  for (const Change& c : changes) c.before(*this);
  // Long enough for the folders' last changes to lie past any clock tick, even on a file system
  // that keeps whole seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  LinkNameSearch names;
  std::set<std::string> first = search(names);
  size_t heldBefore = names.heldFolders();
  EXPECT_GT(heldBefore, changes.size());
  EXPECT_EQ(search(names), first) << "the same again, from the listings held";
  for (const Change& c : changes) {
    c.change(*this);
    expected.insert(c.expected.begin(), c.expected.end());
  }
  EXPECT_EQ(search(names), expected);
  // Folders gone are let go: every folder held is one in the tree.
  size_t folders = 1;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    folders += entry.is_directory() && !entry.is_symlink();
  EXPECT_EQ(names.heldFolders(), folders);
}

TEST_F(LinkNames, NoFilesWantedReadsNothing) {
  LinkNameSearch names;
  std::atomic<bool> cancel{false};
  EXPECT_TRUE(names.find({root}, {}, {}, cancel).empty());
  EXPECT_EQ(names.heldFolders(), 0u);
}

}  // namespace
