// CoreFoundation's URL functions over NSURL (see CFURL.h).
#include "platform/files/CFURL.h"

#include <cstring>

#include "platform/files/FileRegistry.h"
#include "platform/files/paths.h"

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  std::string bytes;
  // Only POSIX paths are handled; the string must also convert to path bytes, and either failure
  // yields null.
  if (pathStyle != kCFURLPOSIXPathStyle || !zvk::paths::pathBytesFromNSString(filePath, bytes)) return nullptr;
  return NSURL::newFileURLWithPathBytes(bytes, isDirectory != 0);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const uint8_t* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  // A null buffer or a non-positive length gives null; the length bounds the bytes, so the buffer
  // needs no terminator and is taken exactly as given.
  if (!buffer || bufLen <= 0) return nullptr;
  return NSURL::newFileURLWithPathBytes(
      std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen)), isDirectory != 0);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, uint8_t* buffer, CFIndex maxBufLen) {
  if (!url || !buffer || maxBufLen <= 0 || !url->isFileURL()) return false;
  std::string bytes = url->fileSystemRepresentation();
  // A NUL inside the path would end the C string early, so such paths are refused, like an empty
  // one.
  if (bytes.empty() || bytes.find('\0') != std::string::npos) return false;
  // The copy includes the terminator: a 5-byte path needs maxBufLen of at least 6.
  if (static_cast<CFIndex>(bytes.size()) + 1 > maxBufLen) return false;
  std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
  return true;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
  if (!URLString) return nullptr;
  std::string text;
  // Each UTF-16 unit is narrowed to one byte, so any unit above 0x7F ends with null; non-ASCII
  // text has to arrive percent-encoded.
  for (char16_t unit : URLString->characters()) {
    if (unit > 0x7F) return nullptr;
    text.push_back(static_cast<char>(unit));
  }
  return NSURL::newWithString(text, baseURL);
}

// A Get function: the string is returned without a retain, so the caller must not release it.
CFStringRef CFURLGetString(CFURLRef url) { return url ? url->absoluteString() : nullptr; }

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle) {
  if (!url || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
  NSString* path = url->path();
  // The retain supplies the +1 reference a Copy function hands to its caller.
  return path ? static_cast<NSString*>(path->retain()) : nullptr;
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  NSString* component = url ? url->lastPathComponent() : nullptr;
  return component ? static_cast<NSString*>(component->retain()) : nullptr;
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  std::string bytes;
  if (!url || !zvk::paths::pathBytesFromNSString(pathComponent, bytes)) return nullptr;
  return url->newByAppendingPathComponentBytes(bytes, isDirectory != 0);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  return url ? url->newByDeletingLastPathComponent() : nullptr;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* fsRef) {
  zvk::files::ResolvedItem item;
  // A ref whose item is gone, replaced or not from this process gives null; the item's current
  // type decides whether the URL is a folder URL.
  if (zvk::files::resolveRef(fsRef, item) != noErr) return nullptr;
  return NSURL::newFileURLWithPathBytes(item.path, item.status.isDirectory());
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  if (!url || !fsRef || !url->isFileURL()) return false;
  std::string bytes = url->fileSystemRepresentation();
  if (bytes.empty()) return false;
  // followLeaf is false, so a trailing symbolic link names the link itself; no resolved item is
  // wanted.
  return zvk::files::makeRefForPath(bytes, false, fsRef, nullptr) == noErr;
}
