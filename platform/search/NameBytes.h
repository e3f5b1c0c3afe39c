// A file name's bytes in 16 bytes: up to 15 of them kept inside, longer names in a block of their
// own of exactly their size. A search keeps one for every result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/runtime/objc.h"

namespace zvk::search {

class ZVK_EXPORT NameBytes {
 public:
  NameBytes() { setInside(0); }
  explicit NameBytes(std::string_view bytes) : NameBytes() { assign(bytes); }
  NameBytes(const NameBytes& other) : NameBytes(other.view()) {}
  NameBytes(NameBytes&& other) noexcept;
  NameBytes& operator=(const NameBytes& other);
  NameBytes& operator=(NameBytes&& other) noexcept;
  ~NameBytes() { release(); }

  void assign(std::string_view bytes);
  std::string_view view() const;
  operator std::string_view() const { return view(); }
  const char* data() const { return view().data(); }
  size_t size() const { return view().size(); }
  bool operator==(const NameBytes& other) const { return view() == other.view(); }

 private:
  static constexpr size_t kInside = 15;
  static constexpr unsigned char kOutside = 0xFF;
  // Bytes inside: storage_[15] holds 15 minus their count (so 0, their end, when there are 15).
  // Outside: a pointer and a 32-bit count at the start, storage_[15] is kOutside.
  void setInside(size_t size) { storage_[kInside] = static_cast<unsigned char>(kInside - size); }
  bool outside() const { return storage_[kInside] == kOutside; }
  void release();

  alignas(8) unsigned char storage_[16] = {};
};

}  // namespace zvk::search
