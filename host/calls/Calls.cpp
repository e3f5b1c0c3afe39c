// The Host's call API: overload resolution on argument kinds, libffi calls from parsed
// declarations, properties, constants, events; host exceptions raised in a call come out as
// HostException once the member has returned.
#include <cstdlib>
#include "host/Format.h"

#include "host/Host.h"
#include "host/builtins/FolderItem.h"
#include "host/builtins/Variant.h"
#include "host/calls/Conversions.h"
#include "host/calls/Invoke.h"
#include "host/objects/HostObject.h"
#include "host/objects/Properties.h"
#include "host/objects/Runtime.h"
#include "platform/runtime/AutoreleasePool.h"

namespace zvk::host {

namespace {

// Adopts the pending exception object, so the HostException owns its reference. When nothing is
// pending, it returns without throwing.
void throwPendingException() {
  if (REALobject pending = takePendingException()) throw HostException(ObjectRef::adopt(pending));
}

// A result the caller owns, taken over before a pending exception is thrown so nothing leaks.
HostValue finish(const RawValue& result) {
  // The result is converted first, so if the throw happens the owned result is released by the
  // HostValue and not leaked.
  HostValue value = fromOwnedRaw(result);
  throwPendingException();
  return value;
}

// A default value as written in a declaration: numbers, True/False, "text", Nil.
HostValue defaultValue(const std::string& text) {
  // The order of checks matters: quoted text, then True/False/Nil in any case, then &h hex, then a
  // float if ".", "e" or "E" appears, else decimal. Examples: "&hFF" gives 255, "1e3" gives
  // 1000.0, "\"\"" gives the empty string. Hex is tested before the float check, so "&hE" gives
  // 14.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return HostValue(text.substr(1, text.size() - 2));
  if (equalsIgnoringCase(text, "true")) return HostValue(true);
  if (equalsIgnoringCase(text, "false")) return HostValue(false);
  if (equalsIgnoringCase(text, "nil")) return HostValue();
  if (text.size() > 2 && (text[0] == '&') && (text[1] == 'h' || text[1] == 'H'))
    return HostValue::integer(static_cast<intptr_t>(std::strtoll(text.c_str() + 2, nullptr, 16)));
  if (text.find_first_of(".eE") != std::string::npos) return HostValue(std::strtod(text.c_str(), nullptr));
  return HostValue::integer(static_cast<intptr_t>(std::strtoll(text.c_str(), nullptr, 10)));
}

std::string describeArguments(const std::vector<HostValue>& arguments) {
  std::string out = "(";
  for (size_t i = 0; i < arguments.size(); ++i) out += (i ? ", " : "") + arguments[i].describe();
  return out + ")";
}

// Gives -1 when the argument count is below the required count or above the parameter count, or
// when any argument does not fit its parameter. Otherwise it gives the sum of the fitness values;
// for example, two arguments fitting 2 and 1 score 3.
int score(const Declaration& declaration, const std::vector<HostValue>& arguments) {
  if (arguments.size() < declaration.requiredParameterCount() || arguments.size() > declaration.parameters.size())
    return -1;
  int total = 0;
  for (size_t i = 0; i < arguments.size(); ++i) {
    int fit = fitness(arguments[i], declaration.parameters[i].type);
    if (fit < 0) return -1;
    total += fit;
  }
  return total;
}

// Of the candidates `each` hands over (each(visit) calls visit(method) for every one), the one
// the arguments fit best; the first of equal ones.
template <class Each>
const MethodInfo* choose(Each each, const std::vector<HostValue>& arguments) {
  // bestScore starts at -1 and the comparison is strict, so an unfit candidate (-1) never wins and
  // a later tie never replaces an earlier winner. Methods with no function are skipped.
  const MethodInfo* best = nullptr;
  int bestScore = -1;
  each([&](const MethodInfo& method) {
    if (!method.function) return;
    int s = score(method.declaration, arguments);
    if (s > bestScore) {
      best = &method;
      bestScore = s;
    }
  });
  return best;
}

// The overload of that name the arguments fit best.
const MethodInfo* chooseNamed(const HostClass* cls, std::string_view name, bool shared,
                              const std::vector<HostValue>& arguments) {
  return choose([&](auto visit) { cls->eachMethod(name, shared, visit); }, arguments);
}

HostValue callMethod(const MethodInfo& method, REALobject self, const std::vector<HostValue>& arguments) {
  // The pool and the temporaries stay alive until invoke and finish return, so converted arguments
  // remain valid for the whole call.
  AutoreleasePool pool;
  Temporaries temporaries;
  const auto& parameters = method.declaration.parameters;
  // One more slot than the parameters, for self when the method is not shared.
  ArgumentTable<RawValue> raw(parameters.size() + 1);
  size_t count = 0;
  if (!method.shared) raw[count++] = RawValue::ofPointer(ValueType::Object, self);
  // Room for every default up front: the raw values point into them.
  std::vector<HostValue> defaults;
  // Example: 3 parameters with 1 argument reserves 2, so push_back below never reallocates.
  if (arguments.size() < parameters.size()) defaults.reserve(parameters.size() - arguments.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    const HostValue* value = nullptr;
    if (i < arguments.size()) {
      value = &arguments[i];
    } else {
      // Each parameter past the supplied arguments takes its declared default. The default is
      // parsed by defaultValue and must fit the parameter type, or the call fails.
      defaults.push_back(defaultValue(*parameters[i].defaultValue));
      value = &defaults.back();
      if (fitness(*value, parameters[i].type) < 0)
        throw HostError(format("the default of \"{}\" does not fit", method.text));
    }
    raw[count++] = toRaw(*value, parameters[i].type, temporaries);
  }
  // Only the first count slots are passed; shared methods leave the extra slot unused.
  return finish(invoke(method.function, method.resultType, std::span<const RawValue>(raw.data(), count)));
}

[[noreturn]] void noMember(const HostClass* cls, std::string_view member, const std::vector<HostValue>& arguments) {
  throw HostError(
      format("class {} has no member \"{}\" that takes {}", cls->name, member, describeArguments(arguments)));
}

const HostClass* classOrThrow(const ObjectRef& object) {
  const HostClass* cls = classOf(object.get());
  // A null object, or one with no class, fails here before any lookup.
  if (!cls) throw HostError("a call on Nil (NilObjectException)");
  return cls;
}

}  // namespace

const HostClass* Host::requireClass(std::string_view className) const {
  const HostClass* cls = runtime_->classes.find(className);
  if (!cls) throw HostError(format("no class named \"{}\"", className));
  return cls;
}

ObjectRef Host::newInstance(std::string_view className, const std::vector<HostValue>& arguments) {
  return construct(className, arguments, nullptr);
}

ObjectRef Host::newInstance(std::string_view className, const std::vector<HostValue>& arguments,
                            const EventHandlers& handlers) {
  return construct(className, arguments, &handlers);
}

ObjectRef Host::construct(std::string_view className, const std::vector<HostValue>& arguments,
                          const EventHandlers* handlers) {
  const HostClass* cls = requireClass(className);
  ObjectRef object;
  {
    // The pool covers only object creation and is drained before a pending exception from
    // construction is thrown.
    AutoreleasePool pool;
    object = ObjectRef::adopt(newObject(cls));
  }
  throwPendingException();
  if (handlers) {
    // Handlers are attached before the constructor runs, so events it raises reach them.
    for (const auto& [event, handler] : *handlers) attachHandler(object, event, handler);
  }
  // Constructors are inherited from the nearest class that declares any.
  std::vector<const MethodInfo*> constructors;
  // Walks up the superclasses and stops at the first class that declares any constructor. If B
  // declares none and its superclass A declares two, A's two are the candidates.
  for (const HostClass* c = cls; c && constructors.empty(); c = c->superclass) {
    for (const MethodInfo& method : c->methods) {
      if (equalsIgnoringCase(method.declaration.name, "Constructor")) constructors.push_back(&method);
    }
  }
  // Without any constructor, only an empty argument list succeeds.
  if (constructors.empty()) {
    if (!arguments.empty()) noMember(cls, "Constructor", arguments);
    return object;
  }
  const MethodInfo* chosen = choose(
      [&](auto visit) {
        for (const MethodInfo* constructor : constructors) visit(*constructor);
      },
      arguments);
  if (!chosen) noMember(cls, "Constructor", arguments);
  // The constructor's result is discarded. A host exception it raises comes out as HostException
  // through finish.
  callMethod(*chosen, object.get(), arguments);
  return object;
}

HostValue Host::call(const ObjectRef& object, std::string_view method, const std::vector<HostValue>& arguments) {
  const HostClass* cls = classOrThrow(object);
  const MethodInfo* chosen = chooseNamed(cls, method, false, arguments);
  if (!chosen) noMember(cls, method, arguments);
  return callMethod(*chosen, object.get(), arguments);
}

HostValue Host::callShared(std::string_view className, std::string_view method,
                           const std::vector<HostValue>& arguments) {
  const HostClass* cls = requireClass(className);
  const MethodInfo* chosen = chooseNamed(cls, method, true, arguments);
  if (!chosen) noMember(cls, method, arguments);
  return callMethod(*chosen, nullptr, arguments);
}

HostValue Host::get(const ObjectRef& object, std::string_view name) {
  const HostClass* cls = classOrThrow(object);
  // A property of that name wins over methods. Otherwise the first method with no parameters and a
  // result serves as the getter.
  if (const PropertyInfo* property = cls->findProperty(name)) {
    AutoreleasePool pool;
    RawValue value;
    if (!readProperty(object.get(), *property, value)) throw HostError(format("{}.{} cannot be read", cls->name, name));
    return finish(value);
  }
  const MethodInfo* getter = nullptr;
  cls->eachMethod(name, false, [&](const MethodInfo& method) {
    if (!getter && method.function && method.declaration.parameters.empty() && method.declaration.result)
      getter = &method;
  });
  if (getter) return callMethod(*getter, object.get(), {});
  throw HostError(format("class {} has no property \"{}\"", cls->name, name));
}

HostValue Host::getShared(std::string_view className, std::string_view name) {
  const HostClass* cls = requireClass(className);
  if (const PropertyInfo* property = cls->findProperty(name, true)) {
    AutoreleasePool pool;
    RawValue value;
    if (!readProperty(nullptr, *property, value)) throw HostError(format("{}.{} cannot be read", cls->name, name));
    return finish(value);
  }
  // A shared name with no property is called as a shared method with no arguments.
  return callShared(className, name);
}

void Host::set(const ObjectRef& object, std::string_view name, const HostValue& value) {
  const HostClass* cls = classOrThrow(object);
  AutoreleasePool pool;
  Temporaries temporaries;
  // A property is checked for fit before conversion. If writeProperty fails, the property is
  // reported as read-only.
  if (const PropertyInfo* property = cls->findProperty(name)) {
    if (fitness(value, property->type) < 0)
      throw HostError(format("{}.{} as {} cannot take {}", cls->name, name, property->type.name, value.describe()));
    if (!writeProperty(object.get(), *property, toRaw(value, property->type, temporaries)))
      throw HostError(format("{}.{} is read-only", cls->name, name));
    throwPendingException();
    return;
  }
  // Otherwise the first matching method in findMethods order is used. That is either an accessor
  // whose setter takes self plus the value, or a one-parameter method whose parameter is marked as
  // assigning.
  for (const MethodInfo* method : cls->findMethods(name)) {
    const Declaration& d = method->declaration;
    if (method->setter && d.parameters.empty() && fitness(value, *d.result) >= 0) {
      RawValue arguments[2] = {RawValue::ofPointer(ValueType::Object, object.get()),
                               toRaw(value, *d.result, temporaries)};
      finish(invoke(method->setter, ValueType::Void, arguments));
      return;
    }
    if (method->function && d.parameters.size() == 1 && d.parameters[0].assigns &&
        fitness(value, d.parameters[0].type) >= 0) {
      callMethod(*method, object.get(), {value});
      return;
    }
  }
  throw HostError(format("class {} has no property \"{}\" that takes {}", cls->name, name, value.describe()));
}

HostValue Host::constant(std::string_view className, std::string_view name) {
  const HostClass* cls = requireClass(className);
  const ConstantInfo* constant = cls->findConstant(name);
  if (!constant) throw HostError(format("class {} has no constant \"{}\"", cls->name, name));
  const ConstantDeclaration& d = constant->declaration;
  // Quoted or String-typed constants give their text unchanged. Others are parsed like defaults;
  // when typed and fitting, they pass through toRaw to take the declared type. If they do not fit,
  // the parsed value comes back as it is.
  if (d.quoted || (d.type && valueTypeOf(*d.type) == ValueType::String)) return HostValue(d.value);
  HostValue value = defaultValue(d.value);
  if (!d.type) return value;
  Temporaries temporaries;
  if (fitness(value, *d.type) < 0) return value;
  return fromBorrowedRaw(toRaw(value, *d.type, temporaries));
}

void Host::attachHandler(const ObjectRef& object, std::string_view eventName, EventHandler handler) {
  const HostClass* cls = classOrThrow(object);
  const EventInfo* event = cls->findEvent(eventName);
  if (!event) throw HostError(format("class {} has no event \"{}\"", cls->name, eventName));
  // Both the event lookup and detaching go by the object's class. detachHandler silently ignores
  // an unknown event name.
  runtime_->events->attach(object.get(), event, std::move(handler));
}

void Host::detachHandler(const ObjectRef& object, std::string_view eventName) {
  const HostClass* cls = classOrThrow(object);
  if (const EventInfo* event = cls->findEvent(eventName)) runtime_->events->detach(object.get(), event->identifier);
}

ObjectRef Host::newFolderItem(std::string_view path) { return ObjectRef::adopt(zvk::host::newFolderItem(path)); }

ObjectRef Host::newVariant(const HostValue& value) {
  // Objects and arrays are their own variants and come back as they are; Nil gives an empty
  // reference.
  if (value.kind() == HostValue::Kind::Object) return value.objectRef();
  if (value.kind() == HostValue::Kind::Array) return ObjectRef::retain(reinterpret_cast<REALobject>(value.array()));
  if (value.isNil()) return ObjectRef();
  Temporaries temporaries;
  // Any other value is converted to "Variant", and ObjectRef::retain takes its own reference to
  // the object toRaw produced.
  RawValue raw = toRaw(value, TypeName{"Variant", false}, temporaries);
  return ObjectRef::retain(static_cast<REALobject>(raw.p));
}

std::string Host::folderItemPath(const ObjectRef& item) const {
  const std::string* path = zvk::host::folderItemPath(item.get());
  return path ? *path : std::string();
}

HostException::HostException(ObjectRef exception)
    : std::runtime_error("host exception"), object_(std::move(exception)) {
  // Collects the class name, the "Message" value when it is a readable String property, and
  // "ErrorNumber" when readable. Then it rebuilds the runtime_error base so what() reads
  // "ClassName: message"; with no message this is "ClassName: ".
  const HostClass* cls = classOf(object_.get());
  className_ = cls ? cls->name : "";
  RawValue value;
  if (const PropertyInfo* message = propertyOf(object_.get(), "Message");
      message && message->valueType == ValueType::String && readProperty(object_.get(), *message, value)) {
    message_ = fromOwnedRaw(value).string();
  }
  if (const PropertyInfo* number = propertyOf(object_.get(), "ErrorNumber");
      number && readProperty(object_.get(), *number, value)) {
    int64_t n = 0;
    value.toInt64(n);
    errorNumber_ = static_cast<intptr_t>(n);
  }
  static_cast<std::runtime_error&>(*this) = std::runtime_error(className_ + ": " + message_);
}

}  // namespace zvk::host
