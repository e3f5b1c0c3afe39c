// Class registration in the newest layout, or rewritten into the older 25-word layout for hosts
// that read only that one.
#include "plugin/ClassRegistration.h"

#include <cstdlib>
#include <cstring>

#include "plugin/ClassRecords.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin {

int32_t CurrentREALControlVersion = abi::kNewestLayoutVersion;
double hostVersion = 0;

int32_t layoutVersionForHost(double version) {
  // Each bound is the first release that reads that layout.
  if (version >= 2013.04) return 13;
  if (version >= 2013.03) return 12;
  if (version >= 2013.0) return 11;
  if (version >= 2012.0) return 10;
  return abi::kOldestLayoutVersion;
}

namespace {

constexpr Word kSizeGranule = 16;

Word roundedDataSize(Word size) { return (size + kSizeGranule - 1) & ~(kSizeGranule - 1); }

// `count` records cut down to their first `olderWords` words, in a new zero-filled array; null
// for an empty table. `failed` tells an empty table from memory running out.
struct OlderRecords {
  void* records = nullptr;
  bool failed = false;
};

OlderRecords olderRecords(const void* records, Word count, size_t newestWords, size_t olderWords) {
  if (records == nullptr || count == 0) return {};
  auto* copy = static_cast<Word*>(std::calloc(count, olderWords * sizeof(Word)));
  if (copy == nullptr) return {nullptr, true};
  const auto* source = static_cast<const Word*>(records);
  for (Word k = 0; k < count; ++k) {
    std::memcpy(copy + k * olderWords, source + k * newestWords, olderWords * sizeof(Word));
  }
  return {copy, false};
}

template <class Record>
Record* as(const OlderRecords& table) {
  return static_cast<Record*>(table.records);
}

OlderRecords olderProperties(const REALproperty* properties, Word count);

// With the older layout the host keeps pointers into the member arrays made here for the life of
// the process, so they are never freed once handed over. If any of them cannot be made, the class
// is not registered at all: a host class missing its methods or events would look usable to host
// programs and then fail them member by member; the record is then left untouched.
void registerInOlderLayout(REALclassDefinition& definition) {
  const auto& newest = abi::kNewestLayout;
  const auto& older = abi::kOlderLayout;
  OlderRecords tables[] = {
      olderProperties(definition.properties, definition.propertyCount),
      olderRecords(definition.methods, definition.methodCount, newest.method, older.method),
      olderRecords(definition.events, definition.eventCount, newest.event, older.event),
      olderRecords(definition.constants, definition.constantCount, newest.constant, older.constant),
      olderProperties(definition.sharedProperties, definition.sharedPropertyCount),
      olderRecords(definition.sharedMethods, definition.sharedMethodCount, newest.method,
                   older.method),
  };
  bool failed = false;
  for (const auto& table : tables) failed = failed || table.failed;
  if (failed) {
    for (const auto& table : tables) std::free(table.records);
    return;
  }
  const auto& [properties, methods, events, constants, sharedProperties, sharedMethods] = tables;

  // The host writes each event's identifier into the copy it is given; the plug-in finds the copy
  // again through word 1 of its own record.
  auto* eventCopies = as<Word>(events);
  for (Word k = 0; eventCopies != nullptr && k < definition.eventCount; ++k) {
    definition.events[k].identifier = reinterpret_cast<Word>(eventCopies + k * older.event);
  }

  // The 25-word record; words 16 and 17 mean something else to older hosts and stay 0.
  REALclassDefinition block{};
  block.version = abi::kOldestLayoutVersion;
  block.name = definition.name;
  block.superName = definition.superName;
  block.dataSize = definition.dataSize;
  block.dataOffset = definition.dataOffset;
  block.constructor = definition.constructor;
  block.destructor = definition.destructor;
  block.properties = as<REALproperty>(properties);
  block.propertyCount = definition.propertyCount;
  block.methods = as<REALmethodDefinition>(methods);
  block.methodCount = definition.methodCount;
  block.events = as<REALevent>(events);
  block.eventCount = definition.eventCount;
  std::memcpy(block.reserved13, definition.reserved13, sizeof block.reserved13);
  block.constants = as<REALconstant>(constants);
  block.constantCount = definition.constantCount;
  block.flags = definition.flags;
  block.sharedProperties = as<REALproperty>(sharedProperties);
  block.sharedPropertyCount = definition.sharedPropertyCount;
  block.sharedMethods = as<REALmethodDefinition>(sharedMethods);
  block.sharedMethodCount = definition.sharedMethodCount;

  // The host is given the plug-in's own record, of which only the first 25 words now count.
  std::memcpy(&definition, &block, older.classDefinition * sizeof(Word));
  REALRegisterClass(&definition);
}

OlderRecords olderProperties(const REALproperty* properties, Word count) {
  REALproperty* copy = FixProperties(properties, static_cast<int32_t>(count));
  return {copy, copy == nullptr && properties != nullptr && count != 0};
}

}  // namespace

REALproperty* FixProperties(const REALproperty* properties, int32_t count) {
  if (count <= 0) return nullptr;
  return as<REALproperty>(olderRecords(properties, static_cast<Word>(count),
                                       abi::kNewestLayout.property, abi::kOlderLayout.property));
}

void MyREALRegisterClass(REALclassDefinition* definition) {
  definition->dataSize = roundedDataSize(definition->dataSize);
  if (CurrentREALControlVersion > abi::kOldestLayoutVersion) {
    definition->version = static_cast<Word>(CurrentREALControlVersion);
    REALRegisterClass(definition);
    return;
  }
  registerInOlderLayout(*definition);
}

Word registeredEventIdentifier(const REALevent& ownRecord) {
  if (CurrentREALControlVersion > abi::kOldestLayoutVersion) return ownRecord.identifier;
  // Word 1 holds the address of the 2-word copy the host was given, or 0 before registration.
  if (ownRecord.identifier == 0) return 0;
  const auto* copy = reinterpret_cast<const Word*>(ownRecord.identifier);
  return copy[1];
}

Word NSMetadataQueryZVKEventIdentifier(size_t index) {
  return registeredEventIdentifier(NSMetadataQueryZVKEvents[index]);
}

}  // namespace zvk::plugin
