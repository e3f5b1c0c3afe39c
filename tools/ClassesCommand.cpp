// zvk classes: loads the sibling plug-in (when present, unless --no-sibling) and then the plug-in
// into a host, as the field loads them, and prints every class registered, in order.
#include <cstdio>
#include <iostream>

#include "host/Host.h"
#include "host/calls/HostException.h"
#include "tools/Commands.h"
#include "tools/HostOptions.h"
#include "tools/OptionTable.h"

namespace zvk::tool {

int classesCommand(const Arguments& arguments) {
  for (const std::string& argument : arguments)
    if (isHelpRequest(argument)) {
      std::fputs(commandUsage(*commandEntry("classes")).c_str(), stdout);
      return 0;
    }
  HostOptions options;
  Arguments rest;
  std::string error = parseHostOptions(arguments, options, rest);
  bool withSibling = std::erase(rest, std::string("--no-sibling")) == 0;
  if (!error.empty() || !rest.empty()) {
    std::fprintf(stderr,
                 "zvk classes: %s\nusage: zvk classes [--host-version V|none] [--missing NAME[,NAME...]] "
                 "[--no-sibling]\n",
                 error.empty() ? ("unexpected argument '" + rest.front() + "'").c_str() : error.c_str());
    return 2;
  }
  try {
    zvk::host::Host host(options.version, options.missing);
    if (std::string sibling = siblingPath(); withSibling && !sibling.empty()) host.load(sibling);
    host.load(pluginPath());
    std::cout << zvk::host::Host::formatClasses(host.describeClasses());
    for (const std::string& refused : host.registrationErrors())
      std::cerr << "zvk classes: refused: " << refused << "\n";
    return host.registrationErrors().empty() ? 0 : 1;
  } catch (const zvk::host::HostError& error) {
    std::fprintf(stderr, "zvk classes: %s\n", error.what());
    return 1;
  }
}

}  // namespace zvk::tool
