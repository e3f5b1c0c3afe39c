// The index of the files with several names inside a live query's scopes.
#include "platform/search/HardLinkIndex.h"

namespace zvk::search {

// Marks the file touched, drops this path from its names and the file's entry once no name is
// left, then erases the path entry; the iterator is invalid afterwards, so eraseTree passes
// entry++.
void HardLinkIndex::forget(std::map<std::string, File>::iterator entry, std::set<File>& touched) {
  touched.insert(entry->second);
  auto names = namesOfFile_.find(entry->second);
  if (names != namesOfFile_.end()) {
    names->second.paths.erase(entry->first);
    if (names->second.paths.empty()) namesOfFile_.erase(names);
  }
  fileOfName_.erase(entry);
}

void HardLinkIndex::update(const ItemRecord& record, std::set<File>& touched, std::set<File>* fresh) {
  // Folders are never entered, whatever their link count.
  bool severalNames = record.type != EntryType::Directory && record.nlink > 1;
  File file{record.device, record.inode};
  const std::string path = record.path();
  auto known = fileOfName_.find(path);
  if (known != fileOfName_.end()) {
    // The path still names the same file of several names: only the link count is refreshed.
    if (severalNames && known->second == file) {
      touched.insert(file);
      namesOfFile_[file].count = record.nlink;
      return;
    }
    // The path now names another file, or a file of one name: the old entry goes, so the old file
    // is touched too.
    forget(known, touched);
  }
  if (!severalNames) return;
  touched.insert(file);
  fileOfName_.emplace(path, file);
  auto [names, made] = namesOfFile_.try_emplace(file);
  names->second.paths.insert(path);
  names->second.count = record.nlink;
  // Fresh only when try_emplace made the entry, that is, no name of the file was known before.
  if (made && fresh) fresh->insert(file);
}

void HardLinkIndex::erase(const std::string& path, std::set<File>& touched) {
  if (auto known = fileOfName_.find(path); known != fileOfName_.end()) forget(known, touched);
}

void HardLinkIndex::eraseTree(const std::string& folder, std::set<File>& touched) {
  erase(folder, touched);
  // Example: "/a" gives "/a/", so "/ab/x" stays while "/a/x" goes; "/a" itself went just above.
  std::string prefix = folder.ends_with('/') ? folder : folder + '/';
  auto entry = fileOfName_.lower_bound(prefix);
  while (entry != fileOfName_.end() && entry->first.starts_with(prefix)) forget(entry++, touched);
}

void HardLinkIndex::clear() {
  namesOfFile_.clear();
  fileOfName_.clear();
}

std::vector<std::string> HardLinkIndex::namesOf(const File& file) const {
  auto names = namesOfFile_.find(file);
  if (names == namesOfFile_.end()) return {};
  return {names->second.paths.begin(), names->second.paths.end()};
}

bool HardLinkIndex::namesMissing(const File& file) const {
  auto names = namesOfFile_.find(file);
  // Example: a link count of 3 with two paths known gives true.
  return names != namesOfFile_.end() && names->second.paths.size() < names->second.count;
}

}  // namespace zvk::search
