// Notifications and the default notification centre. Delivery is synchronous, on the posting
// thread, to each matching observer in the order it was added. Observers are not retained
// (their owners remove them before they go); block observers' tokens are kept until removed.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/runtime/Ref.h"
#include "platform/text/NSString.h"

class NSDictionary;

class ZVK_EXPORT NSNotification : public NSObject {
  ZVK_CLASS(NSNotification, NSObject)
 public:
  NSNotification(NSString* name, NSObject* object, NSDictionary* userInfo);
  // Autoreleased.
  static NSNotification* notificationWithName(NSString* name, NSObject* object, NSDictionary* userInfo = nullptr);

  NSString* name() const { return name_; }
  NSObject* object() const { return object_; }
  NSDictionary* userInfo() const { return userInfo_; }
  NSString* description() const override;

 protected:
  ~NSNotification() override;

 private:
  NSString* name_;
  NSObject* object_;
  NSDictionary* userInfo_;
};

class ZVK_EXPORT NSNotificationCenter : public NSObject {
  ZVK_CLASS(NSNotificationCenter, NSObject)
 public:
  NSNotificationCenter();
  static NSNotificationCenter* defaultCenter();

  // The observer receives `selector` (a run-time method `void (*)(NSObject*, NSNotification*)`
  // of its class) for notifications of `name` (nil: any) posted by `object` (nil: any sender).
  void addObserver(NSObject* observer, SEL selector, NSString* name, NSObject* object);
  // Returns the observer token (retained by the centre until removeObserver(token)).
  NSObject* addObserverForName(NSString* name, NSObject* object, std::function<void(NSNotification*)> handler);
  // Removes the observer's entries matching name and object (nil matches all). An entry
  // removed while a post is delivering is not called afterwards.
  void removeObserver(NSObject* observer, NSString* name = nullptr, NSObject* object = nullptr);

  void postNotification(NSNotification* notification);
  // Whether a notification of this name from this sender would reach anyone: for a poster that
  // would otherwise make a costly userInfo nobody reads.
  bool hasObserver(NSString* name, const NSObject* object);
  void postNotificationName(NSString* name, NSObject* object, NSDictionary* userInfo = nullptr);

 protected:
  ~NSNotificationCenter() override;

 private:
  struct Observation;
  void addObservation(NSObject* observer, SEL selector, NSString* name, NSObject* object, Ref<NSObject> ownedToken);
  std::mutex lock_;
  std::vector<std::shared_ptr<Observation>> observations_;
};
