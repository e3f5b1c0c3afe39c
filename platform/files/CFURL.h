// CoreFoundation's URL functions. CFURLRef is const NSURL*: the same objects. Create and Copy
// functions return +1 references (release them with CFRelease) or null.
#pragma once

#include "platform/corefoundation/CFBase.h"
#include "platform/files/Files.h"
#include "platform/files/NSURL.h"
#include "platform/text/CFString.h"

using CFURLRef = const NSURL*;

enum CFURLPathStyle : CFIndex {
  kCFURLPOSIXPathStyle = 0,
  kCFURLHFSPathStyle = 1,  // not supported here: functions given it return null
  kCFURLWindowsPathStyle = 2,
};

// A path (relative paths start at the current folder) as a file URL; a folder URL when
// isDirectory. Null for other path styles, "" and strings that no path can hold.
ZVK_EXPORT CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                                  CFURLPathStyle pathStyle, Boolean isDirectory);
ZVK_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const uint8_t* buffer,
                                                            CFIndex bufLen, Boolean isDirectory);
// The path bytes, null-terminated. False for a URL that is not a file URL, a path holding a NUL
// byte or a buffer too small. URLs here are always absolute, so resolveAgainstBase changes nothing.
ZVK_EXPORT Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, uint8_t* buffer,
                                                    CFIndex maxBufLen);
// Null for a string that is not a URL (RFC 3986); a relative reference is resolved against the
// base when there is one.
ZVK_EXPORT CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
// The URL's string, owned by the URL.
ZVK_EXPORT CFStringRef CFURLGetString(CFURLRef url);
// The percent-decoded path (through the path mapping), no trailing "/" but for "/".
ZVK_EXPORT CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
ZVK_EXPORT CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
ZVK_EXPORT CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                                          CFStringRef pathComponent, Boolean isDirectory);
ZVK_EXPORT CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
// The file URL of an item (folders end in "/"); null for a ref that does not resolve.
ZVK_EXPORT CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef);
// The ref of the item a file URL names. A symbolic link at the end of the path is the link
// itself (folders on the way are resolved). False for a URL that is not a file URL or whose item
// does not exist.
ZVK_EXPORT Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);
