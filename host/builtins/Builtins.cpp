// Registration of the built-in classes, from records like plug-ins' own.
#include "host/builtins/Builtins.h"

#include "host/builtins/Records.h"
#include "host/builtins/Variant.h"

namespace zvk::host {

// Allocates a record that is never freed; the callers shown keep it in a function static. The
// record keeps the data pointers of the description's property and method lists, so those lists
// must outlive it, which is why the callers shown pass static arrays.
REALclassDefinition* builtinRecord(const BuiltinClass& description) {
  auto* record = new REALclassDefinition{};
  record->version = zvk::abi::kNewestLayoutVersion;
  record->name = description.name;
  record->superName = description.superName;
  record->dataSize = description.dataSize;
  record->constructor = description.constructor;
  record->destructor = description.destructor;
  record->properties = description.properties.data();
  record->propertyCount = description.properties.size();
  record->methods = description.methods.data();
  record->methodCount = description.methods.size();
  return record;
}

void registerBuiltinRecord(ClassRegistry& classes, REALclassDefinition& record) {
  std::string error;
  // A built-in record is always registered at the newest layout version. A refusal means the
  // host's own table is malformed, so the process stops at once rather than running without the
  // class.
  if (!classes.registerRecord(&record, zvk::abi::kNewestLayoutVersion, true, error)) {
    std::fprintf(stderr, "zvkhost: built-in class refused: %s\n", error.c_str());
    std::abort();
  }
}

// Each registration function shown keeps its record in a function static, so calling this twice
// registers the same record objects again rather than building new ones.
void registerBuiltinClasses(ClassRegistry& classes) {
  registerExceptionClasses(classes);
  registerDateClass(classes);
  registerVariantClass(classes);
  registerDictionaryClass(classes);
  registerMemoryBlockClass(classes);
  registerFolderItemClass(classes);
}

}  // namespace zvk::host
