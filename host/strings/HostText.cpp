// Host texts and their reference counts.
#include "host/strings/HostText.h"

#include <new>

#include "host/strings/LiveValues.h"
#include "platform/text/CFString.h"
#include "platform/text/encodings.h"

// Each RuntimeText points to one of these, registered in liveTexts from creation until its last
// unlock; the characters are never changed afterwards.
struct RuntimeTextStruct {
  std::u16string characters;
};

namespace zvk::host {
namespace {

// The map behind every text's reference count, shared by creation, lockText, unlockText and the
// counting functions below.
LiveValues& liveTexts() {
  static LiveValues* values = new LiveValues;  // never destroyed: texts may die during exit
  return *values;
}

}  // namespace

RuntimeText newTextWithCharacters(std::u16string characters) {
  // With nothrow, running out of memory gives a null text rather than an exception, and a null is
  // never registered.
  auto* text = new (std::nothrow) RuntimeTextStruct{std::move(characters)};
  if (text) liveTexts().add(text);
  return text;
}

RuntimeText newText(std::string_view utf8) {
  std::u16string characters;
  if (!zvk::text::decode(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), kCFStringEncodingUTF8, false,
                         characters))
    return nullptr;
  return newTextWithCharacters(std::move(characters));
}

std::string textUTF8(RuntimeText text) {
  std::string utf8;
  if (!text || !zvk::text::encode(text->characters, kCFStringEncodingUTF8, utf8)) return {};
  return utf8;
}

const std::u16string& textCharacters(RuntimeText text) {
  static const std::u16string empty;
  return text ? text->characters : empty;
}

void lockText(RuntimeText text) {
  if (text && !liveTexts().retain(text)) reportHostValueMisuse("REALLockText", text);
}

void unlockText(RuntimeText text) {
  if (!text) return;
  switch (liveTexts().release(text)) {
    case LiveValues::Release::kept: return;
    // release has already erased the entry, so a later unlock of this freed pointer finds it not
    // alive and is reported instead of deleting twice.
    case LiveValues::Release::last: delete text; return;
    case LiveValues::Release::notAlive: reportHostValueMisuse("REALUnlockText", text); return;
  }
}

CFStringRef copyTextCFString(RuntimeText text) {
  if (!text) return nullptr;
  // The default allocator is used and the units are copied, so the platform string outlives the
  // text; the caller releases it.
  return CFStringCreateWithCharacters(nullptr, text->characters.data(), static_cast<CFIndex>(text->characters.size()));
}

long liveTextCount() { return static_cast<long>(liveTexts().size()); }

// Gives 0 for null as well, since null is never added.
intptr_t textReferences(RuntimeText text) { return liveTexts().references(text); }

}  // namespace zvk::host
