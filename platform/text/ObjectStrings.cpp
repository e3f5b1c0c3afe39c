// The members of the root class that speak in strings: its description, key-value coding by key
// and key path, and class names as strings. NSObject is declared in the runtime, beneath strings;
// these bodies live here, on the floor that owns NSString.
#include "platform/runtime/KeyValueAccessors.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSObject.h"
#include "platform/text/NSString.h"

namespace zvk::runtime {
NSObject* descriptionValue(NSObject* receiver) { return accessorOf<&NSObject::description>(receiver); }
}  // namespace zvk::runtime

NSString* NSObject::description() const {
  return NSString::stringWithFormat("<%s: %p>", class_getName(getClass()), static_cast<const void*>(this));
}

NSObject* NSObject::valueForKey(NSString* key) const {
  if (key) {
    if (zvk::runtime::KeyValueGetter get = zvk::runtime::findKeyValueAccessor(getClass(), key->characters()))
      return get(const_cast<NSObject*>(this));
  }
  return valueForUndefinedKey(key);
}

NSObject* NSObject::valueForUndefinedKey(NSString* key) const {
  NSException::raise(NSUndefinedKeyException,
                     "[<%s %p> valueForUndefinedKey:]: this class is not key value coding-compliant for the key %s.",
                     class_getName(getClass()), static_cast<const void*>(this), key ? key->UTF8String() : "(null)");
}

NSObject* NSObject::valueForKeyPath(NSString* keyPath) const {
  if (!keyPath) return valueForKey(nullptr);
  const std::u16string& path = keyPath->characters();
  size_t dot = path.find(u'.');
  if (dot == std::u16string::npos) return valueForKey(keyPath);
  NSString* first = NSString::stringWithCharacters(path.data(), dot);
  NSObject* value = valueForKey(first);
  if (!value) return nullptr;
  return value->valueForKeyPath(NSString::stringWithCharacters(path.data() + dot + 1, path.size() - dot - 1));
}

Class NSClassFromString(NSString* name) { return name ? objc_lookUpClass(name->UTF8String()) : nullptr; }
NSString* NSStringFromClass(Class cls) { return cls ? NSString::stringWithUTF8String(cls->name.c_str()) : nullptr; }
