// The zvk command's subcommands. Each takes the arguments after its name and returns the exit
// status; usage errors print to stderr and return 2.
#pragma once

#include <string>
#include <vector>

namespace zvk::tool {

using Arguments = std::vector<std::string>;

int classesCommand(const Arguments& arguments);

// The plug-in module: $ZVK_PLUGIN, else the one built beside this command.
std::string pluginPath();

}  // namespace zvk::tool
