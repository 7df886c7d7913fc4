// A game started with standard input, output or error closed: the next file it opened (the X
// server's socket, an output) would take the free descriptor and get the game's notes, so the
// three are held on /dev/null before anything else, and the run goes to its end as any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/own_display.h"

namespace {

// Each stream closed alone, and all three together.
const struct {
    const char* redirection;
    std::vector<int> closed;
} closings[] = {
    {"0<&-", {0}},
    {"1>&-", {1}},
    {"2>&-", {2}},
    {"0<&- 1>&- 2>&-", {0, 1, 2}},
};

}  // namespace

TEST(StandardStreams, ClosedAtStartAreHeldOnDevNull) {
    for (const auto& c : closings) {
        const std::string closing = c.redirection;
        const std::string dir = test_dir("streams_closed");
        // The raw snapshot is larger than a pipe holds, so the game is still running, its
        // outputs open, while the test reads which files its descriptors 0, 1 and 2 are.
        const RunResult run = run_command(
            "{ cd '" + dir +
            "' && mkfifo pipe || exit 9; XDG_CONFIG_HOME=. '" MANAFALL_BINARY
            "' --headless --max-ms 3000 --trace t.txt --snapshot-at 100:pipe " +
            closing +
            " & game=$!; exec 5<pipe; "
            "for fd in 0 1 2; do readlink /proc/$game/fd/$fd >> fds || echo none >> fds; done; "
            "cat <&5 >/dev/null; wait $game; }");
        EXPECT_EQ(run.status, 0) << closing << ": " << run.output;
        const std::vector<std::string> fds = read_lines(dir + "/fds");
        ASSERT_EQ(fds.size(), 3u) << closing;
        for (int fd : c.closed)
            EXPECT_EQ(fds[fd], "/dev/null") << closing << ", descriptor " << fd;
        EXPECT_TRUE(read_text(dir + "/t.txt").ends_with("\n3000000 exit 0\n")) << closing;
    }
}

TEST(WindowHost, AClosedStandardStreamLeavesTheXConnectionAlone) {
    // With error closed, the X connection took descriptor 2 and the note of where the game data
    // is came to the X server as a request: the game and the server waited on each other.
    for (const auto& c : closings) {
        const std::string closing = c.redirection;
        const std::string dir = test_dir("window_streams_closed");
        const RunResult run = run_command("{ " + with_own_display(dir) + windowed_game +
                                          " --max-ms 3000 --trace t.txt " + closing + "; }");
        EXPECT_EQ(run.status, 0) << closing << ": " << run.output;
        EXPECT_TRUE(read_text(dir + "/t.txt").ends_with("\n3000000 exit 0\n")) << closing;
    }
}
