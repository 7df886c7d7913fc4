// The window as the player left it, remembered between runs in the XDG state folder: read
// leniently, given way to by --scale and --fullscreen, and left alone by headless and scripted
// runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "host/window/window.h"
#include "tests/support/files.h"

namespace {

// The variables from_table answers with. The map is global because from_table has no parameter to
// receive it; a test assigns it whole for each case, so nothing set for one case leaks into the
// next.
std::map<std::string, std::string> environment;

// Null means unset, while a variable set to nothing comes back as an empty string, so the cases
// can tell the two apart. The pointer leads into the map and lasts until environment is next
// assigned.
const char* from_table(const char* name) {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
}

// Puts both optional settings into one line, with - for a missing one, so a single comparison also
// catches a value that should have been left out. Fullscreen false with 1280x960 gives "windowed
// 1280x960"; no settings at all give "- -".
std::string shown(const WindowState& s) {
    std::string text = s.fullscreen ? (*s.fullscreen ? "full" : "windowed") : "-";
    text +=
        s.size ? " " + std::to_string(s.size->first) + "x" + std::to_string(s.size->second) : " -";
    return text;
}

}  // namespace

// XDG_STATE_HOME counts when it is absolute; relative or empty, it gives way to .local/state under
// HOME. With neither variable set the path is empty.
TEST(WindowState, LivesInTheXdgStateFolder) {
    LINUX_ONLY("XDG's state folder (tests/windows/places_test.cpp has %LOCALAPPDATA%'s)");
    const struct {
        std::map<std::string, std::string> env;
        std::string path;
    } cases[] = {
        {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/s/manafall/window.state"},
        {{{"HOME", "/h"}}, "/h/.local/state/manafall/window.state"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/state/manafall/window.state"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state/manafall/window.state"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        environment = c.env;
        EXPECT_EQ(window_state_path(from_table), c.path) << c.path;
    }
}

// Each line is judged alone: an unknown key or a bad value costs its own line and leaves the
// others, as with the colour before 960x720. The size limits are inclusive, so 320x200 and
// 16384x16384 pass while 319, 199 and 16385 each miss by one.
TEST(WindowState, IsReadLenientlyAnythingOddLeftOut) {
    const struct {
        const char* text;
        const char* state;
    } cases[] = {
        {"fullscreen = 0\nsize = 1280x960\n", "windowed 1280x960"},
        {"  fullscreen=1\r\nsize=640x480", "full 640x480"},
        {"", "- -"},
        {"fullscreen = yes\nsize = 640 x 480\n", "- -"},
        {"size = 100x100\n", "- -"},        // smaller than the page
        {"size = 320x200\n", "- 320x200"},  // the page itself, the smallest
        {"size = 319x200\n", "- -"},
        {"size = 320x199\n", "- -"},
        {"size = 16384x16384\n", "- 16384x16384"},
        {"size = 16385x480\n", "- -"},
        {"size = 99999999x480\n", "- -"},  // too many digits
        {"size = -640x480\n", "- -"},
        {"colour = blue\nsize = 960x720\n", "- 960x720"},
        {"\x89PNG\r\n\x1a\n", "- -"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(parse_window_state(c.text)), c.state) << c.text;
    const std::string dir = test_dir("window_state_none");
    // A missing file reads as an empty one does: neither setting is known.
    EXPECT_EQ(shown(read_window_state(dir + "/none")), "- -");
    // A pipe in its place is passed over at once, not waited on for a writer.
    const std::string pipe = make_pipe(dir);
    ASSERT_NE(pipe, "");
    EXPECT_EQ(shown(read_window_state(pipe)), "- -");
}

TEST(WindowHost, APipeInPlaceOfTheStateIsPassedOverAndTheWindowClosesAtOnce) {
    LINUX_ONLY("a pipe under a file's name");
    const std::string dir = test_dir("window_state_pipe");
    std::filesystem::create_directories(dir + "/state/manafall");
    ASSERT_EQ(run_command("mkfifo '" + dir + "/state/manafall/window.state'").status, 0);
    // Without a reader, a write into the pipe would wait until the timeout ends it.
    const RunResult run =
        run_manafall(dir, "--max-ms 300",
                     "SDL_VIDEODRIVER=offscreen XDG_STATE_HOME='" + dir + "/state' timeout 60");
    // The timeout command exits with 124 when it has to step in, so 0 shows that the run ended by
    // its own --max-ms.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("manafall: the window is not remembered: " + dir +
                              "/state/manafall/window.state is a pipe, not a plain file"),
              std::string::npos)
        << run.output;
    // A finished file renamed onto the pipe would not block either, but it would destroy the pipe;
    // this check rules that out.
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "/state/manafall/window.state"));
}

// Each case plants a state file, makes a real run and compares what is left. A 4:3 window is a
// multiple of 320x240 here, so the default 960x720 is scale 3, and scale 4 would need 1280 pixels
// of a desktop 1024 wide. The square picture's 960x600 is likewise three times 320x200.
TEST(WindowHost, TheNextPlayersRunOpensAsTheLastOneEnded) {
    const struct {
        const char* what;
        const char* before;  // the state file before the run; null: none
        const char* arguments;
        const char* after;  // the state file after it; null: none
    } cases[] = {
        {"first run", nullptr, "--max-ms 300", "fullscreen = 0\nsize = 960x720\n"},
        {"remembered", "fullscreen = 1\nsize = 640x480\n", "--max-ms 300",
         "fullscreen = 1\nsize = 640x480\n"},
        {"--scale wins", "size = 640x480\n", "--max-ms 300 --scale 1",
         "fullscreen = 0\nsize = 320x240\n"},
        {"--fullscreen wins", "fullscreen = 0\n", "--max-ms 300 --fullscreen",
         "fullscreen = 1\nsize = 960x720\n"},
        {"odd file", "size = 1x1\nfullscreen = maybe\n", "--max-ms 300",
         "fullscreen = 0\nsize = 960x720\n"},
        {"bigger than the desktop", "size = 9000x6000\n", "--max-ms 300",
         "fullscreen = 0\nsize = 960x720\n"},
        {"scripted", nullptr, "--max-ms 300 --keys @100:esc", nullptr},
        {"scripted keeps it", "size = 640x480\n", "--max-ms 300 --keys @100:esc",
         "size = 640x480\n"},
        {"headless", nullptr, "--headless --max-ms 300", nullptr},
        // Each aspect has its size: a 4:3 window's would letterbox the square picture.
        {"square, first", "size = 640x480\n", "--max-ms 300 --aspect square",
         "fullscreen = 0\nsize = 640x480\nsquare-size = 960x600\n"},
        {"square, remembered", "size = 640x480\nsquare-size = 640x400\n",
         "--max-ms 300 --aspect square", "fullscreen = 0\nsize = 640x480\nsquare-size = 640x400\n"},
        {"4:3 keeps the square size", "size = 800x600\nsquare-size = 640x400\n", "--max-ms 300",
         "fullscreen = 0\nsize = 800x600\nsquare-size = 640x400\n"},
    };
    for (const auto& c : cases) {
        // The cases share one folder name, so those without a file beforehand depend on test_dir
        // handing the folder back empty: the headless case follows one that leaves a file.
        const std::string dir = test_dir("window_state_run");
        const std::string state = native_path(dir + "/state"), file = window_state_in(state);
        if (c.before) {
            // Made just for a planted file; in the first run the program has to create these
            // folders itself.
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            write_text(file, c.before);
        }
        // The offscreen driver's desktop is 1024x768: 960x720 is the largest 4:3 window.
        const RunResult run = run_manafall(
            dir, c.arguments,
            "SDL_VIDEODRIVER=offscreen " + std::string(state_home_variable) + "='" + state + "'");
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.output;
        // The whole text is compared, which also shows whether a run wrote at all: the scripted
        // case keeps its lone size line, where a saving run would have added a fullscreen line.
        if (c.after)
            EXPECT_EQ(read_text(file), c.after) << c.what;
        else
            EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
    }
}
