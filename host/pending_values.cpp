// Temporary host strings and arrays so the object side builds and tests on its own; the strings
// and arrays parts replace this file.
#include <atomic>
#include <string>

#include "host/HostFunctionTable.h"
#include "host/objects/StringAccess.h"

struct REALstringStruct {
  std::atomic<long> references{1};
  std::string bytes;
};
struct REALarrayStruct {
  std::atomic<long> references{1};
  int32_t type;
};

namespace zvk::host {

std::span<const HostFunctionEntry> stringFunctions() { return {}; }
std::span<const HostFunctionEntry> arrayFunctions() { return {}; }

REALstring newHostString(std::string_view utf8) {
  auto* string = new REALstringStruct;
  string->bytes = utf8;
  return string;
}
std::string hostStringUTF8(REALstring string) { return string ? string->bytes : std::string(); }
void lockString(REALstring string) {
  if (string) ++string->references;
}
void unlockString(REALstring string) {
  if (string && --string->references == 0) delete string;
}
intptr_t stringByteLength(REALstring string) { return string ? static_cast<intptr_t>(string->bytes.size()) : 0; }

REALarray newHostArray(int32_t type, intptr_t) {
  auto* array = new REALarrayStruct;
  array->type = type;
  return array;
}
void lockArray(REALarray array) {
  if (array) ++array->references;
}
void unlockArray(REALarray array) {
  if (array && --array->references == 0) delete array;
}

}  // namespace zvk::host
