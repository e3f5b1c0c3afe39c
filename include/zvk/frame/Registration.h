// Registering class records with the host in the layout it reads, the same for every plug-in of
// the family: the layout chosen from the host's release, the data size rounded up, and for older
// hosts the record rewritten into the 25-word layout with cut-down copies of its member tables.
// Two plug-ins in one host thus always announce the same layout and register alike.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "include/zvk/host_functions.h"
#include "include/zvk/plugin_records.h"

namespace zvk::frame {

// The newest layout a host of this release reads (9 for 0: a host too old to say). Each bound is
// the first release that reads that layout.
constexpr int32_t layoutVersionForHost(double release) {
  if (release >= 2013.04) return 13;
  if (release >= 2013.03) return 12;
  if (release >= 2013.0) return 11;
  if (release >= 2012.0) return 10;
  return abi::kOldestLayoutVersion;
}

// What a plug-in learns of its host at the entry.
struct HostLayout {
  double release = 0;                          // 0 when the host does not report one
  int32_t layout = abi::kOldestLayoutVersion;  // the layout its records are registered in
};

// Asks the host's release and announces the layout when the host can be told one. A host that
// cannot be told a layout predates layouts being told at all, so it reads only the older one; the
// newest records would have it misread every member table. Without a resolver: release 0, layout 9.
inline HostLayout chooseLayout(abi::Resolver resolver) {
  HostLayout chosen;
  if (resolver == nullptr) return chosen;
  if (auto getVersion = reinterpret_cast<abi::HostFunctions::REALGetRBVersion>(resolver("REALGetRBVersion")))
    chosen.release = getVersion();
  auto announce = reinterpret_cast<abi::HostFunctions::RegisterPluginVersion>(resolver("RegisterPluginVersion"));
  if (announce == nullptr) return chosen;
  chosen.layout = layoutVersionForHost(chosen.release);
  announce(chosen.layout);
  return chosen;
}

namespace detail {

constexpr abi::Word kSizeGranule = 16;

constexpr abi::Word roundedDataSize(abi::Word size) { return (size + kSizeGranule - 1) & ~(kSizeGranule - 1); }

// `count` records cut down to their first `olderWords` words, in a new zero-filled array; null
// for an empty table. `failed` tells an empty table from memory running out.
struct OlderRecords {
  void* records = nullptr;
  bool failed = false;
};

inline OlderRecords olderRecords(const void* records, abi::Word count, size_t newestWords, size_t olderWords) {
  if (records == nullptr || count == 0) return {};
  auto* copy = static_cast<abi::Word*>(std::calloc(count, olderWords * sizeof(abi::Word)));
  if (copy == nullptr) return {nullptr, true};
  const auto* source = static_cast<const abi::Word*>(records);
  for (abi::Word k = 0; k < count; ++k)
    std::memcpy(copy + k * olderWords, source + k * newestWords, olderWords * sizeof(abi::Word));
  return {copy, false};
}

template <class Record>
Record* as(const OlderRecords& table) {
  return static_cast<Record*>(table.records);
}

inline OlderRecords olderProperties(const REALproperty* properties, abi::Word count) {
  return olderRecords(properties, count, abi::kNewestLayout.property, abi::kOlderLayout.property);
}

// With the older layout the host keeps pointers into the member arrays made here for the life of
// the process, so they are never freed once handed over. If any of them cannot be made, the class
// is not registered at all: a host class missing its methods or events would look usable to host
// programs and then fail them member by member; the record is then left untouched.
template <class RegisterWithHost>
void registerInOlderLayout(REALclassDefinition& definition, RegisterWithHost registerWithHost) {
  const auto& newest = abi::kNewestLayout;
  const auto& older = abi::kOlderLayout;
  OlderRecords tables[] = {
      olderProperties(definition.properties, definition.propertyCount),
      olderRecords(definition.methods, definition.methodCount, newest.method, older.method),
      olderRecords(definition.events, definition.eventCount, newest.event, older.event),
      olderRecords(definition.constants, definition.constantCount, newest.constant, older.constant),
      olderProperties(definition.sharedProperties, definition.sharedPropertyCount),
      olderRecords(definition.sharedMethods, definition.sharedMethodCount, newest.method, older.method),
  };
  bool failed = false;
  for (const auto& table : tables) failed = failed || table.failed;
  if (failed) {
    for (const auto& table : tables) std::free(table.records);
    return;
  }
  const auto& [properties, methods, events, constants, sharedProperties, sharedMethods] = tables;

  // The host writes each event's identifier into the copy it is given; the plug-in finds the copy
  // again through word 1 of its own record (registeredEventIdentifier).
  auto* eventCopies = as<abi::Word>(events);
  for (abi::Word k = 0; eventCopies != nullptr && k < definition.eventCount; ++k)
    definition.events[k].identifier = reinterpret_cast<abi::Word>(eventCopies + k * older.event);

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

  // The host is given the plug-in's own record, of which only the first 25 words now count, so
  // that word 4 (the data offset the host writes) is where the plug-in reads it.
  std::memcpy(&definition, &block, older.classDefinition * sizeof(abi::Word));
  registerWithHost(&definition);
}

}  // namespace detail

// Rounds the data size up to 16 and hands the record to the host (`registerWithHost`, the
// plug-in's wrapper of "PluginRegisterClass") in `layout`. With the older layout the record is
// rewritten in place into its first 25 words, its member tables are copied into older-layout
// arrays the host keeps for the life of the process, and its event records point at their copies.
template <class RegisterWithHost>
void registerClass(REALclassDefinition& definition, int32_t layout, RegisterWithHost registerWithHost) {
  definition.dataSize = detail::roundedDataSize(definition.dataSize);
  if (layout > abi::kOldestLayoutVersion) {
    definition.version = static_cast<abi::Word>(layout);
    registerWithHost(&definition);
    return;
  }
  detail::registerInOlderLayout(definition, registerWithHost);
}

// A new array of `count` older-layout (10-word) property records copied from `properties`; null
// for no properties, or when memory runs out.
inline REALproperty* olderPropertyRecords(const REALproperty* properties, int32_t count) {
  if (count <= 0) return nullptr;
  return detail::as<REALproperty>(detail::olderProperties(properties, static_cast<abi::Word>(count)));
}

// The identifier the host wrote for one of the plug-in's own event records at registration in
// `layout`, to pass to "GetEventInstance". With the older layout the host wrote it into the copy
// that the record's word 1 now points to; 0 when that class was not registered.
inline abi::Word registeredEventIdentifier(const REALevent& ownRecord, int32_t layout) {
  if (layout > abi::kOldestLayoutVersion) return ownRecord.identifier;
  if (ownRecord.identifier == 0) return 0;
  return reinterpret_cast<const abi::Word*>(ownRecord.identifier)[1];
}

}  // namespace zvk::frame
