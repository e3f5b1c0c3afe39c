// The member shapes the three metadata classes add to the predicate classes' (MemberShapes.h):
// host string arrays filled element by element, and setters that leave an unconstructed query
// alone.
#pragma once

#include "convert/Arrays.h"
#include "predicates/MemberShapes.h"

namespace zvk::plugin::metadata {

using namespace predicates;

// A host string array of the converted elements; a null string is inserted too, so that
// positions match.
template <class Elements, class Convert>
REALarray stringArrayOf(Elements elements, Convert convert) {
  return filledArrayOf(abi::kArrayOfStrings, elements, convert, &REALInsertArrayValueString, &REALUnlockString);
}

// The same for arrays of strings, an element of another kind as a null string (FillStringArray).
template <class Elements>
REALarray stringArrayOf(Elements elements) {
  REALarray array = REALCreateArray(abi::kArrayOfStrings, -1);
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
