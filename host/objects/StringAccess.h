// What the host's object side needs of host strings and arrays (implemented with them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "include/zvk/host_functions.h"

namespace zvk::host {

REALstring newHostString(std::string_view utf8);  // +1 reference, UTF-8 tagged
std::string hostStringUTF8(REALstring string);    // its text as UTF-8 ("" for null)
void lockString(REALstring string);
void unlockString(REALstring string);
intptr_t stringByteLength(REALstring string);     // "LenB( s as string ) as integer"

REALarray newHostArray(int32_t type, intptr_t upperBound);
void lockArray(REALarray array);
void unlockArray(REALarray array);

}  // namespace zvk::host
