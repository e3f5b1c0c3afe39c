// zvk: runs file metadata searches and predicates through the plug-in, as a host program would.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "tools/Commands.h"
#include "tools/OptionTable.h"

namespace {

// The command's word after "zvk", and its entry point, which gets only the arguments after that
// word.
struct Command {
  std::string_view name;
  int (*run)(const zvk::tool::Arguments&);
};

// Searched in order by exact name.
constexpr Command kCommands[] = {
    {"query", &zvk::tool::queryCommand},     {"predicate", &zvk::tool::predicateCommand},
    {"classes", &zvk::tool::classesCommand}, {"attributes", &zvk::tool::attributesCommand},
    {"manual", &zvk::tool::manualCommand},   {"completions", &zvk::tool::completionsCommand},
};

void printUsage(std::FILE* to) {
  std::fputs("usage: zvk <command> [arguments]    (zvk <command> -h for its options)\n\ncommands:\n", to);
  // Each command name is padded to 12 columns so the summaries line up. The lines for manual,
  // completions, --version and --help are fixed text after them.
  for (const zvk::tool::CommandEntry& command : zvk::tool::commandEntries())
    std::fprintf(to, "  %-12.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                 static_cast<int>(command.summary.size()), command.summary.data());
  std::fputs(
      "  manual       print the manual page (roff)\n"
      "  completions  print the completion script for bash, zsh or fish\n"
      "  --version    print the version\n  --help       print this help\n",
      to);
}

}  // namespace

namespace zvk::tool {
std::string pluginPath() {
  const char* fromEnvironment = std::getenv("ZVK_PLUGIN");
  // A set but empty ZVK_PLUGIN is treated as unset, and the build-time path is used.
  return fromEnvironment && *fromEnvironment ? fromEnvironment : ZVK_PLUGIN_PATH;
}
std::string siblingPath() {
  const char* fromEnvironment = std::getenv("ZVK_SIBLING");
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  // With no override and no file at the build-time path, the result is an empty string.
  return std::filesystem::exists(ZVK_SIBLING_PATH) ? ZVK_SIBLING_PATH : std::string();
}
}  // namespace zvk::tool

int main(int argc, char** argv) {
  if (argc < 2) {
    printUsage(stderr);
    // Status 2 for a usage error, as for an unknown command.
    return 2;
  }
  std::string_view name = argv[1];
  // Version and help are checked before the table, so these words are never sent to a command.
  if (name == "--version" || name == "version") {
    std::printf("zvk %s\n", ZVK_VERSION);
    return 0;
  }
  if (name == "--help" || name == "help" || name == "-h") {
    printUsage(stdout);
    return 0;
  }
  for (const Command& command : kCommands)
    if (command.name == name) return command.run(zvk::tool::Arguments(argv + 2, argv + argc));
  std::fprintf(stderr, "zvk: unknown command '%s'\n\n", argv[1]);
  printUsage(stderr);
  return 2;
}
