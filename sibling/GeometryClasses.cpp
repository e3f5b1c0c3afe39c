// "NSRectZVK", "NSSizeZVK", "NSPointZVK" and "NSRangeZVK": geometry values held in the instance
// data as 32-bit fields, read and written by the host directly.
#include <array>
#include <cstdint>

#include "sibling/SiblingClasses.h"

namespace zvk::sibling {

namespace {

// Every field takes four bytes, so offsets run 0, 4, 8 and 12; a rect's Height sits at byte 12.
constexpr Word kFieldBytes = 4;
// Single and UInt32 host fields both match this width, which keeps the offsets valid for either
// type.
static_assert(sizeof(float) == kFieldBytes && sizeof(uint32_t) == kFieldBytes);

REALproperty rectProperties[] = {
    directProperty("X", "Single", 0 * kFieldBytes),
    directProperty("Y", "Single", 1 * kFieldBytes),
    directProperty("Width", "Single", 2 * kFieldBytes),
    directProperty("Height", "Single", 3 * kFieldBytes),
};
REALproperty sizeProperties[] = {
    directProperty("Width", "Single", 0 * kFieldBytes),
    directProperty("Height", "Single", 1 * kFieldBytes),
};
REALproperty pointProperties[] = {
    directProperty("X", "Single", 0 * kFieldBytes),
    directProperty("Y", "Single", 1 * kFieldBytes),
};
REALproperty rangeProperties[] = {
    directProperty("Location", "UInt32", 0 * kFieldBytes),
    directProperty("Length", "UInt32", 1 * kFieldBytes),
};

template <size_t Fields>
REALclassDefinition geometryClass(const char* name, REALproperty (&fields)[Fields]) {
  // The data size follows the field count: four fields give 16 bytes for NSRectZVK, and two fields
  // give 8 for each of the others.
  return ClassRecord(name, nullptr, Fields * kFieldBytes).properties(fields);
}

REALclassDefinition NSRectZVKClass = geometryClass("NSRectZVK", rectProperties);
REALclassDefinition NSSizeZVKClass = geometryClass("NSSizeZVK", sizeProperties);
REALclassDefinition NSPointZVKClass = geometryClass("NSPointZVK", pointProperties);
REALclassDefinition NSRangeZVKClass = geometryClass("NSRangeZVK", rangeProperties);

// None of these classes has a superclass, so their order here sets no registration constraint.
const auto kRecords =
    std::to_array<REALclassDefinition*>({&NSRectZVKClass, &NSSizeZVKClass, &NSPointZVKClass, &NSRangeZVKClass});

}  // namespace

std::span<REALclassDefinition* const> geometryClassRecords() { return kRecords; }

}  // namespace zvk::sibling
