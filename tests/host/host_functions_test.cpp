// The host answers every function of the host interface by name, and only the ones it is not
// told to lack.
#include <gtest/gtest.h>

#include "host/Host.h"

namespace {

TEST(HostFunctions, EveryFunctionOfTheInterfaceIsAnsweredUnlessLacking) {
  std::vector<std::string> unanswered;
  {
    zvk::host::Host host(2019.0);
#define ZVK_CHECK_ANSWERED(name, result, params) \
  if (!zvk::host::Host::resolve(#name)) unanswered.push_back(#name);
    ZVK_HOST_FUNCTIONS(ZVK_CHECK_ANSWERED)
#undef ZVK_CHECK_ANSWERED
  }
  EXPECT_EQ(unanswered, std::vector<std::string>{});

  zvk::host::Host lacking(std::nullopt, {"PluginNewInstance", "VariantToInt32"});
  EXPECT_EQ(zvk::host::Host::resolve("PluginNewInstance"), nullptr);
  EXPECT_EQ(zvk::host::Host::resolve("VariantToInt32"), nullptr);
  EXPECT_EQ(zvk::host::Host::resolve("REALGetRBVersion"), nullptr) << "a version that is not reported";
  EXPECT_NE(zvk::host::Host::resolve("VariantToInt64"), nullptr);
}

}  // namespace
