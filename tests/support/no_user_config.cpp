// No config file of the person running the tests takes part in any test: the default config is
// looked for in a folder that never exists (one path for every test process, so nothing races).
#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace {

class NoUserConfig : public ::testing::Environment {
  public:
    void SetUp() override {
        set_environment(config_home_variable,
                        native_path(MANAFALL_TEST_TMP "/no-user-config-folder").c_str());
    }
};

[[maybe_unused]] const ::testing::Environment* const no_user_config =
    ::testing::AddGlobalTestEnvironment(new NoUserConfig);

}  // namespace
