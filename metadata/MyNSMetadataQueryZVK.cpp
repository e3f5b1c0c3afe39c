// The run-time class "MyNSMetadataQueryZVK": a metadata query that turns its own notifications
// into calls of its host object's event handlers.
#include "metadata/MyNSMetadataQueryZVK.h"

#include <array>

#include "metadata/MetadataKeys.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"
#include "plugin/ClassRecords.h"
#include "plugin/ClassRegistration.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {
namespace {

constexpr const char* kClassName = "MyNSMetadataQueryZVK";
constexpr SEL kCallWithNotification = "call:withNotification:";

// The query's notifications in event order, with the selector that receives each.
struct ObservedNotification {
  SEL selector;
  NSString* const* name;
};
const std::array<ObservedNotification, kQueryEventCount> kObservedNotifications = std::to_array<ObservedNotification>({
    {"NSMetadataQueryDidStartGatheringNotification:", &NSMetadataQueryDidStartGatheringNotification},
    {"NSMetadataQueryGatheringProgressNotification:", &NSMetadataQueryGatheringProgressNotification},
    {"NSMetadataQueryDidFinishGatheringNotification:", &NSMetadataQueryDidFinishGatheringNotification},
    {"NSMetadataQueryDidUpdateNotification:", &NSMetadataQueryDidUpdateNotification},
});

// An event handler of the query class: the host object, then the wrapped notification.
using EventHandler = void (*)(REALobject instance, REALobject notification);

EventHandler eventHandler(REALobject instance, int event) {
  return reinterpret_cast<EventHandler>(REALGetEventInstance(instance, NSMetadataQueryZVKEventIdentifier(event)));
}

// The receiver of a run-time method as the C++ query it must be. An object given this class by
// other means does not understand the method.
MyNSMetadataQueryZVK* receiverOf(NSObject* self, SEL selector) {
  auto* query = dynamic_cast<MyNSMetadataQueryZVK*>(self);
  if (query == nullptr) zvk::runtime::raiseUnrecognizedSelector(self, selector);
  return query;
}

}  // namespace

Class MyNSMetadataQueryZVK::runtimeClass() {
  static const Class cls = makeRuntimeClass();
  return cls;
}

Class MyNSMetadataQueryZVK::makeRuntimeClass() {
  // Another copy of the plug-in in the process may have made it already.
  if (Class existing = objc_lookUpClass(kClassName)) return existing;
  Class cls = objc_allocateClassPair(NSMetadataQuery::classObject(), kClassName);
  class_addMethod(cls, "copyWithZone:", &copyWithZoneMethod);
  class_addMethod(cls, kCallWithNotification, &callWithNotificationMethod);
  [cls]<size_t... Event>(std::index_sequence<Event...>) {
    (class_addMethod(cls, kObservedNotifications[Event].selector, &notificationMethod<Event>), ...);
  }
  (std::make_index_sequence<kQueryEventCount>());
  class_addMethod(cls, "unsetup", &unsetupMethod);
  class_addMethod(cls, "dealloc", &deallocMethod);
  class_addMethod(cls, "initWithTarget:", &initWithTargetMethod);
  objc_registerClassPair(cls);
  return cls;
}

MyNSMetadataQueryZVK* MyNSMetadataQueryZVK::alloc() {
  auto* query = new MyNSMetadataQueryZVK();
  query->setClass(runtimeClass());
  return query;
}

// The plain query's initialisation ran when the object was made (alloc).
MyNSMetadataQueryZVK* MyNSMetadataQueryZVK::initWithTarget(REALobject target) {
  instance_ = target;
  if (target == nullptr) return this;
  // Only the events with a handler now are ever observed: the set is fixed from here on.
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  for (int event = 0; event < static_cast<int>(kObservedNotifications.size()); ++event) {
    const ObservedNotification& observed = kObservedNotifications[event];
    NSString* name = weakConstant(observed.name);
    // A nil name would observe every notification of the query: a notification the platform
    // does not name is not observed at all.
    if (name == nullptr || eventHandler(target, event) == nullptr) continue;
    center->addObserver(this, observed.selector, name, this);
  }
  return this;
}

void MyNSMetadataQueryZVK::callWithNotification(int event, NSNotification* notification) {
  try {
    REALobject target = instance_;
    if (target == nullptr || event < 0 || event >= static_cast<int>(kObservedNotifications.size())) return;
    // Looked up at every notification: a handler detached since construction is not called.
    EventHandler handler = eventHandler(target, event);
    if (handler == nullptr) return;
    // Keeps the host object alive while its handler runs, even if the handler drops it; it is
    // unlocked after the wrapped notification.
    const auto locked = HostRef<REALobject>::retain(target);
    // Nil without the sibling plug-in's notification class; the event fires all the same.
    const auto wrapped = HostRef<REALobject>::adopt(NewNSNotificationZVK(notification));
    handler(target, wrapped.get());
  } catch (...) {
    // The notification is consumed: the poster is no host program that could handle it, and
    // nothing may unwind into the platform's delivery (or a host event loop beneath it).
    LogEscapedException();
  }
}

void MyNSMetadataQueryZVK::unsetup() {
  if (instance_ == nullptr) return;
  instance_ = nullptr;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  for (const ObservedNotification& observed : kObservedNotifications) {
    // An absent name removes every entry of the query: all of them are this class's own.
    center->removeObserver(this, weakConstant(observed.name), this);
  }
}

void MyNSMetadataQueryZVK::dealloc() {
  unsetup();
  NSMetadataQuery::dealloc();
}

NSObject* MyNSMetadataQueryZVK::copyWithZoneMethod(NSObject* self, void*) {
  // A copy of the query is the query.
  return self->retain();
}

void MyNSMetadataQueryZVK::callWithNotificationMethod(NSObject* self, int event, NSNotification* notification) {
  receiverOf(self, kCallWithNotification)->callWithNotification(event, notification);
}

template <int Event>
void MyNSMetadataQueryZVK::notificationMethod(NSObject* self, NSNotification* notification) {
  objc_msgSend<void(int, NSNotification*)>(self, kCallWithNotification, Event, notification);
}

void MyNSMetadataQueryZVK::unsetupMethod(NSObject* self) { receiverOf(self, "unsetup")->unsetup(); }

void MyNSMetadataQueryZVK::deallocMethod(NSObject* self) { receiverOf(self, "dealloc")->dealloc(); }

NSObject* MyNSMetadataQueryZVK::initWithTargetMethod(NSObject* self, REALobject target) {
  return receiverOf(self, "initWithTarget:")->initWithTarget(target);
}

}  // namespace zvk::plugin
