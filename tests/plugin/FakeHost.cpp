// The fake host's functions and the class record fixture.
#include "tests/plugin/FakeHost.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plugin/ClassRecords.h"
#include "plugin/ClassRegistration.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin::testing {
namespace {

namespace Methods = abi::FrameworkMethods;

// The FakeHost constructed most recently and not yet destroyed. The constructor sets it, the
// destructor clears it, and current() aborts while it is null.
FakeHost* alive = nullptr;

// Appends to the current host's log, so tests can check which host calls happened and in what
// order.
void record(std::string entry) { FakeHost::current().log.push_back(std::move(entry)); }

// resolve only hands this function out when a version is set, so the dereference always finds a
// value.
double getVersion() { return *FakeHost::current().version; }

void registerVersion(int32_t layout) { record("layout " + std::to_string(layout)); }

// Like a host: keeps the record, writes where the instance data lies and each event identifier.
void registerClass(REALclassDefinition* definition) {
  // The first 29 words are copied before anything is written, so tests see the record exactly as
  // the plug-in passed it.
  FakeHost& host = FakeHost::current();
  record(std::string("register ") + definition->name);
  host.registered.push_back(definition);
  std::array<Word, 29> words{};
  std::memcpy(words.data(), definition, sizeof words);
  host.registeredWords.push_back(words);
  definition->dataOffset = abi::kInstanceDataOffset;
  // A record of version 9 uses the older layout's event entry width. Any other version uses the
  // newest width.
  size_t eventWords = definition->version == 9 ? abi::kOlderLayout.event : abi::kNewestLayout.event;
  auto* events = reinterpret_cast<Word*>(definition->events);
  // The second word of event k's entry, at k * eventWords + 1, gets that event's identifier.
  for (size_t k = 0; k < definition->eventCount; ++k) events[k * eventWords + 1] = eventIdentifier(k);
}

REALfolderItem folderItemFromSpec(const FSSpec*) {
  record("FolderItemFromFSSpec");
  // Returns a fixed host object, so tests can recognize where the item came from.
  return reinterpret_cast<REALfolderItem>(hostObject(77));
}

template <class Value>
bool readProperty(REALobject, const char* name, Value* out) {
  record(std::string("property ") + name);
  FakeHost& host = FakeHost::current();
  auto found = host.properties.find(name);
  if (found == host.properties.end()) return false;
  *out = static_cast<Value>(found->second);
  return true;
}

bool readStringProperty(REALobject, const char* name, REALstring* out) {
  record(std::string("property ") + name);
  FakeHost& host = FakeHost::current();
  auto found = host.stringProperties.find(name);
  if (found == host.stringProperties.end()) return false;
  *out = found->second;
  return true;
}

int32_t varType(REALobject) {
  record("VarType");
  return FakeHost::current().variantType;
}

void dictionarySetValue(REALobject dictionary, REALobject, REALobject) {
  record("set on " + std::to_string(numberOf(dictionary)));
}
// Echoes the key back as the value, and logs which dictionary was asked.
REALobject dictionaryValue(REALobject dictionary, REALobject key) {
  record("get on " + std::to_string(numberOf(dictionary)));
  return key;
}
REALobject dictionaryKey(REALobject dictionary, intptr_t index) {
  record("key on " + std::to_string(numberOf(dictionary)));
  // Key i comes back as host object 100 + i.
  return hostObject(static_cast<uintptr_t>(100 + index));
}

Proc loadMethod(const char* declaration, std::string_view known, Proc method) {
  // The declaration must match the known one exactly and not be listed in lackingMethods.
  // Comparison goes through string_view, so the text is compared rather than the pointer.
  if (declaration != known || FakeHost::current().lackingMethods.contains(declaration)) return nullptr;
  return method;
}

Proc loadObjectMethod(REALobject object, const char* declaration) {
  record(std::string("load ") + declaration + " of " + std::to_string(numberOf(object)));
  // Each lookup tries the three dictionary declarations in turn. Any other declaration loads
  // nothing.
  for (auto [known, method] : {
           std::pair{Methods::kDictionarySetValue, reinterpret_cast<Proc>(&dictionarySetValue)},
           std::pair{Methods::kDictionaryValue, reinterpret_cast<Proc>(&dictionaryValue)},
           std::pair{Methods::kDictionaryKey, reinterpret_cast<Proc>(&dictionaryKey)},
       }) {
    if (Proc found = loadMethod(declaration, known, method)) return found;
  }
  return nullptr;
}

Proc loadGlobalMethod(const char*, const char* declaration) {
  record(std::string("load ") + declaration);
  // VarType is the only global method this host knows.
  return loadMethod(declaration, Methods::kVarType, reinterpret_cast<Proc>(&varType));
}

void lockObject(REALobject object) { record("lock " + std::to_string(numberOf(object))); }
void unlockObject(REALobject object) { record("unlock " + std::to_string(numberOf(object))); }
// Every event resolves to the same handler the test set.
Proc eventInstance(REALobject, Word) { return FakeHost::current().eventHandler; }

struct FakeFunction {
  const char* name;
  void* address;
};

// Signature is given explicitly as the host function's type. A fake whose signature differs does
// not convert, so the build fails.
template <class Signature>
FakeFunction fake(const char* name, Signature function) {
  return {name, reinterpret_cast<void*>(function)};
}
// Stringizing the name makes the map key identical to the host function name the signature came
// from.
#define ZVK_FAKE(name, function) fake<abi::HostFunctions::name>(#name, function)

const std::map<std::string_view, void*>& fakeFunctions() {
  // Built once, on the first call, and shared by later lookups.
  static const std::map<std::string_view, void*> functions = [] {
    std::map<std::string_view, void*> byName;
    for (FakeFunction function : {
             ZVK_FAKE(REALGetRBVersion, &getVersion),
             ZVK_FAKE(RegisterPluginVersion, &registerVersion),
             ZVK_FAKE(PluginRegisterClass, &registerClass),
             ZVK_FAKE(FolderItemFromFSSpec, &folderItemFromSpec),
             ZVK_FAKE(REALGetPropValueInt, &readProperty<int32_t>),
             ZVK_FAKE(REALGetPropValueInt64, &readProperty<int64_t>),
             ZVK_FAKE(REALGetPropValueDouble, &readProperty<double>),
             ZVK_FAKE(REALGetPropValueSingle, &readProperty<float>),
             ZVK_FAKE(REALGetPropValueString, &readStringProperty),
             ZVK_FAKE(REALLoadObjectMethod, &loadObjectMethod),
             ZVK_FAKE(REALLoadGlobalMethod, &loadGlobalMethod),
             ZVK_FAKE(REALLockObject, &lockObject),
             ZVK_FAKE(REALUnlockObject, &unlockObject),
             ZVK_FAKE(GetEventInstance, &eventInstance),
         }) {
      byName.emplace(function.name, function.address);
    }
    return byName;
  }();
  return functions;
}

}  // namespace

FakeHost::FakeHost() { alive = this; }
FakeHost::~FakeHost() { alive = nullptr; }

FakeHost& FakeHost::current() {
  // Aborts instead of throwing, so a call outside a test's host cannot be caught and ignored.
  if (alive == nullptr) std::abort();  // a plug-in call outside a test's host
  return *alive;
}

void* FakeHost::resolve(const char* name) {
  FakeHost& host = current();
  // The lookup is logged before any refusal, so lookupsOf counts refused names too.
  host.lookups.emplace_back(name);
  if (host.lacking.contains(name)) return nullptr;
  // The version, lock and event functions are withheld unless the test gave the host a version,
  // object locks, or an event handler.
  if (std::string_view(name) == "REALGetRBVersion" && !host.version) return nullptr;
  if ((std::string_view(name) == "REALLockObject" || std::string_view(name) == "REALUnlockObject") && !host.objectLocks)
    return nullptr;
  if (std::string_view(name) == "GetEventInstance" && host.eventHandler == nullptr) return nullptr;
  auto found = fakeFunctions().find(name);
  // A name with no fake resolves to null, as a missing host function would.
  return found != fakeFunctions().end() ? found->second : nullptr;
}

size_t FakeHost::lookupsOf(const std::string& name) const {
  size_t count = 0;
  for (const auto& lookup : lookups) count += lookup == name;
  return count;
}

// Frees the six tables of a record. restoreRecords calls it only for records in the oldest layout,
// before the saved copy overwrites their pointers.
void freeOlderLayoutTables(REALclassDefinition& definition) {
  std::free(definition.properties);
  std::free(definition.methods);
  std::free(definition.events);
  std::free(definition.constants);
  std::free(definition.sharedProperties);
  std::free(definition.sharedMethods);
}

void PluginTest::SetUp() {
  // With the threadsafe style, each death test runs in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Saves every class record and the event table, so TearDown can undo what registration writes
  // into them.
  for (size_t i = 0; i < savedClasses_.size(); ++i) savedClasses_[i] = *kClassesInRegistrationOrder[i];
  savedEvents_ = NSMetadataQueryZVKEvents;
  CurrentREALControlVersion = abi::kNewestLayoutVersion;
  hostVersion = 0;
  // Runs both here and in TearDown, so conversion state from an earlier test cannot carry in.
  EndDictionaryConversion();
  // From here on, the plug-in resolves host functions through the fake host.
  setHostResolver(&FakeHost::resolve);
}

void PluginTest::restoreRecords() {
  for (size_t i = 0; i < savedClasses_.size(); ++i) {
    REALclassDefinition& definition = *kClassesInRegistrationOrder[i];
    // Freed first, because the assignment below replaces the only pointers to these tables.
    if (definition.version == static_cast<Word>(abi::kOldestLayoutVersion)) {
      freeOlderLayoutTables(definition);
    }
    definition = savedClasses_[i];
  }
  NSMetadataQueryZVKEvents = savedEvents_;
  CurrentREALControlVersion = abi::kNewestLayoutVersion;
  hostVersion = 0;
}

void PluginTest::TearDown() {
  restoreRecords();
  EndDictionaryConversion();
  // The resolver is cleared last, after the records and the conversion state are restored.
  setHostResolver(nullptr);
}

}  // namespace zvk::plugin::testing
