// Running the zvk command from tests, each run in a process of its own (a plug-in's entry runs
// once per process), and comparing what `zvk classes` prints.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace zvk::testing {

// Runs a shell command line; returns what it wrote on standard output, `status` its wait status.
inline std::string runShell(const std::string& command, int& status) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  status = pclose(pipe.release());
  return out;
}

// `zvk classes` output without the event identifiers, which are the host's to choose.
inline std::string withoutIdentifiers(std::string text) {
  for (size_t at; (at = text.find(" identifier=")) != std::string::npos;) text.erase(at, text.find('\n', at) - at);
  return text;
}

}  // namespace zvk::testing
