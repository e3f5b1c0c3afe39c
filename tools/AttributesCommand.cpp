// zvk attributes: the catalogue a search knows; zvk manual and zvk completions: the manual page
// and shell completions made from the option table (the build writes them beside the command).
#include <cstdio>

#include "tools/AttributeCatalogue.h"
#include "tools/Commands.h"
#include "tools/OptionTable.h"

namespace zvk::tool {

int attributesCommand(const Arguments& arguments) {
  if (!arguments.empty()) {
    bool help = isHelpRequest(arguments[0]);
    std::fputs(commandUsage(*commandEntry("attributes")).c_str(), help ? stdout : stderr);
    return help ? 0 : 2;
  }
  for (const AttributeInfo& info : attributeCatalogue())
    std::printf("%-32.*s %-8.*s %-8s %.*s\n", static_cast<int>(info.name.size()), info.name.data(),
                static_cast<int>(typeName(info.type).size()), typeName(info.type).data(),
                info.decidedWithoutReading ? "listing" : "file", static_cast<int>(info.description.size()),
                info.description.data());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int manualCommand(const Arguments& arguments) {
  if (!arguments.empty()) {
    std::fputs("usage: zvk manual    (prints the manual page, roff)\n", stderr);
    return 2;
  }
  std::fputs(manualPage().c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int completionsCommand(const Arguments& arguments) {
  std::string script = arguments.size() == 1 ? completionScript(arguments[0]) : "";
  if (script.empty()) {
    std::fputs("usage: zvk completions bash|zsh|fish\n", stderr);
    return 2;
  }
  std::fputs(script.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace zvk::tool
