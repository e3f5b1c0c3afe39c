// The host functions for registration, objects, classes, exceptions, properties, loaded methods
// and events, and the union that objectFunctions() lists.
#include <vector>

#include "host/HostFunctionTable.h"
#include "host/arrays/HostArray.h"
#include "host/builtins/Builtins.h"
#include "host/builtins/Variant.h"
#include "host/calls/Events.h"
#include "host/objects/HostObject.h"
#include "host/objects/Properties.h"
#include "host/objects/Runtime.h"
#include "host/strings/HostString.h"

namespace zvk::host {

namespace {

// The version played when no Host is alive (tests of the value parts play releases alone).
double versionWithoutHost = 0;

// With a runtime, gives its stored version, or 0 when none is set. Without a runtime, gives the
// value last passed to setCurrentHostVersion while no runtime was current.
double hostVersion() {
  Runtime* runtime = currentRuntime();
  if (!runtime) return versionWithoutHost;
  return runtime->version ? *runtime->version : 0;
}

// Without a runtime the call does nothing. A refused version leaves an engaged 0 in
// announcedLayout, so later pluginRegisterClass calls pass 0 as the layout instead of falling back
// to each record's own word.
void registerPluginVersion(int32_t layoutVersion) {
  Runtime* runtime = currentRuntime();
  if (!runtime) return;
  if (layoutVersion < zvk::abi::kOldestLayoutVersion || layoutVersion > zvk::abi::kNewestLayoutVersion) {
    runtime->registrationErrors.push_back("RegisterPluginVersion: layout version " + std::to_string(layoutVersion) +
                                          " is not one of 9 to 13");
    runtime->announcedLayout = 0;  // every class of this plug-in is refused
    return;
  }
  runtime->announcedLayout = layoutVersion;
}

// Layout choice: an announced 12 applies to every record. With no announcement, a record whose
// version word is 11 is read as 11, and a null record gets the newest layout.
void pluginRegisterClass(REALclassDefinition* definition) {
  Runtime* runtime = currentRuntime();
  if (!runtime) return;
  // Without an announcement the record's own word 0 tells its layout.
  int32_t layout = runtime->announcedLayout ? *runtime->announcedLayout
                   : definition             ? static_cast<int32_t>(definition->version)
                                            : zvk::abi::kNewestLayoutVersion;
  std::string error;
  // The class is registered as not built-in. Failures are only collected in registrationErrors,
  // because the plug-in gets no result back from this call.
  if (!runtime->classes.registerRecord(definition, layout, false, error)) {
    runtime->registrationErrors.push_back("PluginRegisterClass: " + error);
  }
}

// Null when there is no runtime or event table, or when the table holds nothing for that instance
// and identifier.
zvk::abi::Proc getEventInstance(REALobject instance, zvk::abi::Word identifier) {
  Runtime* runtime = currentRuntime();
  return runtime && runtime->events ? runtime->events->find(instance, identifier) : nullptr;
}

// Null for a missing name or runtime. A class the registry does not give back reaches newObject as
// null and also yields null. A new instance carries one reference for the caller.
REALobject pluginNewInstance(const char* className) {
  Runtime* runtime = currentRuntime();
  return runtime && className ? newObject(runtime->classes.find(className)) : nullptr;
}

// The class reference given to plug-ins is the HostClass pointer itself, cast; classOfRef casts it
// back.
REALclassRef pluginObjectType(const char* className) {
  Runtime* runtime = currentRuntime();
  const HostClass* cls = runtime && className ? runtime->classes.find(className) : nullptr;
  return cls ? classRefOf(cls) : nullptr;
}

// False when either side is null or the object has no header mark, since objectIsA checks both.
bool runtimeObjectIsa(REALobject object, REALclassRef cls) { return objectIsA(object, classOfRef(cls)); }

// Integer reads accept integer or Boolean properties; floating reads accept any numeric type. Any
// other kind, a missing property or a null out fails before the getter runs. The value passes
// through int64 or double and is then narrowed by static_cast, so getInt on a property holding
// 5000000000 yields 705032704, its low 32 bits.
template <class T>
bool readNumber(REALobject object, const char* name, T* out, bool floating) {
  const PropertyInfo* property = propertyOf(object, name);
  if (!property || !out) return false;
  bool fits = floating ? isNumericType(property->valueType)
                       : isIntegerType(property->valueType) || property->valueType == ValueType::Boolean;
  RawValue value;
  if (!fits || !readProperty(object, *property, value)) return false;
  if (floating) {
    double number = 0;
    value.toDouble(number);
    *out = static_cast<T>(number);
  } else {
    int64_t number = 0;
    value.toInt64(number);
    *out = static_cast<T>(number);
  }
  return true;
}

bool getInt(REALobject object, const char* name, int32_t* out) { return readNumber(object, name, out, false); }
bool getInt64(REALobject object, const char* name, int64_t* out) { return readNumber(object, name, out, false); }
bool getDouble(REALobject object, const char* name, double* out) { return readNumber(object, name, out, true); }
bool getSingle(REALobject object, const char* name, float* out) { return readNumber(object, name, out, true); }

template <class T>
bool readReference(REALobject object, const char* name, ValueType type, T* out) {
  const PropertyInfo* property = propertyOf(object, name);
  RawValue value;
  if (!property || !out || property->valueType != type || !readProperty(object, *property, value)) return false;
  *out = static_cast<T>(value.p);
  return true;
}

bool getString(REALobject object, const char* name, REALstring* out) {
  return readReference(object, name, ValueType::String, out);
}
bool getObject(REALobject object, const char* name, REALobject* out) {
  return readReference(object, name, ValueType::Object, out);
}

// The Int32 is converted to the property's own numeric or Boolean kind before writing. Any other
// kind, an unknown name or a property without a setter is silently ignored, because
// writeProperty's result is dropped.
void setInt(REALobject object, const char* name, int32_t value) {
  const PropertyInfo* property = propertyOf(object, name);
  if (!property || !(isNumericType(property->valueType) || property->valueType == ValueType::Boolean)) return;
  writeProperty(object, *property,
                RawValue::convertNumber(property->valueType, RawValue::ofInt(ValueType::Int32, value)));
}

// Only a String property is written. The string stays borrowed: direct storage takes its own
// reference.
void setString(REALobject object, const char* name, REALstring value) {
  const PropertyInfo* property = propertyOf(object, name);
  if (!property || property->valueType != ValueType::String) return;
  writeProperty(object, *property, RawValue::ofPointer(ValueType::String, value));
}

// Compares the request's signatureOf with each method's stored signature. It walks the chain most
// derived first, and each class's methods in order. A setter is found through its "Assigns"
// signature. Only instance methods are searched, and a declaration whose signature comes out empty
// finds nothing.
zvk::abi::Proc loadObjectMethod(REALobject object, const char* declaration) {
  const HostClass* cls = classOf(object);
  if (!cls || !declaration) return nullptr;
  std::string wanted = signatureOf(declaration);
  if (wanted.empty()) return nullptr;
  for (const HostClass* c = cls; c; c = c->superclass) {
    for (const MethodInfo& method : c->methods) {
      if (method.function && method.signature == wanted) return method.function;
      if (method.setter && method.setterSignature == wanted) return method.setter;
    }
  }
  return nullptr;
}

// Adapters that expose the framework methods as plain functions for plug-ins to call.
int32_t varType(REALobject value) { return variantTypeCode(value); }
intptr_t lenB(REALstring string) { return stringByteLength(string); }

struct FrameworkMethod {
  const char* declaration;
  zvk::abi::Proc function;
};

// The first argument is ignored, and only the two entries of the table can be found. Each call
// recomputes the signature of every entry.
zvk::abi::Proc loadGlobalMethod(const char*, const char* declaration) {
  static const FrameworkMethod kMethods[] = {
      {zvk::abi::FrameworkMethods::kVarType, reinterpret_cast<zvk::abi::Proc>(&varType)},
      {zvk::abi::FrameworkMethods::kLenB, reinterpret_cast<zvk::abi::Proc>(&lenB)},
  };
  if (!declaration) return nullptr;
  std::string wanted = signatureOf(declaration);
  for (const FrameworkMethod& method : kMethods) {
    // An empty request never matches, not even an entry whose own signature is empty.
    if (!wanted.empty() && signatureOf(method.declaration) == wanted) return method.function;
  }
  return nullptr;
}

// The plug-in keeps its own reference; the pending slot takes another.
void runtimeRaiseException(REALobject exception) { raisePendingException(exception); }

// Each entry pairs the name a plug-in asks for with the function that answers it.
const HostFunctionEntry kObjectFunctions[] = {
    ZVK_HOST_FUNCTION(REALGetRBVersion, &hostVersion),
    ZVK_HOST_FUNCTION(RegisterPluginVersion, &registerPluginVersion),
    ZVK_HOST_FUNCTION(PluginRegisterClass, &pluginRegisterClass),
    ZVK_HOST_FUNCTION(GetEventInstance, &getEventInstance),
    ZVK_HOST_FUNCTION(PluginNewInstance, &pluginNewInstance),
    ZVK_HOST_FUNCTION(REALLockObject, &lockObject),
    ZVK_HOST_FUNCTION(REALUnlockObject, &unlockObject),
    ZVK_HOST_FUNCTION(pluginObjectType, &pluginObjectType),
    ZVK_HOST_FUNCTION(RuntimeObjectIsa, &runtimeObjectIsa),
    ZVK_HOST_FUNCTION(RuntimeRaiseException, &runtimeRaiseException),
    ZVK_HOST_FUNCTION(REALGetPropValueInt, &getInt),
    ZVK_HOST_FUNCTION(REALGetPropValueInt64, &getInt64),
    ZVK_HOST_FUNCTION(REALGetPropValueDouble, &getDouble),
    ZVK_HOST_FUNCTION(REALGetPropValueSingle, &getSingle),
    ZVK_HOST_FUNCTION(REALGetPropValueString, &getString),
    ZVK_HOST_FUNCTION(REALGetPropValueObject, &getObject),
    ZVK_HOST_FUNCTION(REALSetPropValueInt, &setInt),
    ZVK_HOST_FUNCTION(REALSetPropValueString, &setString),
    ZVK_HOST_FUNCTION(REALLoadObjectMethod, &loadObjectMethod),
    ZVK_HOST_FUNCTION(REALLoadGlobalMethod, &loadGlobalMethod),
};

}  // namespace

double currentHostVersion() { return hostVersion(); }

// Zero clears a runtime's version, so hostVersion then reports 0 from either branch. Without a
// runtime, the value sets the fallback instead.
void setCurrentHostVersion(double version) {
  if (Runtime* runtime = currentRuntime()) {
    runtime->version = version == 0 ? std::nullopt : std::optional<double>(version);
  } else {
    versionWithoutHost = version;
  }
}

// Built once, on the first call, under the language's guarantee for static locals. This file's
// entries come first, then the variant, memory block and folder item functions in that order.
// Repeated names are not checked.
std::span<const HostFunctionEntry> objectFunctions() {
  static const std::vector<HostFunctionEntry> all = [] {
    std::vector<HostFunctionEntry> entries(std::begin(kObjectFunctions), std::end(kObjectFunctions));
    for (auto part : {variantFunctions(), memoryBlockFunctions(), folderItemFunctions()}) {
      entries.insert(entries.end(), part.begin(), part.end());
    }
    return entries;
  }();
  return all;
}

}  // namespace zvk::host
