// The host of the variant tests: the resolver with failing memory blocks, the sibling-like host
// classes, and the readers of variants.
#include "tests/variants/VariantHost.h"

#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "host/arrays/HostArray.h"
#include "host/builtins/Variant.h"
#include "host/calls/Conversions.h"
#include "host/objects/HostObject.h"
#include "plugin/ClassRecords.h"
#include "plugin/Exceptions.h"
#include "plugin/PluginMain.h"
#include "plugin/WrapperObjects.h"

namespace zvk::variant_test {
namespace {

using abi::Word;
using host::Host;

// ---- memory blocks that fail on request ----

BlockFailure blockFailure = BlockFailure::none;

// Casts the address the host resolves for a name to the given function-pointer type, which must
// match the host's signature for that name.
template <class Function>
Function hostFunction(const char* name) {
  return reinterpret_cast<Function>(Host::resolve(name));
}

// Fails as blockFailure says: no block, a thrown std::bad_alloc, or otherwise the host's own
// block.
REALmemoryBlock newMemoryBlock(int32_t size) {
  if (blockFailure == BlockFailure::noBlock) return nullptr;
  if (blockFailure == BlockFailure::blockThrowsBadAlloc) throw std::bad_alloc();
  return hostFunction<abi::HostFunctions::newMemoryBlock>("newMemoryBlock")(size);
}

// noStorage leaves a block that exists but has no storage; the values test expects that block to
// be released again.
void* memoryBlockGetPtr(REALmemoryBlock block) {
  if (blockFailure == BlockFailure::noStorage) return nullptr;
  return hostFunction<abi::HostFunctions::memoryBlockGetPtr>("memoryBlockGetPtr")(block);
}

// The plug-in is started with this resolver, so it finds the two failing block functions here and
// every other name at the host.
void* resolve(const char* name) {
  if (std::strcmp(name, "newMemoryBlock") == 0) return reinterpret_cast<void*>(&newMemoryBlock);
  if (std::strcmp(name, "memoryBlockGetPtr") == 0) return reinterpret_cast<void*>(&memoryBlockGetPtr);
  return Host::resolve(name);
}

// ---- sibling-like host classes ----

void constructNothing(REALobject) {}

// Nothing to do without a Handle. The dictionary is checked for null because it is only installed
// while an InstalledInstancesDictionary lives. Clearing Handle afterwards makes a second call do
// nothing.
void wrapperDestructor(REALobject instance) {
  NSObject* handle = plugin::Handle(instance);
  if (handle == nullptr) return;
  if (plugin::InstancesDictionary != nullptr) CFDictionaryRemoveValue(plugin::InstancesDictionary, handle);
  handle->release();
  plugin::setHandle(instance, nullptr);
}

// Written by the class constructor into data word 2, where the Tag property reads it.
constexpr Word kCFTag = 0x52424346;
Word* dataWords(REALobject instance) {
  return reinterpret_cast<Word*>(reinterpret_cast<char*>(instance) + abi::kInstanceDataOffset);
}
void cfConstructor(REALobject instance) { dataWords(instance)[2] = kCFTag; }
// Releases the reference held in word 0 and zeroes the word, so nothing is released twice.
void cfDestructor(REALobject instance) {
  if (Word object = dataWords(instance)[0]) CFRelease(reinterpret_cast<CFTypeRef>(object));
  dataWords(instance)[0] = 0;
}

using frame::directProperty;

REALproperty handleProperties[] = {plugin::handlePropertyRecord()};
// Offsets are in bytes: four 32-bit floats fill the 16 bytes of data the rect class is registered
// with.
REALproperty rectProperties[] = {directProperty("X", "Single", 0), directProperty("Y", "Single", 4),
                                 directProperty("Width", "Single", 8), directProperty("Height", "Single", 12)};
REALproperty sizeProperties[] = {directProperty("Width", "Single", 0), directProperty("Height", "Single", 4)};
REALproperty pointProperties[] = {directProperty("X", "Single", 0), directProperty("Y", "Single", 4)};
REALproperty rangeProperties[] = {directProperty("Location", "UInt32", 0), directProperty("Length", "UInt32", 4)};
REALproperty cfProperties[] = {directProperty("Reference", "Integer", 0),
                               directProperty("Tag", "Integer", 2 * sizeof(Word))};

// The host keeps pointers into the records for the life of the process.
void registerClass(const REALclassDefinition& definition) {
  // A deque keeps the addresses of its elements when it grows, unlike a vector, so the pointers
  // handed to the host stay valid.
  static std::deque<REALclassDefinition> records;
  records.push_back(definition);
  hostFunction<abi::HostFunctions::PluginRegisterClass>("PluginRegisterClass")(&records.back());
}

void registerSiblingStyleClasses() {
  for (const char* name : {"NSObjectZVK", "NSTaskZVK", "NSImageRepZVK", "NSViewZVK", "QuartzFilterZVK", "NSPathCellZVK",
                           "ZVKTestCFProxyZVK"}) {
    registerClass(plugin::ClassRecord(name, nullptr, plugin::kHandleDataSize)
                      .lifecycle<&constructNothing, &wrapperDestructor>()
                      .properties(handleProperties));
  }
  registerClass(plugin::ClassRecord("NSRectZVK", nullptr, 16).properties(rectProperties));
  registerClass(plugin::ClassRecord("NSSizeZVK", nullptr, 8).properties(sizeProperties));
  registerClass(plugin::ClassRecord("NSPointZVK", nullptr, 8).properties(pointProperties));
  registerClass(plugin::ClassRecord("NSRangeZVK", nullptr, 8).properties(rangeProperties));
  registerClass(plugin::ClassRecord("CFObjectZVK", nullptr, 3 * sizeof(Word))
                    .lifecycle<&cfConstructor, &cfDestructor>()
                    .properties(cfProperties));
  // Subclasses of CFObjectZVK that add no data of their own.
  for (const char* name : {"CFURLZVK", "CFBinaryDataZVK"}) registerClass(plugin::ClassRecord(name, "CFObjectZVK", 0));
  // Built with constructNothing, so word 2 is never set and this class never carries the tag.
  registerClass(plugin::ClassRecord("CFDateZVK", nullptr, 3 * sizeof(Word))
                    .lifecycle<&constructNothing, &cfDestructor>()
                    .properties(cfProperties));
}

}  // namespace

host::Host& variantHost() {
  // Built once per process: the classes are registered before the plug-in starts, and a pool
  // catches anything the start autoreleases.
  static Host* host = [] {
    auto* made = new Host(2019.0);
    registerSiblingStyleClasses();
    AutoreleasePool pool;
    plugin::startPlugin(&resolve);
    return made;
  }();
  return *host;
}

void setBlockFailure(BlockFailure failure) { blockFailure = failure; }

host::ObjectRef takeRaisedException() { return host::ObjectRef::adopt(host::takePendingException()); }

// retain, not adopt: the caller still owns the variant it passed.
host::HostValue valueOf(REALobject variant) { return host::unwrapVariant(host::ObjectRef::retain(variant)); }

int32_t varTypeOf(REALobject variant) { return host::variantTypeCode(variant); }

// Null callbacks make CoreFoundation compare keys by address and retain neither keys nor values;
// the dictionary is then installed as the plug-in's own.
InstalledInstancesDictionary::InstalledInstancesDictionary()
    : dictionary_(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr)) {
  plugin::InstancesDictionary = dictionary_;
}

// Uninstalled before it is released, so code that runs afterwards finds null and never a freed
// dictionary.
InstalledInstancesDictionary::~InstalledInstancesDictionary() {
  plugin::InstancesDictionary = nullptr;
  CFRelease(dictionary_);
}

// The host is made before any count is taken, and the pool exists before counting, so neither
// shows up as a test's leak.
void VariantTest::SetUp() {
  variantHost();
  pool_.emplace();
  hostObjects_ = Host::liveObjectCount();
  hostArrays_ = host::liveArrayCount();
  platformObjects_ = NSObject::liveObjectCount();
}

// The pool drains first, freeing what the test autoreleased before the counts are compared; the
// failure mode is reset so the next test gets working blocks.
void VariantTest::TearDown() {
  pool_.reset();
  setBlockFailure(BlockFailure::none);
  EXPECT_EQ(Host::liveObjectCount(), hostObjects_);
  EXPECT_EQ(host::liveArrayCount(), hostArrays_);
  EXPECT_EQ(NSObject::liveObjectCount(), platformObjects_);
}

}  // namespace zvk::variant_test
