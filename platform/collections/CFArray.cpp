// CoreFoundation's array functions over NSArray.
#include "platform/collections/CFArray.h"

namespace {
// Every element is treated as a platform object; the helpers below only reinterpret the pointer.
const NSObject* asObject(const void* item) { return static_cast<const NSObject*>(item); }
const void* retainObject(CFAllocatorRef, const void* item) { return const_cast<NSObject*>(asObject(item))->retain(); }
void releaseObject(CFAllocatorRef, const void* item) { const_cast<NSObject*>(asObject(item))->release(); }
const NSString* describeObject(const void* item) {
  NSString* text = asObject(item)->description();
  return text ? static_cast<const NSString*>(text->copy()) : nullptr;
}
// Identity is checked first, so isEqual is only sent when the two pointers differ.
Boolean objectsEqual(const void* a, const void* b) { return a == b || asObject(a)->isEqual(asObject(b)); }

NSObject* mutableObject(const void* item) { return const_cast<NSObject*>(asObject(item)); }
}  // namespace

// CFArrayCreate and CFArrayCreateMutable compare callbacks by address against this table, so a
// caller's own table with the same functions is refused.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, &retainObject, &releaseObject, &describeObject, &objectsEqual};

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count, const CFArrayCallBacks* callBacks) {
  // A negative count or any other callback table returns NULL before anything is allocated.
  if (callBacks != &kCFTypeArrayCallBacks || count < 0) return nullptr;
  std::vector<NSObject*> objects;
  objects.reserve(static_cast<size_t>(count));
  for (CFIndex i = 0; i < count; ++i) {
    // Checked here so a NULL element returns NULL instead of reaching the NSArray constructor,
    // which raises on nil.
    if (!values[i]) return nullptr;
    objects.push_back(mutableObject(values[i]));
  }
  return new NSArray(objects);
}

// The capacity is only a hint.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks) {
  return callBacks == &kCFTypeArrayCallBacks ? new NSMutableArray() : nullptr;
}

CFIndex CFArrayGetCount(CFArrayRef array) { return array ? static_cast<CFIndex>(array->count()) : 0; }

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  // A negative index becomes a huge unsigned value, so objectAtIndex raises the range error
  // instead of reading before the start.
  return array ? array->objectAtIndex(static_cast<NSUInteger>(index)) : nullptr;
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
  // A NULL value reaches addObject as nil and raises; a NULL array is ignored.
  if (array) array->addObject(mutableObject(value));
}
