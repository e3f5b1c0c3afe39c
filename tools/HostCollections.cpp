// Host arrays made from and read into vectors.
#include "tools/HostCollections.h"

#include "host/arrays/HostArray.h"

namespace zvk::tool {

using zvk::host::ArrayRef;
using zvk::host::HostValue;
using zvk::host::ObjectRef;

std::vector<ObjectRef> objectsOf(const HostValue& array) {
  std::vector<ObjectRef> objects;
  // The count is read once, and each element goes through ObjectRef::retain, so the vector holds
  // references of its own.
  for (intptr_t i = 0, count = zvk::host::arrayCount(array.array()); i < count; ++i)
    objects.push_back(ObjectRef::retain(zvk::host::arrayElement<REALobject>(array.array(), i)));
  return objects;
}

HostValue objectArray(const std::vector<ObjectRef>& objects) {
  // The raw pointers stay owned by OBJECTS; they are only handed to newObjectArray.
  std::vector<REALobject> raw;
  for (const ObjectRef& object : objects) raw.push_back(object.get());
  return HostValue(ArrayRef::adopt(zvk::host::newObjectArray(raw)));
}

HostValue stringArray(const std::vector<std::string>& strings) {
  // Wraps the new string array through ArrayRef::adopt, as objectArray does.
  return HostValue(ArrayRef::adopt(zvk::host::newStringArray(strings)));
}

}  // namespace zvk::tool
