// The window host, run for real under SDL's offscreen video driver.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/files.h"

namespace {

// Under the offscreen driver nothing leaks: the sanitizer build's leak check stays on. The
// window is remembered, if at all, in the test's own folder.
std::string offscreen(const std::string& dir) {
    return "SDL_VIDEODRIVER=offscreen XDG_STATE_HOME='" + dir + "/state'";
}

// The virtual time of the trace's last line.
double last_second(const std::string& trace) {
    const std::size_t start = trace.rfind('\n', trace.size() - 2) + 1;
    return std::stod(trace.substr(start)) / 1e6;
}

}  // namespace

TEST(WindowHost, QuitsByItselfWithScriptedKeysPacedToRealTime) {
    const std::string dir = test_dir("window_quit");
    const auto start = std::chrono::steady_clock::now();
    const RunResult run =
        run_manafall(dir, "--keys @500:right,right,enter --trace t.txt --scale 2", offscreen(dir));
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status, 1) << run.output;
    const std::string trace = read_text(dir + "/t.txt");
    ASSERT_TRUE(trace.ends_with(" exit 1\n"));
    EXPECT_NE(trace.find(" mode 3\n"), std::string::npos);
    // Virtual time is real time in the window: the run cannot end before its virtual end.
    const double virtual_seconds = last_second(trace);
    EXPECT_GE(real, virtual_seconds * 0.97) << "virtual " << virtual_seconds;
    RecordProperty("real_seconds", std::to_string(real));
    RecordProperty("virtual_seconds", std::to_string(virtual_seconds));
}

TEST(WindowHost, RunLimitAndSnapshotsServeTheWindowToo) {
    const std::string dir = test_dir("window_limit");
    const auto start = std::chrono::steady_clock::now();
    const RunResult run =
        run_manafall(dir, "--max-ms 300 --snapshot end.raw --trace t.txt", offscreen(dir));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(read_file(dir + "/end.raw").size(), 65536u + 768u);
    EXPECT_TRUE(read_text(dir + "/t.txt").ends_with("300000 exit 0\n"));
}

TEST(WindowHost, WithoutADisplayItSaysSoInOneLine) {
    const RunResult run = run_manafall(test_dir("window_none"), "",
                                       "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--headless"), std::string::npos) << run.output;
}

TEST(WindowHost, ARecordedSessionReplaysHeadlessToTheSameTrace) {
    const std::string dir = test_dir("window_replay");
    // Skip the intro, open the explorer, walk, and leave it; typed for the player in the window,
    // ahead of the game, which takes them from its key buffer as it gets to them.
    const RunResult window =
        run_manafall(dir,
                     "--keys @100:esc,@200:enter,@300:down,down,right,@400:K,@500:enter "
                     "--record-keys session.keys --trace window.txt",
                     offscreen(dir));
    ASSERT_EQ(window.status, 1) << window.output;
    const std::string keys = read_text(dir + "/session.keys");
    EXPECT_NE(keys.find("# clock "), std::string::npos) << keys;
    const RunResult replay =
        run_manafall(dir, "--headless --keys-file session.keys --trace replay.txt");
    ASSERT_EQ(replay.status, 1) << replay.output;
    const std::string trace = read_text(dir + "/window.txt");
    EXPECT_NE(trace.find(" key 75\n"), std::string::npos);  // K walked left
    EXPECT_EQ(read_text(dir + "/replay.txt"), trace);
}

TEST(WindowHost, ClosingOrASignalEndsTheRunWithItsOutputsAndAReplayableStop) {
    const std::string dir = test_dir("window_signal");
    // The signal comes once the run is past its first second, the Esc taken (the snapshot at
    // 1.1 s is written at the start of the wait that reaches it).
    const RunResult run = run_command(
        "cd '" + dir + "' && { " + offscreen(dir) +
        " '" MANAFALL_BINARY
        "' --keys @200:esc --record-keys s.keys --record s.gif --trace t.txt --snapshot e.raw "
        "--snapshot-at 1100:running.raw & pid=$!; i=0; "
        "until [ -e running.raw ] || [ $i -ge 600 ] || ! kill -0 $pid; do "
        "sleep 0.05; i=$((i + 1)); done; kill -INT $pid; wait $pid; }");
    EXPECT_EQ(run.status, 130) << run.output;
    EXPECT_TRUE(read_text(dir + "/t.txt").ends_with(" exit 130\n"));
    EXPECT_EQ(read_file(dir + "/e.raw").size(), 65536u + 768u);
    const std::string keys = read_text(dir + "/s.keys");
    EXPECT_NE(keys.find("# max-ms "), std::string::npos) << keys;
    const auto gif = read_file(dir + "/s.gif");
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    EXPECT_EQ(gif.back(), 0x3B);  // the trailer: the recording is complete
}
