// zvk query: searches of a small tree through the plug-in in a host, in every output form, its
// errors, and live changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/ZvkCommand.h"

namespace {

struct CommandRun {
  std::string out;  // standard output, or standard error with `errorsOnly`
  int status;
};

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandRun runQuery(const std::vector<std::string>& arguments, bool errorsOnly = false) {
  std::string command = std::string(ZVK_TOOL_PATH) + " query";
  for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
  int status = 0;
  std::string out = zvk::testing::runShell(command + (errorsOnly ? " 2>&1 >/dev/null" : " 2>/dev/null"), status);
  return CommandRun{out, WEXITSTATUS(status)};
}

void makeFile(const std::string& path, size_t size, time_t modified = 0) {
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  if (modified) {
    struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

// Lines in byte order: without -sort, results come in the order the search finds them.
std::string sortedLines(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < out.size(); start = end + 1) {
    end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start + 1));
  }
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const std::string& line : lines) joined += line;
  return joined;
}

constexpr time_t kMarch4th2021 = 1614834367;  // 2021-03-04T05:06:07Z
const std::string kBadName = "caf\xE9.txt";   // Latin-1, not UTF-8

class QueryCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zvk::test::makeTempFolder("query");
    ASSERT_FALSE(root.empty());
    makeFile(root + "/a.txt", 10, kMarch4th2021);
    makeFile(root + "/b.txt", 30);
    makeFile(root + "/c.md", 20);
    std::filesystem::create_directory(root + "/sub");
    makeFile(root + "/sub/d.txt", 5);
    makeFile(root + "/it's here.txt", 1);
    makeFile(root + "/" + kBadName, 2);
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::vector<std::string> in(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-onlyin", root});
    return arguments;
  }
  std::string root;
};

TEST_F(QueryCommand, ListsCountsAndPrintsAttributes) {
  const std::string txt = "kMDItemFSName LIKE '*.txt'";
  EXPECT_EQ(sortedLines(runQuery(in({txt})).out), root + "/a.txt\n" + root + "/b.txt\n" + root + "/" + kBadName + "\n" +
                                                      root + "/it's here.txt\n" + root + "/sub/d.txt\n")
      << "the name that is not UTF-8 as its bytes";
  EXPECT_EQ(runQuery(in({"-count", txt})).out, "5\n");
  EXPECT_EQ(runQuery(in({"-attr", "kMDItemFSSize", "-attr", "kMDItemFSContentChangeDate", "-attr",
                         "kMDItemFinderComment", "kMDItemFSName == 'a.txt'"}))
                .out,
            root + "/a.txt\t10\t2021-03-04T05:06:07Z\t\n");
  EXPECT_EQ(runQuery(in({"-sort", "kMDItemFSSize:desc", "-attr", "kMDItemFSSize", "kMDItemFSSize >= 10"})).out,
            root + "/b.txt\t30\n" + root + "/c.md\t20\n" + root + "/a.txt\t10\n");
  EXPECT_EQ(runQuery(in({"-sort", "kMDItemFSSize", "kMDItemFSSize >= 10"})).out,
            root + "/a.txt\n" + root + "/c.md\n" + root + "/b.txt\n");
  EXPECT_EQ(runQuery(in({"-json", "-attr", "kMDItemFSSize", "-attr", "kMDItemContentTypeTree",
                         "kMDItemFSName BEGINSWITH 'caf'"}))
                .out,
            "{\"path\":\"" + root +
                "/caf\\udce9.txt\",\"kMDItemFSSize\":2,"
                "\"kMDItemContentTypeTree\":[\"public.plain-text\",\"public.text\",\"public.data\",\"public.item\","
                "\"public.content\"]}\n");
}

TEST_F(QueryCommand, GroupsAndNameSearch) {
  EXPECT_EQ(runQuery(in({"-group", "kMDItemContentType", "-sort", "kMDItemFSSize", "kMDItemFSSize >= 10"})).out,
            "kMDItemContentType = public.plain-text (2)\n  " + root + "/a.txt\n  " + root +
                "/b.txt\nkMDItemContentType = net.daringfireball.markdown (1)\n  " + root + "/c.md\n");
  EXPECT_EQ(runQuery(in({"-name", "IT'S"})).out, root + "/it's here.txt\n") << "a quote in the text is a character";
  EXPECT_EQ(sortedLines(runQuery(in({"-name", ".txt", "kMDItemFSSize > 9"})).out),
            root + "/a.txt\n" + root + "/b.txt\n");
}

// A folder whose name is not UTF-8, given or current, is searched as its bytes: its own two files,
// never the whole computer.
TEST_F(QueryCommand, AFolderNamedInBytesThatAreNotUTF8IsSearchedAlone) {
  const std::string odd = root + "/odd\xFF\xC3 folder";
  ASSERT_TRUE(std::filesystem::create_directory(odd));
  makeFile(odd + "/x.txt", 1);
  makeFile(odd + "/" + kBadName, 1);
  EXPECT_EQ(runQuery({"-onlyin", odd, "-count", "TRUEPREDICATE"}).out, "2\n");
  int status = 0;
  std::string here = zvk::testing::runShell(
      "cd " + shellQuoted(odd) + " && " + ZVK_TOOL_PATH + " query -count TRUEPREDICATE 2>/dev/null", status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(here, "2\n") << "the current folder when no scope is given";
  // Printed as found, so in no set order.
  EXPECT_EQ(sortedLines(runQuery({"-onlyin", odd, "TRUEPREDICATE"}).out),
            sortedLines(odd + "/" + kBadName + "\n" + odd + "/x.txt\n"));
}

// Names that differ only in bytes that are not UTF-8 are two results, each printed as its own bytes
// with its own file's attributes.
TEST_F(QueryCommand, NamesThatDifferOnlyInBadBytesStayApart) {
  const std::string odd = root + "/odd";
  ASSERT_TRUE(std::filesystem::create_directory(odd));
  makeFile(odd + "/\xFE\xFF.txt", 7);
  makeFile(odd + "/\xFF\xFE.txt", 11);
  EXPECT_EQ(
      sortedLines(runQuery({"-onlyin", odd, "-attr", "kMDItemFSSize", "-attr", "kMDItemFSName", "TRUEPREDICATE"}).out),
      odd + "/\xFE\xFF.txt\t7\t\xFE\xFF.txt\n" + odd + "/\xFF\xFE.txt\t11\t\xFF\xFE.txt\n");
  EXPECT_EQ(sortedLines(runQuery({"-onlyin", odd, "-json", "-attr", "kMDItemFSSize", "TRUEPREDICATE"}).out),
            "{\"path\":\"" + odd + "/\\udcfe\\udcff.txt\",\"kMDItemFSSize\":7}\n" + "{\"path\":\"" + odd +
                "/\\udcff\\udcfe.txt\",\"kMDItemFSSize\":11}\n");
}

TEST_F(QueryCommand, ErrorsAreOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {in({"kMDItemFSName =="}), "zvk query: bad predicate: "},
      {{"-onlyin", root + "/missing", "kMDItemFSSize > 1"}, "zvk query: no such folder: " + root + "/missing\n"},
      {in({"-bogus", "kMDItemFSSize > 1"}), "zvk query: unknown option '-bogus'\n"},
      {in({"kMDItemFSSize > 1", "-attr"}), "zvk query: -attr needs a value\n"},
      {in({"-interval", "-1", "kMDItemFSSize > 1"}), "zvk query: -interval takes a number of seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    CommandRun run = runQuery(c.arguments, true);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out.rfind(c.error, 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("zvk query:", 1), std::string::npos) << "one line: " << run.out;
  }
}

// Output files a live query writes to, read while it runs.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What PATH holds once TEXT is in it, or "(timed out)".
std::string waitFor(const std::string& path, const std::string& text) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    std::string seen = slurp(path);
    if (seen.find(text) != std::string::npos) return seen;
  }
  return "(timed out)";
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// `zvk query ARGUMENTS` in the background, stdout and stderr to files.
pid_t startQuery(const std::vector<std::string>& arguments, const std::string& out, const std::string& err) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
  dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(ZVK_TOOL_PATH), const_cast<char*>("query")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(ZVK_TOOL_PATH, argv.data());
  _exit(127);
}

// The exit status of PID once it has ended (as a shell reports it), or -1 when it has not ended
// within SECONDS (it is then killed).
int endedWithin(pid_t pid, double seconds) {
  int status = 0;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Ends a live query as a stop request (SIGTERM) or Ctrl-C (SIGINT) would; its exit status.
int stopQuery(pid_t pid, int signal = SIGTERM) {
  kill(pid, signal);
  return endedWithin(pid, 20);
}

TEST_F(QueryCommand, LivePrintsChangesAfterGathering) {
  makeFile(root + "/first.new", 1);
  std::string output = root + "/live.out";
  pid_t pid =
      startQuery({"-live", "-interval", "0.05", "-onlyin", root, "kMDItemFSName LIKE '*.new'"}, output, "/dev/null");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(waitFor(output, root + "/first.new\n"), root + "/first.new\n") << "the gathered results first";
  makeFile(root + "/second.new", 1);
  makeFile(root + "/other.old", 1);
  std::string expected = root + "/first.new\n+ " + root + "/second.new\n";
  EXPECT_EQ(waitFor(output, expected), expected);
  // A rewrite may come as more than one change (truncated, then written), so from here on each
  // line is looked for, not the whole output.
  makeFile(root + "/first.new", 5);
  EXPECT_NE(waitFor(output, "~ " + root + "/first.new\n"), "(timed out)");
  ASSERT_EQ(::rename((root + "/second.new").c_str(), (root + "/second.old").c_str()), 0);  // no longer matches
  std::string last = waitFor(output, "- " + root + "/second.new\n");
  EXPECT_NE(last, "(timed out)");
  EXPECT_EQ(last.find(".old"), std::string::npos) << "files that do not match are never printed";
  EXPECT_EQ(stopQuery(pid), 128 + SIGTERM) << "a stop request ends the search as the signal says";
}

// Without -interval, a live query batches: a file truncated and then written is one change. Its
// scope, typed as a symbolic link, names the paths printed; when the folder goes away, its results
// go and a warning says so; when it comes back, they come back, each once.
TEST_F(QueryCommand, LiveBatchesWritesAndFollowsItsScope) {
  const std::string scope = root + "/watched", link = root + "/link";
  std::filesystem::create_directory(scope);
  ASSERT_EQ(::symlink(scope.c_str(), link.c_str()), 0);
  makeFile(scope + "/one.new", 1);
  const std::string output = root + "/live.out", errors = root + "/live.err";
  pid_t pid = startQuery({"-live", "-onlyin", link, "kMDItemFSName LIKE '*.new'"}, output, errors);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(waitFor(output, link + "/one.new\n"), link + "/one.new\n");
  {
    std::ofstream file(scope + "/one.new", std::ios::binary | std::ios::trunc);
    file << "a" << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    file << "bcdef";
  }
  EXPECT_NE(waitFor(output, "~ " + link + "/one.new\n"), "(timed out)");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(occurrences(slurp(output), "~ "), 1u) << slurp(output);

  ASSERT_EQ(::rename(scope.c_str(), (root + "/away").c_str()), 0);
  EXPECT_NE(waitFor(output, "- " + link + "/one.new\n"), "(timed out)");
  EXPECT_NE(waitFor(errors, "zvk query: warning: folder gone, waiting for it to come back: " + link + "\n"),
            "(timed out)");
  ASSERT_EQ(::rename((root + "/away").c_str(), scope.c_str()), 0);
  EXPECT_NE(waitFor(output, "+ " + link + "/one.new\n"), "(timed out)");
  EXPECT_NE(waitFor(errors, "zvk query: folder back, searching it again: " + link + "\n"), "(timed out)");
  makeFile(scope + "/two.new", 1);
  EXPECT_NE(waitFor(output, "+ " + link + "/two.new\n"), "(timed out)") << "the folder is watched again";
  EXPECT_EQ(stopQuery(pid), 128 + SIGTERM);
  std::string printed = slurp(output);
  EXPECT_EQ(printed, link + "/one.new\n~ " + link + "/one.new\n- " + link + "/one.new\n+ " + link + "/one.new\n+ " +
                         link + "/two.new\n");
  EXPECT_EQ(printed.find(scope), std::string::npos) << "paths under the scope as typed";
}

// A live query ends with the status a shell gives the signal that stopped it; one that cannot
// write its output ends at once with a message.
TEST_F(QueryCommand, LiveEndsAsItsSignalSaysOrWhenItCannotWrite) {
  const std::string output = root + "/live.out", errors = root + "/live.err";
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    pid_t pid = startQuery({"-live", "-onlyin", root, "-name", "a.txt"}, output, errors);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitFor(output, root + "/a.txt\n"), root + "/a.txt\n");
    EXPECT_EQ(stopQuery(pid, signal), 128 + signal);
    EXPECT_EQ(slurp(errors), "");
  }
  pid_t pid = startQuery({"-live", "-onlyin", root, "-name", "a.txt"}, "/dev/full", errors);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(endedWithin(pid, 20), 1);
  EXPECT_EQ(slurp(errors), "zvk query: cannot write the results: No space left on device\n");
}

// With its output a pipe nobody reads, the command waits in a write and cannot look at a stop
// request; SIGTERM, or Ctrl-C twice, must still end it promptly.
TEST_F(QueryCommand, SignalsEndItWhileItsOutputIsBlocked) {
  const std::string many = root + "/many", errors = root + "/blocked.err";
  std::filesystem::create_directory(many);
  // More lines than a pipe and the command's own buffer hold together.
  for (int i = 0; i < 2000; ++i) makeFile(many + "/" + std::to_string(i) + std::string(100, 'x'), 0);
  struct {
    std::vector<int> signals;
    int status;
  } cases[] = {
      {{SIGTERM}, 128 + SIGTERM},
      {{SIGINT, SIGINT}, 128 + SIGINT},
      {{SIGINT, SIGTERM}, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signals.back()));
    int unread[2];
    ASSERT_EQ(pipe2(unread, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(unread[1], STDOUT_FILENO);
      dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), STDERR_FILENO);
      execl(ZVK_TOOL_PATH, ZVK_TOOL_PATH, "query", "-onlyin", many.c_str(), "TRUEPREDICATE", nullptr);
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    close(unread[1]);
    // Blocked once the pipe is full and nothing more comes. Full is within a page of its size: a
    // write that does not fit the last page's rest may wait for a whole page.
    const int capacity = fcntl(unread[0], F_GETPIPE_SZ), page = static_cast<int>(sysconf(_SC_PAGESIZE));
    int pending = 0, before = -1;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !(pending >= capacity - page && pending == before) && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      before = pending;
      ioctl(unread[0], FIONREAD, &pending);
    }
    EXPECT_GE(pending, capacity - page) << "the pipe filled";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int signal : c.signals) {
      kill(pid, signal);
      // A signal sent again before the first was taken would merge with it.
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(endedWithin(pid, 5), c.status);
    EXPECT_EQ(slurp(errors), "");
    close(unread[0]);
  }
}

}  // namespace
