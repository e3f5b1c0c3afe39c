/*
 * Drives random file-system churn over two roots, the scope and a folder outside it, and keeps a
 * model of what it made in one pool per side so later operations can pick entries that exist. step
 * draws an operation kind from a weighted distribution built from the op table at construction,
 * run dispatches it, and the result is counted as done or failed. Each operation makes its system
 * calls first and then updates the pools: on success it records, moves (relocate) or drops
 * (forget) paths, and on ENOENT it drops entries that vanished under it. Operations that lack
 * entries to work on create a file or folder instead. Path lengths are kept in check by
 * kWorkablePath when entries are picked or recorded and by kShallowLimit when folder moves are
 * checked, unless deep mode is on.
 */
#include "bench/churn/Mutator.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "bench/churn/Tree.h"

namespace churn {
namespace {

// Paths the mutator works on stay below this, so that ordinary calls take them.
constexpr std::size_t kWorkablePath = 3000;
// Without --deep nothing may pass this (moves of chains into chains included).
constexpr std::size_t kShallowLimit = 3800;

// O_NOFOLLOW makes the open fail when the path is a symlink instead of writing through it; the
// caller's flags choose create-exclusive, append or truncate. Success needs the whole buffer in a
// single write, so a short write counts as failure; a size of 0 writes nothing and still returns
// true.
bool writeBytes(const std::string& path, int flags, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | flags, 0644);
  if (fd < 0) return false;
  std::string bytes(size, 'c');
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

// Cuts at the last '/': "/s/a/b" gives "/s/a". A path with no slash makes rfind return npos, and
// substr then keeps the whole string.
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
// Strict descendants only: for folder "/s/a", "/s/a/b" matches but "/s/a" itself and "/s/ab" do
// not, because the character right after the prefix must be '/'.
bool isUnder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Removes in constant time by moving the last element into the slot, so the vector's order is not
// kept and the element that was last now sits at `index`; callers holding other indices into the
// same vector must not use them afterwards.
template <typename T>
T takeAt(std::vector<T>& items, std::size_t index) {
  T item = std::move(items[index]);
  items[index] = std::move(items.back());
  items.pop_back();
  return item;
}

}  // namespace

// Entries follow the Op declaration order, so opTable()[static_cast<std::size_t>(op)] is op's own
// entry; step, the constructor and trace all rely on this. Weights are relative and sum to 117, so
// create is drawn about 20/117, roughly 17% of steps, and symlink-loop under 1%.
const std::array<OpInfo, kOpCount>& opTable() {
  static const std::array<OpInfo, kOpCount> table{{
      {Op::CreateFile, "create", 20},
      {Op::CreateOutside, "create-outside", 6},
      {Op::Modify, "modify", 20},
      {Op::ReplaceFile, "replace", 4},
      {Op::RenameFile, "rename", 10},
      {Op::MoveFileIn, "move-in", 5},
      {Op::MoveFileOut, "move-out", 5},
      {Op::DeleteFile, "delete", 12},
      {Op::MakeFolder, "mkdir", 6},
      {Op::RemoveTree, "rmtree", 2},
      {Op::RenameFolder, "rename-folder", 3},
      {Op::MoveFolderIn, "move-folder-in", 2},
      {Op::MoveFolderOut, "move-folder-out", 2},
      {Op::SymlinkToFile, "symlink-file", 3},
      {Op::SymlinkToFolder, "symlink-folder", 2},
      {Op::SymlinkLoop, "symlink-loop", 1},
      {Op::HardLink, "hardlink", 3},
      {Op::DeepChain, "deep-chain", 1},
      {Op::SwapFiles, "swap-files", 3},
      {Op::SwapFolders, "swap-folders", 2},
      {Op::SwapFileFolder, "swap-file-folder", 2},
      {Op::FileToFolder, "file-to-folder", 2},
      {Op::FolderToFile, "folder-to-file", 1},
  }};
  return table;
}

// Linear, exact and case-sensitive match against the table's names; `op` is left untouched when
// nothing matches.
bool opFromName(const std::string& name, Op& op) {
  for (const OpInfo& info : opTable())
    if (name == info.name) {
      op = info.op;
      return true;
    }
  return false;
}

// The weights vector follows the table's order, so an index drawn from pick_ maps straight back
// through opTable(). A skipped kind gets weight 0 and is never drawn. Seeding rng_ from
// options.seed makes the sequence of random draws repeat for equal seeds.
Mutator::Mutator(std::string scope, std::string outside, MutatorOptions options)
    : roots_{std::move(scope), std::move(outside)}, options_(options), rng_(options.seed) {
  std::vector<double> weights;
  for (const OpInfo& info : opTable())
    weights.push_back(options_.skipped[static_cast<std::size_t>(info.op)] ? 0 : info.weight);
  pick_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
}

// Folders come first so pickFolder can place files and later folders inside them. Example: 100
// files gives max(1, 100/12) = 8 inside folders, then 1 outside folder, 11 outside files, 3 rounds
// of symlink and hard link, and 1 chain. These calls bypass step, so counts_ stays untouched.
void Mutator::populate(int files) {
  int folders = std::max(1, files / 12);
  for (int i = 0; i < folders; ++i) makeFolder(kInside);
  for (int i = 0; i < files; ++i) createFile(kInside);
  for (int i = 0; i < folders / 10 + 1; ++i) makeFolder(kOutside);
  for (int i = 0; i < files / 10 + 1; ++i) createFile(kOutside);
  for (int i = 0; i < files / 50 + 1; ++i) {
    if (!options_.skipped[static_cast<std::size_t>(Op::SymlinkToFile)]) symlinkToFile();
    if (!options_.skipped[static_cast<std::size_t>(Op::HardLink)]) hardLink();
  }
  // Chains present before the query starts are met by its gathering walk, not by its watcher.
  for (int i = 0; i < files / 500 + 1; ++i)
    if (!options_.skipped[static_cast<std::size_t>(Op::DeepChain)]) deepChain();
}

// The drawn index is both the table position and the Op value, so it also indexes the count
// arrays.
void Mutator::step() {
  Op op = opTable()[pick_(rng_)].op;
  auto index = static_cast<std::size_t>(op);
  (run(op) ? counts_.done : counts_.failed)[index]++;
}

bool Mutator::run(Op op) {
  switch (op) {
    case Op::CreateFile: return createFile(kInside);
    // One create-outside in five makes a folder instead of a file.
    case Op::CreateOutside: return chance(0.2) ? makeFolder(kOutside) : createFile(kOutside);
    case Op::Modify: return modify();
    case Op::ReplaceFile: return replaceFile();
    case Op::RenameFile: return moveFile(kInside, kInside);
    case Op::MoveFileIn: return moveFile(kOutside, kInside);
    case Op::MoveFileOut: return moveFile(kInside, kOutside);
    case Op::DeleteFile: return deleteFile();
    case Op::MakeFolder: return makeFolder(kInside);
    case Op::RemoveTree: return removeFolder();
    case Op::RenameFolder: return moveFolder(kInside, kInside);
    case Op::MoveFolderIn: return moveFolder(kOutside, kInside);
    case Op::MoveFolderOut: return moveFolder(kInside, kOutside);
    case Op::SymlinkToFile: return symlinkToFile();
    case Op::SymlinkToFolder: return symlinkToFolder();
    case Op::SymlinkLoop: return symlinkLoop();
    case Op::HardLink: return hardLink();
    case Op::DeepChain: return deepChain();
    case Op::SwapFiles: return swapFiles();
    case Op::SwapFolders: return swapFolders();
    case Op::SwapFileFolder: return swapFileFolder();
    case Op::FileToFolder: return fileToFolder();
    case Op::FolderToFile: return folderToFile();
  }
  // Reached only for a value outside the enum.
  return false;
}

// Builds 2 to 10 characters from the 38-character set (sizeof minus 1 leaves out the terminating
// NUL), with rare leading dots, spaces, a two-byte é and a byte that is not UTF-8. The serial
// suffix keeps names unique within a run, for example "ab3-17.md". Files always draw an extension,
// which may be the empty one, and folders draw one 10% of the time.
std::string Mutator::name(bool folder) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
  static const char* const kExtensions[] = {".txt", ".md", ".log", ".TXT", ".c", ""};
  std::string text;
  if (chance(0.05)) text += '.';  // hidden
  std::size_t length = 2 + below(9);
  for (std::size_t i = 0; i < length; ++i) text += kLetters[below(sizeof kLetters - 1)];
  if (chance(0.05)) text += " x";
  if (chance(0.03)) text += "\xc3\xa9";  // é
  if (chance(0.02)) text += '\xff';      // not UTF-8
  text += "-" + std::to_string(++serial_);
  if (!folder || chance(0.1)) text += kExtensions[below(std::size(kExtensions))];
  return text;
}

// Anything not strictly under the inside root counts as outside, including a name such as the one
// swapFolders parks entries under.
Mutator::Side Mutator::sideOf(const std::string& path) const {
  return isUnder(path, roots_[kInside]) ? kInside : kOutside;
}

// Up to four draws of a folder whose path is shorter than 1500 characters; before each draw there
// is a 5% chance to stop early. When every draw fails, the pool is empty or the early stop fires,
// the side's root is returned, so the root is chosen at least 5% of the time.
std::string Mutator::pickFolder(Side side) {
  const std::vector<std::string>& folders = pools_[side].folders;
  for (int attempt = 0; attempt < 4 && !folders.empty() && !chance(0.05); ++attempt) {
    const std::string& folder = folders[below(folders.size())];
    if (folder.size() < kWorkablePath / 2) return folder;
  }
  return roots_[side];
}

// Failed operations are prefixed "FAILED "; the fields are tab-separated.
void Mutator::trace(Op op, const std::string& a, const std::string& b, bool ok) {
  if (options_.trace)
    std::fprintf(options_.trace, "%s%s\t%s\t%s\n", ok ? "" : "FAILED ", opTable()[static_cast<std::size_t>(op)].name,
                 a.c_str(), b.c_str());
}

// O_EXCL makes an existing name fail, and only files actually created join the model; an outside
// create is traced as create-outside.
bool Mutator::createFile(Side side) {
  std::string path = pickFolder(side) + "/" + name(false);
  bool ok = writeBytes(path, O_CREAT | O_EXCL, below(2048));
  if (ok) pools_[side].files.push_back(path);
  trace(side == kInside ? Op::CreateFile : Op::CreateOutside, path, "", ok);
  return ok;
}

// With no inside file this creates one instead, and the step is still counted under Modify. An
// ENOENT failure means the model held a path that is gone, so the entry is dropped.
bool Mutator::modify() {
  auto& files = pools_[kInside].files;
  if (files.empty()) return createFile(kInside);
  std::size_t index = below(files.size());
  bool append = chance(0.5);
  bool ok = writeBytes(files[index], append ? O_APPEND : O_TRUNC, 1 + below(1024));
  trace(Op::Modify, files[index], append ? "append" : "truncate", ok);
  if (!ok && errno == ENOENT) takeAt(files, index);
  return ok;
}

// Writes a hidden sibling and renames it over the target, replacing the file in one step. The
// target keeps its name, so the model is unchanged; on any failure the temporary is unlinked, even
// if it was never created.
bool Mutator::replaceFile() {
  auto& files = pools_[kInside].files;
  if (files.empty()) return createFile(kInside);
  const std::string& target = files[below(files.size())];
  std::string temporary = parentOf(target) + "/.save-" + std::to_string(++serial_);
  bool ok = writeBytes(temporary, O_CREAT | O_EXCL, below(2048)) && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  trace(Op::ReplaceFile, target, temporary, ok);
  return ok;
}

// Only inside moves may take a symlink (15% of the time when any exist); the entry keeps its kind
// in the destination pool. Success moves the model entry to `to`; ENOENT drops the vanished
// source.
bool Mutator::moveFile(Side from, Side to) {
  Pool& pool = pools_[from];
  bool link = from == kInside && !pool.links.empty() && chance(0.15);
  auto& source = link ? pool.links : pool.files;
  if (source.empty()) return createFile(from);
  std::size_t index = below(source.size());
  std::string target = pickFolder(to) + "/" + name(false);
  Op op = from == to ? Op::RenameFile : (to == kInside ? Op::MoveFileIn : Op::MoveFileOut);
  bool ok = ::rename(source[index].c_str(), target.c_str()) == 0;
  trace(op, source[index], target, ok);
  if (ok || errno == ENOENT) {
    takeAt(source, index);
    if (ok) (link ? pools_[to].links : pools_[to].files).push_back(target);
  }
  return ok;
}

// A symlink is chosen 20% of the time when any exist. The entry leaves the model before the
// unlink, so it is gone from the model whatever the outcome.
bool Mutator::deleteFile() {
  Pool& pool = pools_[kInside];
  auto& source = !pool.links.empty() && chance(0.2) ? pool.links : pool.files;
  if (source.empty()) return createFile(kInside);
  std::string path = takeAt(source, below(source.size()));
  bool ok = ::unlink(path.c_str()) == 0;
  trace(Op::DeleteFile, path, "", ok);
  return ok;
}

bool Mutator::makeFolder(Side side) {
  std::string path = pickFolder(side) + "/" + name(true);
  bool ok = ::mkdir(path.c_str(), 0755) == 0;
  if (ok) pools_[side].folders.push_back(path);
  trace(side == kInside ? Op::MakeFolder : Op::CreateOutside, path, "", ok);
  return ok;
}

// Counts model entries strictly under `folder` in both pools, excluding the folder itself; linear
// in the size of the model.
std::size_t Mutator::countUnder(const std::string& folder) const {
  std::size_t count = 0;
  for (const Pool& pool : pools_)
    for (const auto* list : {&pool.files, &pool.links, &pool.folders})
      count +=
          std::count_if(list->begin(), list->end(), [&](const std::string& path) { return isUnder(path, folder); });
  return count;
}

// Returns folder.size() when nothing lies under it, so deepestUnder(x) - x.size() is the extra
// length below x, 0 for an empty folder. Example: "/s/a" (4) with deepest "/s/a/bb/c.txt" (13)
// gives 9.
std::size_t Mutator::deepestUnder(const std::string& folder) const {
  std::size_t deepest = folder.size();
  for (const Pool& pool : pools_)
    for (const auto* list : {&pool.files, &pool.links, &pool.folders})
      for (const std::string& path : *list)
        if (isUnder(path, folder)) deepest = std::max(deepest, path.size());
  return deepest;
}

// The path is copied because forget erases from `folders`, and forget runs whatever the outcome,
// so the model never keeps a subtree that was partly removed.
bool Mutator::removeFolder() {
  auto& folders = pools_[kInside].folders;
  if (folders.empty()) return makeFolder(kInside);
  std::size_t total = pools_[kInside].files.size() + folders.size();
  std::string path = folders[below(folders.size())];
  // A removal takes a small part of the tree, not half of it at once.
  for (int attempt = 0; attempt < 3 && countUnder(path) * 20 > total; ++attempt) path = folders[below(folders.size())];
  bool ok = removeTree(path);
  trace(Op::RemoveTree, path, "", ok);
  forget(path);
  return ok;
}

// A parent equal to the source or inside it is replaced by the side's root, since a folder cannot
// be moved into itself. Success moves the model entries with relocate, and ENOENT forgets the
// source.
bool Mutator::moveFolder(Side from, Side to) {
  auto& folders = pools_[from].folders;
  if (folders.empty()) return makeFolder(from);
  std::string source = folders[below(folders.size())];
  std::string parent = pickFolder(to);
  Op op = from == to ? Op::RenameFolder : (to == kInside ? Op::MoveFolderIn : Op::MoveFolderOut);
  if (parent == source || isUnder(parent, source)) parent = roots_[to];
  std::string target = parent + "/" + name(true);
  // Predicts the longest path after the move: with source "/s/a" (4), deepest below it 3000 and a
  // 900-character target, 3000 - 4 + 900 = 3896 exceeds 3800, so the move is skipped and counted
  // as failed.
  if (!options_.deep && deepestUnder(source) - source.size() + target.size() > kShallowLimit) {
    trace(op, source, target + " (skipped: too deep)", false);
    return false;
  }
  bool ok = ::rename(source.c_str(), target.c_str()) == 0;
  trace(op, source, target, ok);
  if (ok)
    relocate(source, target);
  else if (errno == ENOENT)
    forget(source);
  return ok;
}

// The target is an inside file 80% of the time. When the chosen pool is empty, the link dangles to
// a name under the inside root. The link itself is always placed inside.
bool Mutator::symlinkToFile() {
  Pool& pool = pools_[chance(0.8) ? kInside : kOutside];
  std::string target = pool.files.empty() ? roots_[kInside] + "/missing" : pool.files[below(pool.files.size())];
  std::string path = pickFolder(kInside) + "/" + name(false);
  return makeLink(Op::SymlinkToFile, target, path);
}

// Draw order gives 20% the scope root, 16% "..", which resolves against the link's own folder, and
// 64% a picked folder, 70% of those inside.
bool Mutator::symlinkToFolder() {
  std::string path = pickFolder(kInside) + "/" + name(true);
  // The scope itself, a parent (a loop when followed), or any folder inside or outside.
  std::string target = chance(0.2)   ? roots_[kInside]
                       : chance(0.2) ? ".."
                                     : pickFolder(chance(0.7) ? kInside : kOutside);
  return makeLink(Op::SymlinkToFolder, target, path);
}

// The target is stored as given and need not exist; every link goes to the inside links pool.
bool Mutator::makeLink(Op op, const std::string& target, const std::string& path) {
  bool ok = ::symlink(target.c_str(), path.c_str()) == 0;
  if (ok) pools_[kInside].links.push_back(path);
  trace(op, path, target, ok);
  return ok;
}

// `first` always points at `second`. 70% of the time `second` points back to make a two-link
// cycle; otherwise `first` dangles. If the second symlink fails, `first` stays in the model while
// the trace reports failure.
bool Mutator::symlinkLoop() {
  std::string folder = pickFolder(kInside);
  std::string first = folder + "/" + name(false), second = folder + "/" + name(false);
  bool ok = ::symlink(second.c_str(), first.c_str()) == 0;
  if (ok) pools_[kInside].links.push_back(first);
  if (ok && chance(0.7)) {
    ok = ::symlink(first.c_str(), second.c_str()) == 0;
    if (ok) pools_[kInside].links.push_back(second);
  }
  trace(Op::SymlinkLoop, first, second, ok);
  return ok;
}

// The source is inside 80% of the time; the new name is always inside and joins the files pool,
// since a hard link is a regular file sharing the source's inode.
bool Mutator::hardLink() {
  Side side = chance(0.8) ? kInside : kOutside;
  auto& files = pools_[side].files;
  if (files.empty()) return createFile(side);
  std::size_t index = below(files.size());
  std::string path = pickFolder(kInside) + "/" + name(false);
  bool ok = ::link(files[index].c_str(), path.c_str()) == 0;
  trace(Op::HardLink, path, files[index], ok);
  if (ok)
    pools_[kInside].files.push_back(path);
  else if (errno == ENOENT)
    takeAt(files, index);
  return ok;
}

// Builds a chain of nested folders with a bottom.txt at the end and adds to the model only the
// levels ordinary calls can reach.
bool Mutator::deepChain() {
  std::string base = pickFolder(kInside);
  // Past PATH_MAX: long names, many levels. Otherwise short enough to stay well below it.
  bool pastLimit = options_.deep && chance(0.5);
  // Past the limit, names run 120 to 219 characters and depth is 4200 to 7199 characters over name
  // plus separator, e.g. 4200 / 122 = 34 levels; otherwise names run 4 to 11 characters over 5 to
  // 29 levels.
  std::size_t nameLength = pastLimit ? 120 + below(100) : 4 + below(8);
  int depth = pastLimit ? static_cast<int>((4200 + below(3000)) / (nameLength + 2)) : 5 + static_cast<int>(below(25));
  std::string stem = std::string(nameLength, 'd') + "-" + std::to_string(++serial_) + "-";
  std::string bottom = makeChain(base, stem, depth);
  bool ok = !bottom.empty();
  trace(Op::DeepChain, base + "/" + stem + "0", std::to_string(depth) + " levels", ok);
  if (!ok) return false;
  // Only what ordinary calls can reach joins the model.
  for (std::string path = bottom; path.size() > base.size(); path = parentOf(path))
    if (path.size() < kWorkablePath) pools_[kInside].folders.push_back(path);
  // Keeps the file's full path, the bottom plus "/bottom.txt", below kWorkablePath.
  if (bottom.size() + 12 < kWorkablePath) pools_[kInside].files.push_back(bottom + "/bottom.txt");
  return true;
}

// Erases the path and its descendants from every list in both pools.
void Mutator::forget(const std::string& path) {
  for (Pool& pool : pools_)
    for (auto* list : {&pool.files, &pool.links, &pool.folders})
      std::erase_if(*list, [&](const std::string& entry) { return entry == path || isUnder(entry, path); });
}

// Swaps the prefix: "/s/a/x.txt" moved from "/s/a" to "/o/b" becomes "/o/b/x.txt" and lands in the
// same kind of list in the pool of `to`'s side. Entries whose new path reaches kWorkablePath are
// dropped.
void Mutator::relocate(const std::string& from, const std::string& to) {
  Side side = sideOf(to);
  for (Pool& pool : pools_) {
    for (auto member : {&Pool::files, &Pool::links, &Pool::folders}) {
      std::vector<std::string>& list = pool.*member;
      for (std::size_t i = 0; i < list.size();) {
        if (list[i] != from && !isUnder(list[i], from)) {
          // The index advances only when nothing was taken, because takeAt puts the former last
          // element at i and it must still be checked.
          ++i;
          continue;
        }
        std::string moved = to + takeAt(list, i).substr(from.size());
        if (moved.size() < kWorkablePath) (pools_[side].*member).push_back(std::move(moved));
      }
    }
  }
}

// renameat2 with RENAME_EXCHANGE swaps two existing names in one step; it is called through
// syscall, and both names must exist.
bool Mutator::exchange(Op op, const std::string& a, const std::string& b) {
  bool ok = ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
  trace(op, a, b, ok);
  return ok;
}

bool Mutator::swapFiles() {
  auto& files = pools_[kInside].files;
  if (files.size() < 2) return createFile(kInside);
  std::size_t first = below(files.size()), second = below(files.size());
  // Equal draws would swap a file with itself, so a file is created instead.
  if (first == second) return createFile(kInside);
  // Both names stay files: the model has nothing to move.
  std::string a = files[first], b = files[second];
  bool ok = exchange(Op::SwapFiles, a, b);
  // Either name could be the missing one, so both are forgotten.
  if (!ok && errno == ENOENT) {
    forget(a);
    forget(b);
  }
  return ok;
}

// Gives up after four draws, so it can return false even when an unrelated pair exists.
bool Mutator::pickUnrelatedFolders(std::string& a, std::string& b) {
  const auto& folders = pools_[kInside].folders;
  if (folders.size() < 2) return false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    a = folders[below(folders.size())];
    b = folders[below(folders.size())];
    if (a != b && !isUnder(a, b) && !isUnder(b, a)) return true;
  }
  return false;
}

bool Mutator::swapFolders() {
  std::string a, b;
  if (!pickUnrelatedFolders(a, b)) return makeFolder(kInside);
  // Checks both directions, since each subtree lands at the other's path.
  if (!options_.deep &&
      std::max(deepestUnder(a) - a.size() + b.size(), deepestUnder(b) - b.size() + a.size()) > kShallowLimit) {
    trace(Op::SwapFolders, a, b + " (skipped: too deep)", false);
    return false;
  }
  bool ok = exchange(Op::SwapFolders, a, b);
  if (ok) {
    // Through a name that is nowhere in the tree, so that the two moves do not mix.
    const std::string parked = "\x01parked";
    // The entries pass through a name that is not under either root, so they sit briefly in the
    // outside pool; relocate(parked, b) returns them to b's side. A direct relocate(a, b) followed
    // by relocate(b, a) would carry a's entries back.
    relocate(a, parked);
    relocate(b, a);
    relocate(parked, b);
  } else if (errno == ENOENT) {
    forget(a);
    forget(b);
  }
  return ok;
}

bool Mutator::swapFileFolder() {
  auto& files = pools_[kInside].files;
  const auto& folders = pools_[kInside].folders;
  if (files.empty() || folders.empty()) return makeFolder(kInside);
  std::size_t index = below(files.size());
  std::string file = files[index], folder = folders[below(folders.size())];
  // A file is never an ancestor of a folder, so only this one containment needs checking.
  if (isUnder(file, folder)) return false;  // a folder cannot take the place of something inside it
  if (!options_.deep && deepestUnder(folder) - folder.size() + file.size() > kShallowLimit) {
    trace(Op::SwapFileFolder, file, folder + " (skipped: too deep)", false);
    return false;
  }
  bool ok = exchange(Op::SwapFileFolder, file, folder);
  if (ok) {
    // The file entry is taken first, because relocate's own removals reorder `files` and would
    // make `index` stale. The folder's entries then move to the file's path, and the folder's old
    // path becomes a file.
    takeAt(files, index);
    relocate(folder, file);
    files.push_back(folder);
  } else if (errno == ENOENT) {
    forget(file);
    forget(folder);
  }
  return ok;
}

// The entry leaves the model before the calls, so if the unlink succeeds but mkdir fails, the path
// is gone from disk and model alike. Half the time a new file is placed inside the new folder.
bool Mutator::fileToFolder() {
  auto& files = pools_[kInside].files;
  if (files.empty()) return createFile(kInside);
  std::string path = takeAt(files, below(files.size()));
  bool ok = ::unlink(path.c_str()) == 0 && ::mkdir(path.c_str(), 0755) == 0;
  trace(Op::FileToFolder, path, "", ok);
  if (!ok) return false;
  pools_[kInside].folders.push_back(path);
  if (chance(0.5)) {
    std::string inner = path + "/" + name(false);
    if (writeBytes(inner, O_CREAT | O_EXCL, below(2048))) files.push_back(inner);
  }
  return true;
}

// Only folders with at most three model entries below them are replaced. The model forgets the
// path and its contents whatever the outcome and records it as a file only on success.
bool Mutator::folderToFile() {
  auto& folders = pools_[kInside].folders;
  if (folders.empty()) return makeFolder(kInside);
  std::string path = folders[below(folders.size())];
  // Small folders only, as a save that replaces a bundle does.
  if (countUnder(path) > 3) {
    trace(Op::FolderToFile, path, "(skipped: not small)", false);
    return false;
  }
  bool ok = removeTree(path) && writeBytes(path, O_CREAT | O_EXCL, below(2048));
  trace(Op::FolderToFile, path, "", ok);
  forget(path);
  if (ok) pools_[kInside].files.push_back(path);
  return ok;
}

}  // namespace churn
