// The window's state is written only as a file: a pipe, a device or a folder in its place (which
// Linux has among a folder's files) is left as it is, with a note that says what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/window/window.h"
#include "tests/support/files.h"

TEST(WindowState, IsWrittenOnlyAsAFileAndAnythingElseInItsPlaceLeftAlone) {
    const struct {
        const char* setup;  // makes `window.state`
        const char* kind;   // what the note names
    } cases[] = {
        {"mkfifo window.state", "a pipe"},
        {"ln -s /dev/null window.state", "a device"},
        {"mkdir window.state", "a folder"},
    };
    for (const auto& c : cases) {
        const std::string dir = test_dir("window_state_not_a_file");
        ASSERT_EQ(run_command("cd '" + dir + "' && " + c.setup).status, 0) << c.setup;
        const std::string path = dir + "/window.state";
        // A reader on the pipe, so that a write into it shows instead of waiting for one.
        const bool pipe = std::filesystem::is_fifo(path);
        const int reader = pipe ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const std::string note = write_window_state(path, {false, {{640, 480}}, {}});
        EXPECT_NE(note.find(path + " is " + c.kind), std::string::npos) << c.setup << ": " << note;
        EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 0) << note;
        if (pipe) {
            char byte;
            EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing written into the pipe";
            ::close(reader);
        }
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"window.state"}) << c.setup;
    }
}
