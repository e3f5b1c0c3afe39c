#include "platform/runtime/KeyValueAccessors.h"

#include <typeinfo>

namespace zvk::runtime {

namespace {
// Selectors are ASCII and short: a key that is neither names no accessor, and the common key
// is looked up without a heap allocation.
constexpr size_t kLongestKey = 96;
}  // namespace

void registerKeyValueAccessors(Class cls, std::initializer_list<KeyValueAccessor> accessors) {
  for (const KeyValueAccessor& accessor : accessors) class_addMethod(cls, accessor.key, accessor.get);
}

KeyValueGetter findKeyValueAccessor(Class cls, std::u16string_view characters) {
  if (!cls) return nullptr;
  if (characters.empty() || characters.size() > kLongestKey) return nullptr;
  char selector[kLongestKey];
  for (size_t i = 0; i < characters.size(); ++i) {
    char16_t c = characters[i];
    if (c == 0 || c >= 0x80) return nullptr;
    selector[i] = static_cast<char>(c);
  }
  objc_method method = cls->findInstanceMethod(SEL(selector, characters.size()));
  if (!method.imp || *method.signature != typeid(KeyValueGetter)) return nullptr;
  return reinterpret_cast<KeyValueGetter>(method.imp);
}

}  // namespace zvk::runtime
