// Calls a plug-in or host function through libffi with arguments and result of any value kind.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "host/declarations/ValueType.h"
#include "include/zvk/plugin_records.h"

namespace zvk::host {

// Calls of up to this many arguments (nearly all) keep their tables on the stack.
constexpr size_t kInlineArguments = 8;

// A table of `count` entries for one call: on the stack up to kInlineArguments, else on the heap.
template <class T>
class ArgumentTable {
 public:
  explicit ArgumentTable(size_t count) {
    if (count > kInlineArguments) heap_.resize(count);
  }
  ArgumentTable(const ArgumentTable&) = delete;
  ArgumentTable& operator=(const ArgumentTable&) = delete;
  T* data() { return heap_.empty() ? inline_ : heap_.data(); }
  T& operator[](size_t index) { return data()[index]; }

 private:
  T inline_[kInlineArguments] = {};
  std::vector<T> heap_;
};

// Each argument passes as its own type; the result comes back as `result` (Void: none).
RawValue invoke(zvk::abi::Proc function, ValueType result, std::span<const RawValue> arguments);

}  // namespace zvk::host
