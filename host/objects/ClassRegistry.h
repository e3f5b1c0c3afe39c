// The host's classes by name, registered from class-definition records of either layout.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/objects/HostClass.h"

namespace zvk::host {

class ClassRegistry {
 public:
  // Reads the record in the given layout (9..13), checks it and registers the class; writes word
  // 4 and each event's word 1. On refusal, gives null and one message naming the class and member;
  // nothing is written into the record then.
  const HostClass* registerRecord(REALclassDefinition* record, int32_t layoutVersion, bool builtIn, std::string& error);
  // Case-insensitive, as the host language names classes.
  const HostClass* find(std::string_view name) const;
  const std::vector<const HostClass*>& classesInOrder() const { return ordered_; }
  const EventInfo* eventByIdentifier(zvk::abi::Word identifier) const;

 private:
  // Byte order with ASCII letters folded, as `equalsIgnoringCase` compares: a lookup by any
  // spelling needs no lower-cased copy of the name.
  struct FoldedLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, std::unique_ptr<HostClass>, FoldedLess> byName_;
  std::vector<const HostClass*> ordered_;
  std::unordered_map<zvk::abi::Word, const EventInfo*> events_;
  zvk::abi::Word nextEventIdentifier_ = 0x45560001;  // non-zero, recognisable in a debugger
};

}  // namespace zvk::host
