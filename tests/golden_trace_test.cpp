// A whole run against the trace it gave when its behaviour was last checked: the quit path from
// power-on (the intro cut short by Right, Right, Enter at 100 ms, the menu, the confirm flash,
// the quit sweep and shutdown), every platform event with its time.
//
// When the game's behaviour is meant to change, make the trace again from the repository's
// root after building, and look at what changed before keeping it:
//   build/manafall --headless --keys @100:right,right,enter --trace quit.trace
//   gzip -9n < quit.trace > tests/golden/quit_run.trace.gz
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

TEST(GoldenTrace, TheQuitRunGivesTheTraceKeptForIt) {
    const std::string dir = test_dir("golden_quit");
    const RunResult run =
        run_manafall(dir, "--headless --keys @100:right,right,enter --trace run.trace");
    ASSERT_EQ(run.status, 1) << run.output;
    ASSERT_TRUE(gunzip(MANAFALL_SOURCE_DIR "/tests/golden/quit_run.trace.gz", dir + "/kept.trace"));
    const std::vector<std::string> got = read_lines(dir + "/run.trace");
    const std::vector<std::string> want = read_lines(dir + "/kept.trace");
    ASSERT_GT(want.size(), 30000u);
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        ASSERT_EQ(got[i], want[i]) << "line " << i + 1 << " of the trace";
    EXPECT_EQ(got.size(), want.size());
}

// The game's variables start in the real program where power_on puts them for the tests: half
// a minute of the title left alone (the glow, the flicker and its flashes, the sweep at tick
// 5000, the story's start) traces the same in the binary as in a run on the tests' machine.
TEST(PowerOn, TheProgramStartsWhereTheTestsSwitchItOn) {
    const std::string dir = test_dir("power_on_start");
    const RunResult run =
        run_manafall(dir, "--headless --keys @100:esc --max-ms 30000 --trace run.trace");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> binary = read_lines(dir + "/run.trace");
    ASSERT_FALSE(binary.empty());
    EXPECT_EQ(binary.back(), "30000000 exit 0");
    binary.pop_back();

    static TestHost host;
    host = TestHost();
    host.keys = {{100000, keystroke_esc}};
    host.limit_us = 30000000;
    power_on(&host, mode_text);
    const GameRun here = run_game();
    EXPECT_EQ(here.status, 0);
    ASSERT_GT(here.lines.size(), 40000u);
    for (std::size_t i = 0; i < std::min(binary.size(), here.lines.size()); ++i)
        ASSERT_EQ(binary[i], here.lines[i]) << "line " << i + 1 << " of the trace";
    EXPECT_EQ(binary.size(), here.lines.size());
}
