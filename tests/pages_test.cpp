// The two pages: addressing, lines, frames, boxes, clearing and the page copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/display.h"
#include "tests/support/machine.h"
#include "tests/support/page_models.h"
#include "tests/support/traces.h"

namespace {

// Byte offset of pixel (x, y) with 320 bytes to a row: px(84, 95) is 95 * 320 + 84 = 30484.
// Nothing wraps or is range-checked here, so an expected offset past the window has to be written
// in its wrapped form.
constexpr int px(int x, int y) {
    return y * 320 + x;
}

// The offsets of a page that differ from a byte value.
std::vector<int> offsets_not(const uint8_t* page, int size, uint8_t background) {
    // The offsets come out ascending and count from the given pointer. The size decides whether
    // the unseen tail is looked at: 65536 covers the whole window, page_bytes just the visible
    // page. A pixel drawn in the background value does not show up, so tests clear to a value
    // other than the one they draw.
    std::vector<int> out;
    for (int i = 0; i < size; ++i)
        if (page[i] != background) out.push_back(i);
    return out;
}

// Works on a copy, so a case table can list its pixels in drawing order and still be compared with
// the ascending result of offsets_not.
std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Differs from the colours these tests draw with, so a stray pixel in the guard area changes a
// byte there.
constexpr uint8_t guard_byte = 0xA5;

// The machine in mode 13h with a back buffer that sits in front of a guard area, so that a
// write past its 64000 bytes shows.
class Pages : public ::testing::Test {
  protected:
    void SetUp() override {
        power_on(&host);
        std::fill(block.begin(), block.end(), 0);
        std::fill(block.begin() + page_bytes, block.end(), guard_byte);
        // The global pointer only borrows the block. The fixture stays the owner, and resizing the
        // vector during a test would leave the pointer dangling.
        back_buffer = block.data();
    }
    void TearDown() override {
        // The block and the host die with the fixture, while the pointers to them are globals, so
        // both are cleared before the members go.
        back_buffer = nullptr;
        pc.host = nullptr;
    }
    bool guard_intact() const {
        return std::all_of(block.begin() + page_bytes, block.end(),
                           [](uint8_t b) { return b == guard_byte; });
    }
    TestHost host;
    // The 4096 guard bytes follow buffer offset 63999 directly. A 16-bit offset reaches at most
    // 65535, which is 1535 bytes past the page end, so a plot that wraps but is not clipped still
    // lands inside the guard.
    std::vector<uint8_t> block = std::vector<uint8_t>(page_bytes + 4096);
};

}  // namespace

// The pixel lists fix the rounding: a step that falls exactly halfway already moves to the row of
// the end point. From (0,0) to (4,1) the pixel at x = 2 is in row 1, but from (4,1) to (0,0) it is
// in row 0. Drawing a line backwards can therefore set different pixels, and swapping the ends
// inside draw_line would break these cases.
TEST_F(Pages, LinesSetTheirStepsPixelsAndNothingElse) {
    const struct {
        int16_t x1, y1, x2, y2;
        std::vector<int> offsets;
    } cases[] = {
        {5, 5, 5, 5, {px(5, 5)}},
        {0, 0, 4, 1, {px(0, 0), px(1, 0), px(2, 1), px(3, 1), px(4, 1)}},
        {4, 1, 0, 0, {px(4, 1), px(3, 1), px(2, 0), px(1, 0), px(0, 0)}},
        {0, 0, 2, 1, {px(0, 0), px(1, 1), px(2, 1)}},
        {2, 1, 0, 0, {px(2, 1), px(1, 0), px(0, 0)}},
        {0, 0, 1, 3, {px(0, 0), px(0, 1), px(1, 2), px(1, 3)}},
        {0, 0, 3, 3, {px(0, 0), px(1, 1), px(2, 2), px(3, 3)}},
        {3, 0, 0, 3, {px(3, 0), px(2, 1), px(1, 2), px(0, 3)}},
        {10, 7, 10, 3, {px(10, 3), px(10, 4), px(10, 5), px(10, 6), px(10, 7)}},
        // Off the right edge a line goes on in the next row.
        {318, 0, 321, 0, {px(318, 0), px(319, 0), px(0, 1), px(1, 1)}},
        // Below the page it runs through the unseen tail and wraps to the top.
        {0, 199, 0, 205, {px(0, 199), 64000, 64320, 64640, 64960, 65280, px(64, 0)}},
        // Left of the origin: the last byte of the window.
        {-1, 0, 1, 0, {65535, px(0, 0), px(1, 0)}},
    };
    for (const auto& c : cases) {
        // The whole 65536-byte window is cleared and searched, not just the page, because some
        // cases put pixels into the tail or wrap around.
        std::fill(std::begin(screen), std::end(screen), 0);
        draw_line(c.x1, c.y1, c.x2, c.y2, 9);
        EXPECT_EQ(offsets_not(screen, 65536, 0), sorted(c.offsets))
            << "line " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST_F(Pages, LongLinesHaveOnePixelPerMajorStepAndEndExactly) {
    const struct {
        int16_t x1, y1, x2, y2;
    } cases[] = {{0, 0, 319, 199}, {319, 0, 0, 199}, {7, 190, 300, 3}, {100, 0, 101, 199}};
    for (const auto& c : cases) {
        std::fill(std::begin(screen), std::end(screen), 0);
        draw_line(c.x1, c.y1, c.x2, c.y2, 9);
        // The longer axis moves one pixel per step and both ends are drawn. For (7,190) to (300,3)
        // that is max(293, 187) + 1 = 294 pixels. All four lines stay on the page, so no two steps
        // share an offset and the number of set bytes equals the number of steps.
        const int length = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
        const auto set = offsets_not(screen, 65536, 0);
        EXPECT_EQ(static_cast<int>(set.size()), length);
        EXPECT_EQ(screen[px(c.x1, c.y1)], 9);
        EXPECT_EQ(screen[px(c.x2, c.y2)], 9);
    }
}

// draw_line is compared with stepped_line over the whole window image, not pixel by pixel along
// the line. The long lines cross the window many times, so different steps can land on the same
// byte and counting pixels would not work.
TEST_F(Pages, EveryLineFollowsTheSteppingRule) {
    // Lines of every slope and length: the intro's short ones, ones far off the page, random
    // ones, and the longest the 16-bit corners allow.
    std::vector<std::array<int16_t, 4>> lines = {
        {-32768, 0, 32767, 1},
        {-32768, -32768, 31770, 32767},  // 64-bit fixed point would misplace one pixel here
        {0, -32768, 3, 32767},
        {-32768, -32768, 32767, 32767},
        {32767, 5, -32768, -32768},
        {0, 0, 32767, 32766},
        {-16384, 7, 16383, 0},
        {0, 0, 32766, 1},
        {1, 2, 32767 - 1, 32767 / 2},
        {999, 0, 519, 519},
        {16, 499, 335, 0},
    };
    // A fixed seed gives the same lines on each run, so a failure can be repeated. The arithmetic
    // is unsigned because it is meant to overflow, and the result is taken from the upper 16 bits.
    uint32_t r = 12345;
    const auto random_to = [&r](int n) {
        r = r * 1103515245u + 12345u;
        return static_cast<int>((r >> 16) % static_cast<uint32_t>(n));
    };
    for (int i = 0; i < 300; ++i) {
        // The first 200 lines have corners from -100 to 499, on and around the page. The last 100
        // use the full range from -32768 to 32767.
        const int reach = i < 200 ? 600 : 65536;  // then anywhere in 16 bits
        const auto at = [&] {
            return static_cast<int16_t>(random_to(reach) - (reach == 65536 ? 32768 : 100));
        };
        // A braced list evaluates its elements from left to right, which keeps the order of the
        // random draws the same with any compiler.
        lines.push_back({at(), at(), at(), at()});
    }
    for (const auto& l : lines) {
        std::fill(std::begin(screen), std::end(screen), 0);
        draw_line(l[0], l[1], l[2], l[3], 9);
        const auto expected = stepped_line(l[0], l[1], l[2], l[3]);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), std::begin(screen)))
            << "line " << l[0] << "," << l[1] << " to " << l[2] << "," << l[3];
    }
}

// The offset is y * 320 + x reduced modulo 65536. For (999, 519) that is 166080 + 999 = 167079,
// less 2 * 65536, which gives 36007. Negative coordinates wrap from the top: (0, -1) gives 65536 -
// 320 = 65216, in the unseen tail.
TEST_F(Pages, ScreenPlotsWrapInsideTheWindow) {
    const struct {
        int16_t x, y;
        int offset;
    } cases[] = {
        {20, 300, px(84, 95)}, {0, 200, 64000},   {-1, 0, 65535},        {319, 199, 63999},
        {0, -1, 65536 - 320},  {999, 519, 36007}, {32767, 32767, 32447}, {-32768, -32768, 32768},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(screen), std::end(screen), 0);
        plot_screen(c.x, c.y, 7);
        EXPECT_EQ(offsets_not(screen, 65536, 0), std::vector<int>{c.offset})
            << "plot " << c.x << "," << c.y;
    }
}

// The offset wraps at 65536 as on the screen, but a result of 64000 or more is dropped. So (0,
// 200) and (-1, 0) leave nothing behind, while (-32768, -32768) wraps to 32768 and does land in
// the buffer.
TEST_F(Pages, BackPlotsNeverLeaveTheBackBuffer) {
    const struct {
        int16_t x, y;
        std::vector<int> offsets;  // what lands in the buffer
    } cases[] = {
        {319, 199, {63999}}, {20, 300, {px(84, 95)}},   {0, 200, {}}, {-1, 0, {}},
        {0, -1, {}},         {-32768, -32768, {32768}},
    };
    for (const auto& c : cases) {
        std::fill_n(back_buffer, page_bytes, 0);
        plot_back(c.x, c.y, 7);
        EXPECT_EQ(offsets_not(back_buffer, page_bytes, 0), c.offsets)
            << "plot " << c.x << "," << c.y;
        EXPECT_TRUE(guard_intact()) << "plot " << c.x << "," << c.y;
    }
}

TEST_F(Pages, BackPlotsAlongRowZeroReachEveryByte) {
    // The map explorer clears the buffer this way: x runs through the whole buffer.
    std::fill_n(back_buffer, page_bytes, 1);
    // From 32768 on, the cast makes x negative. For i = 40000 it is -25536, which wraps back to
    // offset 40000, so rejecting negative x in plot_back would leave the upper part of the buffer
    // uncleared.
    for (int i = 0; i < page_bytes; ++i)
        plot_back(static_cast<int16_t>(i), 0, 0);
    EXPECT_EQ(offsets_not(back_buffer, page_bytes, 0), std::vector<int>{});
    EXPECT_TRUE(guard_intact());
}

// draw_frame goes to the back buffer and fill_box to the screen, so one pass can check both
// without their pixels mixing. The four corner orders name the same 4 by 3 rectangle: 10 outline
// pixels, 12 filled ones.
TEST_F(Pages, FramesAndBoxesOrderTheirCorners) {
    const std::vector<int> outline = sorted({px(2, 1), px(3, 1), px(4, 1), px(5, 1), px(2, 3),
                                             px(3, 3), px(4, 3), px(5, 3), px(2, 2), px(5, 2)});
    std::vector<int> box;
    for (int y = 1; y <= 3; ++y)
        for (int x = 2; x <= 5; ++x)
            box.push_back(px(x, y));
    const struct {
        int16_t x1, y1, x2, y2;
    } corners[] = {{2, 1, 5, 3}, {5, 3, 2, 1}, {2, 3, 5, 1}, {5, 1, 2, 3}};
    for (const auto& c : corners) {
        std::fill_n(back_buffer, page_bytes, 0);
        std::fill(std::begin(screen), std::end(screen), 0);
        draw_frame(c.x1, c.y1, c.x2, c.y2, 4);
        fill_box(c.x1, c.y1, c.x2, c.y2, 6);
        EXPECT_EQ(offsets_not(back_buffer, page_bytes, 0), outline)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(offsets_not(screen, 65536, 0), box)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(screen[px(3, 2)], 6);
    }
}

// With no width or no height the outline and the filled area are the same pixels, so one list
// serves both. The lists are written in ascending order because they are compared unsorted.
TEST_F(Pages, DegenerateFramesAndBoxesAreLinesOrPoints) {
    const struct {
        int16_t x1, y1, x2, y2;
        std::vector<int> offsets;
    } cases[] = {
        {7, 7, 7, 7, {px(7, 7)}},
        {6, 4, 2, 4, {px(2, 4), px(3, 4), px(4, 4), px(5, 4), px(6, 4)}},
        {9, 2, 9, 0, {px(9, 0), px(9, 1), px(9, 2)}},
    };
    for (const auto& c : cases) {
        std::fill_n(back_buffer, page_bytes, 0);
        std::fill(std::begin(screen), std::end(screen), 0);
        draw_frame(c.x1, c.y1, c.x2, c.y2, 4);
        fill_box(c.x1, c.y1, c.x2, c.y2, 6);
        EXPECT_EQ(offsets_not(back_buffer, page_bytes, 0), c.offsets);
        EXPECT_EQ(offsets_not(screen, 65536, 0), c.offsets);
    }
}

TEST_F(Pages, WholePageFrameStaysInTheBackBuffer) {
    draw_frame(0, 0, 319, 199, 15);
    // Two full rows of 320, plus two side columns of 198 for the rows between them, so that the
    // corners count once: 1036 pixels.
    EXPECT_EQ(offsets_not(back_buffer, page_bytes, 0).size(), 2u * 320 + 2u * 198);
    EXPECT_EQ(back_buffer[0], 15);
    EXPECT_EQ(back_buffer[63999], 15);
    EXPECT_TRUE(guard_intact());
}

TEST_F(Pages, ClearScreenLeavesTheUnseenTailAlone) {
    // The tail counts through the byte values, so a fill that runs on past the page with any
    // single colour changes it.
    for (int i = page_bytes; i < 65536; ++i)
        screen[i] = static_cast<uint8_t>(i);
    const auto lines = traced([] { clear_screen(9); });
    EXPECT_TRUE(lines.empty());  // no retrace wait
    EXPECT_EQ(offsets_not(screen, page_bytes, 9), std::vector<int>{});
    for (int i = page_bytes; i < 65536; ++i)
        ASSERT_EQ(screen[i], static_cast<uint8_t>(i)) << "offset " << i;
}

TEST_F(Pages, CaptureThenPresentKeepsThePageAndEachWaitsForARetrace) {
    std::vector<uint8_t> picture(65536);
    // The i / 256 term shifts the pattern from one 256-byte block to the next, so a copy displaced
    // by whole blocks does not match.
    for (int i = 0; i < 65536; ++i)
        picture[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::copy(picture.begin(), picture.end(), screen);

    auto lines = traced([] { capture_screen(); });
    // Traces are stamped in microseconds since power-on. A seventieth of a second is 14285.7, so
    // the first retrace shows as 14285 and the second, below, as 28571.
    EXPECT_EQ(lines, std::vector<std::string>{"14285 retrace"});
    EXPECT_TRUE(std::equal(back_buffer, back_buffer + page_bytes, picture.begin()));
    // The capture has to stop after 64000 bytes; copying the whole window would spill the tail
    // into the guard.
    EXPECT_TRUE(guard_intact());

    // Draw over the page and the tail; presenting brings back the page only.
    std::fill(std::begin(screen), std::end(screen), 3);
    lines = traced([] { present_back_buffer(); });
    EXPECT_EQ(lines, std::vector<std::string>{"28571 retrace"});
    EXPECT_TRUE(std::equal(screen, screen + page_bytes, picture.begin()));
    EXPECT_EQ(offsets_not(screen + page_bytes, 65536 - page_bytes, 3), std::vector<int>{});
}

TEST_F(Pages, APresentedPageIsSeenOnlyFromTheRetraceItWaitsFor) {
    // A snapshot or GIF frame due inside the wait shows the old page; one due after it, the
    // new one.
    std::fill(std::begin(screen), std::end(screen), 3);
    for (int i = 0; i < page_bytes; ++i)
        back_buffer[i] = static_cast<uint8_t>(i % 251);
    // Both pages are copied beforehand because presenting overwrites the screen.
    const std::vector<uint8_t> old_page(screen, screen + page_bytes);
    const std::vector<uint8_t> new_page(back_buffer, back_buffer + page_bytes);
    WatchingHost watching;
    // The third time is the retrace itself and still belongs to the old page, which is why the
    // check below switches at index 3.
    watching.at_us = {1, 14284, 14285, 14286};
    pc.host = &watching;
    present_back_buffer();
    ASSERT_EQ(pc.now_us, 14285u);
    // Presenting stops the clock at 14285, so the snapshot due at 14286 needs this extra
    // millisecond to be taken.
    delay_ms(1);
    ASSERT_EQ(watching.seen.size(), 4u);
    for (std::size_t i = 0; i < watching.seen.size(); ++i) {
        const std::vector<uint8_t>& window = watching.seen[i].window;
        EXPECT_TRUE(std::equal(window.begin(), window.begin() + page_bytes,
                               (i < 3 ? old_page : new_page).begin()))
            << "at " << watching.at_us[i] << " us";
    }
}
