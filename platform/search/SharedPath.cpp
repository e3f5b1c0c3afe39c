// Shared paths: one block holding the count of references and the bytes.
#include "platform/search/SharedPath.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace zvk::search {

// One allocation holds the header, the bytes and a trailing NUL. offsetof sizes the header so the
// bytes can run past the one-element array. The reference count starts at 1.
SharedPath::SharedPath(std::string_view bytes) {
  void* memory = ::operator new(offsetof(Block, bytes) + bytes.size() + 1);
  block_ = static_cast<Block*>(memory);
  new (&block_->references) std::atomic<std::uint32_t>(1);
  block_->size = static_cast<std::uint32_t>(bytes.size());
  if (!bytes.empty()) std::memcpy(block_->bytes, bytes.data(), bytes.size());
  block_->bytes[bytes.size()] = 0;
}

// Relaxed ordering is enough here: the new holder already reaches the block through other's
// reference.
SharedPath::SharedPath(const SharedPath& other) noexcept : block_(other.block_) {
  if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
}

SharedPath::~SharedPath() {
  // Only the holder that takes the count from 1 frees the block. acq_rel makes every other
  // holder's use happen before the free. A null block (default or moved-from) does nothing.
  if (!block_ || block_->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  block_->references.~atomic();
  ::operator delete(block_);
}

}  // namespace zvk::search
