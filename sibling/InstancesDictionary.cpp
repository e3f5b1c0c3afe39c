// The instances dictionary, shared by every plug-in of the family in the process.
#include "sibling/InstancesDictionary.h"

namespace zvk::sibling {

CFMutableDictionaryRef instancesDictionary() {
  static const CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  return dictionary;
}

REALobject registeredHostObject(const NSObject* object) {
  return static_cast<REALobject>(const_cast<void*>(CFDictionaryGetValue(instancesDictionary(), object)));
}

void enterHostObject(const NSObject* object, REALobject host) {
  CFDictionarySetValue(instancesDictionary(), object, host);
}

void removeHostObject(const NSObject* object) { CFDictionaryRemoveValue(instancesDictionary(), object); }

}  // namespace zvk::sibling
