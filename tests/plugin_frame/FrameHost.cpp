// The host of the frame tests: configuration, the resolver that counts string builds, the
// sibling-like host classes and the provider added to NSException.
#include "tests/plugin_frame/FrameHost.h"

#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <set>

#include "host/objects/HostObject.h"
#include "plugin/ClassRecords.h"
#include "plugin/Exceptions.h"
#include "plugin/PluginMain.h"
#include "plugin/WrapperObjects.h"

namespace zvk::frame_test {
namespace {

using host::Host;

// Uses std::less<> so the set can be searched with a const char* without building a std::string.
struct HostConfiguration {
  std::optional<double> version;
  std::set<std::string, std::less<>> lacking;
};

// "old": a release before encoded strings, without the string functions such hosts lacked;
// "plain-strings": a current release that can hand out neither platform strings nor string data.
HostConfiguration configuration() {
  // An unset ZVK_FRAME_HOST means "new"; an unknown value records a test failure and falls back to
  // "new".
  const char* name = std::getenv("ZVK_FRAME_HOST");
  std::string chosen = name ? name : "new";
  if (chosen == "old") return {2011.0, {"REALBuildStringWithEncoding", "REALGetStringCFString", "PluginGetStringData"}};
  if (chosen == "plain-strings")
    return {2019.0, {"REALGetStringCFString", "PluginGetStringData", "PluginDisposeStringData"}};
  if (chosen != "new") ADD_FAILURE() << "unknown ZVK_FRAME_HOST " << chosen;
  return {2019.0, {}};
}

// Counters shared with tests through stringBuilderCalls().
StringBuilderCalls calls;

// Uses up one planned failure per call. For example, failuresToThrow = 2 makes the next two builds
// throw.
bool takeFailure() {
  if (calls.failuresToThrow == 0) return false;
  --calls.failuresToThrow;
  return true;
}

// Counts every build attempt, including one that throws. The real builder is resolved once and
// kept in the static.
REALstring countedBuildString(const char* bytes, int32_t length) {
  ++calls.built;
  if (takeFailure()) throw std::bad_alloc();
  static auto real = reinterpret_cast<abi::HostFunctions::REALBuildString>(Host::resolve("REALBuildString"));
  return real(bytes, length);
}

REALstring countedBuildStringWithEncoding(const char* bytes, int32_t length, uint32_t encoding) {
  ++calls.built;
  if (takeFailure()) throw std::bad_alloc();
  static auto real =
      reinterpret_cast<abi::HostFunctions::REALBuildStringWithEncoding>(Host::resolve("REALBuildStringWithEncoding"));
  return real(bytes, length, encoding);
}

// The host's resolver, with the string builders counted.
void* frameResolve(const char* name) {
  // Only names the host offers are swapped for counting versions, so a builder the host lacks
  // stays missing for the plug-in.
  void* found = Host::resolve(name);
  if (found == nullptr) return nullptr;
  if (std::strcmp(name, "REALBuildString") == 0) return reinterpret_cast<void*>(&countedBuildString);
  if (std::strcmp(name, "REALBuildStringWithEncoding") == 0)
    return reinterpret_cast<void*>(&countedBuildStringWithEncoding);
  return found;
}

// ---- sibling-like host classes ----

void noConstruction(REALobject) {}

// Removes the wrapper from InstancesDictionary and releases the handle. Clearing the handle makes
// any later call return early.
void siblingStyleDestructor(REALobject instance) {
  NSObject* handle = plugin::Handle(instance);
  if (handle == nullptr) return;
  if (plugin::InstancesDictionary != nullptr) CFDictionaryRemoveValue(plugin::InstancesDictionary, handle);
  handle->release();
  plugin::setHandle(instance, nullptr);
}

// One Handle property array shared by every wrapper class registered here.
REALproperty handleProperty[1] = {plugin::handlePropertyRecord()};

// The host keeps pointers into the records and their names for the life of the process.
void registerWrapperClass(const std::string& name) {
  // std::deque keeps existing elements in place on push_back, so the names and records the host
  // already points at stay valid.
  static std::deque<std::string> names;
  static std::deque<REALclassDefinition> records;
  names.push_back(name);
  records.push_back(plugin::ClassRecord(names.back().c_str(), nullptr, plugin::kHandleDataSize)
                        .lifecycle<&noConstruction, &siblingStyleDestructor>()
                        .properties(handleProperty));
  auto registerClass = reinterpret_cast<abi::HostFunctions::PluginRegisterClass>(Host::resolve("PluginRegisterClass"));
  registerClass(&records.back());
}

Class defineClass(Class superclass, const std::string& name) {
  Class cls = objc_allocateClassPair(superclass, name.c_str());
  objc_registerClassPair(cls);
  return cls;
}

// "ZVKFrameLong" is 12 characters, so longName(199) is exactly 199 characters long; the length
// must be at least 12.
std::string longName(size_t length) { return "ZVKFrameLong" + std::string(length - 12, 'x'); }

// Indexed by name length minus 199.
Class longNameClasses[2];

// Classes registered before the plug-in announces its layout version, so the host reads these
// records by their own (newest) layout whatever layout the plug-in is given.
void registerSiblingStyleClasses() {
  // These go to the host directly, before startPlugin announces any layout.
  for (const char* name : {"NSObjectZVK", "NSNotificationZVK", "NSSortDescriptorZVK", "ZVKFrameBaseZVK"})
    registerWrapperClass(name);
  Class base = defineClass(NSObject::classObject(), "ZVKFrameBase");
  defineClass(base, "ZVKFrameDerived");
  // Defines classes with names of 199 and 200 characters. Their wrappers, with "ZVK" added, have
  // names of 202 and 203 characters.
  for (size_t i = 0; i < 2; ++i) {
    std::string name = longName(199 + i);
    longNameClasses[i] = defineClass(base, name);
    registerWrapperClass(name + "ZVK");
  }
}

// ---- the provider ----

int preparations = 0;

CFMutableDictionaryRef getInstancesDictionary(Class) { return providerDictionary(); }
void prepareNSException(Class) { ++preparations; }
// Makes a RuntimeException whose Message is "name: reason". release() hands its reference to the
// caller.
REALobject newNSException(Class, NSException* exception) {
  host::ObjectRef made = frameHost().newInstance("RuntimeException");
  std::string message = std::string(exception->name()->UTF8String()) + ": " + exception->reason()->UTF8String();
  frameHost().set(made, "Message", message);
  return made.release();
}

}  // namespace

host::Host& frameHost() {
  // Built once, in this order: the host, then the sibling-style classes before startPlugin so the
  // host reads them in the newest layout, then the plug-in inside an autorelease pool. The Host is
  // never deleted and lasts for the process.
  static Host* host = [] {
    HostConfiguration chosen = configuration();
    auto* made = new Host(chosen.version, chosen.lacking);
    registerSiblingStyleClasses();
    AutoreleasePool pool;
    plugin::startPlugin(&frameResolve);
    return made;
  }();
  return *host;
}

// Makes the host exist before asking it for the name.
bool hostOffers(const char* name) {
  frameHost();
  return Host::resolve(name) != nullptr;
}

StringBuilderCalls& stringBuilderCalls() { return calls; }

// Takes ownership of the host's pending exception reference.
host::ObjectRef takeRaisedException() { return host::ObjectRef::adopt(host::takePendingException()); }

Class frameBaseClass() {
  frameHost();
  return objc_lookUpClass("ZVKFrameBase");
}
Class frameDerivedClass() {
  frameHost();
  return objc_lookUpClass("ZVKFrameDerived");
}
// Valid only for lengths 199 and 200.
Class frameLongNameClass(size_t nameLength) {
  frameHost();
  return longNameClasses[nameLength - 199];
}

void addProviderToNSException() {
  Class exceptionClass = NSException::classObject();
  class_addClassMethod(exceptionClass, "GetInstancesDictionaryZVK", &getInstancesDictionary);
  class_addClassMethod(exceptionClass, "PrepareNSExceptionZVK", &prepareNSException);
  class_addClassMethod(exceptionClass, "NewNSExceptionZVK:", &newNSException);
}

// Created once, with no callbacks, so its keys and values are neither retained nor released.
CFMutableDictionaryRef providerDictionary() {
  static CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  return dictionary;
}

// Counts the calls to PrepareNSExceptionZVK.
int providerPreparations() { return preparations; }

}  // namespace zvk::frame_test
