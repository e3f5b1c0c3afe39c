// Layout choice and class registration, newest layout or rewritten into the older one.
#include "sibling/SiblingRegistration.h"

#include <cstdlib>
#include <cstring>

#include "sibling/SiblingHost.h"

namespace zvk::sibling {

namespace {

int32_t chosenLayout = abi::kNewestLayoutVersion;

template <class Function>
Function lookUp(abi::Resolver resolver, const char* name) {
  return resolver != nullptr ? reinterpret_cast<Function>(resolver(name)) : nullptr;
}

// `count` records cut down to their first `olderWords` words, in a new zero-filled array (never
// freed: the host keeps it). Null for an empty table; `failed` when memory ran out.
void* olderRecords(const void* records, Word count, size_t newestWords, size_t olderWords, bool& failed) {
  if (records == nullptr || count == 0) return nullptr;
  auto* copy = static_cast<Word*>(std::calloc(count, olderWords * sizeof(Word)));
  if (copy == nullptr) {
    failed = true;
    return nullptr;
  }
  const auto* source = static_cast<const Word*>(records);
  for (Word k = 0; k < count; ++k)
    std::memcpy(copy + k * olderWords, source + k * newestWords, olderWords * sizeof(Word));
  return copy;
}

// A class whose member tables cannot all be copied is not registered: half a class would fail
// host programs member by member.
void registerInOlderLayout(REALclassDefinition& definition) {
  const auto& newest = abi::kNewestLayout;
  const auto& older = abi::kOlderLayout;
  bool failed = false;
  void* tables[] = {
      olderRecords(definition.properties, definition.propertyCount, newest.property, older.property, failed),
      olderRecords(definition.methods, definition.methodCount, newest.method, older.method, failed),
      olderRecords(definition.events, definition.eventCount, newest.event, older.event, failed),
      olderRecords(definition.constants, definition.constantCount, newest.constant, older.constant, failed),
      olderRecords(definition.sharedProperties, definition.sharedPropertyCount, newest.property,
                   older.property, failed),
      olderRecords(definition.sharedMethods, definition.sharedMethodCount, newest.method, older.method,
                   failed),
  };
  if (failed) {
    for (void* table : tables) std::free(table);
    return;
  }
  // Words 16 and 17 mean something else to older hosts and stay 0.
  REALclassDefinition block{};
  block.version = abi::kOldestLayoutVersion;
  block.name = definition.name;
  block.superName = definition.superName;
  block.dataSize = definition.dataSize;
  block.constructor = definition.constructor;
  block.destructor = definition.destructor;
  block.properties = static_cast<REALproperty*>(tables[0]);
  block.propertyCount = definition.propertyCount;
  block.methods = static_cast<REALmethodDefinition*>(tables[1]);
  block.methodCount = definition.methodCount;
  block.events = static_cast<REALevent*>(tables[2]);
  block.eventCount = definition.eventCount;
  block.constants = static_cast<REALconstant*>(tables[3]);
  block.constantCount = definition.constantCount;
  block.flags = definition.flags;
  block.sharedProperties = static_cast<REALproperty*>(tables[4]);
  block.sharedPropertyCount = definition.sharedPropertyCount;
  block.sharedMethods = static_cast<REALmethodDefinition*>(tables[5]);
  block.sharedMethodCount = definition.sharedMethodCount;
  // The host is given the sibling's own record, so that word 4 (the data offset it writes) is
  // where the members read it.
  std::memcpy(&definition, &block, older.classDefinition * sizeof(Word));
  registerHostClass(&definition);
}

}  // namespace

int32_t layoutVersionForHost(double version) {
  if (version >= 2013.04) return 13;
  if (version >= 2013.03) return 12;
  if (version >= 2013.0) return 11;
  if (version >= 2012.0) return 10;
  return abi::kOldestLayoutVersion;
}

void chooseLayout(abi::Resolver resolver) {
  double version = 0;
  if (auto getVersion = lookUp<abi::HostFunctions::REALGetRBVersion>(resolver, "REALGetRBVersion"))
    version = getVersion();
  // A host that cannot be told a layout predates layouts being told, so it reads only the older.
  auto announce = lookUp<abi::HostFunctions::RegisterPluginVersion>(resolver, "RegisterPluginVersion");
  chosenLayout = announce != nullptr ? layoutVersionForHost(version) : abi::kOldestLayoutVersion;
  if (announce != nullptr) announce(chosenLayout);
}

void registerClass(REALclassDefinition* definition) {
  constexpr Word kGranule = 16;
  definition->dataSize = (definition->dataSize + kGranule - 1) & ~(kGranule - 1);
  if (chosenLayout > abi::kOldestLayoutVersion) {
    definition->version = static_cast<Word>(chosenLayout);
    registerHostClass(definition);
    return;
  }
  registerInOlderLayout(*definition);
}

}  // namespace zvk::sibling
