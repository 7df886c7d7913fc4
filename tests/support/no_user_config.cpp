// No config file of the person running the tests takes part in any test: the default config is
// looked for in a folder that never exists (one path for every test process, so nothing races).
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class NoUserConfig : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", MANAFALL_TEST_TMP "/no-user-config-folder", 1);
    }
};

[[maybe_unused]] const ::testing::Environment* const no_user_config =
    ::testing::AddGlobalTestEnvironment(new NoUserConfig);

}  // namespace
