// Boxed C values: NSValue holds the bytes of one value together with its type encoding (the
// compiler's @encode string), so geometry structs and pointers can travel through collections.
#pragma once

#include "platform/text/NSString.h"
#include "platform/values/geometry.h"

// The encodings of the geometry structs, as the platform spells them.
#define ZVK_ENCODING_NSPOINT "{_NSPoint=ff}"
#define ZVK_ENCODING_NSSIZE "{_NSSize=ff}"
#define ZVK_ENCODING_NSRECT "{_NSRect=" ZVK_ENCODING_NSPOINT ZVK_ENCODING_NSSIZE "}"
#define ZVK_ENCODING_NSRANGE "{_NSRange=II}"

// Reads the first type of an encoding; gives the text after it and, when asked, the type's size
// and alignment on this machine. Raises NSInvalidArgumentException for an encoding it cannot
// size (malformed, a struct without fields, a bit field).
ZVK_EXPORT const char* NSGetSizeAndAlignment(const char* typePtr, NSUInteger* sizep, NSUInteger* alignp);

// NSValue itself is the interface; values made by its factories are of a private subclass, and
// NSNumber is the other subclass.
class ZVK_EXPORT NSValue : public NSObject {
  ZVK_CLASS(NSValue, NSObject)
 public:
  // Autoreleased factories. The encoding must describe exactly one type; its size decides how
  // many bytes are copied. Raises NSInvalidArgumentException for a null or unusable encoding.
  static NSValue* valueWithBytes(const void* value, const char* objCType);
  static NSValue* value(const void* bytes, const char* objCType) { return valueWithBytes(bytes, objCType); }
  static NSValue* valueWithPoint(NSPoint point);
  static NSValue* valueWithSize(NSSize size);
  static NSValue* valueWithRect(NSRect rect);
  static NSValue* valueWithRange(NSRange range);
  // The pointer itself is the value ("^v"); nothing is retained.
  static NSValue* valueWithPointer(const void* pointer);
  static NSValue* valueWithNonretainedObject(const NSObject* object);

  virtual const char* objCType() const = 0;
  // Copies the value; size must be the value's size exactly (NSInvalidArgumentException).
  void getValue(void* buffer, NSUInteger size) const;
  // Copies the value; the buffer must hold valueSize() bytes.
  void getValue(void* buffer) const;
  NSUInteger valueSize() const { return storedSize(); }

  // The stored struct when the value was made with that struct's encoding; zero otherwise.
  NSPoint pointValue() const;
  NSSize sizeValue() const;
  NSRect rectValue() const;
  NSRange rangeValue() const;
  // Null unless the value holds a pointer-sized value of a pointer or object encoding.
  void* pointerValue() const;
  NSObject* nonretainedObjectValue() const;

  // Same encoding and same bytes (numbers compare as numbers, see NSNumber).
  virtual bool isEqualToValue(const NSValue* other) const;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  // "NSRect: {{1, 2}, {3, 4}}", "NSSize: {3, 4}", "NSPoint: {1, 2}", "NSRange: {5, 10}";
  // other values print their bytes, "<01000000 02000000>".
  NSString* description() const override;

 protected:
  NSValue() = default;
  virtual const void* storedBytes() const = 0;
  virtual NSUInteger storedSize() const = 0;
};
