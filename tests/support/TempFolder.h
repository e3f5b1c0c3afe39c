// A fresh folder for one test, under $ZVK_TEST_TMP (CTest sets it to the build's tmp folder) or
// /tmp, named by its real path so that paths a search reports compare equal.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zvk::test {

// Empty when it cannot be made.
inline std::string makeTempFolder(const std::string& prefix) {
  const char* base = std::getenv("ZVK_TEST_TMP");
  std::string parent = base && *base ? base : "/tmp";
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  std::string pattern = parent + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  std::string real = std::filesystem::canonical(pattern, error).string();
  return error ? std::string() : real;
}

}  // namespace zvk::test
