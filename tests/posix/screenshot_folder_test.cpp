// Where F12's screenshots go: --screenshot-dir, else Manafall/ in the desktop's pictures
// folder as the XDG user dirs name it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/window/window.h"
#include "tests/support/files.h"

namespace {

// Checks how the screenshot folder is chosen and made, without touching the real environment. Each
// case fills this map, and screenshot_folder reads its variables through from_table, while the
// user-dirs.dirs files it finds are real ones written under a test directory. The first test
// settles which source wins, the second how a line of that file is read and which notes a rejected
// value leaves, the last how make_folder reports success and failure. The map is shared by the
// tests, so a case must assign it whole before the call.
std::map<std::string, std::string> environment;

// Stands in for getenv: null means unset, while a variable set to nothing gives an empty string,
// and the cases need both. The pointer belongs to the map, so it holds only until that entry is
// changed or the map is reassigned.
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
    write_text(home + "/.config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    write_text(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/pics\"\n");
    // Without double quotes the value is refused, so the case that reads this file expects
    // Pictures under the home, not Bilder.
    write_text(home + "/odd/user-dirs.dirs", "XDG_PICTURES_DIR=Bilder\n");
    // The order of precedence shows in cases that set two sources at once: "shots" beats /p, and
    // is used as given, with no Manafall added. With no variables at all the result is the current
    // directory.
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
        std::vector<std::string> notes;
        EXPECT_EQ(screenshot_folder(c.given, from_table, notes), c.folder) << c.what;
    }
}

TEST(ScreenshotFolder, ReadsUserDirsAsTheDesktopsToolsDo) {
    const std::string home = test_dir("screenshot_user_dirs");
    const std::string file = home + "/.config/user-dirs.dirs";
    std::filesystem::create_directories(home + "/.config");
    const std::string at = file + " line 1: XDG_PICTURES_DIR ";
    const std::string pictures = home + "/Pictures/Manafall";  // what is left without a line
    const struct {
        const char* what;
        std::string text;          // of user-dirs.dirs
        std::string env_pictures;  // XDG_PICTURES_DIR; "-" for unset
        std::string folder;        // the screenshots'
        std::vector<std::string> notes;
    } cases[] = {
        {"escapes undone",
         R"(XDG_PICTURES_DIR="$HOME/My \"Pics\" \\ \$5")",
         "-",
         home + R"(/My "Pics" \ $5/Manafall)",
         {}},
        {"absolute", R"(XDG_PICTURES_DIR="/srv/pics/")", "-", "/srv/pics/Manafall", {}},
        {"blanks and a comment", " \tXDG_PICTURES_DIR = \"/p\"  # mine", "-", "/p/Manafall", {}},
        {"the last good line",
         "XDG_PICTURES_DIR=\"/one\"\nXDG_PICTURES_DIR=\"/two\"\nXDG_PICTURES_DIR=two\n",
         "-",
         "/two/Manafall",
         {file + " line 3: XDG_PICTURES_DIR 'two' is not in double quotes; left out"}},
        {"other names", "XDG_PICTURES_DIRS=\"/x\"\nXDG_MUSIC_DIR=\"/m\"\n", "-", pictures, {}},
        {"relative",
         R"(XDG_PICTURES_DIR="Pics")",
         "-",
         pictures,
         {at + R"('"Pics"' is neither under $HOME/ nor an absolute path; left out)"}},
        {"an escaped $HOME",
         R"(XDG_PICTURES_DIR="\$HOME/Pics")",
         "-",
         pictures,
         {at + R"('"\$HOME/Pics"' is neither under $HOME/ nor an absolute path; left out)"}},
        {"a NUL",
         std::string("XDG_PICTURES_DIR=\"$HOME/a\0b\"", 28),
         "-",
         pictures,
         {at + R"('"$HOME/a\x00b"' holds a NUL byte; left out)"}},
        {"no closing quote",
         R"(XDG_PICTURES_DIR="/p)",
         "-",
         pictures,
         {at + R"('"/p' has no closing quote; left out)"}},
        {"more after the quotes",
         R"(XDG_PICTURES_DIR="/p"/q)",
         "-",
         pictures,
         {at + R"('"/p"/q' goes on after its quotes; left out)"}},
        {"the variable first", R"(XDG_PICTURES_DIR="/file")", "/env", "/env/Manafall", {}},
        {"a relative variable",
         R"(XDG_PICTURES_DIR="/file")",
         "Pics",
         "/file/Manafall",
         {"XDG_PICTURES_DIR 'Pics' is not an absolute path; left out"}},
    };
    for (const auto& c : cases) {
        write_text(file, c.text);
        environment = {{"HOME", home}};
        // "-" can't be mistaken for a path under test, and leaves the variable out of the map so
        // that from_table returns null.
        if (c.env_pictures != "-") environment["XDG_PICTURES_DIR"] = c.env_pictures;
        std::vector<std::string> notes;
        EXPECT_EQ(screenshot_folder("", from_table, notes), c.folder) << c.what;
        // Compares the whole list, so a case with no notes also proves that nothing was reported.
        EXPECT_EQ(notes, c.notes) << c.what;
    }
}

TEST(ScreenshotFolder, IsMadeWhenMissing) {
    const std::string folder = test_dir("screenshot_made") + "/Pictures/Manafall";
    EXPECT_EQ(make_folder(folder), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(make_folder(folder), "");  // already there
    const std::string blocked = test_dir("screenshot_blocked") + "/file";
    // A regular file where a parent folder would have to be makes creation fail whatever the
    // user's rights, root included.
    write_text(blocked, "");
    EXPECT_NE(make_folder(blocked + "/Manafall"), "");
}
