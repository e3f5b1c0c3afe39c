// A host runtime for plug-ins: loads them, registers their classes, and lets C++ host programs
// create objects, call members, read and write properties and handle events through libffi.
//
// One Host at a time per process: plug-ins reach the host through a resolver without context,
// so the Host alive is the one they talk to. Plug-ins stay loaded for the life of the process.
// Release every object before the Host goes.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/calls/Events.h"
#include "host/calls/HostException.h"
#include "host/calls/HostValue.h"

namespace zvk::host {

struct HostClass;
struct Runtime;

// A registered class as tools print it.
struct MemberDescription {
  std::string declaration;  // properties: "Name as Type"; constants: their declaration
  zvk::abi::Word flags = 0;
  zvk::abi::Word identifier = 0;  // events
  std::string access;             // properties: "direct offset=8", "get/set", "get", "set"
};
struct ClassDescription {
  std::string name, superclass;
  bool builtIn = false;
  size_t dataSize = 0, dataOffset = 0;
  zvk::abi::Word flags = 0;
  std::vector<MemberDescription> properties, methods, events, constants, sharedProperties, sharedMethods;
};

class Host {
 public:
  // version: what "REALGetRBVersion" reports (none: the host lacks it); lacking: host function
  // names the resolver answers null for.
  explicit Host(std::optional<double> version = 2013.04, std::set<std::string, std::less<>> lacking = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads a plug-in and calls its REALPluginMain; HostError when it cannot be loaded.
  void load(const std::string& path);
  // The resolver handed to plug-ins.
  static void* resolve(const char* name);
  // Classes refused at registration, one message each, in order.
  const std::vector<std::string>& registrationErrors() const;
  std::optional<double> version() const;

  // As the host language's New: class constructor functions base first, then the "Constructor"
  // whose parameters fit the arguments. HostError for an unknown class or no fitting constructor.
  ObjectRef newInstance(std::string_view className, const std::vector<HostValue>& arguments = {});
  // As newInstance, with these handlers (event name, handler) attached before the Constructor runs,
  // as a host object whose class implements the events has them from the start: a class that looks
  // its handlers up while constructing sees them. HostError for an event the class lacks.
  using EventHandlers = std::vector<std::pair<std::string, EventHandler>>;
  ObjectRef newInstance(std::string_view className, const std::vector<HostValue>& arguments,
                        const EventHandlers& handlers);
  // Method calls with overloads resolved on the arguments' kinds. A host exception raised in the
  // call comes out as HostException; a member that does not exist or fit, as HostError.
  HostValue call(const ObjectRef& object, std::string_view method, const std::vector<HostValue>& arguments = {});
  HostValue callShared(std::string_view className, std::string_view method,
                       const std::vector<HostValue>& arguments = {});
  // Properties, getter methods ("name as T") and setters ("Assigns").
  HostValue get(const ObjectRef& object, std::string_view property);
  void set(const ObjectRef& object, std::string_view property, const HostValue& value);
  HostValue getShared(std::string_view className, std::string_view property);
  HostValue constant(std::string_view className, std::string_view name);
  // Replaces any handler attached before; the instance holds no reference through it.
  void attachHandler(const ObjectRef& object, std::string_view event, EventHandler handler);
  void detachHandler(const ObjectRef& object, std::string_view event);

  // The host's event loop: turns the current thread's run loop (each turn in its own autorelease
  // pool) until `done()` holds, checked before each turn, or the timeout passes (none: no limit).
  // True when the condition held. A host exception a plug-in raised outside any call (while
  // handling an event) ends the loop and comes out as HostException.
  bool runEventLoop(const std::function<bool()>& done, std::optional<double> timeoutSeconds = {});

  // Values made by the host itself.
  ObjectRef newFolderItem(std::string_view path);
  ObjectRef newVariant(const HostValue& value);  // objects and arrays are their own variants
  std::string folderItemPath(const ObjectRef& item) const;

  // Registered classes (plug-ins' only, or built-in ones too), in registration order.
  std::vector<ClassDescription> describeClasses(bool includeBuiltIn = false) const;
  static std::string formatClasses(const std::vector<ClassDescription>& classes);

  // Counters for tests: host objects alive (every Host), unlocks of objects not alive.
  static long liveObjectCount();
  static long overUnlockCount();

 private:
  const HostClass* requireClass(std::string_view className) const;
  ObjectRef construct(std::string_view className, const std::vector<HostValue>& arguments,
                      const EventHandlers* handlers);
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace zvk::host
