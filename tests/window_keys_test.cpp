// The window host with real key events, on an X server of the test's own (Xvfb) typed into by
// xdotool: held keys repeat as on a PC, host keys stay out of the game, and the session
// replays headless to the same trace.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A shell script's start: into dir, with an X server of its own ($xvfb) as $DISPLAY, on the
// first free display from `first` on (tests that run at once start from different ones).
std::string with_own_display(const std::string& dir, int first) {
    return "cd '" + dir + "' || exit 9; Xvfb :" + std::to_string(first) +
           " -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display "
           "2>/dev/null & xvfb=$!; "
           "for i in $(seq 50); do [ -s display ] && break; sleep 0.1; done; "
           "export DISPLAY=:$(cat display); ";
}

const std::string game = "LSAN_OPTIONS=suppressions='" MANAFALL_SOURCE_DIR
                         "/tests/lsan.supp' XDG_CONFIG_HOME=. '" MANAFALL_BINARY "'";

}  // namespace

TEST(WindowKeys, HeldKeysRepeatAsOnAPcAndTheSessionReplays) {
    const std::string dir = test_dir("window_keys");
    // Intro skipped with Esc, Alt+Enter twice (fullscreen and back: never Enter for the game),
    // Enter opens the explorer, Right held for a second, keypad Down (NumLock off), k, Enter.
    const std::string script =
        with_own_display(dir, 30) + game +
        " --record-keys s.keys --trace window.txt & game=$!; sleep 1.5; "
        "xdotool key Escape; sleep 0.5; xdotool key alt+Return; sleep 0.5; "
        "xdotool key alt+Return; sleep 0.5; xdotool key Return; sleep 1.5; "
        "xdotool keydown Right; sleep 1; xdotool keyup Right; sleep 1; "
        "xdotool key KP_Down; sleep 0.4; xdotool key k; sleep 1; xdotool key Return; "
        "wait $game; status=$?; kill $xvfb; exit $status";
    const RunResult window = run_command(script);
    ASSERT_EQ(window.status, 1) << window.output;
    const std::string keys = read_text(dir + "/s.keys");
    // One press and about six repeats (500 ms, then 10.9 a second), not the desktop's 25.
    const std::size_t rights = count(keys, "right");
    EXPECT_GE(rights, 6u) << keys;
    EXPECT_LE(rights, 9u) << keys;
    EXPECT_EQ(count(keys, "down"), 1u) << keys;
    EXPECT_EQ(count(keys, "enter"), 2u) << keys;  // Alt+Enter never reached the game
    EXPECT_EQ(count(keys, ":k,"), 1u) << keys;
    const RunResult replay = run_manafall(dir, "--headless --keys-file s.keys --trace replay.txt");
    ASSERT_EQ(replay.status, 1) << replay.output;
    EXPECT_EQ(read_text(dir + "/replay.txt"), read_text(dir + "/window.txt"));
}

TEST(WindowKeys, ALostDisplayEndsTheRunWithItsOutputs) {
    const std::string dir = test_dir("window_lost");
    // The X server is killed under the running game.
    const RunResult run = run_command("{ " + with_own_display(dir, 60) + game +
                                      " --trace t.txt --snapshot end.raw & game=$!; sleep 1.5; "
                                      "kill $xvfb; wait $game; }");
    EXPECT_EQ(run.status, 5) << run.output;
    EXPECT_NE(run.output.find("display was lost"), std::string::npos) << run.output;
    EXPECT_TRUE(read_text(dir + "/t.txt").ends_with(" exit 5\n"));
    EXPECT_EQ(read_file(dir + "/end.raw").size(), 65536u + 768u);
}
