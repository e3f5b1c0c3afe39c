// The host functions the sibling uses, each in its own lazily filled slot.
#include "sibling/SiblingHost.h"

#include "platform/text/NSString.h"
#include "sibling/ExceptionServices.h"

namespace {
// This stays null until setHostResolver runs; until then resolveHostFunction answers null for
// every name.
zvk::abi::Resolver storedResolver = nullptr;
}  // namespace

namespace zvk::sibling {

void setHostResolver(abi::Resolver resolver) { storedResolver = resolver; }

void* resolveHostFunction(const char* name) { return storedResolver != nullptr ? storedResolver(name) : nullptr; }

void registerHostClass(REALclassDefinition* definition) {
  static constinit auto slot = ZVK_HOST_SLOT(PluginRegisterClass);
  slot(definition);
}

REALobject newHostInstance(const char* className) {
  static constinit auto slot = ZVK_HOST_SLOT(PluginNewInstance);
  return slot(className);
}

void lockHostObject(REALobject object) {
  static constinit auto slot = ZVK_HOST_SLOT(REALLockObject);
  slot(object);
}

void unlockHostObject(REALobject object) {
  static constinit auto slot = ZVK_HOST_SLOT(REALUnlockObject);
  slot(object);
}

void raiseHostException(REALobject exception) {
  static constinit auto slot = ZVK_HOST_SLOT(RuntimeRaiseException);
  slot(exception);
}

void setStringProperty(REALobject object, const char* name, REALstring value) {
  static constinit auto slot = ZVK_HOST_SLOT(REALSetPropValueString);
  slot(object, name, value);
}

void setIntProperty(REALobject object, const char* name, int32_t value) {
  static constinit auto slot = ZVK_HOST_SLOT(REALSetPropValueInt);
  slot(object, name, value);
}

void unlockHostString(REALstring string) {
  static constinit auto slot = ZVK_HOST_SLOT(REALUnlockString);
  // The null check lets callers hand over strings that may never have been built, such as the
  // result of a failed conversion.
  if (string != nullptr) slot(string);
}

// Older hosts lack the encoding-aware functions: build plain and tag, read through the C string.
REALstring hostStringFromNSString(const NSString* text) {
  static constinit auto buildWithEncoding = ZVK_HOST_SLOT(REALBuildStringWithEncoding);
  static constinit auto build = ZVK_HOST_SLOT(REALBuildString);
  static constinit auto setEncoding = ZVK_HOST_SLOT(REALSetStringEncoding);
  // A nil platform string maps to a null host string.
  if (text == nullptr) return nullptr;
  std::string utf8 = text->utf8();
  // This is the preferred path when the host exports the encoding-aware builder. The size is
  // passed as a 32-bit count of UTF-8 bytes.
  if (buildWithEncoding.function() != nullptr)
    return buildWithEncoding(utf8.data(), static_cast<int32_t>(utf8.size()), kCFStringEncodingUTF8);
  REALstring string = build(utf8.data(), static_cast<int32_t>(utf8.size()));
  // The plain builder may answer null, so the encoding is set only on a string it actually made.
  if (string != nullptr) setEncoding(string, kCFStringEncodingUTF8);
  return string;
}

namespace {
// The string's UTF-8 bytes through "StringGetCString" and the "LenB" framework method, after a
// conversion to UTF-8 when the host can convert.
NSString* nsStringFromCString(REALstring string) {
  static constinit auto convert = ZVK_HOST_SLOT(REALConvertString);
  static constinit auto cString = ZVK_HOST_SLOT(StringGetCString);
  static constinit auto loadGlobal = ZVK_HOST_SLOT(REALLoadGlobalMethod);
  static zvk::abi::FrameworkMethods::LenB lenB = nullptr;  // looked up until the host has it
  // Once found, lenB stays cached. While the host lacks it, the lookup repeats on every call and
  // the conversion answers nil.
  if (lenB == nullptr)
    lenB = reinterpret_cast<zvk::abi::FrameworkMethods::LenB>(loadGlobal(nullptr, zvk::abi::FrameworkMethods::kLenB));
  if (lenB == nullptr) return nullptr;
  REALstring utf8 = convert(string, kCFStringEncodingUTF8);
  // When the host cannot convert, the original string's bytes are read as they are.
  REALstring source = utf8 != nullptr ? utf8 : string;
  const char* bytes = cString(source);
  intptr_t length = lenB(source);
  // Null bytes or a negative length give nil instead of a string.
  NSString* text =
      bytes != nullptr && length >= 0 ? NSString::stringWithUTF8({bytes, static_cast<size_t>(length)}) : nullptr;
  // Only the converted copy is dropped here; the caller's string keeps its reference.
  unlockHostString(utf8);
  return text;
}
}  // namespace

NSString* nsStringFromHostString(REALstring string) {
  static constinit auto getData = ZVK_HOST_SLOT(PluginGetStringData);
  static constinit auto dispose = ZVK_HOST_SLOT(PluginDisposeStringData);
  static constinit auto copyCFString = ZVK_HOST_SLOT(REALGetStringCFString);
  if (string == nullptr) return nullptr;
  REALstringData data{};
  // Three ways are tried in order: copy out the UTF-8 data, else take a CFString copy, else fall
  // back to the C string path.
  if (getData.function() != nullptr) {
    // A failed copy answers nil at once, and dispose is not called on that path.
    if (!getData(string, kCFStringEncodingUTF8, &data)) return nullptr;
    NSString* text = NSString::stringWithUTF8({static_cast<const char*>(data.data), static_cast<size_t>(data.length)});
    // dispose runs only after the NSString has been built from the data.
    dispose(&data);
    return text;
  }
  if (copyCFString.function() != nullptr) {
    CFStringRef copied = copyCFString(string, 0);
    return autoreleased(const_cast<NSString*>(copied));
  }
  return nsStringFromCString(string);
}

void raiseHostException(const char* className, const char* message) {
  REALobject exception = newHostInstance(className);
  // If the named class cannot be made, RuntimeException is tried; if neither can be made, nothing
  // is raised.
  if (exception == nullptr) exception = newHostInstance("RuntimeException");
  if (exception == nullptr) return;
  REALstring text = hostStringFromNSString(NSString::stringWithUTF8String(message));
  setStringProperty(exception, "Message", text);
  setIntProperty(exception, "ErrorNumber", 0);
  // The message string is unlocked here and the exception object after raising, so this function
  // keeps no reference to either.
  unlockHostString(text);
  raiseHostException(exception);
  unlockHostObject(exception);
}

void raiseEscapedException() noexcept {
  // Platform exceptions go through newHostException and its class lookup. Any other escaped error
  // becomes a RuntimeException carrying the given message.
  frame::handleEscapedException([](NSException* exception) { raiseConvertedException(exception); },
                                [](const char* message) { raiseHostException("RuntimeException", message); });
}

void raiseConvertedException(NSException* exception) {
  REALobject converted = newHostException(exception);
  // A null conversion means nothing is raised.
  if (converted == nullptr) return;
  raiseHostException(converted);
  unlockHostObject(converted);
}

}  // namespace zvk::sibling
