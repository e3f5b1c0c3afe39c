// URLs: NSURL, the same objects as CFURLRef (CFURL.h). A URL is held as its absolute string, which
// is ASCII: file URLs carry their path bytes percent-encoded (paths.h), so any Linux path goes in
// and comes back out without loss.
#pragma once

#include <optional>
#include <string>

#include "platform/files/URLComponents.h"
#include "platform/runtime/Ref.h"
#include "platform/text/NSString.h"

class ZVK_EXPORT NSURL : public NSObject {
  ZVK_CLASS(NSURL, NSObject)
 public:
  // Autoreleased factories.
  // An absolute path, or one relative to the current folder ("." and ".." of the relative part
  // are resolved; an absolute path is kept as given). The URL ends in "/" when the path names a
  // folder: as stated, or else when the path ends in "/" or names an existing folder. Raises
  // NSInvalidArgumentException for nil; nil for "" and for strings no path can hold (paths.h).
  static NSURL* fileURLWithPath(NSString* path);
  static NSURL* fileURLWithPath(NSString* path, bool isDirectory);
  // nil for nil and for strings that are not URLs or relative references (RFC 3986).
  static NSURL* URLWithString(NSString* string);
  // The reference resolved against the base (RFC 3986 section 5.2) when there is a base.
  static NSURL* URLWithString(NSString* string, NSURL* baseURL);

  // +1 makers behind the factories and the CFURL functions; null where the factories give nil.
  // isDirectory: as stated, or looked up on disk when not given.
  static NSURL* newFileURLWithPathBytes(std::string_view pathBytes, std::optional<bool> isDirectory);
  static NSURL* newWithString(std::string_view text, const NSURL* base);

  NSString* absoluteString() const { return string_.get(); }
  const std::string& text() const { return text_; }
  // The path, percent-decoded through the path mapping; no trailing "/" except for "/" itself.
  NSString* path() const;
  // The path's bytes as the file system takes them; empty for a URL that is not a file URL.
  std::string fileSystemRepresentation() const;
  bool isFileURL() const;
  bool hasDirectoryPath() const;
  NSString* scheme() const;  // nil for a relative reference
  NSString* host() const;    // nil without an authority
  // "/" for the root; percent-decoded through the path mapping.
  NSString* lastPathComponent() const;
  NSString* pathExtension() const;
  // A folder URL when stated, when the component ends in "/" or (for file URLs, unstated) when
  // the result names an existing folder.
  NSURL* URLByAppendingPathComponent(NSString* component) const;
  NSURL* URLByAppendingPathComponent(NSString* component, bool isDirectory) const;
  // "/a/b" and "/a/b/" give "/a/"; "/" gives "/../", as the platform does.
  NSURL* URLByDeletingLastPathComponent() const;

  // +1 forms of the three above, for CFURL; null where the others give nil.
  NSURL* newByAppendingPathComponentBytes(std::string_view componentBytes, std::optional<bool> isDirectory) const;
  NSURL* newByDeletingLastPathComponent() const;
  // The decoded path bytes (see path()); false when the path holds a bad escape.
  bool pathBytes(std::string& out) const;

  NSString* description() const override { return string_.get(); }
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  uintptr_t _cfTypeID() const override;

 private:
  explicit NSURL(zvk::url::URLComponents parts);
  zvk::url::URLComponents parts_;
  std::string text_;
  Ref<NSString> string_;
};
