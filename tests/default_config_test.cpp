// The default config file's path runs through folders that may not be folders at all: a plain
// file where one of them should be means there is no config file, as a missing one does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/config/config.h"
#include "tests/support/files.h"

namespace {

// An environment variable set (or unset) for the life of the object, then put back.
class EnvFor {
  public:
    EnvFor(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        set(value);
    }
    ~EnvFor() { set(saved_); }

  private:
    void set(const std::optional<std::string>& value) {
        set_environment(name_, value ? value->c_str() : nullptr);
    }
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace

TEST(DefaultConfig, APlainFileOnItsWayIsNoConfigFileAndNothingToSay) {
    LINUX_ONLY("the XDG config folders (tests/windows/places_test.cpp has %APPDATA%'s)");
    const std::string dir = test_dir("default_config_file_on_the_way");
    write_text(dir + "/plain", "not a folder\n");
    std::filesystem::create_directories(dir + "/xdg");
    write_text(dir + "/xdg/manafall", "not a folder either\n");
    std::filesystem::create_directories(dir + "/home");
    write_text(dir + "/home/.config", "a file where ~/.config goes\n");
    const struct {
        const char* what;
        std::optional<std::string> config_home;  // XDG_CONFIG_HOME; none: unset
        std::string home;
    } cases[] = {
        {"XDG_CONFIG_HOME a plain file", dir + "/plain", dir + "/home"},
        {"its manafall folder a plain file", dir + "/xdg", dir + "/home"},
        {"~/.config a plain file", std::nullopt, dir + "/home"},
    };
    for (const auto& c : cases) {
        const EnvFor config_home("XDG_CONFIG_HOME", c.config_home);
        const EnvFor home("HOME", c.home);
        ASSERT_FALSE(default_config_path().empty()) << c.what;
        std::vector<const char*> args = {"manafall", "--headless", "--max-ms", "5"};
        HostOptions options;
        std::string message;
        EXPECT_EQ(parse_host_options(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                                     options, message),
                  ParseOutcome::run)
            << c.what << ": " << message;
        EXPECT_EQ(message, "") << c.what;
        EXPECT_EQ(options.max_ms, 5u) << c.what;
        // The game says nothing of it either, and runs.
        const std::string environment = (c.config_home ? "XDG_CONFIG_HOME='" + *c.config_home + "'"
                                                       : "env -u XDG_CONFIG_HOME") +
                                        " HOME='" + c.home + "'";
        const RunResult run =
            run_manafall(dir, "--headless --max-ms 5 --data '" MANAFALL_DATA_DIR "'", environment);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.output;
        EXPECT_EQ(run.output, "manafall: game data from " MANAFALL_DATA_DIR "\n") << c.what;
    }
}
