// zvk: runs file metadata searches and predicates through the plug-in, as a host program would.
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: zvk <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  --version    print the version\n"
    "  --help       print this help\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string_view command = argv[1];
  if (command == "--version" || command == "version") {
    std::printf("zvk %s\n", ZVK_VERSION);
    return 0;
  }
  if (command == "--help" || command == "help" || command == "-h") {
    std::fputs(usage, stdout);
    return 0;
  }
  std::fprintf(stderr, "zvk: unknown command '%s'\n\n%s", argv[1], usage);
  return 2;
}
