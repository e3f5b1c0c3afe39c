// "MemoryBlock": a zero-filled block of bytes of a fixed size.
#include <cstdlib>

#include "host/builtins/Builtins.h"
#include "host/builtins/Records.h"
#include "host/objects/HostObject.h"
#include "host/objects/Runtime.h"

namespace zvk::host {

namespace {

// Per-instance data of a "MemoryBlock". The record reserves sizeof(BlockData) for it. bytes is the
// calloc'd buffer that destruct frees. size is the count asked for, one less than the bytes
// actually allocated.
struct BlockData {
  void* bytes;
  intptr_t size;
};

// Gives the instance data only when there is a current runtime and the object is a "MemoryBlock"
// or a subclass of it. Otherwise it gives null, which each caller turns into 0 or a null pointer.
BlockData* blockData(const void* block) {
  auto object = reinterpret_cast<REALobject>(const_cast<void*>(block));
  Runtime* runtime = currentRuntime();
  const HostClass* cls = runtime ? runtime->classes.find("MemoryBlock") : nullptr;
  return cls && objectIsA(object, cls) ? static_cast<BlockData*>(instanceData(object, cls)) : nullptr;
}

void destruct(REALobject self) {
  if (BlockData* data = blockData(self)) {
    std::free(data->bytes);
    // Clearing the pointer after freeing it means a second destruct frees null, which does
    // nothing.
    data->bytes = nullptr;
  }
}

intptr_t sizeOf(REALobject self) {
  BlockData* data = blockData(self);
  return data ? data->size : 0;
}

REALmemoryBlock newMemoryBlock(int32_t size) {
  Runtime* runtime = currentRuntime();
  if (!runtime || size < 0) return nullptr;
  // Allocates one extra zeroed byte, so a size of 0 still gets a real, non-null buffer of 1 byte.
  void* bytes = std::calloc(static_cast<size_t>(size) + 1, 1);  // never a null block
  if (!bytes) return nullptr;
  REALobject block = newObject(runtime->classes.find("MemoryBlock"));
  // Object creation failed, so no destructor will ever see the buffer; it is freed here instead.
  if (!block) {
    std::free(bytes);
    return nullptr;
  }
  *blockData(block) = {bytes, size};
  return reinterpret_cast<REALmemoryBlock>(block);
}

void* memoryBlockGetPtr(REALmemoryBlock block) {
  BlockData* data = blockData(block);
  return data ? data->bytes : nullptr;
}

intptr_t memoryBlockGetSize(REALmemoryBlock block) {
  BlockData* data = blockData(block);
  return data ? data->size : 0;
}

const HostFunctionEntry kFunctions[] = {
    ZVK_HOST_FUNCTION(newMemoryBlock, &newMemoryBlock),
    ZVK_HOST_FUNCTION(memoryBlockGetPtr, &memoryBlockGetPtr),
    ZVK_HOST_FUNCTION(memoryBlockGetSize, &memoryBlockGetSize),
};

}  // namespace

void registerMemoryBlockClass(ClassRegistry& classes) {
  // Both arrays are function statics, so the property table and the record outlive this call and
  // are built only on the first registration.
  static REALproperty properties[] = {accessorProperty("Size", "Integer", &sizeOf)};
  static REALclassDefinition* record = builtinRecord(
      {"MemoryBlock", nullptr, sizeof(BlockData), nullptr, reinterpret_cast<zvk::abi::Proc>(&destruct), properties});
  registerBuiltinRecord(classes, *record);
}

std::span<const HostFunctionEntry> memoryBlockFunctions() { return kFunctions; }

}  // namespace zvk::host
