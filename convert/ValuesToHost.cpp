// Boxed values of other roots by their type encoding: geometry structs written into the geometry
// host classes' instance data, time values handed to the sibling plug-in's NSValue selectors.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "convert/VariantsToHostSteps.h"
#include "platform/runtime/send.h"
#include "platform/values/NSValue.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {

namespace {

// A new instance of a geometry class with its 32-bit fields written from the start of its data;
// null when the host has no such class.
template <class Field>
REALobject newGeometry(const char* hostClass, std::initializer_list<Field> fields) {
  static_assert(sizeof(Field) == 4);
  REALobject instance = REALnewInstance(hostClass);
  if (instance == nullptr) return nullptr;
  char* data = reinterpret_cast<char*>(instance) + instanceDataOffset();
  for (Field field : fields) {
    std::memcpy(data, &field, sizeof field);
    data += sizeof field;
  }
  return instance;
}

struct GeometryRow {
  const char* objCType;
  REALobject (*convert)(const NSObject* value);
};
constexpr GeometryRow kGeometryRows[] = {
    {ZVK_ENCODING_NSRECT,
     [](const NSObject* value) {
       NSRect rect = send<&NSValue::rectValue>(value);
       return newGeometry<float>("NSRectZVK", {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
     }},
    {ZVK_ENCODING_NSSIZE,
     [](const NSObject* value) {
       NSSize size = send<&NSValue::sizeValue>(value);
       return newGeometry<float>("NSSizeZVK", {size.width, size.height});
     }},
    {ZVK_ENCODING_NSRANGE,
     [](const NSObject* value) {
       NSRange range = send<&NSValue::rangeValue>(value);
       return newGeometry<uint32_t>("NSRangeZVK", {range.location, range.length});
     }},
    {ZVK_ENCODING_NSPOINT,
     [](const NSObject* value) {
       NSPoint point = send<&NSValue::pointValue>(value);
       return newGeometry<float>("NSPointZVK", {point.x, point.y});
     }},
};

// Time values: the sibling plug-in adds these instance methods to NSValue; each gives a host
// object with one reference for the caller.
struct TimeRow {
  const char* objCType;
  SEL selector;
};
constexpr TimeRow kTimeRows[] = {
    {"{?=qll}", "QTTimeValueZVK"},
    {"{?={?=qll}{?=qll}}", "QTTimeRangeValueZVK"},
    {"{?=qiIq}", "CMTimeValueZVK"},
    {"{?={?=qiIq}{?=qiIq}}", "CMTimeRangeValueZVK"},
    {"{?={?={?=qiIq}{?=qiIq}}{?={?=qiIq}{?=qiIq}}}", "CMTimeMappingValueZVK"},
};

bool sameEncoding(const char* type, const char* encoding) {
  return type != nullptr && std::strcmp(type, encoding) == 0;
}

}  // namespace

VariantStep ValueVariant(NSObject* object) {
  if (!object->isKindOfClass(NSValue::classObject())) return std::nullopt;
  const char* type = send<&NSValue::objCType>(object);
  for (const GeometryRow& row : kGeometryRows) {
    if (sameEncoding(type, row.objCType)) return row.convert(object);
  }
  for (const TimeRow& row : kTimeRows) {
    if (!sameEncoding(type, row.objCType)) continue;
    if (!object->respondsToSelector(row.selector)) return nullptr;
    return objc_msgSend<REALobject()>(object, row.selector);
  }
  return nullptr;
}

}  // namespace zvk::plugin
