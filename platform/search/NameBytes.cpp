// Name bytes: inside up to 15, else in a block of their own.
#include "platform/search/NameBytes.h"

#include <cstring>
#include <utility>

namespace zvk::search {

// Takes all 16 bytes, including a block pointer when the name is outside. Then it marks other as
// empty inside, so other's destructor does not free the block this object now owns.
NameBytes::NameBytes(NameBytes&& other) noexcept {
  std::memcpy(storage_, other.storage_, sizeof storage_);
  other.setInside(0);
}

NameBytes& NameBytes::operator=(const NameBytes& other) {
  if (this != &other) assign(other.view());
  return *this;
}

// Without the self check, release would free the block before the memcpy copied its now dangling
// pointer back.
NameBytes& NameBytes::operator=(NameBytes&& other) noexcept {
  if (this == &other) return *this;
  release();
  std::memcpy(storage_, other.storage_, sizeof storage_);
  other.setInside(0);
  return *this;
}

// Only an outside block is freed. Afterwards the object is an empty inside name.
void NameBytes::release() {
  if (!outside()) return;
  char* bytes;
  std::memcpy(&bytes, storage_, sizeof bytes);
  delete[] bytes;
  setInside(0);
}

void NameBytes::assign(std::string_view bytes) {
  // Copied before the old bytes go: `bytes` may view them.
  if (bytes.size() <= kInside) {
    // The bytes go to the stack before release, because bytes may view this object's own storage
    // or block.
    unsigned char copy[kInside];
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    release();
    std::memcpy(storage_, copy, bytes.size());
    setInside(bytes.size());
    return;
  }
  // The new block is filled before the old one is released, for the same reason.
  char* block = new char[bytes.size()];
  std::memcpy(block, bytes.data(), bytes.size());
  release();
  auto size = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(storage_, &block, sizeof block);
  std::memcpy(storage_ + sizeof block, &size, sizeof size);
  // Inside markers run from 0 to 15, so 0xFF cannot be mistaken for one.
  storage_[kInside] = kOutside;
}

std::string_view NameBytes::view() const {
  // Example: 5 bytes inside leave storage_[15] at 10, so the view's length is 15 - 10 = 5.
  if (!outside()) return {reinterpret_cast<const char*>(storage_), kInside - storage_[kInside]};
  const char* bytes;
  std::uint32_t size;
  std::memcpy(&bytes, storage_, sizeof bytes);
  std::memcpy(&size, storage_ + sizeof bytes, sizeof size);
  return {bytes, size};
}

}  // namespace zvk::search
