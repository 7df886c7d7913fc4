// Where F12's screenshots go: --screenshot-dir, else Manafall/ in the desktop's pictures
// folder as the XDG user dirs name it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "host/window/window.h"
#include "tests/support/files.h"

namespace {

// The variables the folder lookup sees in place of the process's own, so the result doesn't depend
// on the desktop running the test. Each case replaces the whole table.
std::map<std::string, std::string> environment;

// Answers like getenv: null for a name not in the table, but "" for one set to nothing, which the
// empty XDG_PICTURES_DIR case relies on. The pointer is into the table's own string, so it holds
// only until the table is next assigned.
const char* from_table(const char* name) {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
}

}  // namespace

TEST(ScreenshotFolder, FollowsTheXdgUserDirs) {
    const std::string home = test_dir("screenshot_home");
    const std::string config = home + "/elsewhere";
    for (const std::string& dir : {home + "/.config", config, home + "/odd"})
        std::filesystem::create_directories(dir);
    // $HOME stands literally in the file; with HOME set to home, the expected folder is home +
    // "/Bilder/Manafall".
    write_text(home + "/.config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    write_text(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/pics\"\n");
    // Neither quoted nor absolute: the case expects this value to be passed over for home +
    // "/Pictures".
    write_text(home + "/odd/user-dirs.dirs", "XDG_PICTURES_DIR=Bilder\n");
    const struct {
        const char* what;
        std::string given;
        std::map<std::string, std::string> env;
        std::string folder;
    } cases[] = {
        {"--screenshot-dir", "shots", {{"HOME", home}, {"XDG_PICTURES_DIR", "/p"}}, "shots"},
        {"XDG_PICTURES_DIR", "", {{"HOME", home}, {"XDG_PICTURES_DIR", "/p"}}, "/p/Manafall"},
        {"~/.config/user-dirs.dirs", "", {{"HOME", home}}, home + "/Bilder/Manafall"},
        {"$XDG_CONFIG_HOME/user-dirs.dirs",
         "",
         {{"HOME", home}, {"XDG_CONFIG_HOME", config}},
         "/srv/pics/Manafall"},
        {"an odd line",
         "",
         {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/odd"}},
         home + "/Pictures/Manafall"},
        {"no user-dirs.dirs", "", {{"HOME", home + "/none"}}, home + "/none/Pictures/Manafall"},
        {"an empty XDG_PICTURES_DIR",
         "",
         {{"HOME", home + "/none"}, {"XDG_PICTURES_DIR", ""}},
         home + "/none/Pictures/Manafall"},
        {"no home", "", {}, "."},
    };
    for (const auto& c : cases) {
        environment = c.env;
        EXPECT_EQ(screenshot_folder(c.given, from_table), c.folder) << c.what;
    }
}

TEST(ScreenshotFolder, IsMadeWhenMissing) {
    const std::string folder = test_dir("screenshot_made") + "/Pictures/Manafall";
    EXPECT_EQ(make_folder(folder), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(make_folder(folder), "");  // already there
    // A plain file as the parent makes creation fail even for root, which a read-only folder would
    // not.
    const std::string blocked = test_dir("screenshot_blocked") + "/file";
    write_text(blocked, "");
    EXPECT_NE(make_folder(blocked + "/Manafall"), "");
}
