// The zvk command's subcommands. Each takes the arguments after its name and returns the exit
// status; usage errors print to stderr and return 2.
#pragma once

#include <string>
#include <vector>

namespace zvk::tool {

using Arguments = std::vector<std::string>;

int classesCommand(const Arguments& arguments);
int predicateCommand(const Arguments& arguments);
int queryCommand(const Arguments& arguments);
int attributesCommand(const Arguments& arguments);
int manualCommand(const Arguments& arguments);
int completionsCommand(const Arguments& arguments);

// The plug-in module: $ZVK_PLUGIN, else the one built beside this command.
std::string pluginPath();
// The sibling plug-in module: $ZVK_SIBLING, else the one built beside this command when that
// file is there; else empty, and the plug-in runs without it.
std::string siblingPath();

}  // namespace zvk::tool
