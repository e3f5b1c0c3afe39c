// Host strings built from bytes in any encoding the plug-in meets, the way each host version
// can build them; the frame's own messages (host exceptions) are made with it too.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "include/zvk/host_functions.h"

namespace zvk::plugin {

// The encoding numbers host strings are tagged with (CoreFoundation's).
namespace encodings {
constexpr uint32_t kMacRoman = 0x00000000;
constexpr uint32_t kUTF16 = 0x00000100;
constexpr uint32_t kWindowsLatin1 = 0x00000500;
constexpr uint32_t kASCII = 0x00000600;
constexpr uint32_t kUTF8 = 0x08000100;
constexpr uint32_t kUTF32 = 0x0C000100;
// No encoding known; asked of REALGetStringData it means "the bytes as stored".
constexpr uint32_t kNone = 0x0000FFFF;
}  // namespace encodings

// Hosts older than this keep strings in a record the plug-in reads directly and cannot build
// a string in a given encoding in one step.
constexpr double kFirstHostWithEncodedStrings = 2012.0;

// Whether the running host is one of those (its version is known once the plug-in is registered).
bool hostKeepsOldStrings();

// Bytes from malloc, for buffers too large for the stack; freed with free.
struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};
using MallocBuffer = std::unique_ptr<char, FreeDeleter>;

// A new host string (one reference for the caller) from `length` bytes in `encoding`: UTF-16 and
// UTF-32 come back converted to UTF-8; MacRoman, WindowsLatin1 and untagged text of 7-bit bytes
// only is tagged ASCII; everything else keeps its bytes and its tag. Null for no bytes, a length
// of 0 or less or above 0x7FFFFFFF (the host is not called), or when the host gives none. When
// memory runs out the host exception "OutOfMemoryException" is raised and the result is null.
REALstring REALBuildUnicodeString(const void* bytes, int64_t length, uint32_t encoding);

}  // namespace zvk::plugin
