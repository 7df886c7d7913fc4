// The menu loop, the confirm flash, the quit sweep and shutdown, run on the virtual PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/app.h"
#include "display/display.h"
#include "tests/support/machine.h"
#include "tests/support/models.h"
#include "tests/support/traces.h"
#include "tiles/tiles.h"
#include "title/title.h"

namespace {

// The game from power-on with these keys, until it ends; returns its events without their
// times, then how the run ended ("status N").
std::vector<std::string> play(std::vector<TestHost::Key> keys, uint64_t limit_ms = 60000) {
    static TestHost host;
    host = TestHost();
    host.keys = std::move(keys);
    host.limit_us = limit_ms * 1000;
    power_on(&host, mode_text);
    const GameRun run = run_game();
    std::vector<std::string> ev = events(run.lines);
    ev.push_back("status " + std::to_string(run.status));
    return ev;
}

std::size_t find_from(const std::vector<std::string>& v, std::size_t from, const std::string& s) {
    return static_cast<std::size_t>(std::find(v.begin() + static_cast<long>(from), v.end(), s) -
                                    v.begin());
}

constexpr uint64_t ms = 1000;

// The highlight colours that draw_menu sets for a choice, in the order it sets them.
std::vector<std::string> highlight(int choice) {
    const int red = choice == 160 ? 43 : 63;
    return {dac_event(12, red, 0, 0), dac_event(5, red, 30, 30)};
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
        at = find_from(ev, at + 1, dac_event(250, 0, 0, 0));
    while (at + 1 < ev.size() && ev[at + 1] != "delay 5");
    for (int k = 0; k <= 62; ++k) {
        ASSERT_EQ(ev[at + 2 * k], dac_event(250, k, k, k));
        ASSERT_EQ(ev[at + 2 * k + 1], "delay 5");
    }
    at += 126;
    for (int k = 0; k <= 62; ++k) {
        ASSERT_EQ(ev[at], dac_event(250, 63 - k, 63 - k, 63 - k));
        ASSERT_EQ(ev[at + 1], "delay 5");
        at += 2;
    }
    // The red sweep of entries 17..29.
    for (int i = 16; i <= 44; ++i)
        for (int j = 17; j <= 29; ++j) {
            ASSERT_EQ(ev[at], dac_event(j, (2 * j) ^ i, 0, 0));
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
    std::size_t at = find_from(ev, 0, dac_event(5, 63, 30, 30));
    ASSERT_LT(at, ev.size());
    int delays = 0;
    for (++at; at < ev.size() && ev[at].rfind("dac 247 ", 0) != 0; ++at)
        if (ev[at] == "delay 1") ++delays;
    // Passes 1..30 wait 1 ms each; the idle animation's first flicker update adds one more.
    EXPECT_EQ(delays, 31);
    const Rgb glow[] = {{0, 0, 0},  {10, 20, 0}, {0, 10, 20},  {20, 0, 10}, {0, 20, 30},
                        {0, 0, 20}, {20, 0, 20}, {20, 10, 20}, {20, 20, 0}};
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(ev[at + i], dac_event(247 + i, glow[i]));
}

TEST(MenuLoop, OutOfMemoryPrintsTheMessageAndExitsBeforeGraphics) {
    TestHost host;
    power_on(&host, mode_text);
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

// One idle pass: every waiting key first, each Left or Right redrawing the menu, then the glow
// step when its counter is 30, a tick of the idle animation, the 1 ms wait, and the second
// tick. The animation's cycle is set two ticks before its sweep at 10000, so that the second
// tick of the first pass shows itself.
TEST(MenuLoop, APassHandlesEveryWaitingKeyThenGlowsTicksWaitsAndTicksAgain) {
    static TestHost host;
    host = TestHost();
    // Esc cuts the intro short and does nothing in the menu.
    for (Keystroke k : {keystroke_esc, keystroke_right, keystroke_right, keystroke_right,
                        keystroke_left, keystroke_left, keystroke_left})
        host.keys.push_back({0, k});
    host.limit_us = 5000 * ms;
    power_on(&host, mode_text);
    title_ticks = 9998;
    menu_glow_timer = 30;
    const auto ev = events(run_game().lines);

    std::vector<std::string> want = {"key 27"};
    auto key = [&](int code, int choice) {
        want.insert(want.end(), {"key 0", "key " + std::to_string(code)});
        const auto h = highlight(choice);
        want.insert(want.end(), h.begin(), h.end());
    };
    key(77, 140);
    key(77, 160);
    key(77, 160);  // kept at the third entry, and redrawn
    key(75, 140);
    key(75, 120);
    key(75, 120);  // kept at the first entry, and redrawn
    const Rgb glow[] = {{0, 0, 0},  {10, 20, 0}, {0, 10, 20},  {20, 0, 10}, {0, 20, 30},
                        {0, 0, 20}, {20, 0, 20}, {20, 10, 20}, {20, 20, 0}};
    for (int i = 0; i < 9; ++i)
        want.push_back(dac_event(247 + i, glow[i]));
    want.push_back("delay 1");  // after tick 9999
    for (int i = 16; i <= 29; ++i)
        for (int j = 17; j <= 56; ++j) {
            want.push_back(dac_event(i, 0, i * i, 2 * i * j));  // tick 10000: palette_sweep(4)
            want.push_back("delay 1");
        }
    want.push_back("delay 1");  // the next pass: tick 10001, the wait

    const std::size_t at = find_from(ev, 0, "key 27");
    ASSERT_LT(at, ev.size());
    ASSERT_GE(ev.size() - at, want.size());
    const std::vector<std::string> got(ev.begin() + static_cast<long>(at),
                                       ev.begin() + static_cast<long>(at + want.size()));
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "event " << i << " of the first pass";
}

// The menu's picture after each key: Left and Right move the choice within the three entries,
// and every press draws the three sprites again over what is there, the chosen one in its
// selected tile; the highlight colours are dimmer while the quit entry is chosen.
TEST(MenuLoop, LeftAndRightMoveTheChoiceWithinTheEntriesAndRedrawTheMenu) {
    static WatchingHost host;
    host = WatchingHost();
    host.keys = {{0, keystroke_esc}};  // cuts the intro short
    const struct {
        Keystroke key;
        int choice;
    } presses[] = {{keystroke_right, 140}, {keystroke_right, 160}, {keystroke_right, 160},
                   {keystroke_left, 140},  {keystroke_left, 120},  {keystroke_left, 120},
                   {keystroke_right, 140}};
    host.at_us.push_back(1900 * ms);  // the title screen before any press
    uint64_t t = 2000 * ms;
    for (const auto& p : presses) {
        host.keys.push_back({t, p.key});
        host.at_us.push_back(t + 250 * ms);
        t += 500 * ms;
    }
    host.limit_us = t;
    power_on(&host, mode_text);
    fill_tile_bank_with_patterns();
    EXPECT_EQ(run_game().status, 0);
    ASSERT_EQ(host.seen.size(), std::size(presses) + 1);

    // The intro cut short at once draws its title screen 0.9 s in, from seed 0.
    WindowModel want;
    model_title_screen(want, 0);
    EXPECT_TRUE(same_window(host.seen[0].window, want.bytes)) << "the title screen";
    for (std::size_t n = 0; n < std::size(presses); ++n) {
        SCOPED_TRACE("after press " + std::to_string(n + 1));
        model_menu(want, presses[n].choice);
        const WatchingHost::Sight& sight = host.seen[n + 1];
        EXPECT_TRUE(same_window(sight.window, want.bytes));
        const int red = presses[n].choice == 160 ? 43 : 63;
        EXPECT_EQ(std::vector<int>(sight.dac.begin() + 3 * 12, sight.dac.begin() + 3 * 13),
                  (std::vector<int>{red, 0, 0}));
        EXPECT_EQ(std::vector<int>(sight.dac.begin() + 3 * 5, sight.dac.begin() + 3 * 6),
                  (std::vector<int>{red, 30, 30}));
    }
}

// Confirm on the second entry flashes entry 250 and the loop goes on: nothing is drawn, no
// colour but the idle animation's changes, until the third entry is confirmed and the game
// quits.
TEST(MenuLoop, ConfirmingTheMiddleEntryOnlyFlashes) {
    const auto ev = play({{0, keystroke_esc},
                          {2000 * ms, keystroke_right},
                          {2000 * ms, keystroke_enter},
                          {3500 * ms, keystroke_right},
                          {3500 * ms, keystroke_enter}});
    ASSERT_EQ(ev.back(), "status 1");
    EXPECT_EQ(std::count(ev.begin(), ev.end(), dac_event(250, 63, 63, 63)), 2) << "two flashes";
    const std::size_t first = find_from(ev, 0, "key 13");
    const std::size_t second = find_from(ev, first + 1, "key 0");
    ASSERT_LT(second, ev.size());
    // The flash, then idle passes only: waits, the glow of 247..255 and the flicker of 16.
    const std::size_t after_flash = first + 1 + 4 * 63;
    ASSERT_EQ(ev[after_flash - 2], dac_event(250, 1, 1, 1));
    long passes = 0;
    for (std::size_t i = after_flash; i < second; ++i) {
        const int entry = dac_write(ev[i]).entry;
        EXPECT_TRUE(ev[i].starts_with("delay ") || entry == 16 || entry >= 247) << ev[i];
        passes += ev[i] == "delay 1";
    }
    EXPECT_GT(passes, 500);
}

// Shutdown fades the picture out while it is still shown, then clears the page, then puts the
// base palette back before text mode.
TEST(MenuLoop, ShutdownFadesThenClearsThenRestoresTheBasePalette) {
    // What the page shows at each wait: the menu picture, a cleared page, or something else.
    struct PageHost : TestHost {
        std::vector<uint8_t> picture;
        std::string seen;  // 'P', '0' or '?' for each wait
        void on_wait(uint64_t until_us) override {
            const std::vector<uint8_t> page(screen, screen + page_bytes);
            seen += page == picture                                                           ? 'P'
                    : std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0; }) ? '0'
                                                                                              : '?';
            TestHost::on_wait(until_us);
        }
    };
    static PageHost host;
    host = PageHost();
    host.keys = {{0, keystroke_esc},
                 {2000 * ms, keystroke_right},
                 {2000 * ms, keystroke_right},
                 {2000 * ms, keystroke_enter}};
    WindowModel picture;
    model_title_screen(picture, 0);
    model_menu(picture, 140);
    model_menu(picture, 160);
    host.picture.assign(picture.bytes.begin(), picture.bytes.begin() + page_bytes);
    power_on(&host, mode_text);
    fill_tile_bank_with_patterns();
    const GameRun run = run_game();
    ASSERT_EQ(run.status, 1);
    const auto ev = events(run.lines);
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev[ev.size() - 2], "mode 3");
    // The last waits: the quit sweep's, 63 fade steps, and the retrace before the base palette.
    ASSERT_GE(host.seen.size(), 100u);
    EXPECT_EQ(host.seen.substr(host.seen.size() - 100), std::string(99, 'P') + std::string(1, '0'));
    // The colours the title palette left outside its ramps, whatever the menu, the idle
    // animation, the flash and the sweep made of them since.
    const auto dac = dac_replayed(ev, ev.size());
    uint8_t standard[256][3];
    vga_default_palette(standard);
    for (int i : {0, 5, 12, 16, 17, 29, 30, 31, 248, 250, 255})
        EXPECT_EQ(dac[i], (Rgb{standard[i][0], standard[i][1], standard[i][2]})) << "entry " << i;
}

// The story comes on the 20001st idle pass since the loop began or since the last story,
// whatever keys were handled meanwhile; it gives back the colours it found, as they were saved
// just before it.
TEST(MenuLoop, TheStoryComesEvery20001PassesWhateverTheKeysAndGivesBackTheColours) {
    static TickHost host;
    host = TickHost();
    host.keys = {{0, keystroke_esc}};
    for (uint64_t t = 2000; t <= 20000; t += 1000)
        host.keys.push_back({t * ms, keystroke_esc});  // read and ignored by the menu
    host.limit_us = 210000 * ms;  // the second story begins about 128 s in and lasts 78 s
    power_on(&host, mode_text);
    const GameRun run = run_game();
    EXPECT_EQ(run.status, 0);
    const auto trace = timed_events(run.lines);
    const auto ev = events(run.lines);

    // A story begins with the capture's retrace and the first dimming step's retrace; nothing
    // else waits for two retraces in a row. It ends at the menu loop's next 1 ms wait.
    struct Story {
        std::size_t begin, end;
    };
    std::vector<Story> stories;
    for (std::size_t i = 0; i + 1 < ev.size(); ++i)
        if (ev[i] == "retrace" && ev[i + 1] == "retrace") {
            const std::size_t end = find_from(ev, i, "delay 1");
            stories.push_back({i, end});
            i = end;
        }
    ASSERT_EQ(stories.size(), 2u);
    ASSERT_LT(stories[1].end, ev.size());
    auto ticks_at = [&](std::size_t i) { return host.ticks_at_wait.at(trace[i].at_us); };
    // Two ticks per pass: 20000 whole passes, then the first tick of pass 20001.
    EXPECT_EQ(ticks_at(stories[0].begin), 2 * 20000 + 1);
    // The pass of the story ends with its second tick; then 20000 passes and one tick again.
    EXPECT_EQ(ticks_at(stories[1].begin), ticks_at(stories[0].begin) + 2 * 20001);
    for (const Story& s : stories) {
        SCOPED_TRACE("story at " + std::to_string(trace[s.begin].at_us) + " us");
        const auto before = dac_replayed(ev, s.begin), after = dac_replayed(ev, s.end);
        EXPECT_EQ(after[15], (Rgb{63, 63, 63}));
        for (int i = 16; i < 256; ++i)
            EXPECT_EQ(after[i], before[i]) << "entry " << i;
    }
}
