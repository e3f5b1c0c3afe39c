// Host strings: reference-counted bytes with an encoding tag (a CoreFoundation encoding number),
// laid out so that old hosts' string record (REALstringRecord) describes every string.
//
// Choices where plug-ins cannot tell:
// - "REALBuildString" tags its string kNoEncoding (0xFFFF): the bytes are kept as given and the
//   builder tags them right after with "REALSetStringEncoding".
// - Bytes tagged kNoEncoding are read as MacRoman (every byte sequence is valid in it) whenever
//   they must become characters: "REALGetStringCFString", "REALConvertString", hostStringUTF8.
// - Conversion to kNoEncoding or to the string's own tag copies the bytes as stored.
// - Bytes that are not valid in their tag (a UTF-16 string of odd length, malformed UTF-8, any
//   byte of 0x80 or above tagged ASCII) and tags the host has no converter for give null from
//   "REALGetStringCFString" and "REALConvertString" and false from "PluginGetStringData".
// - "PluginGetStringData" with 0xFFFF hands out the bytes as stored and reports the string's own
//   tag in the record's encoding field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/HostFunctionTable.h"

namespace zvk::host {

constexpr uint32_t kNoEncoding = 0xFFFF;

// A new UTF-8 string (tagged kCFStringEncodingUTF8) with one reference for the caller.
REALstring newHostString(std::string_view utf8);
// A new string of these bytes, tagged `encoding`, with one reference for the caller.
REALstring newHostStringWithBytes(std::string_view bytes, uint32_t encoding);

// The text as UTF-8, decoded by the tag; "" for null and for bytes that cannot be decoded.
std::string hostStringUTF8(REALstring string);
// The bytes as stored (embedded NULs included); empty for null. Valid while the string lives.
std::string_view hostStringBytes(REALstring string);
// The tag; kNoEncoding for null.
uint32_t hostStringEncoding(REALstring string);

// Adding and dropping references; null is ignored, a string that is not alive is reported
// (reportHostValueMisuse) and left alone.
void lockString(REALstring string);
void unlockString(REALstring string);

// The framework method "LenB( s as string ) as integer": the byte length; 0 for null.
intptr_t stringByteLength(REALstring string);

// Strings alive now, and the references one of them holds (0 when it is not alive).
long liveHostStringCount();
intptr_t hostStringReferences(REALstring string);

}  // namespace zvk::host
