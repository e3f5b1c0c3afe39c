// Collection descriptions, the nil placeholder and the shared error messages.
#include "platform/collections/CollectionSupport.h"

#include <cstdio>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/collections/NSSet.h"
#include "platform/runtime/NSException.h"
#include "platform/text/NSString.h"
#include "platform/values/NSNull.h"

namespace zvk::collections {

// Level 2 gives eight spaces.
std::u16string indentation(unsigned level) { return std::u16string(4 * size_t(level), u' '); }

namespace {
bool isBareWordCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
}  // namespace

std::u16string quotedIfNeeded(const std::u16string& text) {
  // Empty text is never bare, so it prints as two quote marks; only ASCII letters, digits and
  // underscore count, so x_1 stays as it is while a b is printed in quotes.
  bool bare = !text.empty();
  for (char16_t c : text) bare = bare && isBareWordCharacter(c);
  if (bare) return text;
  std::u16string out = u"\"";
  for (char16_t c : text) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default: out += c;
    }
  }
  out += u'"';
  return out;
}

std::u16string describeAddress(const void* pointer) {
  // The %p form is platform-defined; 40 bytes leave room for a 64-bit address with its angle
  // brackets, and snprintf truncates anything longer.
  char text[40];
  std::snprintf(text, sizeof text, "<%p>", pointer);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string describeElement(const NSObject* object, unsigned level) {
  if (!object) return u"(null)";
  NSString* text;
  // Nested collections are tested before description so that they indent at the caller's level
  // instead of being quoted as one string.
  if (auto* array = dynamic_cast<const NSArray*>(object))
    return array->descriptionWithLocale(nullptr, level)->characters();
  if (auto* dictionary = dynamic_cast<const NSDictionary*>(object))
    return dictionary->descriptionWithLocale(nullptr, level)->characters();
  if (auto* set = dynamic_cast<const NSSet*>(object)) return set->descriptionWithLocale(nullptr, level)->characters();
  text = object->description();
  // An object whose description is nil prints as (null), like a nil element.
  return text ? quotedIfNeeded(text->characters()) : u"(null)";
}

NSObject* nullPlaceholder() { return NSNull::null(); }

void raiseIndexBeyondBounds(const NSObject* receiver, const char* selector, NSUInteger index, NSUInteger count,
                            bool endAllowed) {
  const char* name = class_getName(receiver->getClass());
  // An empty receiver gets the empty-array wording even when endAllowed is set.
  if (count == 0)
    NSException::raise(NSRangeException, "*** -[%s %s]: index %lu beyond bounds for empty array", name, selector,
                       static_cast<unsigned long>(index));
  // With count 3, index 5 reads [0 .. 2], or [0 .. 3] for an insertion where the end is allowed.
  NSException::raise(NSRangeException, "*** -[%s %s]: index %lu beyond bounds [0 .. %lu]", name, selector,
                     static_cast<unsigned long>(index), static_cast<unsigned long>(endAllowed ? count : count - 1));
}

void raiseNilObject(const NSObject* receiver, const char* selector) {
  NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: object cannot be nil",
                     class_getName(receiver->getClass()), selector);
}

}  // namespace zvk::collections
