// Platform exceptions as host exceptions: "PlatformException" and its per-name subclasses, and
// the class methods through which the plug-in reaches them and the instances dictionary.
#include "sibling/ExceptionServices.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "platform/text/NSString.h"
#include "sibling/InstancesDictionary.h"
#include "sibling/SiblingClasses.h"
#include "sibling/SiblingHost.h"
#include "sibling/SiblingServices.h"

namespace zvk::sibling {

namespace {

// Host strings the exception owns, one reference each, dropped by its destructor.
struct ExceptionData {
  // The host reads both fields straight from the instance data, through the Name and Reason
  // properties below at their offsetof positions.
  REALstring name;
  REALstring reason;
};

// This declaration comes first so that dataOf can name the record defined further down.
extern REALclassDefinition PlatformExceptionClass;

// This is valid only for instances of PlatformException or its subclasses. newHostException checks
// isPlatformException first, because its RuntimeException fallback carries no such data.
ExceptionData& dataOf(REALobject self) {
  return *reinterpret_cast<ExceptionData*>(instanceWords(self, PlatformExceptionClass));
}

void platformExceptionDestructor(REALobject self) {
  ExceptionData& data = dataOf(self);
  // unlockHostString ignores null, so an exception whose fields were never filled is freed the
  // same way. Clearing the data afterwards keeps a second run from dropping the references again.
  unlockHostString(data.name);
  unlockHostString(data.reason);
  data = {};
}

REALproperty exceptionProperties[] = {
    directProperty("Name", "String", offsetof(ExceptionData, name), true),
    directProperty("Reason", "String", offsetof(ExceptionData, reason), true),
};

REALclassDefinition makePlatformExceptionClass() {
  // The record is a host RuntimeException subclass with room for both strings. It has a destructor
  // but no constructor, because newHostException fills the fields.
  REALclassDefinition record = ClassRecord(kPlatformExceptionHostClass, "RuntimeException", sizeof(ExceptionData))
                                   .properties(exceptionProperties);
  record.destructor = memberFunction<&platformExceptionDestructor>();
  return record;
}
REALclassDefinition PlatformExceptionClass = makePlatformExceptionClass();

constexpr size_t kNamedClassCount = std::size(kHostExceptionClasses);
std::array<REALclassDefinition, kNamedClassCount> namedClassRecords = [] {
  std::array<REALclassDefinition, kNamedClassCount> records{};
  // Each named subclass adds no data (size 0) and inherits the base record, so dataOf works for
  // every one of them.
  for (size_t k = 0; k < kNamedClassCount; ++k)
    records[k] = ClassRecord(kHostExceptionClasses[k].hostClass, kPlatformExceptionHostClass, 0);
  return records;
}();

const std::array<REALclassDefinition*, 1 + kNamedClassCount> kRecords = [] {
  // The base record comes first so that it is registered before the subclasses that name it.
  std::array<REALclassDefinition*, 1 + kNamedClassCount> records{&PlatformExceptionClass};
  for (size_t k = 0; k < kNamedClassCount; ++k) records[1 + k] = &namedClassRecords[k];
  return records;
}();

const char* hostClassFor(NSString* name) {
  // The first table entry whose platform name equals the exception's name wins. A nil name or an
  // unlisted one falls back to the base class.
  for (const HostExceptionClass& entry : kHostExceptionClasses) {
    if (name != nullptr && name->isEqualToString(*entry.platformName)) return entry.hostClass;
  }
  return kPlatformExceptionHostClass;
}

// A host object is one of ours when it is a PlatformException: only then has it our data.
bool isPlatformException(REALobject object) {
  static constinit auto classRef = ZVK_HOST_SLOT(pluginObjectType);
  static constinit auto isA = ZVK_HOST_SLOT(RuntimeObjectIsa);
  REALclassRef cls = classRef(kPlatformExceptionHostClass);
  // A null class reference means the host has no PlatformException class, so no object can be one
  // of ours.
  return cls != nullptr && isA(object, cls);
}

CFMutableDictionaryRef getInstancesDictionary(Class) { return instancesDictionary(); }

// Looks up now what the conversion will need, so that the first conversion does not have to.
void prepareNSException(Class) {
  static constinit auto classRef = ZVK_HOST_SLOT(pluginObjectType);
  static constinit auto build = ZVK_HOST_SLOT(REALBuildStringWithEncoding);
  static constinit auto isA = ZVK_HOST_SLOT(RuntimeObjectIsa);
  // Calling function() on each slot forces its lookup now, and instancesDictionary() creates the
  // dictionary if it does not exist yet.
  classRef.function();
  build.function();
  isA.function();
  instancesDictionary();
}

REALobject newNSException(Class, NSException* exception) { return newHostException(exception); }

}  // namespace

std::span<REALclassDefinition* const> exceptionClassRecords() { return kRecords; }

REALobject newHostException(NSException* exception) {
  if (exception == nullptr) return nullptr;
  REALobject made = nullptr;
  // Classes are tried from most specific to least. For a name with no table entry, hostClassFor
  // already answers the base class, so the base is tried twice before RuntimeException.
  for (const char* className : {hostClassFor(exception->name()), kPlatformExceptionHostClass, "RuntimeException"}) {
    if ((made = newHostInstance(className)) != nullptr) break;
  }
  if (made == nullptr) return nullptr;
  // A name N and reason R give the message "N: R". The local string reference is dropped right
  // after the Message property is set.
  REALstring message =
      hostStringFromNSString(NSString::stringWithFormat("%@: %@", exception->name(), exception->reason()));
  setStringProperty(made, "Message", message);
  unlockHostString(message);
  setIntProperty(made, "ErrorNumber", 0);
  // Only PlatformException instances carry ExceptionData; a plain RuntimeException gets just
  // Message and ErrorNumber.
  if (isPlatformException(made)) {
    ExceptionData& data = dataOf(made);
    data.name = hostStringFromNSString(exception->name());
    data.reason = hostStringFromNSString(exception->reason());
  }
  return made;
}

void installExceptionServices() {
  Class cls = NSException::classObject();
  // These are installed as class methods of NSException, so other code reaches the services
  // through the platform runtime by selector.
  class_addClassMethod(cls, kGetInstancesDictionaryZVK, &getInstancesDictionary);
  class_addClassMethod(cls, kPrepareNSExceptionZVK, &prepareNSException);
  class_addClassMethod(cls, kNewNSExceptionZVK, &newNSException);
}

}  // namespace zvk::sibling
