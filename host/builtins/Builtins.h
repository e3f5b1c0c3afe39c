// The host's built-in classes, registered through class records like plug-in classes.
#pragma once

#include <span>

#include "host/HostFunctionTable.h"

namespace zvk::host {

class ClassRegistry;

// Registers every built-in class ("RuntimeException" and subclasses, "Date", "Variant",
// "Dictionary", "MemoryBlock", "FolderItem").
void registerBuiltinClasses(ClassRegistry& classes);

void registerExceptionClasses(ClassRegistry& classes);
void registerDateClass(ClassRegistry& classes);
void registerDictionaryClass(ClassRegistry& classes);
void registerMemoryBlockClass(ClassRegistry& classes);
void registerFolderItemClass(ClassRegistry& classes);
// Registers a built-in record (newest layout); a refusal is a bug of the host and aborts.
void registerBuiltinRecord(ClassRegistry& classes, REALclassDefinition& record);

std::span<const HostFunctionEntry> memoryBlockFunctions();
std::span<const HostFunctionEntry> folderItemFunctions();

}  // namespace zvk::host
