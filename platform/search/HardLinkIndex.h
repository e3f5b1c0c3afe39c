// The names of the files with several names (hard links) inside a live query's scopes. A write
// through one name is reported for that name alone, yet every name shows the new size and dates:
// the index tells which other names to read again. Files with one name, the vast majority, are
// never entered, so the common case costs nothing.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/search/ItemRecord.h"

namespace zvk::search {

class HardLinkIndex {
 public:
  struct File {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const File&) const = default;
  };

  // Takes in what `record` now says of its path: kept when it is a file of several names, dropped
  // otherwise. `touched` gets the files the path named before and names now; `fresh` (if given)
  // the file when the index knew none of its names before.
  void update(const ItemRecord& record, std::set<File>& touched, std::set<File>* fresh = nullptr);
  // The path, or every path at and under the folder, is gone.
  void erase(const std::string& path, std::set<File>& touched);
  void eraseTree(const std::string& folder, std::set<File>& touched);
  void clear();

  // The names the index knows for the file.
  std::vector<std::string> namesOf(const File& file) const;
  // The file has more names than the index knows (they may lie outside the scopes).
  bool namesMissing(const File& file) const;

 private:
  void forget(std::map<std::string, File>::iterator entry, std::set<File>& touched);

  struct Names {
    std::set<std::string> paths;
    std::uint32_t count = 0;  // the link count last read
  };
  std::map<File, Names> namesOfFile_;
  std::map<std::string, File> fileOfName_;  // ordered: a folder's tree is one range
};

}  // namespace zvk::search
