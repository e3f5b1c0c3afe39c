// The churn soak's mutator: random file-system operations, from a seeded generator, on a scope
// folder and on a sibling folder outside it, with a model of what it made so that it can pick
// existing entries to work on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace churn {

enum class Op : std::uint8_t {
  CreateFile,
  CreateOutside,
  Modify,
  ReplaceFile,
  RenameFile,
  MoveFileIn,
  MoveFileOut,
  DeleteFile,
  MakeFolder,
  RemoveTree,
  RenameFolder,
  MoveFolderIn,
  MoveFolderOut,
  SymlinkToFile,
  SymlinkToFolder,
  SymlinkLoop,
  HardLink,
  DeepChain,
  SwapFiles,
  SwapFolders,
  SwapFileFolder,
  FileToFolder,
  FolderToFile,
};
constexpr std::size_t kOpCount = static_cast<std::size_t>(Op::FolderToFile) + 1;

struct OpInfo {
  Op op;
  const char* name;
  int weight;  // relative frequency during the soak
};
const std::array<OpInfo, kOpCount>& opTable();
// False for an unknown name.
bool opFromName(const std::string& name, Op& op);

struct OpCounts {
  std::array<std::uint64_t, kOpCount> done{};
  std::array<std::uint64_t, kOpCount> failed{};  // the system refused (an entry raced away, a name too long)
};

struct MutatorOptions {
  std::uint64_t seed = 0;
  bool deep = false;                     // chains whose paths pass PATH_MAX
  std::array<bool, kOpCount> skipped{};  // kinds left out
  std::FILE* trace = nullptr;            // one line per operation when set
};

class Mutator {
 public:
  Mutator(std::string scope, std::string outside, MutatorOptions options);

  // Makes the starting tree: about `files` files in nested folders inside the scope, and a tenth
  // of that outside it, with a few links. Not counted.
  void populate(int files);
  // One random operation, counted.
  void step();
  const OpCounts& counts() const { return counts_; }

 private:
  enum Side { kInside = 0, kOutside = 1 };
  struct Pool {
    std::vector<std::string> files;    // regular files (hard links included)
    std::vector<std::string> links;    // symbolic links
    std::vector<std::string> folders;  // folders, the root excluded
  };

  bool run(Op op);
  bool createFile(Side side);
  bool modify();
  bool replaceFile();
  bool moveFile(Side from, Side to);
  bool deleteFile();
  bool makeFolder(Side side);
  bool removeFolder();
  bool moveFolder(Side from, Side to);
  bool symlinkToFile();
  bool symlinkToFolder();
  bool symlinkLoop();
  bool makeLink(Op op, const std::string& target, const std::string& path);
  bool hardLink();
  bool deepChain();
  bool swapFiles();
  bool swapFolders();
  bool swapFileFolder();
  bool fileToFolder();
  bool folderToFile();
  // Two inside folders, neither in the other; false when there are not two such.
  bool pickUnrelatedFolders(std::string& a, std::string& b);
  bool exchange(Op op, const std::string& a, const std::string& b);

  std::string name(bool folder);
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  // A folder of `side` (its root included) whose path leaves room for more levels.
  std::string pickFolder(Side side);
  // Moves every model entry at or under `from` to `to`, on whichever side `to` is.
  void relocate(const std::string& from, const std::string& to);
  void forget(const std::string& path);                       // drops `path` and everything under it
  std::size_t deepestUnder(const std::string& folder) const;  // longest model path under it
  std::size_t countUnder(const std::string& folder) const;
  Side sideOf(const std::string& path) const;
  void trace(Op op, const std::string& a, const std::string& b, bool ok);

  std::array<std::string, 2> roots_;
  std::array<Pool, 2> pools_;
  MutatorOptions options_;
  std::mt19937_64 rng_;
  OpCounts counts_;
  std::discrete_distribution<std::size_t> pick_;
  std::uint64_t serial_ = 0;  // keeps generated names unique
};

}  // namespace churn
