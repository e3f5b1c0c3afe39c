// The class-definition records that a plug-in hands to the host, in the newest layout (version
// 10 to 13: 29-word classes) and the older one (version 9: 25-word classes). Every field is one
// machine word; on a 32-bit build the records have the sizes the host runtime was made for.
// String fields point to NUL-terminated ASCII that lives as long as the plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvk::abi {

using Word = uintptr_t;
// The host runtime was made for 32-bit words; the literal byte sizes and offsets below are checked
// on a 32-bit build (a 64-bit build checks the same layouts in words).
constexpr bool kThirtyTwoBitWords = sizeof(Word) == 4;
// A function field: a plug-in function the host calls with the signature its declaration gives.
using Proc = void (*)();

// A property accessor of all bits set asks the host to read and write the property directly in
// the instance data, at the offset of the property record's word 6 (0: the data's first word).
inline Proc directAccess() { return reinterpret_cast<Proc>(~Word{0}); }
inline bool isDirectAccess(Proc accessor) { return reinterpret_cast<Word>(accessor) == ~Word{0}; }

constexpr int32_t kNewestLayoutVersion = 13;
constexpr int32_t kOldestLayoutVersion = 9;

}  // namespace zvk::abi

// A method or shared method. Words 4 and 5 exist only in the newest layout.
struct REALmethodDefinition {
  zvk::abi::Proc function;        // 0
  zvk::abi::Proc setterFunction;  // 1: called when the member is assigned to ("Assigns"), or null
  const char* declaration;        // 2: "isStarted as boolean"
  zvk::abi::Word flags;           // 3
  zvk::abi::Word reserved[2];     // 4, 5
};

// A property. Words 10 and 11 exist only in the newest layout.
struct REALproperty {
  const char* group;           // 0
  const char* name;            // 1
  const char* type;            // 2: a host type name, e.g. "Integer"
  zvk::abi::Word flags;        // 3
  zvk::abi::Proc getter;       // 4: directAccess() or a function (instance) -> value
  zvk::abi::Proc setter;       // 5: directAccess() or a function (instance, value)
  zvk::abi::Word dataOffset;   // 6: with direct access, the byte offset inside the instance data
  zvk::abi::Word reserved[5];  // 7..11
};

// An event. Word 1 is written by the host at registration: the event's identifier, which the
// plug-in passes back to "GetEventInstance". Words 2 and 3 exist only in the newest layout.
struct REALevent {
  const char* declaration;     // 0: "DidUpdate(n as NSNotificationZVK)"
  zvk::abi::Word identifier;   // 1
  zvk::abi::Word reserved[2];  // 2, 3
};

// A constant; the declaration carries the value: "kAnd = 1". Words 3 and 4: newest layout only.
struct REALconstant {
  const char* declaration;     // 0
  zvk::abi::Word reserved[4];  // 1..4
};

struct REALclassDefinition {
  zvk::abi::Word version;               // 0: the layout version of this record
  const char* name;                     // 1
  const char* superName;                // 2: or null
  zvk::abi::Word dataSize;              // 3: bytes of instance data
  zvk::abi::Word dataOffset;            // 4: written by the host: where the instance data lies
  zvk::abi::Proc constructor;           // 5: (instance), run for each new instance
  zvk::abi::Proc destructor;            // 6: (instance), run before the instance is freed
  REALproperty* properties;             // 7
  zvk::abi::Word propertyCount;         // 8
  REALmethodDefinition* methods;        // 9
  zvk::abi::Word methodCount;           // 10
  REALevent* events;                    // 11
  zvk::abi::Word eventCount;            // 12
  zvk::abi::Word reserved13[3];         // 13..15
  zvk::abi::Word reserved16[2];         // 16, 17: always 0 in the older layout
  REALconstant* constants;              // 18
  zvk::abi::Word constantCount;         // 19
  zvk::abi::Word flags;                 // 20
  REALproperty* sharedProperties;       // 21
  zvk::abi::Word sharedPropertyCount;   // 22
  REALmethodDefinition* sharedMethods;  // 23
  zvk::abi::Word sharedMethodCount;     // 24
  zvk::abi::Word reserved25[4];         // 25..28: newest layout only
};

namespace zvk::abi {

// Words per record in each layout.
struct LayoutWords {
  size_t classDefinition, method, property, event, constant;
};
constexpr LayoutWords kNewestLayout{29, 6, 12, 4, 5};
constexpr LayoutWords kOlderLayout{25, 4, 10, 2, 3};

static_assert(sizeof(REALclassDefinition) == kNewestLayout.classDefinition * sizeof(Word));
static_assert(sizeof(REALmethodDefinition) == kNewestLayout.method * sizeof(Word));
static_assert(sizeof(REALproperty) == kNewestLayout.property * sizeof(Word));
static_assert(sizeof(REALevent) == kNewestLayout.event * sizeof(Word));
static_assert(sizeof(REALconstant) == kNewestLayout.constant * sizeof(Word));
static_assert(offsetof(REALclassDefinition, dataOffset) == 4 * sizeof(Word));
static_assert(offsetof(REALclassDefinition, constants) == 18 * sizeof(Word));
static_assert(offsetof(REALclassDefinition, sharedMethodCount) == 24 * sizeof(Word));
static_assert(!kThirtyTwoBitWords ||
              (sizeof(REALclassDefinition) == 116 && sizeof(REALmethodDefinition) == 24 && sizeof(REALproperty) == 48 &&
               sizeof(REALevent) == 16 && sizeof(REALconstant) == 20));
static_assert(!kThirtyTwoBitWords ||
              (kOlderLayout.classDefinition * sizeof(Word) == 100 && kOlderLayout.method * sizeof(Word) == 16 &&
               kOlderLayout.property * sizeof(Word) == 40 && kOlderLayout.event * sizeof(Word) == 8 &&
               kOlderLayout.constant * sizeof(Word) == 12));
static_assert(!kThirtyTwoBitWords ||
              (offsetof(REALclassDefinition, dataSize) == 12 && offsetof(REALclassDefinition, dataOffset) == 16 &&
               offsetof(REALclassDefinition, properties) == 28 && offsetof(REALclassDefinition, constants) == 72 &&
               offsetof(REALclassDefinition, flags) == 80 && offsetof(REALclassDefinition, sharedMethodCount) == 96));
static_assert(!kThirtyTwoBitWords ||
              (offsetof(REALmethodDefinition, declaration) == 8 && offsetof(REALmethodDefinition, flags) == 12 &&
               offsetof(REALproperty, getter) == 16 && offsetof(REALproperty, dataOffset) == 24 &&
               offsetof(REALevent, identifier) == 4));

// Words of a host object before its instance data: the host writes this offset into word 4.
constexpr size_t kObjectHeaderWords = 6;
constexpr size_t kInstanceDataOffset = kObjectHeaderWords * sizeof(Word);
static_assert(!kThirtyTwoBitWords || kInstanceDataOffset == 24);

// The element type codes plug-ins pass to "RuntimeArrayCreateSingleDimBoundedArray": the only
// place these numbers are written.
constexpr int32_t kArrayOfStrings = 3;
constexpr int32_t kArrayOfObjects = 4;

// Hosts up to this release keep a pointer to an array's element storage in word 7 of the array.
constexpr double kLastHostWithDirectArrayStorage = 2015.011;
constexpr size_t kArrayStorageWord = 7;
static_assert(!kThirtyTwoBitWords || kArrayStorageWord * sizeof(Word) == 28);

}  // namespace zvk::abi
