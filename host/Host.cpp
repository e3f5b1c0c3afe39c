// Host set-up, plug-in loading, the resolver and class descriptions.
#include "host/Host.h"

#include <dlfcn.h>

#include <cstring>
#include "host/Format.h"

#include "host/HostFunctionTable.h"
#include "host/objects/HostObject.h"
#include "host/objects/Runtime.h"
#include "platform/runtime/AutoreleasePool.h"

namespace zvk::host {

// Refuses to start while another runtime is current, because the resolver handed to plug-ins has
// no context and can only reach one runtime.
Host::Host(std::optional<double> version, std::set<std::string, std::less<>> lacking) {
  if (currentRuntime()) throw HostError("another Host is alive; plug-ins can talk to one host at a time");
  runtime_ = std::make_unique<Runtime>();
  runtime_->version = version;
  runtime_->lacking = std::move(lacking);
  // Set only after version and lacking are filled in, because resolve reads both through the
  // current runtime.
  setCurrentRuntime(runtime_.get());
}

Host::~Host() {
  // An exception a plug-in raised outside any call still holds a reference; it is unlocked before
  // the runtime goes away.
  if (REALobject pending = takePendingException()) unlockObject(pending);
  runtime_->events.reset();
  // Cleared last, so the events reset above still runs while this runtime is current. A new Host
  // can be created afterwards.
  setCurrentRuntime(nullptr);
}

void Host::load(const std::string& path) {
  // RTLD_NOW makes unresolved symbols fail here rather than later; RTLD_LOCAL keeps the plug-in's
  // symbols out of the global namespace. The handle is never closed.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) throw HostError(format("cannot load the plug-in {}: {}", path, dlerror()));
  auto main = reinterpret_cast<zvk::abi::PluginMain>(dlsym(library, "REALPluginMain"));
  if (!main) throw HostError(format("the plug-in {} has no REALPluginMain", path));
  // Reset before and after the plug-in's main, so no announced layout carries over from one
  // plug-in's registration to the next.
  runtime_->announcedLayout.reset();
  {
    // Objects autoreleased during registration are drained before the pending-exception check.
    AutoreleasePool pool;
    main(&Host::resolve);
  }
  runtime_->announcedLayout.reset();
  // An exception raised while REALPluginMain ran surfaces here; its pending reference is adopted
  // rather than locked again.
  if (REALobject pending = takePendingException()) throw HostException(ObjectRef::adopt(pending));
}

void* Host::resolve(const char* name) {
  Runtime* runtime = currentRuntime();
  // Answers null when no Host is alive, for a null name, and for any name this host was told it
  // lacks.
  if (!runtime || !name || runtime->lacking.count(std::string_view(name))) return nullptr;
  if (!runtime->version && std::strcmp(name, "REALGetRBVersion") == 0) return nullptr;
  // Tables are searched in order (objects, strings, arrays) and the first matching name wins, so
  // an earlier table shadows a duplicate in a later one.
  for (auto table : {objectFunctions(), stringFunctions(), arrayFunctions()}) {
    for (const HostFunctionEntry& entry : table) {
      if (std::strcmp(entry.name, name) == 0) return entry.address;
    }
  }
  return nullptr;
}

const std::vector<std::string>& Host::registrationErrors() const { return runtime_->registrationErrors; }
std::optional<double> Host::version() const { return runtime_->version; }
long Host::liveObjectCount() { return liveHostObjectCount(); }
long Host::overUnlockCount() { return zvk::host::overUnlockCount(); }

namespace {

MemberDescription describeProperty(const PropertyInfo& property) {
  MemberDescription description;
  // Array types get "()" appended. For example, a Names property of type String array prints as
  // "Names as String()".
  description.declaration = property.name + " as " + property.type.name + (property.type.isArray ? "()" : "");
  description.flags = property.flags;
  bool direct = zvk::abi::isDirectAccess(property.getter) || zvk::abi::isDirectAccess(property.setter);
  // Direct access on either accessor takes precedence and shows the data offset. With no getter,
  // the access reads "set" whatever the setter holds.
  description.access = direct                               ? format("direct offset={}", property.dataOffset)
                       : property.getter && property.setter ? "get/set"
                       : property.getter                    ? "get"
                                                            : "set";
  return description;
}

MemberDescription describeMethod(const MethodInfo& method) {
  // Methods carry no identifier; setter methods are marked "assigns".
  return MemberDescription{method.text, method.flags, 0, method.setter ? "assigns" : ""};
}

}  // namespace

std::vector<ClassDescription> Host::describeClasses(bool includeBuiltIn) const {
  std::vector<ClassDescription> out;
  for (const HostClass* cls : runtime_->classes.classesInOrder()) {
    if (cls->builtIn && !includeBuiltIn) continue;
    ClassDescription d;
    d.name = cls->name;
    // An empty superclass prints as "-" in formatClasses.
    d.superclass = cls->superclass ? cls->superclass->name : "";
    d.builtIn = cls->builtIn;
    d.dataSize = cls->dataSize;
    d.dataOffset = cls->dataOffset;
    d.flags = cls->flags;
    for (const auto& p : cls->properties) d.properties.push_back(describeProperty(p));
    for (const auto& p : cls->sharedProperties) d.sharedProperties.push_back(describeProperty(p));
    for (const auto& m : cls->methods) d.methods.push_back(describeMethod(m));
    for (const auto& m : cls->sharedMethods) d.sharedMethods.push_back(describeMethod(m));
    for (const auto& e : cls->events) d.events.push_back(MemberDescription{e.text, 0, e.identifier, ""});
    for (const auto& c : cls->constants) d.constants.push_back(MemberDescription{c.text, 0, 0, ""});
    out.push_back(std::move(d));
  }
  return out;
}

// One header line per class, then one indented line per member. Tools parse the header line:
// keep its shape stable.
std::string Host::formatClasses(const std::vector<ClassDescription>& classes) {
  std::string out;
  auto members = [&out](const char* kind, const std::vector<MemberDescription>& list) {
    for (const MemberDescription& m : list) {
      out += format("  {} {}", kind, m.declaration);
      // Flags and identifiers print only when non-zero, as hex with a 0x prefix.
      if (m.flags) out += format(" flags={:#x}", m.flags);
      if (m.identifier) out += format(" identifier={:#x}", m.identifier);
      if (!m.access.empty()) out += format(" access={}", m.access);
      out += "\n";
    }
  };
  for (const ClassDescription& c : classes) {
    // shared= counts shared methods only; shared properties are listed below but not counted.
    // Example header: "class Foo super=- size=16 offset=8 properties=2 methods=1 events=0
    // constants=0 shared=0".
    out += format("class {} super={} size={} offset={} properties={} methods={} events={} constants={} shared={}\n",
                  c.name, c.superclass.empty() ? "-" : c.superclass, c.dataSize, c.dataOffset, c.properties.size(),
                  c.methods.size(), c.events.size(), c.constants.size(), c.sharedMethods.size());
    members("property", c.properties);
    members("method", c.methods);
    members("event", c.events);
    members("constant", c.constants);
    members("shared-property", c.sharedProperties);
    members("shared", c.sharedMethods);
  }
  return out;
}

}  // namespace zvk::host
