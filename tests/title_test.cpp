// The title intro, its palette effects and the idle animation of the title screen, on the
// virtual PC.
#include "title/title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "font/font.h"
#include "tests/support.h"
#include "tiles/tiles.h"

namespace {

Rgb dac(int i) {
    return dac_of(i);
}

std::vector<Rgb> dac_range(int first, int last) {
    std::vector<Rgb> v;
    for (int i = first; i <= last; ++i)
        v.push_back(dac(i));
    return v;
}

// The trace of fn without the times.
std::vector<std::string> events(const std::function<void()>& fn) {
    std::vector<std::string> out;
    for (const std::string& line : traced(fn))
        out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

long count_of(const std::vector<std::string>& ev, const std::string& what) {
    return std::count(ev.begin(), ev.end(), what);
}

std::size_t index_of(const std::vector<std::string>& ev, const std::string& what,
                     std::size_t from = 0) {
    return static_cast<std::size_t>(
        std::find(ev.begin() + static_cast<long>(from), ev.end(), what) - ev.begin());
}

// The line colours as each sweep leaves them, entries 16..29.
const int wrap_blue[14] = {0, 48, 32, 16, 0, 48, 32, 16, 0, 48, 32, 16, 0, 48};
const int code4_green[14] = {0, 33, 4, 41, 16, 57, 36, 17, 0, 49, 36, 25, 16, 9};
const int code5_green[14] = {0, 56, 48, 40, 32, 24, 16, 8, 0, 56, 48, 40, 32, 24};

std::vector<Rgb> sweep_end_state(int code) {
    std::vector<Rgb> v;
    for (int n = 0; n < 14; ++n) {
        switch (code) {
            case 3:
                v.push_back({0, 0, wrap_blue[n]});
                break;
            case 4:
                v.push_back({0, code4_green[n], wrap_blue[n]});
                break;
            case 5:
                v.push_back({0, code5_green[n], 0});
                break;
            case 6:
                v.push_back({wrap_blue[n], 0, wrap_blue[n]});
                break;
            default:
                v.push_back({0, 0, 0});
                break;
        }
    }
    return v;
}

// The levels a wave code writes for the value v: v in its wave components, 2 elsewhere.
Rgb wave_levels(int code, int v) {
    switch (code) {
        case 95:
            return {2, v, 2};
        case 96:
            return {v, v, v};
        case 97:
            return {v, 2, v};
        case 98:
            return {2, v, v};
        default:
            return {2, 2, v};
    }
}

// What a wave leaves in entry j of 17..29: 2j - 16, shown modulo 64 from 2 (56 + j).
Rgb wave_end_state(int code, int j) {
    return wave_levels(code, 2 * j - 16);
}

std::string dac_event(int entry, Rgb levels) {
    return "dac " + std::to_string(entry) + " " + std::to_string(levels.r) + " " +
           std::to_string(levels.g) + " " + std::to_string(levels.b);
}

class Title : public testing::Test {
  protected:
    void SetUp() override {
        host = TestHost();
        power_on(host);
        std::fill(std::begin(tile_bank), std::end(tile_bank), 0);
        fast_effects = 0;
        title_ticks = 0;
        flicker_tick = flicker_count = flicker_threshold = 0;
        glow_level = glow_falling = glow_timer = menu_glow_timer = 0;
        ramp_index = 0;
        pen_colour = 0;
        menu_choice = 0;
    }
    // Gives the line colours a known state that no sweep leaves.
    void mark_line_colours() {
        for (int i = 16; i <= 29; ++i)
            pc.dac[i][0] = pc.dac[i][1] = pc.dac[i][2] = 7;
    }
    TestHost host;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The title palette

TEST_F(Title, PaletteRampsHoldTheTableLevels) {
    const auto ev = events([] { build_title_palette(); });
    EXPECT_EQ(ev.size(), 198u);  // entries 50..247, no waits
    // The light blue ramp, exactly as the 64-bit arithmetic left it.
    const int light_blue[18][3] = {
        {33, 57, 63}, {31, 55, 61}, {29, 53, 59}, {27, 51, 57}, {25, 49, 55}, {23, 47, 53},
        {22, 46, 52}, {20, 44, 50}, {18, 42, 48}, {16, 40, 46}, {14, 38, 44}, {13, 37, 43},
        {11, 35, 41}, {9, 33, 39},  {7, 31, 37},  {5, 29, 35},  {4, 28, 34},  {2, 26, 32}};
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(dac(158 + k), (Rgb{light_blue[k][0], light_blue[k][1], light_blue[k][2]}))
            << "entry " << 158 + k;
    // The two ends and a few inner entries of the other ramps.
    const std::map<int, Rgb> expected = {
        {50, {18, 55, 20}},  {67, {1, 38, 3}},    {68, {33, 40, 55}},  {85, {16, 23, 38}},
        {86, {55, 18, 18}},  {103, {38, 1, 1}},   {104, {63, 10, 0}},  {105, {63, 12, 0}},
        {106, {62, 14, 0}},  {121, {55, 44, 0}},  {122, {35, 25, 18}}, {139, {18, 8, 1}},
        {140, {30, 30, 30}}, {157, {13, 13, 13}}, {176, {18, 40, 18}}, {193, {1, 23, 1}},
        {194, {63, 53, 34}}, {211, {29, 19, 0}},  {221, {63, 49, 8}},  {229, {55, 41, 0}},
        {230, {43, 40, 50}}, {247, {9, 6, 16}}};
    for (const auto& [entry, levels] : expected)
        EXPECT_EQ(dac(entry), levels) << "entry " << entry;
    // The yellow ramp: red held at the top level where 71 - k overshoots it.
    for (int k = 0; k <= 8; ++k)
        EXPECT_EQ(dac(212 + k), (Rgb{63, 57 - k, 16 - k})) << "entry " << 212 + k;
    // The standard colours on either side stay; the glow goes on from level 0.
    uint8_t standard[256][3];
    vga_default_palette(standard);
    for (int i : {0, 16, 29, 49, 248, 255})
        EXPECT_EQ(dac(i), (Rgb{standard[i][0], standard[i][1], standard[i][2]})) << "entry " << i;
    EXPECT_EQ(ramp_level, 0);
}

// ---------------------------------------------------------------------------------------------
// Palette effects

TEST_F(Title, ColourSweepsEndInTheirStatesWithOrWithoutTheirWait) {
    for (int code = 3; code <= 7; ++code)
        for (int fast = 0; fast <= 1; ++fast) {
            SCOPED_TRACE("code " + std::to_string(code) + " fast " + std::to_string(fast));
            mark_line_colours();
            fast_effects = static_cast<int16_t>(fast);
            const uint64_t start = pc.now_us;
            const auto ev = events([&] { palette_sweep(static_cast<int16_t>(code)); });
            EXPECT_EQ(dac_range(16, 29), sweep_end_state(code));
            EXPECT_EQ(count_of(ev, "delay 1"), fast ? 0 : 14 * 40);
            EXPECT_EQ(pc.now_us - start, fast ? 0u : 560000u);
            EXPECT_EQ(ev.size(), 14u * 40u * (fast ? 1 : 2));
        }
}

TEST_F(Title, ColourSweepWritesLevelsInEightBits) {
    // Code 3 on entry 29 at j = 56: 2 * 29 * 56 = 3248, written as its low byte 176.
    const auto ev = events([] { palette_sweep(3); });
    EXPECT_EQ(ev[0], "dac 16 0 0 32");  // 2 * 16 * 17 = 544
    EXPECT_EQ(ev[ev.size() - 2], "dac 29 0 0 176");
}

TEST_F(Title, WaveSweepsRunAlongEntries17To29AndAlwaysWait) {
    for (int code = 95; code <= 99; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        mark_line_colours();
        fast_effects = 1;  // the waves wait whatever the flag says
        const uint64_t start = pc.now_us;
        const auto ev = events([&] { palette_sweep(static_cast<int16_t>(code)); });
        EXPECT_EQ(count_of(ev, "delay 10"), 41);
        EXPECT_EQ(pc.now_us - start, 410000u);
        EXPECT_EQ(ev.size(), 41u * 14u);
        EXPECT_EQ(dac(16), (Rgb{7, 7, 7}));  // the background is not touched
        for (int j = 17; j <= 29; ++j)
            EXPECT_EQ(dac(j), wave_end_state(code, j)) << "entry " << j;
    }
    // The first pass starts entry 17 at 2 (16 + 17) = 66, passed on in full.
    const auto ev = events([] { palette_sweep(99); });
    EXPECT_EQ(ev[0], "dac 17 2 2 66");
    EXPECT_EQ(ev[13], "delay 10");
}

TEST_F(Title, SweepCodesOutsideTheFamiliesDoNothing) {
    for (int code : {-32768, -1, 0, 1, 2, 8, 9, 50, 94, 100, 103, 255, 32767}) {
        fast_effects = 0;
        const uint64_t start = pc.now_us;
        const auto ev = events([&] { palette_sweep(static_cast<int16_t>(code)); });
        EXPECT_TRUE(ev.empty()) << "code " << code;
        EXPECT_EQ(pc.now_us, start);
    }
}

TEST_F(Title, GreenPulseWrapsAndSettlesAtSix) {
    mark_line_colours();
    const uint64_t start = pc.now_us;
    const auto ev = events([] { green_pulse(); });
    EXPECT_EQ(pc.now_us - start, 14u * 84u * 1000u);
    ASSERT_EQ(ev.size(), 14u * 84u * 2u);
    // The level written runs 32..198 for each colour in turn.
    EXPECT_EQ(ev[0], "dac 16 0 32 0");
    EXPECT_EQ(ev[2 * 83], "dac 16 0 198 0");
    EXPECT_EQ(ev[2 * 84], "dac 17 0 32 0");
    for (int i = 16; i <= 29; ++i)
        EXPECT_EQ(dac(i), (Rgb{0, 6, 0})) << "entry " << i;
}

TEST_F(Title, GreyStepsLeaveEachLineColourAtItsOwnGrey) {
    mark_line_colours();
    const uint64_t start = pc.now_us;
    const auto ev = events([] { grey_steps(); });
    EXPECT_EQ(pc.now_us - start, 14u * 84u * 2000u);
    EXPECT_EQ(count_of(ev, "delay 2"), 14 * 84);
    EXPECT_EQ(ev[2 * 84 - 2], "dac 16 16 16 16");
    EXPECT_EQ(ev[2 * 84], "dac 17 17 17 17");
    for (int i = 16; i <= 29; ++i)
        EXPECT_EQ(dac(i), (Rgb{i, i, i})) << "entry " << i;
}

TEST_F(Title, LogoFlashWritesItsStepsInOrder) {
    const char* r = " 63 53 53";
    const char* g = " 53 63 53";
    const char* b = " 53 53 63";
    const char* w = " 63 63 63";
    const char* k = " 0 0 0";
    auto d = [](int entry, const char* c) { return "dac " + std::to_string(entry) + c; };
    const std::vector<std::string> expected = {
        d(30, g), d(29, b),   d(30, k),   d(29, k),   "delay 20",                          // 1
        d(30, g), d(29, b),   "delay 20",                                                  // 2
        d(30, k), d(29, k),   d(31, r),   "delay 40",                                      // 3
        d(31, k), d(16, w),   d(31, r),   d(30, g),   d(29, b),   "delay 10",              // 4
        d(31, k), d(30, k),   d(29, k),   d(31, r),   d(30, g),   d(29, b),   "delay 10",  // 5
        d(31, k), d(30, k),   d(29, k),   d(16, k),   "delay 10",                          // 6
        d(16, w), "delay 10",                                                              // 7
        d(16, k), d(30, g),   d(29, b),   "delay 20",                                      // 8
        d(30, k), d(29, k),   d(31, r),   "delay 40",                                      // 9
        d(31, k), d(16, k),   d(31, k),   d(30, k),   d(29, k)};                           // 10
    const uint64_t start = pc.now_us;
    EXPECT_EQ(events([] { logo_flash(); }), expected);
    EXPECT_EQ(pc.now_us - start, 180000u);
}

TEST_F(Title, LogoRevealEndsOnABlackScreenWithItsClosingColours) {
    for (int16_t type = 0; type <= 4; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        mark_line_colours();
        const auto ev = events([&] { logo_reveal(type); });
        EXPECT_TRUE(std::all_of(screen, screen + page_bytes, [](uint8_t p) { return p == 0; }));
        ASSERT_GE(ev.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(ev.end() - 4, ev.end()),
                  (std::vector<std::string>{"dac 16 0 0 0", "dac 31 63 63 63", "dac 30 0 0 0",
                                            "dac 29 0 0 0"}));
        // Types 1..4 switch the line colours off before their sprites.
        EXPECT_EQ(ev[0] == "dac 16 0 0 0" && ev[1] == "delay 1", type != 0);
        // Type 4 flashes the background white ten times in a second.
        EXPECT_EQ(count_of(ev, "dac 0 63 63 63"), type == 4 ? 10 : 0);
        EXPECT_EQ(count_of(ev, "delay 50"), type == 4 ? 20 : 0);
    }
}

TEST_F(Title, RainLinesWrapInsideTheWindow) {
    // The lines reach row 499 and column 335; the window wraps them. The sanitizer build
    // watches for writes outside it; here every written pixel is a line colour.
    clear_screen(0);
    std::fill(screen + page_bytes, screen + 65536, 0);
    reveal_rain();
    line_rain();
    EXPECT_TRUE(std::all_of(screen, screen + 65536,
                            [](uint8_t p) { return p == 0 || (p >= 16 && p <= 29); }));
    EXPECT_TRUE(std::any_of(screen + page_bytes, screen + 65536, [](uint8_t p) { return p; }));
}

// ---------------------------------------------------------------------------------------------
// The whole intro

namespace {

struct IntroRun {
    std::vector<std::string> ev;
    std::vector<uint64_t> times;
};

IntroRun run_intro() {
    IntroRun run;
    for (const std::string& line : traced([] { run_title_intro(); })) {
        const std::size_t space = line.find(' ');
        run.times.push_back(std::stoull(line.substr(0, space)));
        run.ev.push_back(line.substr(space + 1));
    }
    return run;
}

// Where backdrop line i ends: (i, i) through the window's wrapping offsets.
std::size_t backdrop_end(int i) {
    return static_cast<std::size_t>(static_cast<uint16_t>(i * 320 + i));
}

}  // namespace

TEST_F(Title, IntroCutShortByAKeyAtAnyOfItsTests) {
    // The first part: line rain (no time), logo (no time), the one-second pause. A key that
    // has arrived by the end of the pause skips the rest; one after it is not noticed.
    const struct {
        uint64_t key_at_ms;
        bool skipped;
    } cases[] = {{0, true}, {1, true}, {999, true}, {1000, true}, {1001, false}, {5000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("key at " + std::to_string(c.key_at_ms) + " ms");
        SetUp();
        host.keys = {{c.key_at_ms * 1000, keystroke_enter}};
        const IntroRun run = run_intro();
        const bool pulsed = index_of(run.ev, "dac 16 0 32 0") < run.ev.size();
        EXPECT_EQ(pulsed, !c.skipped);
        EXPECT_EQ(index_of(run.ev, "delay 1000") < run.ev.size(), c.key_at_ms > 0);
        EXPECT_EQ(count_of(run.ev, "retrace"), c.skipped ? 64 : 0);  // fade out, restore
        // The key is only looked at: it waits for the menu loop.
        EXPECT_EQ(pc.key_count, 1);
        EXPECT_EQ(menu_choice, 120);
    }
}

TEST_F(Title, SkipWayLeavesTheLowColoursBlackAndTheVersionLineUnseen) {
    host.keys = {{0, keystroke_space}};
    const IntroRun run = run_intro();
    // Both snapshots hold the title ramps and the standard colours elsewhere.
    EXPECT_EQ(resume_palette.levels[3 * 158 + 1], 57);
    EXPECT_EQ(base_palette.levels[3 * 4], 42);
    // Entries 0..15 black from the fade, but 5 and 12 which the menu sets.
    for (int i = 0; i <= 15; ++i) {
        if (i == 5 || i == 12) continue;
        EXPECT_EQ(dac(i), (Rgb{0, 0, 0})) << "entry " << i;
    }
    EXPECT_EQ(dac(5), (Rgb{63, 30, 30}));
    EXPECT_EQ(dac(12), (Rgb{63, 0, 0}));
    EXPECT_EQ(dac_range(16, 29), sweep_end_state(3));
    for (int i = 30; i <= 255; ++i)
        EXPECT_EQ(dac(i), (Rgb{resume_palette.levels[3 * i], resume_palette.levels[3 * i + 1],
                               resume_palette.levels[3 * i + 2]}))
            << "entry " << i;
    // The version and credit lines are drawn, in colour 4, which is black.
    EXPECT_EQ(screen[180 * 320 + 240], 4);  // the top left of "V"
    EXPECT_EQ(screen[190 * 320 + 241], 4);  // the top of "1"
    // The backdrop lines were drawn in the standard greys, then swept.
    EXPECT_EQ(screen[backdrop_end(519)], 16 + 519 % 14);
    EXPECT_EQ(glow_timer, 520);
    EXPECT_EQ(glow_level, 0);
    EXPECT_EQ(menu_choice, 120);
    // The title screen is seeded afresh after the fade.
    const std::size_t seed = index_of(run.ev, "seed 0");
    ASSERT_LT(seed, run.ev.size());
    EXPECT_EQ(count_of(std::vector<std::string>(run.ev.begin(), run.ev.begin() + seed), "retrace"),
              64);
}

TEST_F(Title, FullWayPlaysTheEffectsInOrderAtTheirPace) {
    const IntroRun run = run_intro();
    // The first event of each effect, in the order the intro plays them.
    const std::vector<std::string> marks = {
        "dac 50 18 55 20",  // the title palette
        "delay 1000",       // the pause after the first logo
        "dac 16 0 32 0",    // green pulse
        "dac 16 16 16 16",  // grey steps
        "dac 30 53 63 53",  // the flash of reveal type 0
        "delay 500",        // the pause before reveal type 4
        "dac 0 63 63 63",   // the white flashes of type 4
        "seed 6",           // the title screen, 6.8 s into the run
        "dac 16 0 0 32",    // palette_sweep(3) lighting the backdrop lines
        "dac 12 63 0 0"};   // draw_menu
    std::vector<std::size_t> at;
    for (const std::string& mark : marks) {
        at.push_back(index_of(run.ev, mark, at.empty() ? 0 : at.back()));
        ASSERT_LT(at.back(), run.ev.size()) << mark;
    }
    auto seconds = [&](std::size_t a, std::size_t b) {
        return static_cast<double>(run.times[b] - run.times[a]) / 1e6;
    };
    EXPECT_NEAR(seconds(at[2], at[3]), 1.176, 1e-9);  // 14 x 84 x 1 ms of green pulse
    EXPECT_NEAR(seconds(at[3], index_of(run.ev, "dac 16 0 0 0", at[3])), 2.352, 1e-9);
    EXPECT_NEAR(seconds(at[6], at[7]), 1.0, 1e-9);  // ten white flashes
    // Pauses 1 + 0.5 s, pulse 1.176, greys 2.352, lights off 5 x 14 ms, four flashes of
    // 180 ms, white flashes 1 s, the closing sweep 0.56 s.
    EXPECT_EQ(pc.now_us, 7378000u);
    // The full way never waits for a retrace and leaves 30 black and 31 white.
    EXPECT_EQ(count_of(run.ev, "retrace"), 0);
    EXPECT_EQ(dac(30), (Rgb{0, 0, 0}));
    EXPECT_EQ(dac(31), (Rgb{63, 63, 63}));
    EXPECT_EQ(dac(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(dac(4), (Rgb{42, 0, 0}));  // the version line shows
    EXPECT_EQ(dac_range(16, 29), sweep_end_state(3));
    EXPECT_EQ(screen[180 * 320 + 240], 4);
    EXPECT_EQ(screen[backdrop_end(519)], 16 + 519 % 14);
    EXPECT_EQ(glow_timer, 520);
    EXPECT_EQ(menu_choice, 120);
}

// ---------------------------------------------------------------------------------------------
// The idle animation

TEST_F(Title, ScheduledTicksRunTheirSweepsOnceAndOthersNothing) {
    const struct {
        int32_t tick;
        int code;      // the colour sweep whose end state shows
        int wave;      // the wave of a burst, or 0
        long waits_1;  // delays of 1 ms
    } scheduled[] = {{5000, 3, 99, 0},  {10000, 4, 0, 560}, {15000, 4, 98, 0}, {30000, 5, 0, 560},
                     {35000, 5, 95, 0}, {50000, 6, 0, 560}, {55000, 6, 97, 0}, {70000, 7, 0, 560},
                     {75000, 7, 96, 0}, {90000, 3, 0, 560}};
    for (const auto& s : scheduled) {
        SCOPED_TRACE("tick " + std::to_string(s.tick));
        mark_line_colours();
        title_ticks = s.tick - 1;
        const auto ev = events([] { title_tick(); });
        EXPECT_EQ(dac_range(16, 29), sweep_end_state(s.code));
        EXPECT_EQ(count_of(ev, "delay 1"), s.waits_1);
        EXPECT_EQ(count_of(ev, "delay 10"), s.wave ? 41 : 0);
        if (s.wave) {
            EXPECT_EQ(ev[0], dac_event(17, wave_levels(s.wave, 66)));
        }
        EXPECT_EQ(fast_effects, 0);
        EXPECT_EQ(title_ticks, s.tick == 90000 ? 0 : s.tick);
    }
    // Every other count does nothing at all: no colour, no wait.
    for (int32_t tick : {1, 4999, 5001, 9999, 10001, 20000, 40000, 60000, 80000, 85000, 89999}) {
        title_ticks = tick - 1;
        flicker_tick = 0;
        EXPECT_TRUE(events([] { title_tick(); }).empty()) << "tick " << tick;
        EXPECT_EQ(title_ticks, tick);
    }
}

TEST_F(Title, SweepBurstAtItsBoundsRunsNoSweep) {
    for (int32_t t : {-100, 0, 1, 10000, 10001, 30000, 30001, 50000, 50001, 70000, 70001, 90000,
                      90001, 200000}) {
        title_ticks = t;
        fast_effects = 7;
        EXPECT_TRUE(events([] { sweep_burst(); }).empty()) << "ticks " << t;
        EXPECT_EQ(fast_effects, 0);
    }
}

TEST_F(Title, SweepBurstInsideItsRangesRunsAWaveThenAnInstantSweep) {
    const struct {
        int32_t t;
        int wave, code;
    } cases[] = {{2, 99, 3},     {9999, 99, 3},  {10002, 98, 4}, {29999, 98, 4}, {30002, 95, 5},
                 {49999, 95, 5}, {50002, 97, 6}, {69999, 97, 6}, {70002, 96, 7}, {89999, 96, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ticks " + std::to_string(c.t));
        mark_line_colours();
        title_ticks = c.t;
        const auto ev = events([] { sweep_burst(); });
        ASSERT_EQ(ev.size(), 41u * 14u + 14u * 40u);
        // The wave's first and last writes as passed to the DAC, then the sweep without waits.
        EXPECT_EQ(ev[0], dac_event(17, wave_levels(c.wave, 66)));
        EXPECT_EQ(ev[41 * 14 - 2], dac_event(29, wave_levels(c.wave, 2 * (56 + 29))));
        EXPECT_EQ(count_of(ev, "delay 10"), 41);
        EXPECT_EQ(count_of(ev, "delay 1"), 0);
        EXPECT_EQ(dac_range(16, 29), sweep_end_state(c.code));
        EXPECT_EQ(fast_effects, 0);
    }
}

TEST_F(Title, FlickerUpdatesEvery41TicksAndTheFirstNeverFlashes) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        SetUp();
        pc.random_state = seed;
        std::vector<int> updates;
        for (int call = 1; call <= 41 * 4 + 1; ++call) {
            const auto ev = events([] { title_tick(); });
            EXPECT_EQ(count_of(ev, "dac 16 63 63 63"), 0) << "call " << call;
            if (ev == std::vector<std::string>{"delay 1"}) updates.push_back(call);
        }
        EXPECT_EQ(updates, (std::vector<int>{42, 83, 124, 165})) << "seed " << seed;
        EXPECT_EQ(flicker_count, 4);
        EXPECT_GE(flicker_threshold, 45);
        EXPECT_LE(flicker_threshold, 194);
    }
}

TEST_F(Title, FlickerFlashesWhenTheCountPassesItsThreshold) {
    const std::vector<std::string> flash = {"delay 1",      "dac 16 63 63 63", "delay 25",
                                            "dac 16 0 0 0", "delay 25",        "dac 16 63 63 63",
                                            "delay 25",     "dac 16 0 0 0",    "delay 25"};
    int flashes = 0;
    for (int call = 0; call < 41 * 66 * 20 && flashes < 3; ++call) {
        title_ticks = 1;  // away from the schedule
        const int16_t count_before = flicker_count;
        const bool update = flicker_tick > 40;
        const auto ev = events([] { title_tick(); });
        if (ev.size() <= 1) continue;
        ++flashes;
        EXPECT_TRUE(update);
        EXPECT_EQ(ev, flash);
        EXPECT_GE(count_before + 1, 46);
        EXPECT_LT(flicker_threshold, count_before + 1);
        EXPECT_EQ(flicker_count, 0);
        EXPECT_EQ(dac(16), (Rgb{0, 0, 0}));
    }
    EXPECT_EQ(flashes, 3);
}

// ---------------------------------------------------------------------------------------------
// The program from power-on

TEST(TitleScenario, StoryStartsAtThe20001stIdlePass) {
    // Records, for every wait, the tick count of the idle animation when it began.
    struct TickHost : TestHost {
        std::map<uint64_t, int32_t> ticks_at_wait;
        void on_wait(uint64_t until_us) override {
            ticks_at_wait[until_us] = title_ticks;
            TestHost::on_wait(until_us);
        }
    };
    static TickHost host;
    host = TickHost();
    host.limit_us = 40000000;
    pc_reset(&host, 0);
    std::fill(std::begin(tile_bank), std::end(tile_bank), 0);
    title_ticks = 0;
    flicker_tick = flicker_count = flicker_threshold = 0;
    fast_effects = 0;
    glow_level = glow_falling = glow_timer = menu_glow_timer = 0;
    int status = -2;
    const std::vector<std::string> lines =
        traced([&] { status = run_until_end([] { game_main(); }); });
    release_block(back_buffer);
    back_buffer = nullptr;
    EXPECT_EQ(status, 0);
    // Without a key the intro never waits for a retrace; the story's capture is the first.
    const auto first_retrace = std::find_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" retrace"); });
    ASSERT_NE(first_retrace, lines.end());
    const uint64_t at = std::stoull(first_retrace->substr(0, first_retrace->find(' ')));
    ASSERT_TRUE(host.ticks_at_wait.count(at));
    // Two ticks per pass: 20000 whole passes, then the first tick of pass 20001.
    EXPECT_EQ(host.ticks_at_wait[at], 2 * 20000 + 1);
    // The capture, then the 20 fade steps that dim the picture, then the story's first tick.
    const auto first_tick = std::find_if(
        first_retrace, lines.end(), [](const std::string& l) { return l.ends_with(" delay 10"); });
    EXPECT_EQ(std::count_if(first_retrace, first_tick,
                            [](const std::string& l) { return l.ends_with(" retrace"); }),
              21);
}
