// A failure of zvk query to report: its first line after "zvk query: ", and exit status 2.
#pragma once

#include <string>

namespace zvk::tool {

struct QueryFailure {
  std::string message;
};

}  // namespace zvk::tool
