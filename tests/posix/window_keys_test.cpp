// The window host with real key events, on an X server of the test's own (Xvfb) typed into by
// xdotool: held keys repeat as on a PC, host keys stay out of the game, the session replays
// headless to the same trace, and F12's picture lands in the pictures folder, named in the
// title for a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/keys/keys.h"
#include "tests/support/files.h"
#include "tests/support/own_display.h"

namespace {

std::vector<uint64_t> times_of(const KeyFile& keys, int16_t code) {
    std::vector<uint64_t> ms;
    for (const TimedKey& k : keys.keys)
        if (key_code(k.key) == code) ms.push_back(k.at_us / 1000);
    return ms;
}

}  // namespace

TEST(WindowKeys, HeldKeysRepeatAsOnAPcAndTheSessionReplays) {
    const std::string dir = test_dir("window_keys");
    // Esc cuts the intro short; Alt+Enter twice (fullscreen and back: never Enter for the game);
    // Enter opens the explorer; Right held for a second; keypad Down (NumLock off), k, Enter.
    // The game takes them from its key buffer in order, however early they come.
    const std::string script = with_own_display(dir) + windowed_game +
                               " --record-keys s.keys --trace window.txt "
                               "--snapshot-at 0:started.raw & game=$!; " +
                               wait_for("started.raw") +
                               "xdotool key Escape Return; xdotool key alt+Return; "
                               "xdotool key alt+Return; xdotool keydown Right; sleep 1; "
                               "xdotool keyup Right; xdotool key KP_Down k Return; wait $game";
    const RunResult window = run_command(script);
    ASSERT_EQ(window.status, 1) << window.output;
    KeyFile keys;
    ASSERT_EQ(read_key_file(dir + "/s.keys", keys), "");
    const std::string text = read_text(dir + "/s.keys");
    // One press, the first repeat 500 ms later, then 10.9 a second: the PC's pace, not the
    // desktop's (Xvfb's own repeat would come 25 times a second).
    const std::vector<uint64_t> rights = times_of(keys, key_right);
    ASSERT_GE(rights.size(), 3u) << text;
    EXPECT_EQ(rights[1] - rights[0], 500u) << text;
    for (std::size_t i = 2; i < rights.size(); ++i)
        EXPECT_TRUE(rights[i] - rights[i - 1] == 91 || rights[i] - rights[i - 1] == 92)
            << "repeat " << i << ": " << text;
    EXPECT_EQ(times_of(keys, key_down).size(), 1u) << text;
    EXPECT_EQ(times_of(keys, key_enter).size(), 2u) << text;  // Alt+Enter never reached the game
    EXPECT_EQ(std::count_if(keys.keys.begin(), keys.keys.end(),
                            [](const TimedKey& k) { return k.key.character == 'k'; }),
              1)
        << text;
    const RunResult replay = run_manafall(dir, "--headless --keys-file s.keys --trace replay.txt");
    ASSERT_EQ(replay.status, 1) << replay.output;
    EXPECT_EQ(read_text(dir + "/replay.txt"), read_text(dir + "/window.txt"));
}

TEST(WindowKeys, ALostDisplayEndsTheRunWithItsOutputs) {
    const std::string dir = test_dir("window_lost");
    // The X server is killed under the running game, past its first second (the snapshot at
    // 1.1 s is written at the start of the wait that reaches it).
    const RunResult run =
        run_command("{ " + with_own_display(dir) + windowed_game +
                    " --trace t.txt --snapshot end.raw --snapshot-at 1100:running.raw & game=$!; " +
                    wait_for("running.raw") + "kill $xvfb; wait $game; }");
    EXPECT_EQ(run.status, 5) << run.output;
    EXPECT_NE(run.output.find("display was lost"), std::string::npos) << run.output;
    EXPECT_TRUE(read_text(dir + "/t.txt").ends_with(" exit 5\n"));
    EXPECT_EQ(read_file(dir + "/end.raw").size(), 65536u + 768u);
}

TEST(WindowKeys, F12SavesThePictureIntoThePicturesFolderAndSaysSoInTheTitle) {
    const std::string dir = test_dir("window_f12");
    // The title is read while it shows the name, then again until it is back.
    const RunResult run = f12_in_own_display(dir, "mkdir pics && XDG_PICTURES_DIR=\"$PWD/pics\" ",
                                             "", "^Manafall - saved manafall-0001.png$");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("never"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pics/Manafall/manafall-0001.png"), std::string::npos) << run.output;
    const std::vector<uint8_t> png = read_file(dir + "/pics/Manafall/manafall-0001.png");
    ASSERT_GT(png.size(), 24u);
    // The header's size: 1600x1200 at 4:3.
    const auto be32 = [&](std::size_t at) {
        return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    };
    EXPECT_EQ(be32(16), 1600);
    EXPECT_EQ(be32(20), 1200);
}
