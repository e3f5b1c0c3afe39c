// Member lookups along a host class's superclass chain.
#include "host/objects/HostClass.h"

namespace zvk::host {

// Instance lookups walk from this class up the superclass chain, so the nearest class's property
// with that name wins. Shared lookups search only this class's shared properties.
const PropertyInfo* HostClass::findProperty(std::string_view propertyName, bool shared) const {
  for (const HostClass* c = this; c; c = shared ? nullptr : c->superclass) {
    for (const PropertyInfo& property : shared ? c->sharedProperties : c->properties) {
      if (equalsIgnoringCase(property.name, propertyName)) return &property;
    }
  }
  return nullptr;
}

// Searches this class and then each superclass in turn; the first case-insensitive name match
// wins.
const EventInfo* HostClass::findEvent(std::string_view eventName) const {
  for (const HostClass* c = this; c; c = c->superclass) {
    for (const EventInfo& event : c->events) {
      if (equalsIgnoringCase(event.declaration.name, eventName)) return &event;
    }
  }
  return nullptr;
}

const ConstantInfo* HostClass::findConstant(std::string_view constantName) const {
  for (const HostClass* c = this; c; c = c->superclass) {
    for (const ConstantInfo& constant : c->constants) {
      if (equalsIgnoringCase(constant.declaration.name, constantName)) return &constant;
    }
  }
  return nullptr;
}

// Collects every method that eachMethod reports for the name, in the order it reports them.
std::vector<const MethodInfo*> HostClass::findMethods(std::string_view methodName, bool shared) const {
  std::vector<const MethodInfo*> found;
  eachMethod(methodName, shared, [&](const MethodInfo& method) { found.push_back(&method); });
  return found;
}

}  // namespace zvk::host
