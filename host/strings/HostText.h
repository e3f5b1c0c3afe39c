// Host texts: immutable Unicode texts (UTF-16 inside), reference counted like host strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/HostFunctionTable.h"

namespace zvk::host {

// A new text with one reference for the caller; null for malformed UTF-8.
RuntimeText newText(std::string_view utf8);
RuntimeText newTextWithCharacters(std::u16string characters);

// The text as UTF-8 (lone surrogates cannot be, and give ""); "" for null.
std::string textUTF8(RuntimeText text);
// The text's UTF-16 units; empty for null. Valid while the text lives.
const std::u16string& textCharacters(RuntimeText text);

// "REALLockText" / "REALUnlockText": null is ignored, a text that is not alive is reported
// (reportHostValueMisuse) and left alone.
void lockText(RuntimeText text);
void unlockText(RuntimeText text);

// "PluginCopyTextCFString": a new platform string owned by the caller; null for null.
CFStringRef copyTextCFString(RuntimeText text);

long liveTextCount();
intptr_t textReferences(RuntimeText text);

}  // namespace zvk::host
