// The test host: configuration, a VarType that tests can steer, and the sibling-style classes.
#include "tests/foundation/FoundationHost.h"

#include <deque>
#include <map>
#include <optional>
#include <ostream>

#include "convert/ArraysBothWays.h"
#include "convert/VariantsFromHost.h"
#include "host/arrays/HostArray.h"
#include "host/strings/HostString.h"
#include "host/strings/HostText.h"
#include "plugin/ClassRecords.h"
#include "plugin/PluginMain.h"
#include "plugin/WrapperObjects.h"

namespace zvk::foundation_test {
namespace {

using host::Host;
namespace Methods = abi::FrameworkMethods;

// An unset ZVK_FOUNDATION_HOST counts as "new", so only the exact value "old" picks 2015.011. Any
// other value records a test failure but still falls back to 2019.0, so the process keeps running.
double configuredVersion() {
  const char* name = std::getenv("ZVK_FOUNDATION_HOST");
  std::string chosen = name ? name : "new";
  if (chosen == "old") return 2015.011;
  if (chosen != "new") ADD_FAILURE() << "unknown ZVK_FOUNDATION_HOST " << chosen;
  return 2019.0;
}

// ---- a steerable VarType ----

std::map<REALobject, int32_t>& reportedCodes() {
  // A function-local static, so the map exists whenever the first code is reported. Its keys are
  // raw variant addresses, so an entry outliving its variant could match a later object at the
  // same address. FoundationTest::TearDown therefore calls forgetTypeCodes.
  static std::map<REALobject, int32_t> codes;
  return codes;
}

// Set only when the plug-in looks up the VarType method through steeredLoadGlobalMethod.
// steeredVarType falls back to it for every variant with no reported code.
Methods::VarType realVarType = nullptr;

// A reported code wins over the host's answer. For example, after reportTypeCode(v, 11) every
// VarType(v) gives 11 until forgetTypeCodes clears the map; all other variants get realVarType's
// result.
int32_t steeredVarType(REALobject variant) {
  auto found = reportedCodes().find(variant);
  return found != reportedCodes().end() ? found->second : realVarType(variant);
}

using LoadGlobalMethod = abi::HostFunctions::REALLoadGlobalMethod;
// Filled in by resolve when the plug-in asks the host for "REALLoadGlobalMethod".
LoadGlobalMethod realLoadGlobalMethod = nullptr;

// Every lookup goes to the host first. A failed lookup or a null declaration passes through
// unchanged. Only a found VarType is swapped for steeredVarType, and its real address is kept in
// realVarType.
abi::Proc steeredLoadGlobalMethod(const char* owner, const char* declaration) {
  abi::Proc found = realLoadGlobalMethod(owner, declaration);
  if (found && declaration && std::strcmp(declaration, Methods::kVarType) == 0) {
    realVarType = reinterpret_cast<Methods::VarType>(found);
    return reinterpret_cast<abi::Proc>(&steeredVarType);
  }
  return found;
}

// The element accessors of newer hosts, counted.
int elementAccessorCalls = 0;
namespace F = abi::HostFunctions;
// Each slot is filled by counted() when resolve wraps that name. It stays null when Host::resolve
// finds nothing, because resolve returns null before wrapping.
F::RuntimeArrayDirectGetGetProc realGetGetProc = nullptr;
F::RuntimeDirectReadStringArray realReadString = nullptr;
F::RuntimeDirectReadObjectArray realReadObject = nullptr;
// Each call adds one, whether it fetches the get procedure or reads one element. Tests only
// compare differences of the counter taken around a conversion.
REALArrayGetProc countedGetGetProc(REALarray array) {
  ++elementAccessorCalls;
  return realGetGetProc(array);
}
REALstring countedReadString(REALarray array, int32_t index) {
  ++elementAccessorCalls;
  return realReadString(array, index);
}
REALobject countedReadObject(REALarray array, int32_t index) {
  ++elementAccessorCalls;
  return realReadObject(array, index);
}

// "PluginCopyTextCFString", made to give nothing on request.
bool textCopiesRefused = false;
F::PluginCopyTextCFString realCopyText = nullptr;
// While refused, returns null without calling the host at all.
CFStringRef refusingCopyText(RuntimeText text) { return textCopiesRefused ? nullptr : realCopyText(text); }

// Stores the host's pointer in the given slot and hands back the replacement. The shared template
// parameter keeps the slot and the replacement at the same function-pointer type.
template <class Function>
void* counted(void* found, Function& real, Function counter) {
  real = reinterpret_cast<Function>(found);
  return reinterpret_cast<void*>(counter);
}

// The resolver given to startPlugin. Each name is asked of the host first, so a function the host
// lacks stays missing for the plug-in. Four names come back as counting or refusing wrappers, and
// REALLoadGlobalMethod as the steering lookup.
void* resolve(const char* name) {
  void* found = Host::resolve(name);
  if (!found) return nullptr;
  std::string_view wanted = name;
  if (wanted == "PluginCopyTextCFString") return counted(found, realCopyText, &refusingCopyText);
  if (wanted == "RuntimeArrayDirectGetGetProc") return counted(found, realGetGetProc, &countedGetGetProc);
  if (wanted == "RuntimeDirectReadStringArray") return counted(found, realReadString, &countedReadString);
  if (wanted == "RuntimeDirectReadObjectArray") return counted(found, realReadObject, &countedReadObject);
  if (found && std::strcmp(name, "REALLoadGlobalMethod") == 0) {
    realLoadGlobalMethod = reinterpret_cast<LoadGlobalMethod>(found);
    return reinterpret_cast<void*>(&steeredLoadGlobalMethod);
  }
  return found;
}

// ---- sibling-style host classes ----

void noConstruction(REALobject) {}

// Releases the object in Handle, if any, and clears the slot. A second call therefore finds null
// and releases nothing.
void releaseHandle(REALobject instance) {
  if (NSObject* handle = plugin::Handle(instance)) handle->release();
  plugin::setHandle(instance, nullptr);
}

// A single Handle property record, shared by every class registered with holdsObject.
REALproperty handleProperty[1] = {plugin::handlePropertyRecord()};

void registerClass(const char* name, const char* superName, abi::Word dataSize, bool holdsObject) {
  // A deque, because push_back never moves the existing elements. Each record's address given to
  // PluginRegisterClass stays valid for the whole process, which a growing vector would not
  // guarantee.
  static std::deque<REALclassDefinition> records;
  plugin::ClassRecord record(name, superName, dataSize);
  // Only holding classes get the empty constructor, the releasing destructor and the Handle
  // property. The others register with the record's defaults.
  if (holdsObject) record.lifecycle<&noConstruction, &releaseHandle>().properties(handleProperty);
  records.push_back(record);
  reinterpret_cast<abi::HostFunctions::PluginRegisterClass>(Host::resolve("PluginRegisterClass"))(&records.back());
}

// As the sibling plug-in lays them out: wrappers keep Handle in word 0, CoreFoundation wrappers
// their object in word 0 (and a tag in word 2), geometry classes 32-bit fields from byte 0.
void registerSiblingStyleClasses() {
  // Superclasses are registered ahead of the subclasses that name them. CFObjectZVK takes 3 words
  // for object, spare word and tag. The geometry sizes are 32-bit fields: 16 bytes for the four of
  // a rect, 8 bytes for the two of size, point and range.
  registerClass("NSObjectZVK", nullptr, plugin::kHandleDataSize, true);
  registerClass("NSNotificationZVK", "NSObjectZVK", 0, false);
  registerClass("CFObjectZVK", nullptr, 3 * sizeof(abi::Word), true);
  registerClass("CGColorZVK", "CFObjectZVK", 0, false);
  registerClass("CMTimeZVK", nullptr, plugin::kHandleDataSize, true);
  registerClass("NSRectZVK", nullptr, 16, false);
  registerClass("NSSizeZVK", nullptr, 8, false);
  registerClass("NSPointZVK", nullptr, 8, false);
  registerClass("NSRangeZVK", nullptr, 8, false);
}

// Objects made once and kept for the process (constant strings, shared singletons), made before
// any test counts what lives.
void makeLastingObjects(Host& host) {
  // The pool drains before returning, leaving only what the plug-in and platform keep. This runs
  // before any test's first LiveCounts snapshot, so these objects never show up as a test's
  // leftovers.
  AutoreleasePool pool;
  // Each step below makes once the objects a conversion or the platform keeps afterwards: an empty
  // string's conversion, a one-nil variant array, the empty dictionary, both boolean numbers, the
  // local time zone.
  host::ObjectRef emptyString = host.newVariant(host::HostValue(""));
  plugin::GetVariantAsNSObject(emptyString.get());
  host::ArrayRef holes = host::ArrayRef::adopt(host::newObjectArray({nullptr}));
  plugin::CreateVariantArray(holes.get(), 0);
  NSDictionary::dictionary();
  NSNumber::numberWithBool(true);
  NSNumber::numberWithBool(false);
  NSTimeZone::localTimeZone();
}

}  // namespace

Host& foundationHost() {
  // Runs once: build the host, register the classes, then start the plug-in with resolve, so every
  // function the plug-in looks up passes through the wrappers above.
  static Host* host = [] {
    auto* made = new Host(configuredVersion());
    registerSiblingStyleClasses();
    AutoreleasePool pool;
    plugin::startPlugin(&resolve);
    return made;
  }();
  // A separate static, so the lasting objects are made exactly once and only after the host
  // exists.
  static bool lasting = (makeLastingObjects(*host), true);
  (void)lasting;
  return *host;
}

bool hostExposesArrayStorage() {
  // A host with no version reads as 0 and so counts as one that exposes its storage.
  return foundationHost().version().value_or(0) <= abi::kLastHostWithDirectArrayStorage;
}

// Loads the set-value method once for the new dictionary through REALLoadObjectMethod, then calls
// it for each pair in the given order. Later pairs with an equal key go through the host's own
// set.
host::ObjectRef newHostDictionary(const std::vector<std::pair<REALobject, REALobject>>& pairs) {
  host::ObjectRef dictionary = foundationHost().newInstance("Dictionary");
  auto load = reinterpret_cast<F::REALLoadObjectMethod>(Host::resolve("REALLoadObjectMethod"));
  auto setValue = reinterpret_cast<Methods::DictionarySetValue>(load(dictionary.get(), Methods::kDictionarySetValue));
  for (const auto& [key, value] : pairs) setValue(dictionary.get(), key, value);
  return dictionary;
}

int elementAccessorCallCount() { return elementAccessorCalls; }
void refuseTextCopies(bool refused) { textCopiesRefused = refused; }

void reportTypeCode(REALobject variant, int32_t code) { reportedCodes()[variant] = code; }
void forgetTypeCodes() { reportedCodes().clear(); }

// The values follow the field order of LiveCounts: platform objects, host objects, strings, texts,
// arrays.
LiveCounts LiveCounts::now() {
  return {NSObject::liveObjectCount(), Host::liveObjectCount(), host::liveHostStringCount(), host::liveTextCount(),
          host::liveArrayCount()};
}

std::string shown(const NSObject* object) {
  if (!object) return "nil";
  if (object == NSNull::null()) return "NSNull";
  if (auto* number = dynamic_cast<const NSNumber*>(object))
    return std::string(number->objCType()) + " " + number->description()->UTF8String();
  if (auto* string = dynamic_cast<const NSString*>(object)) return "\"" + std::string(string->UTF8String()) + "\"";
  if (auto* array = dynamic_cast<const NSArray*>(object)) {
    std::string out = "(";
    // "i ? ..." puts a separator before every element but the first. Elements are shown
    // recursively, so nested arrays print as "((...))".
    for (NSUInteger i = 0; i < array->count(); ++i) out += (i ? ", " : "") + shown(array->objectAtIndex(i));
    return out + ")";
  }
  if (auto* dictionary = dynamic_cast<const NSDictionary*>(object)) {
    // Entries are collected by their shown key, so the output is sorted by that text whatever
    // order the enumerator gives. Two keys with the same text would collapse into one entry.
    std::map<std::string, std::string> entries;
    NSEnumerator* keys = dictionary->keyEnumerator();
    for (NSObject* key = keys->nextObject(); key; key = keys->nextObject())
      entries[shown(key)] = shown(dictionary->objectForKey(key));
    std::string out = "{";
    // A size above 1 means something already follows the "{", so a separator is needed.
    for (const auto& [key, value] : entries) out += (out.size() > 1 ? ", " : "") + key + ": " + value;
    return out + "}";
  }
  // Anything else prints as class name plus description.
  return std::string(class_getName(object->getClass())) + " " + object->description()->UTF8String();
}

// googletest uses this PrintTo to print LiveCounts when an EXPECT_EQ on them fails.
void PrintTo(const LiveCounts& c, std::ostream* out) {
  *out << "{platform " << c.platformObjects << ", host objects " << c.hostObjects << ", strings " << c.hostStrings
       << ", texts " << c.texts << ", arrays " << c.arrays << "}";
}

}  // namespace zvk::foundation_test
