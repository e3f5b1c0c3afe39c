// The one host of the sibling tests: a plug-in's entry runs once per process, so every test of
// this binary shares a host with the sibling loaded and then the plug-in, as the field loads them.
#pragma once

#include <cstdint>

#include "host/Host.h"
#include "include/zvk/plugin_records.h"

namespace zvk::sibling::test {

inline zvk::host::Host& sharedHost() {
  static zvk::host::Host* host = [] {
    auto* made = new zvk::host::Host(2019.0);
    made->load(ZVK_SIBLING_PATH);
    made->load(ZVK_PLUGIN_PATH);
    return made;
  }();
  return *host;
}

// Word `index` of the instance data of a host object whose class has no superclass.
inline uintptr_t& dataWord(REALobject object, size_t index) {
  return reinterpret_cast<uintptr_t*>(reinterpret_cast<char*>(object) + zvk::abi::kInstanceDataOffset)[index];
}

}  // namespace zvk::sibling::test
