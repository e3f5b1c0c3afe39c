// The object runtime's class records: names, superclasses, and method tables that any library
// may add to at run time (selectors looked up by name, notification handlers, class methods
// that a plug-in adds to a platform class).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#define ZVK_EXPORT __attribute__((visibility("default")))

using NSInteger = intptr_t;
using NSUInteger = uintptr_t;
constexpr NSInteger NSIntegerMax = INTPTR_MAX;
constexpr NSUInteger NSNotFound = static_cast<NSUInteger>(NSIntegerMax);

class NSObject;
class NSString;
struct objc_class;
using Class = objc_class*;
using id = NSObject*;
using SEL = std::string_view;

// A method implementation, stored type-erased together with the type of the function it was
// registered as, so that a call through the wrong signature is refused instead of corrupting.
using IMP = void (*)();
struct objc_method {
  IMP imp = nullptr;
  const std::type_info* signature = nullptr;
};

struct ZVK_EXPORT objc_class {
  objc_class(std::string name, Class superclass);
  ~objc_class();
  objc_class(const objc_class&) = delete;
  objc_class& operator=(const objc_class&) = delete;

  const std::string name;
  const Class superclass;  // null for a root class

  bool isSubclassOf(const objc_class* other) const;  // true for itself

  // Searches this class, then its superclasses.
  objc_method findInstanceMethod(SEL selector) const;
  objc_method findClassMethod(SEL selector) const;
  // Adding replaces a method of the same selector on this class.
  void addInstanceMethod(SEL selector, objc_method method);
  void addClassMethod(SEL selector, objc_method method);

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

// The registry of classes by name. Unknown names give null.
ZVK_EXPORT Class objc_getClass(const char* name);
ZVK_EXPORT Class objc_lookUpClass(std::string_view name);
ZVK_EXPORT const char* class_getName(Class cls);
ZVK_EXPORT Class class_getSuperclass(Class cls);

// Defines a class at run time: allocate, add methods, register. Allocation fails (null) when the
// name is taken. Until it is registered, the class cannot be found by name.
ZVK_EXPORT Class objc_allocateClassPair(Class superclass, const char* name);
ZVK_EXPORT void objc_registerClassPair(Class cls);

namespace zvk::runtime {
// Registers a class implemented in C++ (see ZVK_CLASS); a taken name is a programming error.
ZVK_EXPORT Class defineNativeClass(const char* name, Class superclass);
[[noreturn]] ZVK_EXPORT void raiseUnrecognizedSelector(const NSObject* receiver, std::string_view selector);
[[noreturn]] ZVK_EXPORT void raiseUnrecognizedClassSelector(Class receiver, std::string_view selector);
[[noreturn]] ZVK_EXPORT void raiseSignatureMismatch(Class cls, std::string_view selector);
}  // namespace zvk::runtime

// Typed method tables. An instance method takes its receiver as the first parameter, a class
// method its class. Registering through these templates records the signature; calling through
// objc_msgSend / objc_msgSendClass checks it.
template <class R, class... A>
bool class_addMethod(Class cls, SEL selector, R (*imp)(NSObject*, A...)) {
  if (!cls) return false;
  cls->addInstanceMethod(selector, {reinterpret_cast<IMP>(imp), &typeid(imp)});
  return true;
}
template <class R, class... A>
bool class_addClassMethod(Class cls, SEL selector, R (*imp)(Class, A...)) {
  if (!cls) return false;
  cls->addClassMethod(selector, {reinterpret_cast<IMP>(imp), &typeid(imp)});
  return true;
}
ZVK_EXPORT bool class_respondsToSelector(Class cls, SEL selector);
ZVK_EXPORT bool class_respondsToClassSelector(Class cls, SEL selector);
