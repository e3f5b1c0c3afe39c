// The query a NSMetadataQueryZVK host object wraps: a metadata query of the run-time class
// "MyNSMetadataQueryZVK" that observes its own four notifications and fires the matching events
// of the host object it points back to.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/events/NSNotification.h"
#include "platform/search/NSMetadataQuery.h"

namespace zvk::plugin {

// The run-time class's instance methods, in the order they are added:
//   copyWithZone:                                   NSObject* (void* zone): the query, retained
//   call:withNotification:                          void (int event, NSNotification*): fires the event
//   NSMetadataQueryDidStartGatheringNotification:   void (NSNotification*): event 0
//   NSMetadataQueryGatheringProgressNotification:   void (NSNotification*): event 1
//   NSMetadataQueryDidFinishGatheringNotification:  void (NSNotification*): event 2
//   NSMetadataQueryDidUpdateNotification:           void (NSNotification*): event 3
//   unsetup                                         void (): detaches it from its host object
//   dealloc                                         void (): unsetup, then the superclass's dealloc
//   initWithTarget:                                 NSObject* (REALobject): attaches it and observes
class MyNSMetadataQueryZVK : public NSMetadataQuery {
 public:
  // The class "MyNSMetadataQueryZVK", a subclass of NSMetadataQuery made at run time once (from
  // any thread).
  static Class runtimeClass();
  // "alloc": a query of that class (+1), initialised as a plain query and attached to nothing;
  // initWithTarget: comes next.
  static MyNSMetadataQueryZVK* alloc();

  // The host object whose events it fires (no host reference held); null when detached.
  REALobject instance() const { return instance_; }

  // Set while the last search scopes the host asked for could not be set: the query then refuses
  // to start, since the scopes it still holds may be wider than those asked for.
  bool scopesRefused() const { return scopesRefused_; }
  void setScopesRefused(bool refused) { scopesRefused_ = refused; }

 protected:
  ~MyNSMetadataQueryZVK() override = default;
  // A query released while still attached detaches itself first.
  void dealloc() override;

 private:
  MyNSMetadataQueryZVK() = default;

  MyNSMetadataQueryZVK* initWithTarget(REALobject target);
  void callWithNotification(int event, NSNotification* notification);
  void unsetup();

  // The run-time methods, each with its receiver first.
  static NSObject* copyWithZoneMethod(NSObject* self, void* zone);
  static void callWithNotificationMethod(NSObject* self, int event, NSNotification* notification);
  template <int Event>
  static void notificationMethod(NSObject* self, NSNotification* notification);
  static void unsetupMethod(NSObject* self);
  static void deallocMethod(NSObject* self);
  static NSObject* initWithTargetMethod(NSObject* self, REALobject target);
  static Class makeRuntimeClass();

  REALobject instance_ = nullptr;
  bool scopesRefused_ = false;
};

}  // namespace zvk::plugin
