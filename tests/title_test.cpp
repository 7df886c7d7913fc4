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
#include "tests/support/machine.h"
#include "tests/support/models.h"
#include "tests/support/traces.h"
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

class Title : public testing::Test {
  protected:
    void SetUp() override { power_on(&host); }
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
    const auto ev = traced_events([] { build_title_palette(); });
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

// Every entry of every ramp from its rule, written once each, in ascending order, without a
// wait: k counts from 0 at a ramp's first entry.
TEST_F(Title, PaletteWritesEveryRampEntryByItsRule) {
    // A level a + b k / d, truncated toward zero.
    struct Level {
        int a, b, d = 1;
        int at(int k) const { return a + b * k / d; }
    };
    const struct {
        int first, count;
        Level red, green, blue;
    } ramps[] = {
        {50, 18, {18, -1}, {55, -1}, {20, -1}},   // green
        {68, 18, {33, -1}, {40, -1}, {55, -1}},   // blue
        {86, 18, {55, -1}, {18, -1}, {18, -1}},   // red
        {104, 18, {63, -1, 2}, {10, 2}, {0, 0}},  // orange to yellow
        {122, 18, {35, -1}, {25, -1}, {18, -1}},  // brown
        {140, 18, {30, -1}, {30, -1}, {30, -1}},  // grey
        {176, 18, {18, -1}, {40, -1}, {18, -1}},  // dark green
        {194, 18, {63, -2}, {53, -2}, {34, -2}},  // gold
        {212, 9, {63, 0}, {57, -1}, {16, -1}},    // yellow, its red held where 71 - k overshoots
        {221, 9, {63, -1}, {49, -1}, {8, -1}},    // orange
        {230, 18, {43, -2}, {40, -2}, {50, -2}},  // violet grey
    };
    // The light blue ramp steps by 1.8 and its levels are given as the arithmetic left them.
    const Rgb light_blue[18] = {
        {33, 57, 63}, {31, 55, 61}, {29, 53, 59}, {27, 51, 57}, {25, 49, 55}, {23, 47, 53},
        {22, 46, 52}, {20, 44, 50}, {18, 42, 48}, {16, 40, 46}, {14, 38, 44}, {13, 37, 43},
        {11, 35, 41}, {9, 33, 39},  {7, 31, 37},  {5, 29, 35},  {4, 28, 34},  {2, 26, 32}};
    std::map<int, Rgb> levels;
    for (int k = 0; k < 18; ++k)
        levels[158 + k] = light_blue[k];
    for (const auto& ramp : ramps)
        for (int k = 0; k < ramp.count; ++k)
            levels[ramp.first + k] = {ramp.red.at(k), ramp.green.at(k), ramp.blue.at(k)};
    ASSERT_EQ(levels.size(), 198u);
    ASSERT_EQ(levels.begin()->first, 50);
    ASSERT_EQ(levels.rbegin()->first, 247);
    std::vector<std::string> want;
    for (const auto& [entry, rgb] : levels)
        want.push_back(dac_event(entry, rgb));
    EXPECT_EQ(traced_events([] { build_title_palette(); }), want);
    for (const auto& [entry, rgb] : levels)
        EXPECT_EQ(dac(entry), rgb) << "entry " << entry;
}

// The yellow ramp's red, 71 - k: held at the top level by default; in a vanilla run written as
// it is, the trace showing 71 - k and the DAC keeping its low six bits (7 - k). Entry 220's 63
// is the same either way, and so are green and blue.
TEST_F(Title, YellowRampRedIsHeldAtTheTopOrWrittenAsItIsInAVanillaRun) {
    const struct {
        bool vanilla;
        int traced[9];
        int shown[9];
    } cases[] = {
        {false, {63, 63, 63, 63, 63, 63, 63, 63, 63}, {63, 63, 63, 63, 63, 63, 63, 63, 63}},
        {true, {71, 70, 69, 68, 67, 66, 65, 64, 63}, {7, 6, 5, 4, 3, 2, 1, 0, 63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vanilla ? "vanilla" : "default");
        power_on(&host);
        vanilla = c.vanilla;
        const auto ev = traced_events([] { build_title_palette(); });
        ASSERT_EQ(ev.size(), 198u);
        for (int k = 0; k <= 8; ++k) {
            EXPECT_EQ(ev[212 - 50 + k], dac_event(212 + k, c.traced[k], 57 - k, 16 - k))
                << "entry " << 212 + k;
            EXPECT_EQ(dac(212 + k), (Rgb{c.shown[k], 57 - k, 16 - k})) << "entry " << 212 + k;
        }
        // Its neighbours stay as they are.
        EXPECT_EQ(dac(211), (Rgb{29, 19, 0}));
        EXPECT_EQ(dac(221), (Rgb{63, 49, 8}));
    }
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
            const auto ev = traced_events([&] { palette_sweep(static_cast<int16_t>(code)); });
            EXPECT_EQ(dac_range(16, 29), sweep_end_state(code));
            EXPECT_EQ(count_of(ev, "delay 1"), fast ? 0 : 14 * 40);
            EXPECT_EQ(pc.now_us - start, fast ? 0u : 560000u);
            EXPECT_EQ(ev.size(), 14u * 40u * (fast ? 1 : 2));
        }
}

TEST_F(Title, ColourSweepWritesLevelsInEightBits) {
    // Code 3 on entry 29 at j = 56: 2 * 29 * 56 = 3248, written as its low byte 176.
    const auto ev = traced_events([] { palette_sweep(3); });
    EXPECT_EQ(ev[0], "dac 16 0 0 32");  // 2 * 16 * 17 = 544
    EXPECT_EQ(ev[ev.size() - 2], "dac 29 0 0 176");
}

TEST_F(Title, WaveSweepsRunAlongEntries17To29AndAlwaysWait) {
    for (int code = 95; code <= 99; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        mark_line_colours();
        fast_effects = 1;  // the waves wait whatever the flag says
        const uint64_t start = pc.now_us;
        const auto ev = traced_events([&] { palette_sweep(static_cast<int16_t>(code)); });
        EXPECT_EQ(count_of(ev, "delay 10"), 41);
        EXPECT_EQ(pc.now_us - start, 410000u);
        EXPECT_EQ(ev.size(), 41u * 14u);
        EXPECT_EQ(dac(16), (Rgb{7, 7, 7}));  // the background is not touched
        for (int j = 17; j <= 29; ++j)
            EXPECT_EQ(dac(j), wave_end_state(code, j)) << "entry " << j;
    }
    // The first pass starts entry 17 at 2 (16 + 17) = 66, passed on in full.
    const auto ev = traced_events([] { palette_sweep(99); });
    EXPECT_EQ(ev[0], "dac 17 2 2 66");
    EXPECT_EQ(ev[13], "delay 10");
}

TEST_F(Title, SweepCodesOutsideTheFamiliesDoNothing) {
    for (int code : {-32768, -1, 0, 1, 2, 8, 9, 50, 94, 100, 103, 255, 32767}) {
        fast_effects = 0;
        const uint64_t start = pc.now_us;
        const auto ev = traced_events([&] { palette_sweep(static_cast<int16_t>(code)); });
        EXPECT_TRUE(ev.empty()) << "code " << code;
        EXPECT_EQ(pc.now_us, start);
    }
}

TEST_F(Title, GreenPulseWrapsAndSettlesAtSix) {
    mark_line_colours();
    const uint64_t start = pc.now_us;
    const auto ev = traced_events([] { green_pulse(); });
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
    const auto ev = traced_events([] { grey_steps(); });
    EXPECT_EQ(pc.now_us - start, 14u * 84u * 2000u);
    EXPECT_EQ(count_of(ev, "delay 2"), 14 * 84);
    EXPECT_EQ(ev[2 * 84 - 2], "dac 16 16 16 16");
    EXPECT_EQ(ev[2 * 84], "dac 17 17 17 17");
    for (int i = 16; i <= 29; ++i)
        EXPECT_EQ(dac(i), (Rgb{i, i, i})) << "entry " << i;
}

TEST_F(Title, LogoFlashWritesItsStepsInOrder) {
    const Rgb r{63, 53, 53}, g{53, 63, 53}, b{53, 53, 63}, w{63, 63, 63}, k{0, 0, 0};
    const auto d = [](int entry, Rgb c) { return dac_event(entry, c); };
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
    EXPECT_EQ(traced_events([] { logo_flash(); }), expected);
    EXPECT_EQ(pc.now_us - start, 180000u);
}

TEST_F(Title, LogoRevealEndsOnABlackScreenWithItsClosingColours) {
    for (int16_t type = 0; type <= 4; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        mark_line_colours();
        const auto ev = traced_events([&] { logo_reveal(type); });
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
        host = TestHost();
        power_on(&host);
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

namespace {

// The sprites of each logo stage, as draw_sprite arguments: tile, x, y.
struct Sprite {
    int tile, x, y;
};
const std::vector<Sprite> first_logo = {{80, 120, 50}, {81, 140, 50}, {82, 160, 50}};
const std::vector<Sprite> second_logo = {
    {83, 110, 50}, {84, 130, 50}, {85, 150, 50}, {86, 170, 50}};
const std::vector<Sprite> reveal_sprites[5] = {
    {{65, 100, 50}, {66, 120, 50}, {67, 140, 50}, {68, 160, 50}, {69, 180, 50}, {70, 200, 50}},
    {{71, 120, 50}, {72, 140, 50}, {73, 160, 50}, {74, 180, 50}},
    {{75, 135, 51}, {76, 155, 51}, {77, 175, 51}},
    {{78, 140, 53}, {79, 160, 53}},
    {{94, 100, 50}, {95, 120, 50}, {96, 140, 50}, {97, 160, 50}, {98, 180, 50}, {99, 200, 50}},
};

void draw(WindowModel& window, const std::vector<Sprite>& sprites) {
    for (const Sprite& s : sprites)
        window.sprite(s.tile, s.x, s.y);
}

// Lines of every line colour k, for column c = 0..319 each, from (k, s) to (c, e): e is drawn
// before s.
void model_line_rain(WindowModel& window, RandomModel& random) {
    for (int c = 0; c <= 319; ++c)
        for (int k = 16; k <= 29; ++k) {
            const int e = random.scaled(200);
            const int s = random.scaled(200);
            window.line(k, s, c, e, static_cast<uint8_t>(k));
        }
}

// A logo stage's picture: the page cleared, 68 fans of lines from (k, s) to (5i, e) with start
// rows up to 499, then the stage's sprites.
void model_reveal(WindowModel& window, RandomModel& random, int type) {
    window.clear(0);
    for (int i = 0; i <= 67; ++i)
        for (int k = 16; k <= 29; ++k) {
            const int e = random.scaled(200);
            const int s = random.scaled(500);
            window.line(k, s, 5 * i, e, static_cast<uint8_t>(k));
        }
    draw(window, reveal_sprites[type]);
}

}  // namespace

// The intro's pictures at moments of its full way, drawn from its rules with the random source
// as the machine seeds it: from 0 at the start (clock 0), and from 6 for the title screen,
// which is drawn 6.818 s in. Each moment lies in a wait of the intro: the pause after the first
// logo, the grey steps after the second, the flash of each logo stage (the ten white flashes
// for the last), the pause before the last stage, the closing sweep that lights the backdrop.
TEST_F(Title, IntroDrawsItsPicturesByItsRules) {
    struct Moment {
        uint64_t at_ms;
        const char* what;
        WindowModel picture;
    };
    std::vector<Moment> moments;
    WindowModel window;  // mode 13h leaves the whole window at 0
    RandomModel random(0);
    model_line_rain(window, random);
    draw(window, first_logo);
    moments.push_back({500, "the first logo", window});
    model_line_rain(window, random);
    draw(window, second_logo);
    moments.push_back({3000, "the second logo", window});
    const uint64_t flash_ms[5] = {4600, 4800, 5000, 5200, 6300};
    for (int type = 0; type <= 4; ++type) {
        model_reveal(window, random, type);
        moments.push_back({flash_ms[type], "logo stage", window});
        window.clear(0);
        if (type == 3) moments.push_back({5500, "the pause before the last stage", window});
    }
    WindowModel backdrop = window;
    model_backdrop(backdrop, 6);
    moments.push_back({7000, "the backdrop lines", backdrop});
    model_title_screen(window, 6);

    static WatchingHost watcher;
    watcher = WatchingHost();
    for (const Moment& m : moments)
        watcher.at_us.push_back(m.at_ms * 1000);
    power_on(&watcher);
    fill_tile_bank_with_patterns();
    run_title_intro();
    ASSERT_EQ(watcher.seen.size(), moments.size());
    for (std::size_t n = 0; n < moments.size(); ++n)
        EXPECT_TRUE(same_window(watcher.seen[n].window, moments[n].picture.bytes))
            << moments[n].what << " at " << moments[n].at_ms << " ms";
    EXPECT_TRUE(same_window(window_now(), window.bytes)) << "the title screen";
}

// Cut short at once, the intro draws the same title screen, from the seed of the moment its
// fade has ended (0.9 s in: 0).
TEST_F(Title, IntroCutShortDrawsTheSameTitleScreen) {
    host.keys = {{0, keystroke_space}};
    fill_tile_bank_with_patterns();
    run_title_intro();
    WindowModel want;
    model_title_screen(want, 0);
    EXPECT_TRUE(same_window(window_now(), want.bytes));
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
        const auto ev = traced_events([] { title_tick(); });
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
        EXPECT_TRUE(traced_events([] { title_tick(); }).empty()) << "tick " << tick;
        EXPECT_EQ(title_ticks, tick);
    }
}

TEST_F(Title, SweepBurstAtItsBoundsRunsNoSweep) {
    for (int32_t t : {-100, 0, 1, 10000, 10001, 30000, 30001, 50000, 50001, 70000, 70001, 90000,
                      90001, 200000}) {
        title_ticks = t;
        fast_effects = 7;
        EXPECT_TRUE(traced_events([] { sweep_burst(); }).empty()) << "ticks " << t;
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
        const auto ev = traced_events([] { sweep_burst(); });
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
        power_on(&host);
        pc.random_state = seed;
        std::vector<int> updates;
        for (int call = 1; call <= 41 * 4 + 1; ++call) {
            const auto ev = traced_events([] { title_tick(); });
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
        const auto ev = traced_events([] { title_tick(); });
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

// One tick's flicker, from the state before it: when the tick count is above 40, a fresh
// threshold of 45 + random_scaled(150), the tick count back to 0, the flicker count one up and
// back to 0 once above 65, and a 1 ms wait; then, update or not, two white flashes when the
// count exceeds the threshold, after which the count is 0.
TEST_F(Title, FlickerFollowsItsRulesAtItsBounds) {
    struct Case {
        const char* what;
        int16_t tick, count, threshold;
        int draw;  // random_scaled(150) at the update
        int16_t count_after, threshold_after;
        bool flash;
    };
    const Case cases[] = {
        {"the first update", 41, 0, 0, 0, 1, 45, false},
        {"45 is not above the least threshold", 41, 44, 0, 0, 45, 45, false},
        {"46 is", 41, 45, 0, 0, 0, 45, true},
        {"46 is not above 46", 41, 45, 0, 1, 46, 46, false},
        {"the count reaches 65", 41, 64, 0, 149, 65, 194, false},
        {"and starts again past it", 41, 65, 0, 149, 0, 194, false},
        {"back to 0 before the flash test", 41, 65, 100, 0, 0, 45, false},
        {"no update at 40 ticks, a flash all the same", 40, 50, 45, 0, 0, 45, true},
        {"no update, no flash", 40, 45, 45, 0, 45, 45, false},
    };
    const std::vector<std::string> flash = {
        dac_event(16, 63, 63, 63), "delay 25", dac_event(16, 0, 0, 0), "delay 25",
        dac_event(16, 63, 63, 63), "delay 25", dac_event(16, 0, 0, 0), "delay 25"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool update = c.tick > 40;
        // A state of the random source whose next draw gives the case's threshold.
        uint32_t state = 0;
        while (RandomModel(state).scaled(150) != c.draw)
            ++state;
        pc.random_state = state;
        title_ticks = 1;  // away from the schedule
        flicker_tick = c.tick;
        flicker_count = c.count;
        flicker_threshold = c.threshold;
        std::vector<std::string> want;
        if (update) want.push_back("delay 1");
        if (c.flash) want.insert(want.end(), flash.begin(), flash.end());
        EXPECT_EQ(traced_events([] { title_tick(); }), want);
        EXPECT_EQ(flicker_count, c.count_after);
        EXPECT_EQ(flicker_threshold, c.threshold_after);
        EXPECT_EQ(flicker_tick, update ? 1 : c.tick + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// The program from power-on

TEST(TitleScenario, StoryStartsAtThe20001stIdlePass) {
    static TickHost host;
    host = TickHost();
    host.limit_us = 40000000;
    power_on(&host, mode_text);
    const GameRun run = run_game();
    const std::vector<std::string>& lines = run.lines;
    EXPECT_EQ(run.status, 0);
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
