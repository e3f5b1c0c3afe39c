// Makes a reproducible tree for benchmarking searches: bench/tree [--files N] [--seed N] FOLDER
//
// FOLDER is made (its parent must exist) or must be empty. The same seed and file count make the
// same folders, names, sizes and modification dates on every machine. Files are sparse, so sizes
// cost no disk; dates lie between 2015 and 2025, half of them after 2020-01-01T00:00:00Z.
// Exit status: 0 done, 1 the tree could not be made, 2 bad arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>

#include "bench/tree/TreePlan.h"

namespace {

using bench::tree::PlannedFolder;

// Prints the problem and the usage line, then exits with 2. --help also ends here, so it exits
// with 2 as well.
[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(stderr, "tree: %s\nusage: tree [--files N] [--seed N] FOLDER   (default 1000000 files, seed 1)\n",
               problem.c_str());
  std::exit(2);
}

// Rejects empty text, a leading '-' (which strtoull would negate and wrap), trailing characters
// such as "12k" (end stops at 'k') and values past the range of unsigned long long.
std::uint64_t count(const char* text, const char* what) {
  char* end = nullptr;
  // strtoull only sets errno on error, so the value left from an earlier call has to be cleared
  // first.
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (*text == '\0' || *text == '-' || *end != '\0' || errno == ERANGE) usage(std::string("bad ") + what + ": " + text);
  return value;
}

// Reports errno's message, so it must be called right after the failing call, before anything else
// changes errno. It exits with 1.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// False when the path cannot be opened as a folder; true when the listing holds only "." and "..".
bool isEmptyFolder(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  bool empty = true;
  while (dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(folder);
  return empty;
}

timespec at(std::int64_t seconds, std::uint32_t nanoseconds) {
  timespec time{};
  time.tv_sec = static_cast<time_t>(seconds);
  time.tv_nsec = static_cast<long>(nanoseconds);
  return time;
}

// Folders first (parents before children), each filled as it is made; the folders' dates last,
// since adding an entry changes a folder's date.
void write(const std::string& top, const std::vector<PlannedFolder>& folders) {
  std::vector<std::string> paths(folders.size());
  paths[0] = top;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const PlannedFolder& folder = folders[i];
    if (i > 0) {
      // This relies on the plan putting each parent before its children, so paths[folder.parent]
      // is already filled in.
      paths[i] = paths[folder.parent] + "/" + folder.name;
      if (::mkdir(paths[i].c_str(), 0755) != 0) fail("cannot make " + paths[i]);
    }
    int folderFd = ::open(paths[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) fail("cannot open " + paths[i]);
    for (const bench::tree::PlannedFile& file : folder.files) {
      // With O_EXCL an existing name fails instead of being overwritten; the plan's numbering
      // keeps names unique in a folder.
      int fd = ::openat(folderFd, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) fail("cannot make " + paths[i] + "/" + file.name);
      timespec times[2] = {at(file.modified, file.nanoseconds), at(file.modified, file.nanoseconds)};
      // ftruncate extends the file without writing data, which leaves it sparse. The dates are set
      // after the size, since sizing the file changes its modification time.
      if ((file.size > 0 && ::ftruncate(fd, static_cast<off_t>(file.size)) != 0) || ::futimens(fd, times) != 0)
        fail("cannot size or date " + paths[i] + "/" + file.name);
      ::close(fd);
    }
    ::close(folderFd);
  }
  // `i-- > 0` counts down from the last index to 0 without the unsigned index wrapping. Every
  // folder is complete by now, so no later entry changes these dates.
  for (std::size_t i = folders.size(); i-- > 0;) {
    timespec times[2] = {at(folders[i].modified, folders[i].nanoseconds),
                         at(folders[i].modified, folders[i].nanoseconds)};
    if (::utimensat(AT_FDCWD, paths[i].c_str(), times, 0) != 0) fail("cannot date " + paths[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::tree::PlanOptions options;
  std::string top;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // This checks that a value follows before argv[++i] reads it.
    if ((arg == "--files" || arg == "--seed") && i + 1 >= argc) usage(arg + " needs a value");
    if (arg == "--files") {
      options.files = count(argv[++i], "file count");
    } else if (arg == "--seed") {
      options.seed = count(argv[++i], "seed");
    } else if (arg == "-h" || arg == "--help") {
      usage("makes a reproducible tree of files for benchmarks");
    } else if (!arg.empty() && arg[0] != '-' && top.empty()) {
      // Only the first non-option argument is taken; a second one falls through to "unknown
      // argument".
      top = arg;
    } else {
      usage("unknown argument: " + arg);
    }
  }
  if (top.empty()) usage("no folder given");
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  // An existing path is accepted only if it is an empty folder.
  if (::mkdir(top.c_str(), 0755) != 0 && !(errno == EEXIST && isEmptyFolder(top)))
    fail("cannot make " + top + " (it must not exist or be an empty folder)");

  auto started = std::chrono::steady_clock::now();
  std::vector<PlannedFolder> folders = bench::tree::planTree(options);
  write(top, folders);

  std::uint64_t files = 0, large = 0, recent = 0, dotH = 0;
  std::uint32_t depth = 0;
  for (const PlannedFolder& folder : folders) {
    depth = std::max(depth, folder.depth);
    for (const bench::tree::PlannedFile& file : folder.files) {
      ++files;
      large += file.size > 4096;
      // Strictly after the middle date, nanoseconds included: a file dated exactly kMiddleDate
      // counts only if its nanoseconds are above 0.
      recent += file.modified > bench::tree::kMiddleDate ||
                (file.modified == bench::tree::kMiddleDate && file.nanoseconds > 0);
      // Only names that end in exactly ".h" are counted, so "x_3.h" counts but ".H", ".hpp" and
      // ".h.in" do not.
      dotH += file.name.size() > 2 && file.name.compare(file.name.size() - 2, 2, ".h") == 0;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "tree %s: seed %llu, %llu files in %zu folders, depth up to %u; %llu named *.h, %llu larger than "
      "4096 bytes, %llu changed after 2020-01-01T00:00:00Z; made in %.1f s\n",
      top.c_str(), static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(files),
      folders.size(), depth, static_cast<unsigned long long>(dotH), static_cast<unsigned long long>(large),
      static_cast<unsigned long long>(recent), seconds);
  return 0;
}
