// Host exceptions raised by the plug-in, platform exceptions bridged through the sibling plug-in,
// and the set-up that finds the sibling plug-in's services.
#include "plugin/Exceptions.h"

#include <cstdio>
#include <cstring>

#include "include/zvk/frame/Exceptions.h"
#include "platform/runtime/NSLog.h"
#include "platform/runtime/send.h"
#include "plugin/ClassRecords.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"
#include "plugin/HostStrings.h"

namespace zvk::plugin {

bool ExceptionsInitialized = false;
CFMutableDictionaryRef InstancesDictionary = nullptr;

namespace {

// The class methods the sibling plug-in adds to NSException.
constexpr const char* kGetInstancesDictionary = "GetInstancesDictionaryZVK";
constexpr const char* kPrepareNSException = "PrepareNSExceptionZVK";
constexpr const char* kNewNSException = "NewNSExceptionZVK:";

bool exceptionClassResponds(const char* selector) {
  return class_respondsToClassSelector(NSException::classObject(), selector);
}

// Set while a message is being built for a host exception, so that running out of memory there
// raises the exception without a message instead of starting over.
bool buildingMessage = false;

REALstring messageString(const char* message) {
  if (message == nullptr || buildingMessage) return nullptr;
  buildingMessage = true;
  REALstring text = REALBuildUnicodeString(message, static_cast<int64_t>(std::strlen(message)), encodings::kASCII);
  buildingMessage = false;
  return text;
}

// The sibling plug-in's host exception for `exception`, or null. Sent only when NSException
// answers it: without the sibling plug-in the message would raise "unrecognized selector" from
// inside a handler, where nothing may be thrown; a platform exception of the sibling plug-in's own
// gives null as well.
REALobject hostExceptionFor(NSException* exception) {
  if (!exceptionClassResponds(kNewNSException)) return nullptr;
  try {
    return objc_msgSendClass<REALobject(NSException*)>(NSException::classObject(), kNewNSException, exception);
  } catch (NSException*) {
    return nullptr;
  }
}

}  // namespace

void RaiseException(const char* className, const char* message) {
  const auto text = HostRef<REALstring>::adopt(messageString(message));
  auto exception = HostRef<REALobject>::adopt(REALnewInstance(className));
  if (!exception) exception = HostRef<REALobject>::adopt(REALnewInstance(kFallbackExceptionClass));
  if (!exception) return;
  REALSetPropValueString(exception.get(), "Message", text.get());
  REALSetPropValueInt32(exception.get(), "ErrorNumber", 0);
  REALRaiseException(exception.get());
}

void RaiseMemoryBlockOutOfMemory(long long bytes) {
  char message[kFormattedMessageBytes];
  std::snprintf(message, sizeof message, kMemoryBlockOutOfMemory.message, bytes);
  RaiseException(kMemoryBlockOutOfMemory.className, message);
}

void RaiseNSExceptionZVK(NSException* exception) {
  NSLog("A %@: %@, Info: %@\n", send<&NSException::name>(exception), send<&NSException::reason>(exception),
        send<&NSException::userInfo>(exception));
  if (const auto hostException = HostRef<REALobject>::adopt(hostExceptionFor(exception)))
    REALRaiseException(hostException.get());
}

void RaiseEscapedException() noexcept {
  frame::handleEscapedException([](NSException* exception) { RaiseNSExceptionZVK(exception); },
                                [](const char* message) { RaiseException(kFallbackExceptionClass, message); });
}

void LogEscapedException() noexcept {
  frame::handleEscapedException([](NSException* exception) { NSLog("%@", static_cast<NSObject*>(exception)); },
                                [](const char* message) { NSLog("%s", message); });
}

void CocoaInit() {
  Class exceptionClass = NSException::classObject();
  guarded([&] {
    if (InstancesDictionary == nullptr && exceptionClassResponds(kGetInstancesDictionary)) {
      InstancesDictionary = objc_msgSendClass<CFMutableDictionaryRef()>(exceptionClass, kGetInstancesDictionary);
    }
    if (!ExceptionsInitialized && exceptionClassResponds(kPrepareNSException)) {
      objc_msgSendClass<void()>(exceptionClass, kPrepareNSException);
      ExceptionsInitialized = true;
    }
  });
}

}  // namespace zvk::plugin
