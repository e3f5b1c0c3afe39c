// Builders for the class-definition records a plug-in of the family hands to the host, in the
// newest layout (Registration.h derives the older one), and the shield every function the host can
// call is entered through. Each plug-in binds the builders to its own way of raising what escapes.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "include/zvk/host_functions.h"
#include "include/zvk/plugin_records.h"

namespace zvk::frame {

using abi::Proc;
using abi::Word;

// The host's flag values, passed through unchanged.
constexpr Word kClassFlags = 4;
constexpr Word kMemberFlags = 4;
// The parameterless "Constructor" of the classes whose objects only the plug-in creates.
constexpr Word kDoNothingConstructorFlags = 0x84;
constexpr Word kDirectPropertyFlags = 6;

// Instance data of a wrapper class: the one word `Handle`, the wrapped platform object.
constexpr Word kHandleDataSize = sizeof(void*);

// A member table's first record for the class record: null for an empty table.
template <class Table>
constexpr auto* firstRecord(Table& table) {
  return std::size(table) == 0 ? nullptr : std::data(table);
}

// What a module does with an exception that reached one of its host-callable functions, called
// inside the catch block: each module raises it as a host exception in its own way.
using EscapeHandler = void (*)() noexcept;

// Every function the host can call is entered through a shield: the host calls plug-in code
// through libffi, and nothing thrown may unwind into it. An exception that gets this far becomes
// a host exception (`Escaped`) and the function gives its empty value (null, 0, false, 0.0).
template <auto Function, EscapeHandler Escaped>
struct Shield;
template <class Result, class... Params, Result (*Function)(Params...), EscapeHandler Escaped>
struct Shield<Function, Escaped> {
  static Result call(Params... arguments) noexcept {
    try {
      return Function(arguments...);
    } catch (...) {
      Escaped();
      if constexpr (!std::is_void_v<Result>) return Result{};
    }
  }
};

template <auto Function, EscapeHandler Escaped>
Proc memberFunction() {
  return reinterpret_cast<Proc>(&Shield<Function, Escaped>::call);
}

template <auto Function, EscapeHandler Escaped>
REALmethodDefinition methodRecord(const char* declaration, Word flags = kMemberFlags) {
  REALmethodDefinition record{};
  record.function = memberFunction<Function, Escaped>();
  record.declaration = declaration;
  record.flags = flags;
  return record;
}

// A member that can also be assigned to ("x as T" reads, "x = value" calls `Setter`).
template <auto Getter, auto Setter, EscapeHandler Escaped>
REALmethodDefinition assignableMethodRecord(const char* declaration) {
  REALmethodDefinition record = methodRecord<Getter, Escaped>(declaration);
  record.setterFunction = memberFunction<Setter, Escaped>();
  return record;
}

constexpr REALevent eventRecord(const char* declaration) {
  REALevent record{};
  record.declaration = declaration;
  return record;
}

constexpr REALconstant constantRecord(const char* declaration) {
  REALconstant record{};
  record.declaration = declaration;
  return record;
}

// A property the host reads (and, unless read-only, writes) directly at byte `offset` of the
// instance data of the class that declares it.
inline REALproperty directProperty(const char* name, const char* type, Word offset, bool readOnly = false) {
  REALproperty record{};
  record.name = name;
  record.type = type;
  record.flags = kDirectPropertyFlags;
  record.getter = abi::directAccess();
  record.setter = readOnly ? nullptr : abi::directAccess();
  record.dataOffset = offset;
  return record;
}

// "Handle as Integer", read and written by the host directly in the instance data's first word.
inline REALproperty handlePropertyRecord() { return directProperty("Handle", "Integer", 0); }

// A class record in the newest layout, its member tables attached by reference so that each
// count is its table's size:
//   ClassRecord("NSPredicateZVK", nullptr, kHandleDataSize).properties(p).methods(m)
template <EscapeHandler Escaped>
class ClassRecord {
 public:
  constexpr ClassRecord(const char* name, const char* superName, Word dataSize) {
    record_.version = abi::kNewestLayoutVersion;
    record_.name = name;
    record_.superName = superName;
    record_.dataSize = dataSize;
    record_.flags = kClassFlags;
  }

  template <class Table>
  constexpr ClassRecord& properties(Table& table) {
    return attach<&REALclassDefinition::properties, &REALclassDefinition::propertyCount>(table);
  }
  template <class Table>
  constexpr ClassRecord& methods(Table& table) {
    return attach<&REALclassDefinition::methods, &REALclassDefinition::methodCount>(table);
  }
  template <class Table>
  constexpr ClassRecord& events(Table& table) {
    return attach<&REALclassDefinition::events, &REALclassDefinition::eventCount>(table);
  }
  template <class Table>
  constexpr ClassRecord& constants(Table& table) {
    return attach<&REALclassDefinition::constants, &REALclassDefinition::constantCount>(table);
  }
  // The class constructor and destructor functions (words 5 and 6), run for every instance.
  template <void (*Constructor)(REALobject), void (*Destructor)(REALobject)>
  ClassRecord& lifecycle() {
    record_.constructor = memberFunction<Constructor, Escaped>();
    record_.destructor = memberFunction<Destructor, Escaped>();
    return *this;
  }
  template <class Table>
  constexpr ClassRecord& sharedMethods(Table& table) {
    return attach<&REALclassDefinition::sharedMethods, &REALclassDefinition::sharedMethodCount>(table);
  }

  constexpr operator REALclassDefinition() const { return record_; }

 private:
  // A member table and its count, the count being the table's size.
  template <auto Records, auto Count, class Table>
  constexpr ClassRecord& attach(Table& table) {
    record_.*Records = firstRecord(table);
    record_.*Count = std::size(table);
    return *this;
  }

  REALclassDefinition record_{};
};

}  // namespace zvk::frame
