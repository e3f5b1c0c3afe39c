// Any bytes as a predicate format (and, when that does not parse, as an expression format). What
// parses must print text that parses back to the same text, and both trees must evaluate alike
// against the fixed object.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"

using namespace zvk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  NSString* format = stringFromBytes(data, size);
  std::string source = utf8Of(format);
  try {
    checkRoundTrip(NSPredicate::predicateWithFormat(format), source);
    return 0;
  } catch (NSException*) {
  }
  try {
    checkRoundTrip(NSExpression::expressionWithFormat(format), source);
  } catch (NSException*) {
  }
  return 0;
}
