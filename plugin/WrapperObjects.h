// Wrapper objects: the platform object a host object of a wrapper class carries ("Handle"), the
// class constructor and destructor functions, and the functions that wrap a platform object as a
// host object, one host object per platform object while it lives.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/collections/NSSortDescriptor.h"
#include "platform/events/NSNotification.h"
#include "platform/runtime/NSObject.h"

namespace zvk::plugin {

// Where the host puts the instance data of every wrapper class, this plug-in's and the sibling
// plug-in's alike (classes without a superclass, and subclasses without data of their own such as
// the predicate subclasses): the byte offset the host wrote into word 4 of the plug-in's own
// registered records. Until one is registered, or when the host registered none, the place every
// host of the family uses (abi::kInstanceDataOffset), so that wrapping the sibling's objects
// still works.
size_t instanceDataOffset();

// The wrapped platform object, or nil. The wrapper owns one retain on it.
NSObject* Handle(REALobject instance);
// Stores `handle` as it is: the caller hands over the retain the wrapper is to own.
void setHandle(REALobject instance, NSObject* handle);

// Class constructor and destructor functions (words 5 and 6 of the five class records with data).
// The constructor only runs CocoaInit; the destructor removes the instance's entry from the
// instances dictionary and releases Handle.
void NSMetadataQueryConstructor(REALobject instance);
void NSMetadataQueryDestructor(REALobject instance);
void NSMetadataItemConstructor(REALobject instance);
void NSMetadataItemDestructor(REALobject instance);
void NSPredicateConstructor(REALobject instance);
void NSPredicateDestructor(REALobject instance);
void NSMetadataQueryResultGroupConstructor(REALobject instance);
void NSMetadataQueryResultGroupDestructor(REALobject instance);
void NSExpressionConstructor(REALobject instance);
void NSExpressionDestructor(REALobject instance);

// The host object wrapping `object`, with one reference for the caller: the one the instances
// dictionary names while it lives (whatever its class), else a new host object of the fixed class
// holding a retain on the object and entered in the dictionary. Null for nil, or when the host
// cannot make the object. The platform object's class is not checked.
REALobject NewNSPredicateZVK(NSObject* predicate);
REALobject NewNSExpressionZVK(NSObject* expression);
REALobject NewNSMetadataItemZVK(NSObject* item);
REALobject NewNSMetadataQueryResultGroupZVK(NSObject* group);
REALobject NewNSNotificationZVK(NSNotification* notification);
REALobject NewNSSortDescriptorZVK(NSSortDescriptor* descriptor);
// The same for a host class given by name: what the instances dictionary names for `object`, else
// a new instance of `hostClass` entered there; null for nil or when the host has no such class.
REALobject NewWrapperZVK(const char* hostClass, NSObject* object);

// A new host object (one reference for the caller) of the host class named after the nearest
// class of `object`'s class chain with "ZVK" appended (class names over 199 characters are
// passed over), holding a retain on the object; null when no such host class exists. The
// instances dictionary is neither asked nor told.
REALobject NewNSObjectZVK(NSObject* object);
// As above for an object that is a kind of `required`; null otherwise, before anything is made.
REALobject NewNSObjectZVK(NSObject* object, Class required);

}  // namespace zvk::plugin
