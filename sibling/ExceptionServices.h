// The services the sibling adds to NSException (SiblingServices.h): the instances dictionary and
// the conversion of platform exceptions into host exceptions.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/runtime/NSException.h"

namespace zvk::sibling {

// What NewNSExceptionZVK: answers: a new host exception (+1) for the platform exception, or null.
REALobject newHostException(NSException* exception);

// Adds GetInstancesDictionaryZVK, PrepareNSExceptionZVK and NewNSExceptionZVK: to NSException.
void installExceptionServices();

}  // namespace zvk::sibling
