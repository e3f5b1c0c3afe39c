// Registration: reads class records word by word in the announced layout, checks every field and
// keeps the parsed members; a refused record leaves no trace.
#include "host/objects/ClassRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include "host/Format.h"

namespace zvk::host {

using zvk::abi::Word;

namespace {

// Any flag bit above the low eight refuses the record: 0x01 passes, 0x100 is refused.
constexpr Word kKnownFlagBits = 0xFF;  // the flags seen in records; a pointer here means a wrong layout
// Caps every member count, so a garbage count word is refused before any array of that many
// records is walked.
constexpr Word kMaxMembers = 4096;
// Own instance data above 1,048,576 bytes is refused.
constexpr Word kMaxDataSize = Word{1} << 20;
// Names longer than 255 bytes are refused.
constexpr size_t kMaxNameLength = 255;

// Index counts words, not bytes. memcpy reads the word at any alignment.
Word readWord(const void* base, size_t index) {
  Word word;
  std::memcpy(&word, static_cast<const char*>(base) + index * sizeof(Word), sizeof word);
  return word;
}
void writeWord(void* base, size_t index, Word word) {
  std::memcpy(static_cast<char*>(base) + index * sizeof(Word), &word, sizeof word);
}
// The word is taken as a C string pointer that may be null; every caller checks for null before
// use.
const char* stringAt(const void* base, size_t index) { return reinterpret_cast<const char*>(readWord(base, index)); }
zvk::abi::Proc procAt(const void* base, size_t index) {
  return reinterpret_cast<zvk::abi::Proc>(readWord(base, index));
}

// Accepts a letter or underscore followed by letters, digits or underscores, as std::isalpha and
// std::isalnum classify them. Null, empty and over-long text fail. For example, "_Foo2" passes,
// while "2Foo" and "Foo-Bar" fail.
bool isName(const char* text) {
  if (!text) return false;
  // Looks at most 256 bytes, so a long or unterminated string is never scanned past that.
  size_t length = strnlen(text, kMaxNameLength + 1);
  if (length == 0 || length > kMaxNameLength) return false;
  if (!(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
  for (size_t i = 0; i < length; ++i) {
    if (!(std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) return false;
  }
  return true;
}

// Used in messages so that a null pointer prints as (null) instead of being read.
std::string quoted(const char* text) { return text ? format("\"{}\"", text) : std::string("(null)"); }

// One member array of the record: its base, count and words per record.
struct MemberArray {
  const void* base;
  size_t count;
  size_t stride;
  // Record k starts k * stride words after base: with a stride of 7 and 8-byte words, record 2
  // starts 112 bytes in.
  const void* at(size_t k) const { return static_cast<const char*>(base) + k * stride * sizeof(Word); }
};

// Each step appends parsed members to cls_. At the first bad field it writes one message to error_
// and returns false, and callers stop there, so the message names that member.
class RecordReader {
 public:
  // Only the oldest layout version reads with the older word positions; every other version uses
  // the newest.
  RecordReader(REALclassDefinition* record, int32_t layout, HostClass& cls, std::string& error)
      : record_(record),
        layout_(layout == zvk::abi::kOldestLayoutVersion ? zvk::abi::kOlderLayout : zvk::abi::kNewestLayout),
        cls_(cls),
        error_(error) {}

  // Always returns false, so a check can return fail(...) directly. The message is prefixed with
  // the class name.
  bool fail(const std::string& message) {
    error_ = format("class \"{}\": {}", cls_.name, message);
    return false;
  }

  // A zero count accepts a null base and gives an empty array. A nonzero count needs a base.
  bool array(size_t arrayWord, size_t countWord, size_t stride, const char* what, MemberArray& out) {
    Word base = readWord(record_, arrayWord), count = readWord(record_, countWord);
    if (count > kMaxMembers) return fail(format("{} count {} is not a count", what, count));
    if (count > 0 && base == 0) return fail(format("{} {}s but no {} array", count, what, what));
    out = {reinterpret_cast<const void*>(base), count, stride};
    return true;
  }

  // Each property record gives its name in word 1, type text in word 2, flags in word 3, getter in
  // word 4, setter in word 5 and data offset in word 6.
  bool properties(size_t arrayWord, size_t countWord, bool shared) {
    const char* what = shared ? "shared property" : "property";
    MemberArray members;
    if (!array(arrayWord, countWord, layout_.property, what, members)) return false;
    for (size_t k = 0; k < members.count; ++k) {
      const void* p = members.at(k);
      PropertyInfo property;
      const char* name = stringAt(p, 1);
      const char* type = stringAt(p, 2);
      if (!isName(name)) return fail(format("{} {}: name {} is not a name", what, k, quoted(name)));
      std::string label = format("{} \"{}\"", what, name);
      std::string parseError;
      // The bare type is parsed as the result of "p as <type>", so "Integer" yields a result of
      // Integer. A null type skips parsing and is refused below.
      auto parsed = type ? parseDeclaration(std::string("p as ") + type, parseError) : std::nullopt;
      // Refuses type text that reads as more than a type, such as text with parameters or
      // parentheses.
      if (!parsed || !parsed->result || !parsed->parameters.empty() || parsed->hasParentheses)
        return fail(format("{}: type {} is not a type", label, quoted(type)));
      property.name = name;
      property.type = *parsed->result;
      property.valueType = valueTypeOf(property.type);
      property.flags = readWord(p, 3);
      property.getter = procAt(p, 4);
      property.setter = procAt(p, 5);
      property.dataOffset = readWord(p, 6);
      property.shared = shared;
      property.owner = &cls_;
      if (property.flags & ~kKnownFlagBits)
        return fail(format("{}: flags {:#x} are not property flags", label, property.flags));
      if (!property.getter && !property.setter) return fail(label + ": neither a getter nor a setter");
      // Access is direct when either accessor is marked for it. The value must then fit inside
      // this class's own instance data.
      bool direct = zvk::abi::isDirectAccess(property.getter) || zvk::abi::isDirectAccess(property.setter);
      if (direct) {
        if (shared) return fail(label + ": a shared property has no instance data to access directly");
        // Written as two comparisons so that dataSize - dataOffset cannot wrap. With 16 bytes of
        // data, a Double at offset 8 fits, but one at offset 12 needs 8 bytes where 4 remain and
        // is refused.
        if (property.dataOffset > cls_.dataSize || valueSize(property.valueType) > cls_.dataSize - property.dataOffset)
          return fail(format("{}: direct access at offset {} lies outside the {} bytes of instance data", label,
                             property.dataOffset, cls_.dataSize));
      }
      (shared ? cls_.sharedProperties : cls_.properties).push_back(std::move(property));
    }
    return true;
  }

  // Each method record gives its function in word 0, setter in word 1, declaration text in word 2
  // and flags in word 3.
  bool methods(size_t arrayWord, size_t countWord, bool shared) {
    const char* what = shared ? "shared method" : "method";
    MemberArray members;
    if (!array(arrayWord, countWord, layout_.method, what, members)) return false;
    for (size_t k = 0; k < members.count; ++k) {
      const void* m = members.at(k);
      MethodInfo method;
      const char* text = stringAt(m, 2);
      std::string label = format("{} {} ({})", what, k, quoted(text));
      if (!text) return fail(label + ": no declaration");
      std::string parseError;
      auto declaration = parseDeclaration(text, parseError);
      if (!declaration) return fail(format("{}: {}", label, parseError));
      method.text = text;
      method.function = procAt(m, 0);
      method.setter = procAt(m, 1);
      method.flags = readWord(m, 3);
      method.shared = shared;
      method.owner = &cls_;
      if (method.flags & ~kKnownFlagBits)
        return fail(format("{}: flags {:#x} are not method flags", label, method.flags));
      if (!method.function && !method.setter) return fail(label + ": no function");
      // A setter assigns a value of the declared result type, so a declaration without a result
      // leaves nothing to assign.
      if (method.setter) {
        if (!declaration->result) return fail(label + ": a setter function needs the declaration's type to assign");
        Declaration assigned = *declaration;
        assigned.result.reset();
        // The setter's signature is the declaration's with its result moved into a trailing
        // Assigns parameter. The name "value" does not enter the signature.
        assigned.parameters.push_back(Parameter{"value", *declaration->result, false, true, std::nullopt});
        method.setterSignature = assigned.signature();
      }
      method.signature = declaration->signature();
      method.resultType = valueTypeOf(declaration->result);
      method.declaration = std::move(*declaration);
      (shared ? cls_.sharedMethods : cls_.methods).push_back(std::move(method));
    }
    return true;
  }

  // eventRecords holds each event record in the same order as cls_.events, so registerRecord can
  // write identifiers back after all checks have passed.
  bool events(std::vector<void*>& eventRecords) {
    MemberArray members;
    // The event array and its count are in record words 11 and 12; each event record holds its
    // declaration text in word 0.
    if (!array(11, 12, layout_.event, "event", members)) return false;
    for (size_t k = 0; k < members.count; ++k) {
      const void* e = members.at(k);
      const char* text = stringAt(e, 0);
      std::string label = format("event {} ({})", k, quoted(text));
      if (!text) return fail(label + ": no declaration");
      std::string parseError;
      auto declaration = parseDeclaration(text, parseError);
      if (!declaration) return fail(format("{}: {}", label, parseError));
      for (const Parameter& p : declaration->parameters) {
        // A single parameter with Assigns or a default value refuses the whole record.
        if (p.assigns || p.defaultValue) return fail(label + ": event parameters take no \"Assigns\" or default");
      }
      // The identifier stays 0 until registerRecord assigns one.
      cls_.events.push_back(EventInfo{text, std::move(*declaration), 0, &cls_});
      eventRecords.push_back(const_cast<void*>(e));
    }
    return true;
  }

  bool constants() {
    MemberArray members;
    // The constant array and its count are in record words 18 and 19, with one declaration text
    // per constant record.
    if (!array(18, 19, layout_.constant, "constant", members)) return false;
    for (size_t k = 0; k < members.count; ++k) {
      const char* text = stringAt(members.at(k), 0);
      std::string label = format("constant {} ({})", k, quoted(text));
      if (!text) return fail(label + ": no declaration");
      std::string parseError;
      auto constant = parseConstant(text, parseError);
      if (!constant) return fail(format("{}: {}", label, parseError));
      cls_.constants.push_back(ConstantInfo{text, std::move(*constant)});
    }
    return true;
  }

 private:
  REALclassDefinition* record_;
  // The word positions and strides of the chosen layout, fixed at construction.
  zvk::abi::LayoutWords layout_;
  HostClass& cls_;
  // The caller's error string, written only by fail.
  std::string& error_;
};

}  // namespace

const HostClass* ClassRegistry::registerRecord(REALclassDefinition* record, int32_t layoutVersion, bool builtIn,
                                               std::string& error) {
  if (!record) {
    error = "a null class definition";
    return nullptr;
  }
  const char* name = stringAt(record, 1);
  if (!isName(name)) {
    error = format("a class definition whose name {} is not a name", quoted(name));
    return nullptr;
  }
  auto cls = std::make_unique<HostClass>();
  cls->name = name;
  cls->record = record;
  cls->layoutVersion = layoutVersion;
  cls->builtIn = builtIn;
  // Built after cls->name is set, so every message below names the class.
  RecordReader reader(record, layoutVersion, *cls, error);

  // The version must be in range before the record's own version word is compared with it.
  if (layoutVersion < zvk::abi::kOldestLayoutVersion || layoutVersion > zvk::abi::kNewestLayoutVersion) {
    reader.fail(format("layout version {} is not one of 9 to 13", layoutVersion));
    return nullptr;
  }
  // Word 0 of the record must repeat the announced version; a mismatch means the record is read in
  // the wrong layout.
  if (readWord(record, 0) != static_cast<Word>(layoutVersion)) {
    reader.fail(format("the record says layout version {} but {} was announced", readWord(record, 0), layoutVersion));
    return nullptr;
  }
  // find folds case, so a name already registered in any spelling is refused.
  if (find(name)) {
    reader.fail("is registered twice");
    return nullptr;
  }
  // A superclass must already be registered, so superclasses register before their subclasses. A
  // null name means there is no superclass.
  const char* superName = stringAt(record, 2);
  if (superName) {
    cls->superclass = find(superName);
    if (!cls->superclass) {
      reader.fail(format("superclass \"{}\" is not registered", superName));
      return nullptr;
    }
  }
  // Word 3 gives only this class's own data size, without any superclass data.
  cls->dataSize = readWord(record, 3);
  if (cls->dataSize > kMaxDataSize) {
    reader.fail(format("instance data size {} is not a size", cls->dataSize));
    return nullptr;
  }
  // The constructor and destructor are taken from words 5 and 6; null is accepted for either.
  cls->constructor = procAt(record, 5);
  cls->destructor = procAt(record, 6);
  cls->flags = readWord(record, 20);
  if (cls->flags & ~kKnownFlagBits) {
    reader.fail(format("flags {:#x} are not class flags", cls->flags));
    return nullptr;
  }
  std::vector<void*> eventRecords;
  // Reads instance properties, methods, events, constants, shared properties and shared methods,
  // in that order. The first failure returns null, and the unique_ptr then destroys the partly
  // filled class, so nothing parsed is kept.
  if (!reader.properties(7, 8, false) || !reader.methods(9, 10, false) || !reader.events(eventRecords) ||
      !reader.constants() || !reader.properties(21, 22, true) || !reader.methods(23, 24, true)) {
    return nullptr;
  }

  // Each class's own data follows its superclasses' data; a class without data of its own is
  // given the first data word.
  size_t inherited = cls->superclass ? cls->superclass->instanceSize - zvk::abi::kInstanceDataOffset : 0;
  // Example: if the superclass's instanceSize is kInstanceDataOffset + 16, inherited is 16. Own
  // data of 8 then gives a dataOffset of kInstanceDataOffset + 16 and an instanceSize of
  // kInstanceDataOffset + 24. With no own data, dataOffset is kInstanceDataOffset and instanceSize
  // equals the superclass's.
  cls->dataOffset = zvk::abi::kInstanceDataOffset + (cls->dataSize > 0 ? inherited : 0);
  cls->instanceSize = zvk::abi::kInstanceDataOffset + inherited + cls->dataSize;
  // This is the first write into the record, and it happens only after every check has passed.
  writeWord(record, 4, cls->dataOffset);
  // One counter serves the whole registry, so each event of every class gets a distinct
  // identifier. The counter advances only for accepted records.
  for (size_t k = 0; k < cls->events.size(); ++k) {
    Word identifier = nextEventIdentifier_++;
    cls->events[k].identifier = identifier;
    writeWord(eventRecords[k], 1, identifier);
  }
  HostClass* registered = cls.get();
  // These pointers stay valid: byName_ owns the class through a unique_ptr, and its events vector
  // is not changed after this point.
  for (const EventInfo& event : registered->events) events_[event.identifier] = &event;
  // ordered_ keeps registration order, in which each superclass comes before its subclasses.
  byName_[name] = std::move(cls);
  ordered_.push_back(registered);
  return registered;
}

// Compares byte by byte with ASCII letters folded, and a prefix sorts first. "Abc" and "aBC" are
// therefore one key.
bool ClassRegistry::FoldedLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return foldedByte(x) < foldedByte(y); });
}

const HostClass* ClassRegistry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

// Gives null for any identifier this registry never assigned.
const EventInfo* ClassRegistry::eventByIdentifier(Word identifier) const {
  auto it = events_.find(identifier);
  return it == events_.end() ? nullptr : it->second;
}

}  // namespace zvk::host
