// The menu loop, the confirm flash, the quit sweep and shutdown, run on the virtual PC.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "display/display.h"
#include "tests/support.h"
#include "tiles/tiles.h"
#include "title/title.h"

namespace {

// The game from power-on with these keys, until it ends; returns its trace.
std::vector<std::string> play(std::vector<TestHost::Key> keys, uint64_t limit_ms = 60000) {
    static TestHost host;
    host = TestHost();
    host.keys = std::move(keys);
    host.limit_us = limit_ms * 1000;
    pc_reset(&host, 0);
    std::fill(std::begin(tile_bank), std::end(tile_bank), 0);
    glow_level = glow_falling = glow_timer = menu_glow_timer = 0;
    title_ticks = 0;
    flicker_tick = flicker_count = flicker_threshold = fast_effects = 0;
    std::vector<std::string> lines;
    int status = -2;
    lines = traced([&] { status = run_until_end([] { game_main(); }); });
    release_block(back_buffer);
    back_buffer = nullptr;
    // The events without their times, then how the run ended.
    std::vector<std::string> events;
    for (const std::string& line : lines)
        events.push_back(line.substr(line.find(' ') + 1));
    events.push_back("status " + std::to_string(status));
    return events;
}

std::size_t find_from(const std::vector<std::string>& v, std::size_t from, const std::string& s) {
    return static_cast<std::size_t>(std::find(v.begin() + static_cast<long>(from), v.end(), s) -
                                    v.begin());
}

}  // namespace

TEST(MenuLoop, QuitEntryFlashesSweepsFadesAndLeavesWithStatusOne) {
    const auto ev =
        play({{100000, keystroke_right}, {100000, keystroke_right}, {100000, keystroke_enter}});
    ASSERT_EQ(ev.back(), "status 1");
    ASSERT_EQ(ev[ev.size() - 2], "exit 1");
    ASSERT_EQ(ev[ev.size() - 3], "mode 3");
    std::size_t at = find_from(ev, 0, "mode 19");
    ASSERT_LT(at, ev.size());
    // The flash of entry 250: up from 0 to 62, then down from 63 to 1, 5 ms apart.
    // The flash begins where entry 250 goes dark and a 5 ms wait follows.
    do
        at = find_from(ev, at + 1, "dac 250 0 0 0");
    while (at + 1 < ev.size() && ev[at + 1] != "delay 5");
    for (int k = 0; k <= 62; ++k) {
        const int level = k;
        ASSERT_EQ(ev[at + 2 * k], "dac 250 " + std::to_string(level) + " " + std::to_string(level) +
                                      " " + std::to_string(level));
        ASSERT_EQ(ev[at + 2 * k + 1], "delay 5");
    }
    at += 126;
    for (int k = 0; k <= 62; ++k) {
        const std::string level = std::to_string(63 - k);
        ASSERT_EQ(ev[at], "dac 250 " + level + " " + level + " " + level);
        ASSERT_EQ(ev[at + 1], "delay 5");
        at += 2;
    }
    // The red sweep of entries 17..29.
    for (int i = 16; i <= 44; ++i)
        for (int j = 17; j <= 29; ++j) {
            ASSERT_EQ(ev[at],
                      "dac " + std::to_string(j) + " " + std::to_string((2 * j) ^ i) + " 0 0");
            ASSERT_EQ(ev[at + 1], "delay 5");
            at += 2;
        }
    // 63 fade steps, then the base palette, then text mode.
    for (int step = 0; step < 64; ++step) {
        ASSERT_EQ(ev[at], "retrace") << "step " << step;
        at += 257;
    }
    EXPECT_EQ(ev[at], "mode 3");
}

TEST(MenuLoop, FirstGlowStepComesAtTheThirtyFirstIdlePass) {
    const auto ev = play({}, 30000);
    ASSERT_EQ(ev.back(), "status 0");
    // The menu loop starts right after the title screen's menu is drawn.
    std::size_t at = find_from(ev, 0, "dac 5 63 30 30");
    ASSERT_LT(at, ev.size());
    int delays = 0;
    for (++at; at < ev.size() && ev[at].rfind("dac 247 ", 0) != 0; ++at)
        if (ev[at] == "delay 1") ++delays;
    // Passes 1..30 wait 1 ms each; the idle animation's first flicker update adds one more.
    EXPECT_EQ(delays, 31);
    const char* glow[] = {"dac 247 0 0 0",   "dac 248 10 20 0",  "dac 249 0 10 20",
                          "dac 250 20 0 10", "dac 251 0 20 30",  "dac 252 0 0 20",
                          "dac 253 20 0 20", "dac 254 20 10 20", "dac 255 20 20 0"};
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(ev[at + i], glow[i]);
}

TEST(MenuLoop, OutOfMemoryPrintsTheMessageAndExitsBeforeGraphics) {
    TestHost host;
    pc_reset(&host, 0);
    pc.fail_allocation = true;
    int status = -2;
    testing::internal::CaptureStdout();
    const auto lines = traced([&] { status = run_until_end([] { game_main(); }); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "Your computer is a pussy and has no memory :)\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0 print Your computer is a pussy and has no memory :)");
    EXPECT_EQ(lines[1], "0 exit 1");
    EXPECT_EQ(back_buffer, nullptr);
}
