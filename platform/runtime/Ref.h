// Ref<T>: the one owner of a platform object reference. Adopting takes over a reference the
// caller already holds (+1 results: new, copy, create); retaining takes a new one on a borrowed
// object. release() hands the reference on, e.g. as a function's +1 result.
#pragma once

#include <utility>

#include "platform/runtime/NSObject.h"

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  static Ref adopt(T* object) { return Ref(object); }
  static Ref retain(T* object) {
    if (object) object->retain();
    return Ref(object);
  }

  Ref(const Ref& other) : object_(other.object_) {
    if (object_) object_->retain();
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  Ref(Ref<U>&& other) noexcept : object_(other.release()) {}
  // The new reference is taken before the old one is dropped: dropping may run code that
  // reaches back into this owner's object.
  Ref& operator=(const Ref& other) {
    Ref(other).swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    Ref(std::move(other)).swap(*this);
    return *this;
  }
  ~Ref() {
    if (object_) object_->release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives up ownership without releasing.
  [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }
  // The object autoreleased: the usual form of a result the caller does not own.
  T* autorelease() {
    T* object = release();
    if (object) object->autorelease();
    return object;
  }
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

template <class T>
Ref<T> adopt(T* object) {
  return Ref<T>::adopt(object);
}
template <class T>
Ref<T> retained(T* object) {
  return Ref<T>::retain(object);
}
