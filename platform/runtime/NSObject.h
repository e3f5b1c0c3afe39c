// The root classes of the object runtime. Every platform object is reference counted (atomically:
// search workers create objects) and belongs to a class record of the registry.
//
// Ownership: an object made with `new` or returned by a method named new/alloc/copy/init carries
// one reference for the caller; every other method returns an object the caller does not own
// (autoreleased or borrowed). Ref<T> (Ref.h) is the one RAII owner of a platform reference.
#pragma once

#include <atomic>

#include "platform/runtime/objc.h"

// Declares a class implemented in C++ inside its class body; ZVK_DEFINE_CLASS in one source
// file registers it under its name when the library loads, so it can be found by name at once.
#define ZVK_CLASS(Name, Super) \
 public:                       \
  using super = Super;         \
  static Class classObject();  \
  Class nativeClass() const override { return classObject(); }

#define ZVK_DEFINE_CLASS(Name, Super) ZVK_DEFINE_CLASS_WITH(Name, Super, [](Class) {})

// As ZVK_DEFINE_CLASS, then setup(Class) once: run-time methods such as "compare:", native
// selectors, zvk::runtime::registerBridgedClass.
#define ZVK_DEFINE_CLASS_WITH(Name, Super, setup)                                   \
  Class Name::classObject() {                                                       \
    static const Class cls = [] {                                                   \
      Class defined = zvk::runtime::defineNativeClass(#Name, Super::classObject()); \
      setup(defined);                                                               \
      return defined;                                                               \
    }();                                                                            \
    return cls;                                                                     \
  }                                                                                 \
  [[maybe_unused]] static const Class zvk_registered_##Name = Name::classObject()

class ZVK_EXPORT NSObject {
 public:
  NSObject();
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;

  static Class classObject();

  // Reference counting.
  NSObject* retain();
  void release();
  NSObject* autorelease();
  NSUInteger retainCount() const;

  // "class": the object's class record (a class set at run time wins over the C++ type's).
  // Inline: type tests run per value in predicate evaluation and conversions.
  Class getClass() const { return runtimeClass_ ? runtimeClass_ : nativeClass(); }
  bool isKindOfClass(Class cls) const {
    if (!cls) return false;
    for (Class current = getClass(); current; current = current->superclass)
      if (current == cls) return true;
    return false;
  }
  bool isMemberOfClass(Class cls) const;
  // True for selectors in the class's run-time method tables and the built-in ones registered
  // for its class (see zvk::runtime::registerNativeSelectors).
  bool respondsToSelector(SEL selector) const;

  virtual NSString* description() const;
  virtual bool isEqual(const NSObject* other) const;
  virtual NSUInteger hash() const;
  // "copy": a new reference (+1) to an immutable copy; immutable objects return themselves.
  virtual NSObject* copy() const;

  // Key-value coding: the one interface through which predicates, sorting and searches read
  // values. The default calls the accessor its class table holds for the key
  // (KeyValueAccessors.h) and raises NSUndefinedKeyException through valueForUndefinedKey without one.
  virtual NSObject* valueForKey(NSString* key) const;
  NSObject* valueForKeyPath(NSString* keyPath) const;
  virtual NSObject* valueForUndefinedKey(NSString* key) const;

  // The CoreFoundation type of a bridged object (see CFBase.h); 0 for others. Bridged classes
  // register the selector "_cfTypeID" so that respondsToSelector: answers for them alone.
  virtual uintptr_t _cfTypeID() const { return 0; }

  // Changes the object's class to a run-time defined one (object_setClass).
  void setClass(Class cls) { runtimeClass_ = cls; }

  // Objects alive in the process, singletons and constants aside, for tests that check nothing
  // leaked.
  static long liveObjectCount();

 protected:
  virtual ~NSObject();
  // Frees the object when its last reference goes. Subclasses release what they own in their
  // destructors; dealloc exists so that a class can take over its own disposal.
  virtual void dealloc();
  // Singletons and constants are never freed: retain and release leave them alone, and they
  // do not count as live objects.
  void makeImmortal();
  virtual Class nativeClass() const;

 private:
  std::atomic<NSUInteger> retainCount_{1};
  Class runtimeClass_ = nullptr;
  bool immortal_ = false;
};

// A second root class: its objects do not report themselves kind of NSObject.
class ZVK_EXPORT NSProxy : public NSObject {
 public:
  static Class classObject();

 protected:
  Class nativeClass() const override { return classObject(); }
};

// Autoreleases a +1 object and returns it, typed: the usual form of a factory's result.
template <class T>
T* autoreleased(T* object) {
  if (object) object->autorelease();
  return object;
}

inline Class NSClassFromName(std::string_view name) { return objc_lookUpClass(name); }
ZVK_EXPORT Class NSClassFromString(NSString* name);
ZVK_EXPORT NSString* NSStringFromClass(Class cls);

namespace zvk::runtime {
// Records selectors that a C++ class answers natively, for respondsToSelector:.
ZVK_EXPORT void registerNativeSelectors(Class cls, std::initializer_list<SEL> selectors);
}  // namespace zvk::runtime

// Calls a method found by selector in the receiver's class tables. Signature is the method's
// type without the receiver, e.g. objc_msgSend<void(NSNotification*)>(observer, "noted:", note).
// A nil receiver gives the empty value; an unknown selector raises NSInvalidArgumentException.
template <class Signature>
struct MethodCall;
template <class R, class... A>
struct MethodCall<R(A...)> {
  static R send(NSObject* receiver, SEL selector, A... args) {
    if (!receiver) return R();
    objc_method method = receiver->getClass()->findInstanceMethod(selector);
    if (!method.imp) zvk::runtime::raiseUnrecognizedSelector(receiver, selector);
    using Function = R (*)(NSObject*, A...);
    if (*method.signature != typeid(Function)) zvk::runtime::raiseSignatureMismatch(receiver->getClass(), selector);
    return reinterpret_cast<Function>(method.imp)(receiver, args...);
  }
  static R sendClass(Class receiver, SEL selector, A... args) {
    if (!receiver) return R();
    objc_method method = receiver->findClassMethod(selector);
    if (!method.imp) zvk::runtime::raiseUnrecognizedClassSelector(receiver, selector);
    using Function = R (*)(Class, A...);
    if (*method.signature != typeid(Function)) zvk::runtime::raiseSignatureMismatch(receiver, selector);
    return reinterpret_cast<Function>(method.imp)(receiver, args...);
  }
};
template <class Signature, class... Args>
auto objc_msgSend(NSObject* receiver, SEL selector, Args&&... args) {
  return MethodCall<Signature>::send(receiver, selector, std::forward<Args>(args)...);
}
template <class Signature, class... Args>
auto objc_msgSendClass(Class receiver, SEL selector, Args&&... args) {
  return MethodCall<Signature>::sendClass(receiver, selector, std::forward<Args>(args)...);
}
