// The member shapes the three metadata classes add to the predicate classes' (MemberShapes.h):
// host string arrays filled element by element, and setters that leave an unconstructed query
// alone.
#pragma once

#include "convert/Arrays.h"
#include "predicates/MemberShapes.h"

namespace zvk::plugin::metadata {

using namespace predicates;

// The element type code of host string arrays.
constexpr int32_t kStringArrayType = 3;

// An empty host string array made before the guard, then filled inside it with `convert(element)`
// for each element of `elements()`, each at the next index; `convert` gives one reference or a
// null string, which is inserted too so that positions match. After a platform exception the
// array holds what was inserted so far.
template <class Elements, class Convert>
REALarray stringArrayOf(Elements elements, Convert convert) {
  REALarray array = REALCreateArray(kStringArrayType, -1);
  guarded([&] {
    NSArray* list = elements();
    if (list == nullptr) return;
    NSEnumerator* enumerator = list->objectEnumerator();
    intptr_t index = 0;
    while (NSObject* element = enumerator->nextObject()) {
      REALstring converted = convert(element);
      REALInsertArrayValueString(array, index++, converted);
      if (converted != nullptr) REALUnlockString(converted);
    }
  });
  return array;
}

// The same for arrays of strings, an element of another kind as a null string (FillStringArray).
template <class Elements>
REALarray stringArrayOf(Elements elements) {
  REALarray array = REALCreateArray(kStringArrayType, -1);
  guarded([&] { FillStringArray(array, elements()); });
  return array;
}

// The setters of the query class: nothing at all while the object holds no query; otherwise
// `body(query)` inside the guard.
template <class Body>
void unlessUnconstructed(REALobject instance, Body body) {
  NSObject* query = Handle(instance);
  if (query == nullptr) return;
  guarded([&] { body(query); });
}

}  // namespace zvk::plugin::metadata
