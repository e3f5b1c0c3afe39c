// The geometry structs of the platform's 32-bit interface: points, sizes, rectangles (float
// coordinates) and ranges (32-bit unsigned), laid out as the plug-in's callers pass them.
#pragma once

#include <cstdint>

// Coordinates are 32-bit floats on the platform this interface was made for.
using CGFloat = float;

struct NSPoint {
  float x;
  float y;
};
struct NSSize {
  float width;
  float height;
};
struct NSRect {
  NSPoint origin;
  NSSize size;
};
struct NSRange {
  uint32_t location;
  uint32_t length;
};

static_assert(sizeof(NSPoint) == 8 && alignof(NSPoint) == 4);
static_assert(sizeof(NSSize) == 8 && alignof(NSSize) == 4);
static_assert(sizeof(NSRect) == 16 && alignof(NSRect) == 4);
static_assert(sizeof(NSRange) == 8 && alignof(NSRange) == 4);

constexpr NSPoint NSMakePoint(float x, float y) { return {x, y}; }
constexpr NSSize NSMakeSize(float width, float height) { return {width, height}; }
constexpr NSRect NSMakeRect(float x, float y, float width, float height) { return {{x, y}, {width, height}}; }
constexpr NSRange NSMakeRange(uint32_t location, uint32_t length) { return {location, length}; }
// One past the range's last index.
constexpr uint32_t NSMaxRange(NSRange range) { return range.location + range.length; }
constexpr bool NSEqualRanges(NSRange a, NSRange b) { return a.location == b.location && a.length == b.length; }
constexpr bool NSEqualPoints(NSPoint a, NSPoint b) { return a.x == b.x && a.y == b.y; }
constexpr bool NSEqualSizes(NSSize a, NSSize b) { return a.width == b.width && a.height == b.height; }
constexpr bool NSEqualRects(NSRect a, NSRect b) {
  return NSEqualPoints(a.origin, b.origin) && NSEqualSizes(a.size, b.size);
}

constexpr NSPoint NSZeroPoint = {0, 0};
constexpr NSSize NSZeroSize = {0, 0};
constexpr NSRect NSZeroRect = {{0, 0}, {0, 0}};
