// An immutable path shared by reference: the folder of every entry a walk finds in it, held once
// however many of its entries become results.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/runtime/objc.h"

namespace zvk::search {

class ZVK_EXPORT SharedPath {
 public:
  SharedPath() = default;
  explicit SharedPath(std::string_view bytes);
  SharedPath(const SharedPath& other) noexcept;
  SharedPath(SharedPath&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedPath& operator=(SharedPath other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedPath();

  std::string_view view() const { return block_ ? std::string_view(block_->bytes, block_->size) : std::string_view(); }
  bool empty() const { return !block_ || block_->size == 0; }
  // The same shared path, not merely equal bytes: a quick check before comparing bytes.
  bool sameAs(const SharedPath& other) const { return block_ == other.block_; }

 private:
  struct Block {
    std::atomic<std::uint32_t> references;
    std::uint32_t size;
    char bytes[1];
  };
  Block* block_ = nullptr;
};

}  // namespace zvk::search
