// Palette snapshots, fades and the glow cycle of entries 247..255.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/display.h"
#include "tests/support/machine.h"
#include "tests/support/traces.h"

namespace {

// Rgb values are narrowed to the 16-bit arguments of set_dac_entry. Tests call this outside
// traced(), so preparing a palette adds no lines to the traces they compare.
void set_dac(int index, Rgb c) {
    set_dac_entry(static_cast<int16_t>(index), static_cast<int16_t>(c.r), static_cast<int16_t>(c.g),
                  static_cast<int16_t>(c.b));
}

// A palette with every entry different, levels 0..63.
Rgb varied(int i) {
    // The modulo keeps the levels in the DAC range of 0 to 63. Entry 16, for example, becomes (16,
    // 33, 47), since 16 * 5 + 17 = 97 and 97 - 64 = 33.
    return {i % 64, (i * 5 + 17) % 64, (63 - i % 64)};
}

std::vector<Rgb> all_entries() {
    std::vector<Rgb> out;
    for (int i = 0; i < 256; ++i)
        out.push_back(dac_of(i));
    return out;
}

// The retrace wait, then one DAC write per entry from first to 255 in ascending order.
void expect_one_wait_then_entries(const std::vector<std::string>& lines, int first) {
    // One wait plus the entries written: 257 lines from entry 0, 241 from entry 16. The assertion
    // also guards the indexing below, but it leaves only this helper, and the calling test carries
    // on.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + 256 - first));
    // The stamp is that of the first retrace after power-on, so this helper suits only a step that
    // is the first to wait in its test. The writes carry the same stamp because no time passes
    // between them.
    EXPECT_EQ(lines[0], "14285 retrace");
    for (int i = first; i < 256; ++i)
        EXPECT_EQ(lines[1 + i - first].rfind("14285 dac " + std::to_string(i) + " ", 0), 0u)
            << lines[1 + i - first];
}

class Palettes : public ::testing::Test {
  protected:
    // Powering on for each test brings back the default colours, the glow state and a clock at the
    // start, which the expected stamps and several expected colours rely on.
    void SetUp() override { power_on(&host); }
    void TearDown() override { pc.host = nullptr; }
    TestHost host;
};

}  // namespace

// The three channels fall independently and stop at zero: (0, 5, 63) becomes (0, 4, 62). All 256
// entries are written, including those already black.
TEST_F(Palettes, FadeOutStepLowersEveryLevelAboveZeroByOne) {
    const struct {
        Rgb before, after;
    } cases[] = {{{0, 5, 63}, {0, 4, 62}},
                 {{1, 1, 1}, {0, 0, 0}},
                 {{0, 0, 0}, {0, 0, 0}},
                 {{63, 0, 32}, {62, 0, 31}}};
    for (int k = 0; k < 4; ++k) {
        set_dac(k, cases[k].before);  // a low entry fades like any other
        set_dac(100 + k, cases[k].before);
    }
    const auto lines = traced([] { fade_out_step(); });
    expect_one_wait_then_entries(lines, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(dac_of(k), cases[k].after) << "entry " << k;
        EXPECT_EQ(dac_of(100 + k), cases[k].after) << "entry " << 100 + k;
    }
}

TEST_F(Palettes, FadeInStepRaisesTowardTheSnapshotOnly) {
    const struct {
        Rgb now, target, after;
    } cases[] = {
        {{10, 40, 63}, {12, 30, 63}, {11, 40, 63}},  // above the target stays
        {{0, 0, 0}, {63, 1, 0}, {1, 1, 0}},
        {{62, 20, 5}, {63, 21, 6}, {63, 21, 6}},
        {{30, 30, 30}, {30, 30, 30}, {30, 30, 30}},
    };
    for (int k = 0; k < 4; ++k) {
        set_dac(200 + k, cases[k].target);
        set_dac(5 + k, {20, 20, 20});  // low entries: their snapshot is black
    }
    // The snapshot supplies the targets, so it has to be taken after the target colours are set
    // and before the current ones replace them.
    save_resume_palette();
    for (int k = 0; k < 4; ++k)
        set_dac(200 + k, cases[k].now);
    const auto lines = traced([] { fade_in_step(); });
    expect_one_wait_then_entries(lines, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(dac_of(200 + k), cases[k].after) << "entry " << 200 + k;
        EXPECT_EQ(dac_of(5 + k), (Rgb{20, 20, 20})) << "entry " << 5 + k;
    }
}

// Entries below 16 count as black in the snapshot, so fading in never raises them. Entry 7 drops
// from 42 to 22 and stays there. From 16 up a level below 20 reaches zero early, but the climb
// stops at its target, so it comes back exactly.
TEST_F(Palettes, TwentyStepsOutAndInBringBackTheUpperEntriesOnly) {
    // The default palette has entry 7 at (42, 42, 42).
    ASSERT_EQ(dac_of(7), (Rgb{42, 42, 42}));
    for (int i = 16; i < 256; ++i)
        set_dac(i, varied(i));
    const auto before = all_entries();
    save_resume_palette();
    for (int k = 0; k < 20; ++k)
        fade_out_step();
    for (int k = 0; k < 20; ++k)
        fade_in_step();
    const auto after = all_entries();
    for (int i = 16; i < 256; ++i)
        EXPECT_EQ(after[i], before[i]) << "entry " << i;
    EXPECT_EQ(after[7], (Rgb{22, 22, 22}));
    EXPECT_EQ(after[15], (Rgb{43, 43, 43}));
    EXPECT_EQ(after[1], (Rgb{0, 0, 22}));
    // Each of the 20 steps out and 20 steps in waits for one retrace.
    EXPECT_EQ(pc.now_us, retrace_start_us(40));
}

TEST_F(Palettes, FullFadeOutGoesToBlackAndFadeInBringsBackTheSnapshot) {
    for (int i = 0; i < 256; ++i)
        set_dac(i, varied(i));
    set_dac(20, {63, 63, 63});
    const auto before = all_entries();
    save_resume_palette();
    const auto out = events(traced([] { fade_out(); }));
    // The highest level is 63 and a step lowers it by one, so 63 steps are what it takes to reach
    // black from any palette.
    EXPECT_EQ(std::count(out.begin(), out.end(), "retrace"), 63);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dac_of(i), (Rgb{0, 0, 0})) << "entry " << i;
    EXPECT_EQ(pc.now_us, retrace_start_us(63));

    fade_in();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dac_of(i), (Rgb{0, 0, 0})) << "entry " << i;
    for (int i = 16; i < 256; ++i)
        EXPECT_EQ(dac_of(i), before[i]) << "entry " << i;
    // The fade in takes another 63 retraces, which makes 126 since power-on.
    EXPECT_EQ(pc.now_us, retrace_start_us(126));
}

TEST_F(Palettes, ResumeSnapshotCoversEntriesSixteenUpOnly) {
    for (int i = 0; i < 256; ++i)
        set_dac(i, varied(i));
    const auto before = all_entries();
    save_resume_palette();
    // Three bytes per entry in the order red, green, blue: the first 48 belong to entries 0 to 15
    // and stay zero. Byte 3 * 16 + 2 = 50 is the blue of entry 16, which is 47.
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(resume_palette.levels[i], 0) << "byte " << i;
    EXPECT_EQ(resume_palette.levels[3 * 16 + 2], varied(16).b);

    for (int i = 0; i < 256; ++i)
        set_dac(i, {1, 2, 3});
    // Restoring skips entries 0 to 15 altogether. Writing their zero bytes from the snapshot would
    // turn those colours black.
    const auto lines = traced([] { restore_resume_palette(); });
    expect_one_wait_then_entries(lines, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dac_of(i), (Rgb{1, 2, 3})) << "entry " << i;
    for (int i = 16; i < 256; ++i)
        EXPECT_EQ(dac_of(i), before[i]) << "entry " << i;
}

TEST_F(Palettes, BaseSnapshotRestoresAllEntries) {
    for (int i = 0; i < 256; ++i)
        set_dac(i, varied(i));
    const auto before = all_entries();
    EXPECT_TRUE(traced([] { save_base_palette(); }).empty());  // no wait, no writes
    fade_out();
    const auto lines = traced([] { restore_base_palette(); });
    // The fade before this has moved the clock on, so the shared helper with its fixed first stamp
    // cannot be used. One wait and 256 writes are counted here instead.
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(events(lines)[0], "retrace");
    EXPECT_EQ(all_entries(), before);
}

// With level l the entries are (l, l, l), (10, l+20, l), (l, 10, l+20), (l+20, l, 10), (l, l+20,
// 30), (l/2, 2l, l+20), (l+20, l/2, 20-l), (l+20, 10, l+20) and (l+20, l+20, l). Halves round
// down: level 15 gives 7. The step writes the colours for the level it finds and moves the level
// afterwards.
TEST_F(Palettes, GlowStepWritesTheNineEntriesForItsLevel) {
    const struct {
        int16_t level;
        Rgb entries[9];  // 247..255
    } cases[] = {
        {0,
         {{0, 0, 0},
          {10, 20, 0},
          {0, 10, 20},
          {20, 0, 10},
          {0, 20, 30},
          {0, 0, 20},
          {20, 0, 20},
          {20, 10, 20},
          {20, 20, 0}}},
        {15,
         {{15, 15, 15},
          {10, 35, 15},
          {15, 10, 35},
          {35, 15, 10},
          {15, 35, 30},
          {7, 30, 35},
          {35, 7, 5},
          {35, 10, 35},
          {35, 35, 15}}},
        {18,
         {{18, 18, 18},
          {10, 38, 18},
          {18, 10, 38},
          {38, 18, 10},
          {18, 38, 30},
          {9, 36, 38},
          {38, 9, 2},
          {38, 10, 38},
          {38, 38, 18}}},
    };
    for (const auto& c : cases) {
        glow_level = c.level;
        glow_falling = 0;
        // Both timers start above zero so that the checks below show the step resetting them.
        glow_timer = 30;
        menu_glow_timer = 12;
        const auto lines = events(traced([] { glow_cycle_step(); }));
        std::vector<std::string> expected;
        for (int k = 0; k < 9; ++k) {
            const Rgb& e = c.entries[k];
            expected.push_back(dac_event(247 + k, e));
            EXPECT_EQ(dac_of(247 + k), e) << "level " << c.level << " entry " << 247 + k;
        }
        EXPECT_EQ(lines, expected) << "level " << c.level;  // in order, no retrace wait
        EXPECT_EQ(glow_timer, 0);
        EXPECT_EQ(menu_glow_timer, 0);
        EXPECT_EQ(dac_of(246), (Rgb{11, 13, 16})) << "entries below 247 keep their colour";
    }
}

// The two turns differ. Rising at 15 or above, a step changes only the direction, so the top level
// is shown twice. Falling from 1 to 0 changes level and direction in the same step, so 0 is shown
// once.
TEST_F(Palettes, GlowStepTurnsAtTheTopAndTheBottom) {
    const struct {
        int16_t level, falling, level_after, falling_after;
    } cases[] = {
        {0, 0, 1, 0}, {14, 0, 15, 0}, {15, 0, 15, 1}, {15, 1, 14, 1},
        {2, 1, 1, 1}, {1, 1, 0, 0},   {18, 0, 18, 1}, {18, 1, 17, 1},
    };
    for (const auto& c : cases) {
        glow_level = c.level;
        glow_falling = c.falling;
        glow_cycle_step();
        EXPECT_EQ(glow_level, c.level_after) << "from " << c.level << "/" << c.falling;
        EXPECT_EQ(glow_falling, c.falling_after) << "from " << c.level << "/" << c.falling;
    }
}

TEST_F(Palettes, GlowCycleRepeatsEveryThirtyOneSteps) {
    // The level each step shows, read back from entry 247.
    auto shown_levels = [](int steps) {
        std::vector<int> out;
        for (int k = 0; k < steps; ++k) {
            glow_cycle_step();
            // Entry 247 is grey at the current level, so its red channel gives the level directly.
            out.push_back(dac_of(247).r);
        }
        return out;
    };
    std::vector<int> period;  // 0, 1, ..., 15, 15, 14, ..., 1
    for (int l = 0; l <= 15; ++l)
        period.push_back(l);
    // The second 15 comes from the step that only turns round. That makes 16 levels up and 15
    // down, 31 in all.
    for (int l = 15; l >= 1; --l)
        period.push_back(l);
    ASSERT_EQ(period.size(), 31u);

    std::vector<int> twice = period;
    twice.insert(twice.end(), period.begin(), period.end());
    EXPECT_EQ(shown_levels(62), twice);

    // From the explorer's 18, rising or falling, down to 0 and into the same cycle.
    for (const int16_t falling : {0, 1}) {
        glow_level = 18;
        glow_falling = falling;
        std::vector<int> expected;
        // A rising 18 spends one extra step on turning, so 18 appears twice; a falling one starts
        // down at once.
        if (falling == 0) expected.push_back(18);
        for (int l = 18; l >= 1; --l)
            expected.push_back(l);
        expected.insert(expected.end(), period.begin(), period.end());
        // One more step after the full period shows that the cycle starts again at 0.
        expected.push_back(0);
        EXPECT_EQ(shown_levels(static_cast<int>(expected.size())), expected)
            << "falling " << falling;
    }
}
