/*
 * Keeps the process's class registry and each class's method tables. The registry maps names to
 * class records under a shared mutex. Each class holds its own instance and class method tables
 * under its own lock. Lookups walk the superclass chain and lock one class at a time. A class is
 * allocated, then registered. defineNativeClass does both steps and stops the process when the
 * name is already taken. The raise helpers turn failed message sends into
 * NSInvalidArgumentException.
 */
#include "platform/runtime/objc.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/runtime/NSException.h"
#include "platform/runtime/NSObject.h"

namespace {

// With is_transparent, find accepts a string_view or SEL directly, without building a std::string
// key for each lookup.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using MethodMap = std::unordered_map<std::string, objc_method, StringHash, std::equal_to<>>;

// Classes live as long as the process, as on the platform.
struct Registry {
  std::shared_mutex lock;
  std::unordered_map<std::string, Class, StringHash, std::equal_to<>> byName;
};
Registry& registry() {
  // Never freed, so class records and their names stay valid until the process exits.
  static Registry* instance = new Registry;
  return *instance;
}

// A selector that is absent yields an objc_method with a null imp, which callers test for.
objc_method find(const MethodMap& map, SEL selector) {
  auto found = map.find(selector);
  return found == map.end() ? objc_method{} : found->second;
}

}  // namespace

struct objc_class::Tables {
  mutable std::shared_mutex lock;
  MethodMap instanceMethods;
  MethodMap classMethods;
};

objc_class::objc_class(std::string className, Class super)
    : name(std::move(className)), superclass(super), tables_(std::make_unique<Tables>()) {}
objc_class::~objc_class() = default;

bool objc_class::isSubclassOf(const objc_class* other) const {
  for (const objc_class* cls = this; cls; cls = cls->superclass)
    if (cls == other) return true;
  return false;
}

// The first class on the chain that has the selector wins, so a subclass entry shadows its
// superclass's. Each class's lock is held only while its own table is searched.
objc_method objc_class::findInstanceMethod(SEL selector) const {
  for (const objc_class* cls = this; cls; cls = cls->superclass) {
    std::shared_lock guard(cls->tables_->lock);
    if (auto method = find(cls->tables_->instanceMethods, selector); method.imp) return method;
  }
  return {};
}

objc_method objc_class::findClassMethod(SEL selector) const {
  for (const objc_class* cls = this; cls; cls = cls->superclass) {
    std::shared_lock guard(cls->tables_->lock);
    if (auto method = find(cls->tables_->classMethods, selector); method.imp) return method;
  }
  return {};
}

void objc_class::addInstanceMethod(SEL selector, objc_method method) {
  std::unique_lock guard(tables_->lock);
  // insert_or_assign replaces any method already entered under the same selector in this class.
  tables_->instanceMethods.insert_or_assign(std::string(selector), method);
}

void objc_class::addClassMethod(SEL selector, objc_method method) {
  std::unique_lock guard(tables_->lock);
  tables_->classMethods.insert_or_assign(std::string(selector), method);
}

bool class_respondsToSelector(Class cls, SEL selector) { return cls && cls->findInstanceMethod(selector).imp; }
bool class_respondsToClassSelector(Class cls, SEL selector) { return cls && cls->findClassMethod(selector).imp; }

Class objc_lookUpClass(std::string_view name) {
  auto& reg = registry();
  std::shared_lock guard(reg.lock);
  auto found = reg.byName.find(name);
  return found == reg.byName.end() ? nullptr : found->second;
}

Class objc_getClass(const char* name) { return name ? objc_lookUpClass(name) : nullptr; }
const char* class_getName(Class cls) { return cls ? cls->name.c_str() : "nil"; }
Class class_getSuperclass(Class cls) { return cls ? cls->superclass : nullptr; }

Class objc_allocateClassPair(Class superclass, const char* name) {
  // Refuses a null or empty name, or one already registered, by returning null.
  if (!name || !*name || objc_lookUpClass(name)) return nullptr;
  return new objc_class(name, superclass);
}

void objc_registerClassPair(Class cls) {
  if (!cls) return;
  auto& reg = registry();
  std::unique_lock guard(reg.lock);
  // emplace leaves an existing entry with the same name untouched.
  reg.byName.emplace(cls->name, cls);
}

namespace zvk::runtime {

Class defineNativeClass(const char* name, Class superclass) {
  Class cls = objc_allocateClassPair(superclass, name);
  if (!cls) {
    // A duplicate class name ends the process through stdio and abort, without raising an
    // NSException.
    std::fprintf(stderr, "objc: class %s is defined twice\n", name);
    std::abort();
  }
  objc_registerClassPair(cls);
  return cls;
}

void raiseUnrecognizedSelector(const NSObject* receiver, std::string_view selector) {
  // %.*s with the size is used because the selector is a string_view and need not end in a null
  // character.
  NSException::raise(NSInvalidArgumentException, "-[%s %.*s]: unrecognized selector sent to instance %p",
                     class_getName(receiver->getClass()), static_cast<int>(selector.size()), selector.data(),
                     static_cast<const void*>(receiver));
}

void raiseUnrecognizedClassSelector(Class receiver, std::string_view selector) {
  NSException::raise(NSInvalidArgumentException, "+[%s %.*s]: unrecognized selector sent to class %p",
                     class_getName(receiver), static_cast<int>(selector.size()), selector.data(),
                     static_cast<const void*>(receiver));
}

void raiseSignatureMismatch(Class cls, std::string_view selector) {
  NSException::raise(NSInvalidArgumentException, "%s %.*s: method called with a signature it was not registered with",
                     class_getName(cls), static_cast<int>(selector.size()), selector.data());
}

}  // namespace zvk::runtime
