// "RuntimeException" ("Message", "ErrorNumber") and the subclasses the host raises or offers.
#include <cstddef>
#include <iterator>
#include "host/arrays/HostArray.h"
#include "host/builtins/Builtins.h"
#include "host/builtins/Records.h"
#include "host/objects/HostObject.h"
#include "host/objects/Runtime.h"
#include "host/strings/HostString.h"

namespace zvk::host {

namespace {

// The field order matches the offsets given to the "Message" and "ErrorNumber" properties.
// `message` holds a string reference.
struct ExceptionData {
  REALstring message;
  intptr_t errorNumber;
};

void destructException(REALobject self) {
  // `self` may be any subclass, so this finds the class that owns "Message", the RuntimeException
  // part of the object, and reads that data block.
  auto* data = static_cast<ExceptionData*>(instanceData(self, classOf(self)->findProperty("Message")->owner));
  unlockString(data->message);
  data->message = nullptr;
}

// These subclasses add no data or properties; each inherits everything from "RuntimeException".
const char* const kSubclasses[] = {
    "UnsupportedOperationException", "NilObjectException",   "OutOfMemoryException", "TypeMismatchException",
    "InvalidArgumentException",      "KeyNotFoundException", "OutOfBoundsException",
};

}  // namespace

void registerExceptionClasses(ClassRegistry& classes) {
  static REALproperty properties[] = {
      directProperty("Message", "String", offsetof(ExceptionData, message)),
      directProperty("ErrorNumber", "Integer", offsetof(ExceptionData, errorNumber)),
  };
  static REALclassDefinition* base = builtinRecord({"RuntimeException", nullptr, sizeof(ExceptionData), nullptr,
                                                    reinterpret_cast<zvk::abi::Proc>(&destructException), properties});
  registerBuiltinRecord(classes, *base);
  // Plain static storage: the records stay reachable for the life of the process.
  static REALclassDefinition* subclasses[std::size(kSubclasses)] = {};
  // A null first slot means the records are not built yet. They are made once, and later calls
  // reuse them.
  if (!subclasses[0]) {
    for (size_t i = 0; i < std::size(kSubclasses); ++i)
      subclasses[i] = builtinRecord({kSubclasses[i], "RuntimeException"});
  }
  for (REALclassDefinition* record : subclasses) registerBuiltinRecord(classes, *record);
}

// Does nothing when there is no runtime or the named class cannot be instantiated. ErrorNumber is
// not set here.
void raiseHostException(const char* className, std::string_view message) {
  Runtime* runtime = currentRuntime();
  if (!runtime) return;
  REALobject exception = newObject(runtime->classes.find(className));
  if (!exception) return;
  // Uses the RuntimeException part rather than `className`, so this works for any subclass.
  auto* data = static_cast<ExceptionData*>(instanceData(exception, runtime->classes.find("RuntimeException")));
  data->message = newHostString(message);
  raisePendingException(exception);
  // Drops the reference from `newObject` once the exception has been handed to
  // `raisePendingException`.
  unlockObject(exception);
}

}  // namespace zvk::host
