// zvk query and its sibling commands through the command line: what a mistake prints and the exit
// status it gives, help, NUL-separated output, name and date shortcuts. Each case is a command
// with what it must print on stdout and stderr and the status it must exit with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/search/Attributes.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZvkCommand.h"

namespace {

struct CommandRun {
  std::string out, err;
  int status = -1;
};

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `[PREFIX] zvk ARGUMENTS [> REDIRECT]`, stderr kept apart.
CommandRun runZvk(const std::vector<std::string>& arguments, const std::string& scratch, const std::string& prefix = "",
                  const std::string& stdoutTo = "") {
  std::string command = prefix + ZVK_TOOL_PATH;
  for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
  std::string errPath = scratch + "/stderr.txt";
  command += " 2>" + shellQuoted(errPath);
  if (!stdoutTo.empty()) command += " >" + stdoutTo;
  CommandRun run;
  int status = 0;
  run.out = zvk::testing::runShell(command, status);
  run.err = slurp(errPath);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The records of an output (lines, or NUL-ended with -0) in byte order: without -sort, results come
// in the order the search finds them.
std::string sortedRecords(const std::string& out) {
  char end = out.find('\0') != std::string::npos ? '\0' : '\n';
  std::vector<std::string> records;
  std::istringstream in(out);
  for (std::string record; std::getline(in, record, end);) records.push_back(record + end);
  std::sort(records.begin(), records.end());
  std::string joined;
  for (const std::string& record : records) joined += record;
  return joined;
}

struct Case {
  std::vector<std::string> arguments;
  std::string out;          // exactly, unless `outContains`
  std::string errContains;  // a part of stderr; empty: stderr must be empty
  int status;
  bool outContains = false;
};

class ZvkChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zvk::test::makeTempFolder("zvkchecks");
    scratch = zvk::test::makeTempFolder("zvkscratch");
    ASSERT_FALSE(root.empty());
    ASSERT_FALSE(scratch.empty());
    make("a.txt", 10, 1614834367);  // 2021-03-04T05:06:07Z
    make("b.txt", 30);
    make("Read Me.md", 3);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(root + "/locked", std::filesystem::perms::owner_all, ignored);
    // std::filesystem cannot reach paths longer than PATH_MAX; rm works in pieces.
    if (std::filesystem::remove_all(root, ignored) == static_cast<std::uintmax_t>(-1)) {
      EXPECT_EQ(std::system(("rm -rf " + shellQuoted(root)).c_str()), 0);
    }
    std::filesystem::remove_all(scratch);
  }
  void make(const std::string& name, size_t size, time_t modified = 0) {
    std::ofstream(root + "/" + name, std::ios::binary) << std::string(size, 'x');
    if (modified) {
      struct timespec times[2] = {{modified, 0}, {modified, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (root + "/" + name).c_str(), times, 0), 0);
    }
  }
  std::vector<std::string> query(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"query", "-onlyin", root});
    return arguments;
  }
  void check(const std::vector<Case>& cases, const std::string& prefix = "") {
    for (const Case& c : cases) {
      std::string shown;
      for (const std::string& argument : c.arguments) shown += argument + " ";
      SCOPED_TRACE(shown);
      CommandRun run = runZvk(c.arguments, scratch, prefix);
      EXPECT_EQ(run.status, c.status) << run.err;
      if (c.outContains)
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
      else
        EXPECT_EQ(sortedRecords(run.out), sortedRecords(c.out));
      if (c.errContains.empty())
        EXPECT_EQ(run.err, "");
      else
        EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
      // One voice: no platform log line (it has a timestamp and "zvk[pid:tid]"), no class names.
      EXPECT_EQ(run.err.find("zvk["), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("Exception"), std::string::npos) << run.err;
    }
  }
  std::string root, scratch;
};

TEST_F(ZvkChecks, MistakesFailLoudly) {
  check({
      // A misspelt key is warned about, with the name meant; the search still runs.
      {query({"kMDItemFSsize > 1"}), "",
       "kMDItemFSsize is not an attribute the search knows (did you mean kMDItemFSSize?)", 0},
      // An unquoted value reads as a key path.
      {query({"kMDItemFSName == a.txt"}), "", "quote it: 'a.txt'", 0},
      // Mistakes that hold for every file are errors.
      {query({"kMDItemFSContentChangeDate > '2024-01-01'"}), "",
       "kMDItemFSContentChangeDate is a date and cannot be compared with the text '2024-01-01'", 2},
      {query({"kMDItemFSSize > 'big'"}), "", "kMDItemFSSize is a number", 2},
      {query({"kMDItemFSName == 5"}), "", "kMDItemFSName is a string", 2},
      {query({"kMDItemFSName MATCHES '(['"}), "", "invalid regular expression '(['", 2},
      {query({"-attr", "kMDItemFSsize", "TRUEPREDICATE"}), "", "-attr: kMDItemFSsize is not an attribute", 2},
      {query({"-sort", "kMDItemNope:desc", "TRUEPREDICATE"}), "", "-sort: kMDItemNope is not an attribute", 2},
      {query({"-group", "kMDItemContentTipe", "TRUEPREDICATE"}), "", "did you mean kMDItemContentType?", 2},
      // Correct uses stay quiet: known keys, a date as a date, a list of names, another importer's key.
      {query({"kMDItemFSContentChangeDate < CAST(0, \"NSDate\")"}), "", "", 0},
      {query({"kMDItemFSName IN {'a.txt', 'x'} AND kMDItemFSSize BETWEEN {1, 20}"}), root + "/a.txt\n", "", 0},
      {query({"com_example_rating > 3"}), "", "", 0},
  });
}

TEST_F(ZvkChecks, ParseErrorsAndHelp) {
  check({
      {query({"kMDItemFSName =="}), "", "zvk query: bad predicate: ", 2},
      {{"predicate", "a == "}, "", "zvk predicate: ", 2},
      {{"predicate", "-h"}, "usage: zvk predicate", "", 0, true},
      {{"query", "-h"}, "examples:\n", "", 0, true},
      {{"query", "--help"}, "-fail-on-empty", "", 0, true},
      {{"classes", "-h"}, "usage: zvk classes", "", 0, true},
      {{"attributes", "--help"}, "usage: zvk attributes", "", 0, true},
      {{"query", "-bogus", "x"}, "", "unknown option '-bogus'", 2},
  });
}

// The caret needs the parse position from the predicate engine's exception (userInfo "position").
TEST_F(ZvkChecks, ParseErrorPointsAtTheToken) {
  const std::string format = "kMDItemFSSize > 1 AND AND kMDItemFSSize < 5";
  {
    AutoreleasePool pool;
    bool hasPosition = false;
    try {
      NSPredicate::predicateWithFormat(NSString::stringWithUTF8(format));
    } catch (NSException* exception) {
      hasPosition = exception->userInfo() &&
                    exception->userInfo()->objectForKey(NSString::stringWithUTF8String("position")) != nullptr;
    }
    if (!hasPosition) GTEST_SKIP() << "the predicate engine does not report the parse position yet";
  }
  // A chain longer than the predicate engine's depth limit names the limit, at the operand past it.
  std::string chain = "kMDItemFSSize == 1";
  for (int i = 1; i < 500; ++i) chain += " + 1";
  struct Case {
    std::string format, reason;
    size_t caret;
  };
  const Case cases[] = {
      {format, "unexpected 'AND'", 22},
      {chain, "unexpected '1' (The predicate nests deeper than 200 levels)", 17 + 200 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    CommandRun run = runZvk(query({c.format}), scratch);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "zvk query: bad predicate: " + c.reason + "\n  " + c.format + "\n  " + std::string(c.caret, ' ') + "^\n");
  }
}

TEST_F(ZvkChecks, ExitStatusTellsWhatHappened) {
  check({
      {query({"-onlyin", root + "/missing", "-name", "a.txt"}), root + "/a.txt\n",
       "no such folder: " + root + "/missing", 1},
      {{"query", "-onlyin", root + "/missing", "-name", "a.txt"},
       "",
       "zvk query: no such folder: " + root + "/missing\n",
       2},
      {query({"-fail-on-empty", "-name", "nothing-like-this"}), "", "", 1},
      {query({"-fail-on-empty", "-name", "a.txt"}), root + "/a.txt\n", "", 0},
      {query({"-fail-on-empty", "-count", "-name", "nothing-like-this"}), "0\n", "", 1},
  });
  CommandRun full = runZvk(query({"-name", "a.txt"}), scratch, "", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write the results"), std::string::npos) << full.err;
}

// As root, the command runs without the capabilities that override permissions (setpriv); empty
// when that cannot be done (the caller skips).
std::string asOrdinaryUser() {
  if (geteuid() != 0) return " ";
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) return "";
  return "setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search ";
}

TEST_F(ZvkChecks, UnreadableFoldersAreListedOnceAndExitOne) {
  std::filesystem::create_directory(root + "/locked");
  make("locked/hidden.txt", 1);
  ::chmod((root + "/locked").c_str(), 0);
  std::string prefix = asOrdinaryUser();
  if (prefix.empty()) GTEST_SKIP() << "needs setpriv as root";
  CommandRun run = runZvk(query({"-name", ".txt"}), scratch, prefix);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(sortedRecords(run.out), root + "/a.txt\n" + root + "/b.txt\n");
  EXPECT_EQ(run.err, "zvk query: cannot read folder: " + root + "/locked\n");
  // Through a symbolic link, the folder is named under the link.
  const std::string link = scratch + "/link";
  ASSERT_EQ(::symlink(root.c_str(), link.c_str()), 0);
  run = runZvk({"query", "-onlyin", link, "-name", ".txt"}, scratch, prefix);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(sortedRecords(run.out), link + "/a.txt\n" + link + "/b.txt\n");
  EXPECT_EQ(run.err, "zvk query: cannot read folder: " + link + "/locked\n");
}

// A folder that can be listed but not entered (r--): its entries are found by name in every output
// form, the folder is said once after the results, and the status is 1.
TEST_F(ZvkChecks, AFolderListedButNotEnteredKeepsItsEntries) {
  std::filesystem::create_directory(root + "/locked");
  make("locked/inside.txt", 1);
  ::chmod((root + "/locked").c_str(), 0444);
  std::string prefix = asOrdinaryUser();
  if (prefix.empty()) GTEST_SKIP() << "needs setpriv as root";
  const std::string inside = root + "/locked/inside.txt";
  const std::string said =
      "zvk query: cannot look inside folder (names only, other attributes unknown): " + root + "/locked\n";
  struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"-name", "inside"}, inside + "\n"},
      {{"-count", "-name", "inside"}, "1\n"},
      {{"-sort", "kMDItemFSName", "-name", "inside"}, inside + "\n"},
      {{"-group", "kMDItemFSName", "-name", "inside"}, "kMDItemFSName = inside.txt (1)\n  " + inside + "\n"},
      {{"-json", "-name", "inside"}, "{\"path\":\"" + inside + "\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    CommandRun run = runZvk(query(c.arguments), scratch, prefix);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, said);
  }
}

// Scopes resolved as the kernel resolves them: one folder under two names is searched once and
// printed under the name typed first; ".." after a link is the parent of the link's target.
// A process near its limit of open files finds everything all the same, and a live query started
// there announces no change that did not happen: folders wait for descriptors, never count as
// unreadable.
TEST_F(ZvkChecks, ALowLimitOfOpenFilesLosesNothing) {
  if (zvk::test::kSanitized) GTEST_SKIP() << "the sanitizers' own checks need descriptors";
  std::string expected;
  for (int branch = 0; branch < 6; ++branch) {
    std::string folder = "deep" + std::to_string(branch);
    for (int level = 0; level < 40; ++level, folder += "/d") {
      std::filesystem::create_directories(root + "/" + folder);
      make(folder + "/f", 1);
      expected += root + "/" + folder + "\n" + root + "/" + folder + "/f\n";
    }
  }
  expected += root + "/a.txt\n" + root + "/b.txt\n" + root + "/Read Me.md\n";
  for (int limit : {12, 24}) {
    SCOPED_TRACE(limit);
    std::string prefix = "ulimit -n " + std::to_string(limit) + " && ";
    CommandRun run = runZvk(query({"TRUEPREDICATE"}), scratch, prefix);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(sortedRecords(run.out), sortedRecords(expected));
    // Live: the list, then nothing, since nothing changes; stopped by SIGTERM.
    run = runZvk(query({"-live", "TRUEPREDICATE"}), scratch, prefix + "timeout --preserve-status -s TERM 3 ");
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(sortedRecords(run.out), sortedRecords(expected));
  }
}

TEST_F(ZvkChecks, ScopesAreResolvedThroughTheFileSystem) {
  std::filesystem::create_directories(root + "/deep/target");
  std::filesystem::create_directory(root + "/via");
  make("deep/marker.txt", 1);
  make("deep/target/inner-marker.txt", 1);
  make("via/decoy-marker.txt", 1);
  ASSERT_EQ(::symlink((root + "/deep/target").c_str(), (root + "/via/link").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/deep").c_str(), (root + "/deeplink").c_str()), 0);
  const std::string deep = root + "/deep", deeplink = root + "/deeplink", up = root + "/via/link/..";
  check({
      {{"query", "-onlyin", deep, "-onlyin", deeplink, "-name", "marker"},
       deep + "/marker.txt\n" + deep + "/target/inner-marker.txt\n",
       "",
       0},
      {{"query", "-onlyin", deeplink, "-onlyin", deep, "-name", "marker"},
       deeplink + "/marker.txt\n" + deeplink + "/target/inner-marker.txt\n",
       "",
       0},
      {{"query", "-onlyin", up, "-name", "marker"}, up + "/marker.txt\n" + up + "/target/inner-marker.txt\n", "", 0},
      {{"query", "-onlyin", up + "/", "-count", "-name", "marker"}, "2\n", "", 0},
      {{"query", "-onlyin", root + "/via/./link/../target", "-name", "marker"},
       root + "/via/link/../target/inner-marker.txt\n",
       "",
       0},
  });
}

// In a current folder that was deleted, a relative scope (or none) is a clear error; a full path
// still searches.
TEST_F(ZvkChecks, ADeletedCurrentFolderIsAnError) {
  const std::string gone = scratch + "/gone";
  std::filesystem::create_directory(gone);
  const std::string error =
      "zvk query: cannot tell the current folder (No such file or directory): give -onlyin a "
      "full path\n";
  struct {
    std::vector<std::string> arguments;
    std::string out, err;
    int status;
  } cases[] = {
      {{"query", "-count", "TRUEPREDICATE"}, "", error, 2},
      {{"query", "-onlyin", "sub", "-count", "TRUEPREDICATE"}, "", error, 2},
      {{"query", "-onlyin", root, "-name", "a.txt"}, root + "/a.txt\n", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    std::filesystem::create_directory(gone);
    CommandRun run = runZvk(c.arguments, scratch, "cd " + shellQuoted(gone) + " && rmdir \"$PWD\" && ");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// A scope longer than PATH_MAX is searched, as the search walks such depths.
TEST_F(ZvkChecks, AScopeLongerThanThePathLimitIsSearched) {
  const std::string component(200, 'd');
  std::string scope = root;
  int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  while (scope.size() <= PATH_MAX) {
    ASSERT_EQ(::mkdirat(folder, component.c_str(), 0755), 0);
    int inner = ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    ASSERT_GE(inner, 0);
    folder = inner;
    scope += "/" + component;
  }
  int file = ::openat(folder, "deepest.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ::close(folder);
  ASSERT_GE(file, 0);
  ::close(file);
  check({
      {{"query", "-onlyin", scope, "-name", "deepest"}, scope + "/deepest.txt\n", "", 0},
      {{"query", "-onlyin", scope + "/", "-count", "TRUEPREDICATE"}, "1\n", "", 0},
  });
}

TEST_F(ZvkChecks, NulSeparatedNamesAndDates) {
  check({
      {query({"-0", "-name", ".txt"}), root + "/a.txt" + std::string(1, '\0') + root + "/b.txt" + std::string(1, '\0'),
       "", 0},
      {query({"-0", "-json", "-name", ".txt"}), "", "-0 ends paths with NUL", 2},
      // A bare word that is not a predicate searches names, ignoring case.
      {query({"read"}), root + "/Read Me.md\n", "", 0},
      {query({"-name", ".txt", "-name", "b"}), root + "/b.txt\n", "", 0},
      {query({"-newer", "2021-03-05", "-name", ".txt"}), root + "/b.txt\n", "", 0},
      {query({"-newer", "2021-03-04T05:06:06Z", "-name", ".txt"}), root + "/a.txt\n" + root + "/b.txt\n", "", 0},
      {query({"-newer", root + "/a.txt", "-name", ".txt"}), root + "/b.txt\n", "", 0},
      {query({"-changed-within", "1d", "-count"}), "2\n", "", 0},
      {query({"-changed-within", "7x", "-count"}), "", "-changed-within takes a number and a unit", 2},
      {query({"-newer", "yesterday", "-count"}), "", "-newer takes a date", 2},
  });
}

TEST_F(ZvkChecks, ControlCharactersAndMissingGroupValues) {
  make("line\nbreak.txt", 1);
  check({
      {query({"-name", "break"}), root + "/line\nbreak.txt\n", "", 0},  // piped: the bytes
      {query({"-0", "-name", "break"}), root + "/line\nbreak.txt" + std::string(1, '\0'), "", 0},
      {query({"-json", "-name", "break"}), "{\"path\":\"" + root + "/line\\nbreak.txt\"}\n", "", 0},
      {query({"-group", "kMDItemFSSize", "-name", ".md"}), "kMDItemFSSize = 3 (1)\n  " + root + "/Read Me.md\n", "", 0},
  });
  std::filesystem::create_directory(root + "/folder.d");
  CommandRun grouped = runZvk(query({"-group", "kMDItemFSSize", "-name", "folder.d"}), scratch);
  EXPECT_EQ(grouped.out, "kMDItemFSSize = (none) (1)\n  " + root + "/folder.d\n") << "folders have no size";
  // On a terminal, escaped: one name, one line.
  if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs script(1) for a terminal";
  int status = 0;
  std::string onTerminal = zvk::testing::runShell(
      "script -qec " +
          shellQuoted(std::string(ZVK_TOOL_PATH) + " query -onlyin " + shellQuoted(root) + " -name break") +
          " /dev/null",
      status);
  EXPECT_NE(onTerminal.find(root + "/line\\nbreak.txt\r\n"), std::string::npos) << onTerminal;
}

TEST_F(ZvkChecks, AttributesManualAndCompletionsComeFromTheTables) {
  CommandRun attributes = runZvk({"attributes"}, scratch);
  ASSERT_EQ(attributes.status, 0);
  std::set<std::string> listed;
  std::istringstream lines(attributes.out);
  for (std::string line; std::getline(lines, line);) listed.insert(line.substr(0, line.find(' ')));
  std::set<std::string> searched;
  for (zvk::search::Attribute attribute : zvk::search::allAttributes())
    searched.insert(zvk::search::attributeKey(attribute)->utf8());
  EXPECT_EQ(listed, searched) << "zvk attributes lists exactly what the search knows";
  EXPECT_NE(attributes.out.find("kMDItemFSSize                    number   listing  size in bytes"), std::string::npos)
      << attributes.out;

  CommandRun manual = runZvk({"manual"}, scratch);
  EXPECT_EQ(manual.status, 0);
  EXPECT_EQ(manual.out.rfind(".TH ZVK 1\n", 0), 0u);
  for (const char* option : {"\\-onlyin", "\\-fail\\-on\\-empty", "\\-\\-eval", "kMDItemTextContent"})
    EXPECT_NE(manual.out.find(option), std::string::npos) << option;
  std::string bashScript = scratch + "/zvk.bash";
  std::ofstream(bashScript) << runZvk({"completions", "bash"}, scratch).out;
  int status = 0;
  std::string offered = zvk::testing::runShell(
      "bash -c " +
          shellQuoted("source " + bashScript +
                      "; COMP_WORDS=(zvk query -sort kMDItemFSS); COMP_CWORD=3; _zvk; echo \"${COMPREPLY[*]}\"; "
                      "COMP_WORDS=(zvk query -fail); COMP_CWORD=2; _zvk; echo \"${COMPREPLY[*]}\""),
      status);
  EXPECT_EQ(offered, "kMDItemFSSize\n-fail-on-empty\n");
  EXPECT_EQ(runZvk({"completions", "tcsh"}, scratch).status, 2);
}

}  // namespace

namespace {

// Repeated -group nests the groups in the order given; -count keeps the headings alone.
TEST_F(ZvkChecks, GroupsNestAndCount) {
  make("c.txt", 10);
  const std::vector<std::string> grouped = {"-group", "kMDItemContentType", "-group", "kMDItemFSSize",
                                            "-sort",  "kMDItemFSSize",      "-name",  "."};
  struct {
    std::vector<std::string> extra;
    std::string out;
  } cases[] = {
      {{},
       "kMDItemContentType = net.daringfireball.markdown (1)\n"
       "  kMDItemFSSize = 3 (1)\n"
       "    " +
           root +
           "/Read Me.md\n"
           "kMDItemContentType = public.plain-text (3)\n"
           "  kMDItemFSSize = 10 (2)\n"
           "    " +
           root +
           "/a.txt\n"
           "    " +
           root +
           "/c.txt\n"
           "  kMDItemFSSize = 30 (1)\n"
           "    " +
           root + "/b.txt\n"},
      {{"-count"},
       "kMDItemContentType = net.daringfireball.markdown (1)\n"
       "  kMDItemFSSize = 3 (1)\n"
       "kMDItemContentType = public.plain-text (3)\n"
       "  kMDItemFSSize = 10 (2)\n"
       "  kMDItemFSSize = 30 (1)\n"},
      {{"-count", "-json"},
       "{\"attribute\":\"kMDItemContentType\",\"value\":\"net.daringfireball.markdown\",\"count\":1,\"subgroups\":["
       "{\"attribute\":\"kMDItemFSSize\",\"value\":3,\"count\":1}]}\n"
       "{\"attribute\":\"kMDItemContentType\",\"value\":\"public.plain-text\",\"count\":3,\"subgroups\":["
       "{\"attribute\":\"kMDItemFSSize\",\"value\":10,\"count\":2},{\"attribute\":\"kMDItemFSSize\",\"value\":30,"
       "\"count\":1}]}\n"},
      {{"-json", "-name", "b"},
       "{\"attribute\":\"kMDItemContentType\",\"value\":\"public.plain-text\",\"count\":1,\"subgroups\":["
       "{\"attribute\":\"kMDItemFSSize\",\"value\":30,\"count\":1,\"results\":[{\"path\":\"" +
           root + "/b.txt\"}]}]}\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = grouped;
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    CommandRun run = runZvk(query(arguments), scratch);
    SCOPED_TRACE(c.extra.empty() ? "plain" : c.extra[0]);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Groups come in order of first appearance, so the sort by size decides theirs.
    EXPECT_EQ(run.out, c.out);
  }
}

// -arg values take the format's %@ in turn, in the kinds `zvk predicate --arg` reads, dates too.
TEST_F(ZvkChecks, ArgumentsFillTheFormat) {
  check({
      {query({"-arg", "@date:2021-03-05T00:00:00Z", "kMDItemFSContentChangeDate < %@"}), root + "/a.txt\n", "", 0},
      {query(
           {"-arg", "@date:2021-03-04T05:06:07Z", "kMDItemFSContentChangeDate > %@ AND kMDItemFSName ENDSWITH '.txt'"}),
       root + "/b.txt\n", "", 0},
      {query({"-arg", "10", "-arg", "b.txt", "kMDItemFSSize > %@ AND kMDItemFSName == %@"}), root + "/b.txt\n", "", 0},
      {query({"--arg", "30", "kMDItemFSSize == %@"}), root + "/b.txt\n", "", 0},  // as zvk predicate spells it
      {query({"-arg", "it's", "kMDItemFSName == %@"}), "", "", 0},                // a quote is a character
      {query({"-arg", "2.5", "kMDItemFSSize < %@"}), "", "", 0},
      {query({"-arg", "@date:2021-02-30T00:00:00Z", "kMDItemFSContentChangeDate < %@"}), "",
       "zvk query: -arg: not a date (want @date:YYYY-MM-DDTHH:MM:SSZ): @date:2021-02-30T00:00:00Z", 2},
      {query({"-arg", "1", "kMDItemFSName == %@"}), "", "kMDItemFSName is a string", 2},
      {query({"-arg", "1", "-arg", "2", "kMDItemFSSize == %@"}), "", "", 0},  // the extra one is unused
      {query({"kMDItemFSSize == %@"}), "", "zvk query: bad predicate: ", 2},
      {query({"-arg", "1", "-name", "a"}), "", "-arg gives a value to a %@ of the predicate", 2},
      {{"predicate", "d < %@", "--arg", "@date:2021-03-05T00:00:00Z", "--eval",
        "{\"d\":\"@date:2021-03-04T00:00:00Z\"}"},
       "d < CAST(636595200.000000, \"NSDate\")\ntrue\n",
       "",
       0},
      {{"predicate", "d < %@", "--arg", "@date:yesterday"}, "", "zvk predicate: --arg: not a date", 2},
  });
}

// Dates print in UTC unless -localtime asks for the local zone, with its offset.
TEST_F(ZvkChecks, DatesInUTCOrLocalTime) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Asia/Kolkata")) GTEST_SKIP() << "needs the time zone database";
  const std::string india = "TZ=Asia/Kolkata ";
  const std::vector<std::string> dated = {"-attr", "kMDItemFSContentChangeDate", "-name", "a.txt"};
  std::vector<std::string> local = dated;
  local.insert(local.begin(), "-localtime");
  std::vector<std::string> localJSON = local;
  localJSON.insert(localJSON.begin(), "-json");
  check({{query(dated), root + "/a.txt\t2021-03-04T05:06:07Z\n", "", 0},
         {query(local), root + "/a.txt\t2021-03-04T10:36:07+05:30\n", "", 0},
         {query(localJSON),
          "{\"path\":\"" + root + "/a.txt\",\"kMDItemFSContentChangeDate\":\"2021-03-04T10:36:07+05:30\"}\n", "", 0},
         {query({"-localtime", "-group", "kMDItemFSContentChangeDate", "-count", "-name", "a.txt"}),
          "kMDItemFSContentChangeDate = 2021-03-04T10:36:07+05:30 (1)\n", "", 0}},
        india);
  check({{query(local), root + "/a.txt\t2021-03-04T00:06:07-05:00\n", "", 0}}, "TZ=America/New_York ");
}

// What the host hands over loses bytes that are not UTF-8 (U+FFFD) and a date's zone; the command
// gets them back from the item's folder item and the local zone, and prints paths under a scope
// as it was typed, even through a symbolic link.
TEST_F(ZvkChecks, ValuesKeepTheirBytesAndScopesTheirNames) {
  const std::string odd = "caf\xE9.txt";
  make(odd, 4);
  std::filesystem::create_directory(root + "/sub");
  ASSERT_EQ(::symlink(root.c_str(), (scratch + "/link").c_str()), 0);
  check({
      {query({"-attr", "kMDItemFSName", "-attr", "kMDItemDisplayName", "-attr", "kMDItemURL", "-name", "caf"}),
       root + "/" + odd + "\t" + odd + "\t" + odd + "\tfile://" + root + "/caf%E9.txt\n", "", 0},
      {{"query", "-onlyin", scratch + "/link", "-attr", "kMDItemPath", "-name", ".txt", "kMDItemFSSize > 4"},
       scratch + "/link/a.txt\t" + scratch + "/link/a.txt\n" + scratch + "/link/b.txt\t" + scratch + "/link/b.txt\n",
       "",
       0},
      {query({"-attr", "kMDItemURL", "-name", "sub"}), root + "/sub\tfile://" + root + "/sub/\n", "", 0},
      {query({"-group", "kMDItemFSName", "-name", "caf"}),
       "kMDItemFSName = " + odd + " (1)\n  " + root + "/" + odd + "\n", "", 0},
      {{"query", "-onlyin", scratch + "/link/", "-sort", "kMDItemFSSize", "-json", "-name", "b.txt"},
       "{\"path\":\"" + scratch + "/link/b.txt\"}\n",
       "",
       0},
  });
}

}  // namespace
