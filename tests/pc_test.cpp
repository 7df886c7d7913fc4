// The virtual PC: keyboard buffer, retrace clock, delay, DAC, mode 13h and the random source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "tests/support/machine.h"
#include "tests/support/traces.h"

namespace {

// Drives the emulated machine through its calls and checks what a call returns, what it leaves in
// the global pc, and which trace lines traced() collects while it runs. Keystrokes go in through
// pc_deliver_key or the host's timed list and come out of read_key; time is pc.now_us in
// microseconds, which several tests set by hand. Because pc is shared by the whole program, a test
// that uses it has to power it on first and drop its host pointer at the end. The fixture does
// this for its tests; the plain tests that use pc do it themselves.
class Pc : public ::testing::Test {
  protected:
    void SetUp() override { power_on(&host); }
    // pc outlives the fixture while host is destroyed with it, so the pointer is cleared before it
    // can dangle.
    void TearDown() override { pc.host = nullptr; }
    TestHost host;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keyboard

TEST_F(Pc, KeyBufferKeepsFifteenKeystrokesInOrderAndDropsTheRest) {
    // Sixteen keys, 'a' to 'p', go into fifteen slots: the delivery with i = 15 must return false,
    // and 'p' must not turn up later.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pc_deliver_key({static_cast<uint8_t>('a' + i), 30}), i < 15) << "key " << i;
    // Take five out, so the ring wraps, and fill it again.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(read_key(), 'a' + i);
    // Ten keys, 'f' to 'o', are still waiting, so 'A' to 'E' fit and 'F' is refused.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pc_deliver_key({static_cast<uint8_t>('A' + i), 30}), i < 5) << "key " << i;
    const std::string expected = "fghijklmnoABCDE";
    std::string got;
    // The limit of 20 reads is above the 15 expected, so a surplus key would show in got, yet a
    // key_pressed that stayed true could not loop for ever.
    for (int n = 0; n < 20 && key_pressed(); ++n)
        got += static_cast<char>(read_key());
    EXPECT_EQ(got, expected);
}

TEST_F(Pc, KeyPressedLeavesTheKeyWaiting) {
    EXPECT_EQ(key_pressed(), 0);
    pc_deliver_key(keystroke_enter);
    EXPECT_NE(key_pressed(), 0);
    EXPECT_NE(key_pressed(), 0);
    // Two polls have gone by and the count is still 1, so polling takes nothing out.
    EXPECT_EQ(pc.key_count, 1);
    EXPECT_EQ(read_key(), 13);
    EXPECT_EQ(key_pressed(), 0);
}

TEST_F(Pc, ExtendedKeyGivesZeroThenScanCodeWithoutTakingAnotherKeystroke) {
    pc_deliver_key(keystroke_up);
    // Its scan code is 35, so the 72 read for it can come only from the character, with no 0
    // before it.
    pc_deliver_key({'H', 35});  // capital H: the same code as Up, in one read
    pc_deliver_key(keystroke_enter);
    std::vector<int> codes;
    std::vector<int> waiting_after;  // keystrokes still in the buffer after each read
    std::vector<bool> pressed_after;
    const auto lines = traced([&] {
        for (int n = 0; n < 10 && key_pressed(); ++n) {
            codes.push_back(read_key());
            waiting_after.push_back(pc.key_count);
            pressed_after.push_back(key_pressed() != 0);
        }
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 72, 72, 13}));
    // Up leaves the count at its 0 (3 to 2); reading its 72 then keeps the count at 2, because
    // that half is no longer in the buffer.
    EXPECT_EQ(waiting_after, (std::vector<int>{2, 2, 1, 0}));
    EXPECT_EQ(pressed_after, (std::vector<bool>{true, true, true, false}));
    // Each read leaves its own trace line, so an extended key gives two. The time stays 0 because
    // no read had to wait.
    EXPECT_EQ(lines, (std::vector<std::string>{"0 key 0", "0 key 72", "0 key 72", "0 key 13"}));

    // Alone in the buffer: once its 0 is read the buffer is empty, yet a key still waits.
    host.limit_us = 1000000;  // a read that waited in vain ends the run instead of hanging
    pc_deliver_key(keystroke_down);
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(pc.key_count, 0);
    // key_count alone is not enough to tell whether a read would wait; key_pressed also counts the
    // pending scan code.
    EXPECT_NE(key_pressed(), 0);
    EXPECT_EQ(read_key(), 80);
    EXPECT_EQ(key_pressed(), 0);
}

TEST_F(Pc, ExtendedKeyFreesItsSlotWhenItsZeroIsRead) {
    pc_deliver_key(keystroke_right);
    // Starts at 1 because Right already holds one slot; the spaces fill the others.
    for (int i = 1; i < key_buffer_size; ++i)
        pc_deliver_key(keystroke_space);
    EXPECT_FALSE(pc_deliver_key(keystroke_enter));
    EXPECT_EQ(read_key(), 0);
    EXPECT_TRUE(pc_deliver_key(keystroke_enter));  // the scan code waits outside the buffer
    // Reading the 0 freed exactly one slot, and the Enter just accepted has taken it.
    EXPECT_FALSE(pc_deliver_key(keystroke_enter));
    // The pending scan code comes out ahead of the spaces, though they have been in the buffer all
    // along.
    EXPECT_EQ(read_key(), 77);
    for (int i = 1; i < key_buffer_size; ++i)
        EXPECT_EQ(read_key(), 32);
    EXPECT_EQ(read_key(), 13);
    EXPECT_EQ(key_pressed(), 0);
}

TEST_F(Pc, ReadKeyWaitsUntilAKeystrokeArrives) {
    // The host hands over the space at 5000 us of virtual time, so a poll at time 0 finds nothing
    // and the read has to move the clock.
    host.keys = {{5000, keystroke_space}};
    EXPECT_EQ(key_pressed(), 0);
    EXPECT_EQ(read_key(), 32);
    // At least, not exactly: the test leaves open how far past the arrival the waiting read moves
    // the clock.
    EXPECT_GE(pc.now_us, 5000u);
}

// ---------------------------------------------------------------------------------------------
// Clock

TEST(PcClock, RetraceStartsAtSeventyPerSecond) {
    // Start k is k * 1000000 / 70 rounded down, worked out from k each time: k = 3 gives 42857.14,
    // so 42857, and k = 7 gives exactly 100000.
    const struct {
        uint64_t k, start_us;
    } cases[] = {{1, 14285}, {2, 28571}, {3, 42857}, {7, 100000}, {70, 1000000}, {71, 1014285}};
    for (const auto& c : cases)
        EXPECT_EQ(retrace_start_us(c.k), c.start_us) << "retrace " << c.k;
}

TEST_F(Pc, RetraceWaitReturnsAtTheFirstStartStrictlyAfterNow) {
    // The last row starts one hour in, at 3600000000 us, which is past the range of a signed
    // 32-bit number.
    const struct {
        uint64_t now_us, returns_at;
    } cases[] = {
        {0, 14285},         {1, 14285},
        {14284, 14285},     {14285, 28571},  // exactly at a start: the next one
        {14286, 28571},     {999999, 1000000},
        {1000000, 1014285}, {3600000000, 3600014285},
    };
    for (const auto& c : cases) {
        pc.now_us = c.now_us;
        const auto lines = traced([] { wait_vertical_retrace(); });
        EXPECT_EQ(pc.now_us, c.returns_at) << "from " << c.now_us;
        // The line carries the time at which the wait ended, not the time at which it began.
        EXPECT_EQ(lines, std::vector<std::string>{std::to_string(c.returns_at) + " retrace"});
    }
}

// Adding a rounded 14285 us seventy times would give 999950, so this fails if the waits build up
// rounding error.
TEST_F(Pc, SeventyRetraceWaitsTakeExactlyOneSecond) {
    for (int i = 0; i < 70; ++i)
        wait_vertical_retrace();
    EXPECT_EQ(pc.now_us, 1000000u);
}

TEST_F(Pc, DelayAdvancesTheClockByWholeMilliseconds) {
    const struct {
        uint64_t from_us;
        uint16_t n;
    } cases[] = {{0, 0}, {0, 1}, {14285, 5}, {0, 1000}, {123, 65535}};
    for (const auto& c : cases) {
        pc.now_us = c.from_us;
        const auto lines = traced([&] { delay_ms(c.n); });
        // n is widened to 64 bits before the multiplication: from 123, a delay of 65535 must end
        // at 65535123.
        EXPECT_EQ(pc.now_us, c.from_us + uint64_t{c.n} * 1000) << "delay " << c.n;
        // Unlike a retrace line, a delay line carries the time at which the call began. A delay of
        // 0 leaves a line too.
        EXPECT_EQ(lines, std::vector<std::string>{std::to_string(c.from_us) + " delay " +
                                                  std::to_string(c.n)});
    }
}

// ---------------------------------------------------------------------------------------------
// DAC and video mode

TEST_F(Pc, DacKeepsTheLowSixBitsWhileTheTraceShowsEightBits) {
    // The index wraps to eight bits (259 to 3, -1 to 255). The trace keeps eight bits of a level
    // and the DAC six: 300 is traced as 44 and stored as 44, while 198 is traced whole and stored
    // as 6.
    const struct {
        int16_t index, red, green, blue;
        const char* trace;
        int entry;
        Rgb shown;
    } cases[] = {
        {16, 198, 63, 64, "0 dac 16 198 63 64", 16, {6, 63, 0}},
        {255, 255, 128, 1, "0 dac 255 255 128 1", 255, {63, 0, 1}},
        {259, -1, 256, 300, "0 dac 3 255 0 44", 3, {63, 0, 44}},
        {-1, 0, 127, 65, "0 dac 255 0 127 65", 255, {0, 63, 1}},
    };
    for (const auto& c : cases) {
        const auto lines = traced([&] { set_dac_entry(c.index, c.red, c.green, c.blue); });
        EXPECT_EQ(lines, std::vector<std::string>{c.trace});
        EXPECT_EQ(dac_of(c.entry), c.shown) << c.trace;
    }
}

TEST(PcVideo, PowerOnIsTextModeWithEverythingZero) {
    TestHost host;
    // Calls pc_reset directly, without the fixture's power_on, so the state checked here is what
    // the reset itself leaves.
    pc_reset(&host, 77);
    EXPECT_EQ(pc.mode, mode_text);
    EXPECT_EQ(pc.now_us, 0u);
    EXPECT_EQ(pc.key_count, 0);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(pc.video[i], 0) << i;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dac_of(i), (Rgb{0, 0, 0})) << i;
    pc.host = nullptr;
}

TEST_F(Pc, Mode13hClearsTheWholeWindowAndLoadsTheDefaultPalette) {
    // The window and the DAC are filled with other values first, so the zeros and colours found
    // below must come from the mode change.
    for (uint8_t& byte : pc.video)
        byte = 0x77;
    for (int i = 0; i < 256; ++i)
        set_dac_entry(static_cast<int16_t>(i), 1, 2, 3);
    EXPECT_EQ(traced([] { set_video_mode(mode_graphics); }), std::vector<std::string>{"0 mode 19"});
    EXPECT_EQ(pc.mode, mode_graphics);
    // Covers the full 65536 bytes, not just the 64000 that a 320x200 picture shows.
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(pc.video[i], 0) << "offset " << i;

    // 0..15, the EGA colours.
    const Rgb ega[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dac_of(i), ega[i]) << "entry " << i;
    // 16..31, the greys.
    const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dac_of(16 + i), (Rgb{greys[i], greys[i], greys[i]})) << "entry " << 16 + i;
    // The first run, all 24 hues.
    const Rgb run0[24] = {{0, 0, 63},  {16, 0, 63}, {31, 0, 63}, {47, 0, 63}, {63, 0, 63},
                          {63, 0, 47}, {63, 0, 31}, {63, 0, 16}, {63, 0, 0},  {63, 16, 0},
                          {63, 31, 0}, {63, 47, 0}, {63, 63, 0}, {47, 63, 0}, {31, 63, 0},
                          {16, 63, 0}, {0, 63, 0},  {0, 63, 16}, {0, 63, 31}, {0, 63, 47},
                          {0, 63, 63}, {0, 47, 63}, {0, 31, 63}, {0, 16, 63}};
    for (int h = 0; h < 24; ++h)
        EXPECT_EQ(dac_of(32 + h), run0[h]) << "entry " << 32 + h;
    // Every run: its first four hues (a,a,e) (b,a,e) (c,a,e) (d,a,e) show all five levels,
    // and its last hue is (a,b,e).
    const int runs[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                            {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                            {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Nine runs of 24 hues fill entries 32 to 247. In run 1 the levels are 31, 39, 47, 55, 63, so
    // its hue 2, entry 58, is (47, 31, 63).
    for (int n = 0; n < 9; ++n) {
        const int* v = runs[n];
        for (int h = 0; h < 4; ++h)
            EXPECT_EQ(dac_of(32 + 24 * n + h), (Rgb{v[h], v[0], v[4]}))
                << "run " << n << " hue " << h;
        EXPECT_EQ(dac_of(32 + 24 * n + 13), (Rgb{v[3], v[4], v[0]})) << "run " << n;
        EXPECT_EQ(dac_of(32 + 24 * n + 23), (Rgb{v[0], v[1], v[4]})) << "run " << n;
    }
    // The last hue of run 8: 32 + 24 * 8 + 23 = 247. The entries after it stay black.
    EXPECT_EQ(dac_of(247), (Rgb{11, 12, 16}));
    for (int i = 248; i < 256; ++i)
        EXPECT_EQ(dac_of(i), (Rgb{0, 0, 0})) << "entry " << i;

    EXPECT_EQ(traced([] { set_video_mode(mode_text); }), std::vector<std::string>{"0 mode 3"});
    EXPECT_EQ(pc.mode, mode_text);
}

// ---------------------------------------------------------------------------------------------
// Random source

TEST(PcRandom, SeedIsClockSecondsPlusElapsedVirtualSecondsLow16Bits) {
    // Whole seconds are added and the sum cut to 16 bits: 100 + 2.999999 s gives 102, 65535 + 1
    // wraps to 0, and 70000 gives 4464. Equal seeds must give equal draws, as the first and third
    // rows show.
    const struct {
        uint32_t clock_seconds;
        uint64_t now_us;
        int seed;
        int first_two[2];  // random_scaled(1000) twice after the seed
    } cases[] = {
        {0, 0, 0, {0, 655}},
        {100, 2999999, 102, {414, 755}},
        {65535, 1000000, 0, {0, 655}},
        {70000, 0, 4464, {890, 556}},
        {4294967295u, 0, 65535, {98, 340}},
    };
    TestHost host;
    for (const auto& c : cases) {
        power_on(&host, mode_text, c.clock_seconds);
        pc.now_us = c.now_us;
        const auto lines = traced([] { seed_random(); });
        EXPECT_EQ(lines, std::vector<std::string>{std::to_string(c.now_us) + " seed " +
                                                  std::to_string(c.seed)});
        EXPECT_EQ(random_scaled(1000), c.first_two[0]) << "seed " << c.seed;
        EXPECT_EQ(random_scaled(1000), c.first_two[1]) << "seed " << c.seed;
    }
    pc.host = nullptr;
}

TEST(PcRandom, ScaledDrawsFollowTheClassicGenerator) {
    // Seed 1 gives r = 16838 5758 10113 17515 31051 5627 23010 7419 16212 4086.
    const struct {
        // The result is r * n / 32768 rounded down: 16838 * 1000 / 32768 = 513.85 gives 513. With
        // n = 32767, 5627 gives 5626, so even the largest n stays above its result.
        int16_t n;
        int16_t result;
    } draws[] = {{1000, 513},   {150, 26}, {200, 61}, {500, 267},  {1000, 947},
                 {32767, 5626}, {1, 0},    {2, 0},    {1000, 494}, {1000, 124}};
    TestHost host;
    for (int round = 0; round < 2; ++round) {  // the same seed repeats the same numbers
        power_on(&host, mode_text, 1);
        seed_random();
        for (const auto& d : draws)
            EXPECT_EQ(random_scaled(d.n), d.result) << "n " << d.n << " round " << round;
    }
    pc.host = nullptr;
}

TEST(PcRandom, ScaledDrawsStayBelowN) {
    TestHost host;
    power_on(&host, mode_text, 12345);
    seed_random();
    // The generator is seeded once, so each n carries on from where the draws for the one before
    // stopped.
    for (const int16_t n : {150, 200, 500, 1000}) {
        std::vector<bool> seen(n);
        for (int i = 0; i < 20000; ++i) {
            const int16_t v = random_scaled(n);
            // These two stop the test at once because v is the index into seen on the line after
            // them.
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            seen[v] = true;
        }
        // Both 0 and n - 1 must turn up, so a range cut short at either end fails. For n = 1000,
        // 20000 draws give about 20 hits a value, and the fixed seed makes the outcome repeatable.
        EXPECT_TRUE(seen.front() && seen.back()) << "n " << n;
    }
    pc.host = nullptr;
}
