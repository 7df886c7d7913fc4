// The stroke font on a freshly switched-on machine: the pen strokes, every glyph of the font,
// and text and numbers printed at the pen.
#include "font/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "display/display.h"
#include "tests/support/machine.h"
#include "tests/support/models.h"

namespace {

// Neither 0 nor any colour the tests draw in, so an untouched byte is told from a plotted one.
constexpr uint8_t background = 3;

// What changed in the window since before, seen from the cell corner (x0, y0), in the font
// table's notation. Bytes that changed to another colour than colour, or far from the cell, are
// listed after a "|" by offset.
std::string changed_pixels(const std::vector<uint8_t>& before, int x0, int y0, uint8_t colour) {
    // Table glyphs lie well inside 12 by 12: M is 7 wide and the comma goes down to row 6.
    // Anything plotted outside this square, including left of or above the corner, is reported as
    // a stray.
    constexpr int reach = 12;
    bool cell[reach][reach] = {};
    int rows = 0, columns = 0;
    std::string strays;
    // All 65536 bytes are compared, not just the 64000 shown on the display, so a plot that
    // wrapped into the unseen tail is also reported.
    for (int offset = 0; offset < 65536; ++offset) {
        // A byte plotted in the value it already held can't be seen here, so the drawing colour
        // must differ from what before holds at that spot.
        if (screen[offset] == before[offset]) continue;
        const int dx = offset % 320 - x0, dy = offset / 320 - y0;
        if (dx >= 0 && dx < reach && dy >= 0 && dy < reach && screen[offset] == colour) {
            // Rows and columns grow only as far as the furthest plotted pixel. Blank space left of
            // and above the glyph is kept, while blank space right of and below it is dropped: a
            // full stop, whose one pixel is at (2, 4), gives "... ... ... ... ..#".
            cell[dy][dx] = true;
            rows = std::max(rows, dy + 1);
            columns = std::max(columns, dx + 1);
        } else {
            strays += " " + std::to_string(offset) + "=" + std::to_string(screen[offset]);
        }
    }
    // With no changes at all both loops are skipped and the result is empty, which is what the
    // tests for undrawn characters compare with.
    std::string out;
    for (int y = 0; y < rows; ++y) {
        if (y > 0) out += ' ';
        for (int x = 0; x < columns; ++x)
            out += cell[y][x] ? '#' : '.';
    }
    if (!strays.empty()) out += " |" + strays;
    return out;
}

struct Cell {
    char ch;
    int16_t x, y, colour;
};

class Font : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }

    // Tests call this again in mid-test to start over, and glyphs_at calls it too. It wipes both
    // the window and the pen.
    void fresh() {
        power_on(&host);
        std::memset(screen, background, sizeof screen);
        set_pen_position(0, 0);
        set_pen_colour(0);
    }

    // The window after drawing these glyphs one at a time, on a fresh machine.
    std::vector<uint8_t> glyphs_at(const std::vector<Cell>& cells) {
        // This destroys what the test has drawn and moves the pen to (0, 0). Callers must take
        // window_now() and check or save the pen before they call glyphs_at.
        fresh();
        for (const Cell& c : cells) {
            // Each glyph gets its position outright, so the expected picture doesn't depend on the
            // advances being tested.
            set_pen_position(c.x, c.y);
            set_pen_colour(c.colour);
            draw_glyph(static_cast<uint8_t>(c.ch));
        }
        return window_now();
    }

    // Cells for these characters side by side from (x, y), 5 pixels apart.
    static std::vector<Cell> row_of(const std::string& chars, int16_t x, int16_t y,
                                    int16_t colour) {
        std::vector<Cell> cells;
        // The fixed step suits only characters with an advance of 5, such as the digits. M and w
        // move the pen by 7, so texts with them spell out their cells.
        for (std::size_t i = 0; i < chars.size(); ++i)
            cells.push_back(
                {chars[i], static_cast<int16_t>(x + 5 * static_cast<int>(i)), y, colour});
        return cells;
    }

    TestHost host;
};

TEST_F(Font, EveryGlyphDrawsItsTablePixelsAndMovesOnByItsAdvance) {
    for (const GlyphShape& g : font_glyphs) {
        std::vector<char> forms{g.ch};
        // The table lists letters as capitals; the small letter must give the same pixels and the
        // same advance as its capital.
        if (g.ch >= 'A' && g.ch <= 'Z') forms.push_back(static_cast<char>(g.ch - 'A' + 'a'));
        for (const char ch : forms) {
            SCOPED_TRACE(std::string("glyph '") + ch + "'");
            fresh();
            const std::vector<uint8_t> before = window_now();
            set_pen_position(100, 50);
            set_pen_colour(9);
            draw_glyph(static_cast<uint8_t>(ch));
            EXPECT_EQ(changed_pixels(before, 100, 50, 9), g.pixels);
            EXPECT_EQ(pen_x, 100 + g.advance);
            EXPECT_EQ(pen_y, 50);
        }
    }
}

TEST_F(Font, CharactersWithoutAGlyphDrawNothingAndTakeNoRoom) {
    const std::vector<uint8_t> before = window_now();
    set_pen_colour(9);
    // The checks in this loop are ASSERTs because before is taken only once: a pixel left by one
    // character would make every later comparison fail as well.
    for (int ch = 0; ch < 256; ++ch) {
        if (glyph_shape(static_cast<uint8_t>(ch))) continue;
        SCOPED_TRACE("character " + std::to_string(ch));
        set_pen_position(100, 50);
        draw_glyph(static_cast<uint8_t>(ch));
        ASSERT_EQ(changed_pixels(before, 100, 50, 9), "");
        ASSERT_EQ(pen_x, 100);
        ASSERT_EQ(pen_y, 50);
    }

    // In a text the neighbours of such a character close up; \301 is "A" with the top bit set.
    set_pen_position(40, 20);
    // An octal escape ends after three digits, so the C stays a character of its own; a hex escape
    // would swallow it. Only A, B and C draw, which puts the pen at 40 + 3 * 5 = 55.
    draw_text("A:B'{\301C}");
    EXPECT_EQ(pen_x, 55);
    const std::vector<uint8_t> drawn = window_now();
    EXPECT_TRUE(same_window(drawn, glyphs_at(row_of("ABC", 40, 20, 9))));
}

TEST_F(Font, StrokesPlotAfterEveryStepButNotWhereTheyStart) {
    struct Point {
        int x, y;
    };
    struct Case {
        const char* name;
        void (*stroke)(int16_t);
        Point plotted[3];  // three steps from (10, 10); the last is where the pen stays
    };
    const Case cases[] = {
        {"right", stroke_right, {{11, 10}, {12, 10}, {13, 10}}},
        {"left", stroke_left, {{9, 10}, {8, 10}, {7, 10}}},
        {"down", stroke_down, {{10, 11}, {10, 12}, {10, 13}}},
        {"up", stroke_up, {{10, 9}, {10, 8}, {10, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The start (10, 10), offset 3210, keeps the background in expected. A stroke right by 3
        // may change only offsets 3211, 3212 and 3213.
        std::vector<uint8_t> expected = window_now();
        for (const Point& p : c.plotted)
            expected[static_cast<std::size_t>(p.y * 320 + p.x)] = 9;
        set_pen_position(10, 10);
        set_pen_colour(9);
        c.stroke(3);
        EXPECT_TRUE(same_window(window_now(), expected));
        EXPECT_EQ(pen_x, c.plotted[2].x);
        EXPECT_EQ(pen_y, c.plotted[2].y);
    }
}

TEST_F(Font, StrokesOfNoStepsDoNothing) {
    const std::vector<uint8_t> before = window_now();
    set_pen_colour(9);
    for (void (*stroke)(int16_t) : {stroke_right, stroke_left, stroke_down, stroke_up}) {
        // A negative count must not be taken as a stroke the other way or as a large unsigned
        // count. -32768 is the edge case, having no positive counterpart in 16 bits.
        for (const int16_t n : {int16_t{0}, int16_t{-2}, int16_t{-32768}}) {
            SCOPED_TRACE("n = " + std::to_string(n));
            set_pen_position(10, 10);
            stroke(n);
            ASSERT_EQ(pen_x, 10);
            ASSERT_EQ(pen_y, 10);
            ASSERT_TRUE(same_window(window_now(), before));
        }
    }
}

TEST_F(Font, PlotsWrapInsideTheVideoWindow) {
    struct Case {
        int16_t x, y;
        void (*stroke)(int16_t);
        int offset;  // pen_y * 320 + pen_x after the step, in 16 bits
    };
    // Offsets are taken modulo 65536. For example, 204 * 320 + 256 is 65536 and lands on 0, 205 *
    // 320 is 65600 and lands on 64, and -320 + 10 is -310 and lands on 65226.
    const Case cases[] = {
        {0, 0, stroke_left, 65535},       // (-1, 0)
        {255, 204, stroke_right, 0},      // 65536
        {0, 204, stroke_down, 64},        // 205 * 320
        {10, 0, stroke_up, 65226},        // (10, -1)
        {32767, 0, stroke_right, 32768},  // pen_x wraps to -32768
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        fresh();
        std::vector<uint8_t> expected = window_now();
        expected[static_cast<std::size_t>(c.offset)] = 9;
        set_pen_position(c.x, c.y);
        set_pen_colour(9);
        c.stroke(1);
        EXPECT_TRUE(same_window(window_now(), expected));
    }
}

TEST_F(Font, PlotsTakeTheLowByteOfThePenColour) {
    const std::vector<uint8_t> before = window_now();
    // 271 is 256 + 15 and plots 15, -1 has all bits set and plots 255, and 256 plots 0. None of
    // the low bytes equals the background, so each dot shows up as a change.
    for (const auto& [pen, index] :
         {std::pair<int16_t, uint8_t>{271, 15}, {-1, 255}, {256, 0}, {0x1234, 0x34}}) {
        SCOPED_TRACE("pen_colour " + std::to_string(pen));
        // Puts the background back under the last dot, so that a dot that failed to plot can't
        // pass on its predecessor's pixel.
        std::memcpy(screen, before.data(), before.size());
        set_pen_position(40, 40);
        set_pen_colour(pen);
        draw_glyph('.');
        EXPECT_EQ(changed_pixels(before, 40, 40, index), "... ... ... ... ..#");
        EXPECT_EQ(pen_colour, pen);
    }
}

TEST_F(Font, CommaReachesRowSixAndMIsThirteenPixelsSevenWide) {
    std::vector<uint8_t> expected = window_now();
    for (const int offset : {64 * 320 + 42, 65 * 320 + 42, 66 * 320 + 41})
        expected[static_cast<std::size_t>(offset)] = 9;
    set_pen_position(40, 60);
    set_pen_colour(9);
    draw_glyph(',');
    EXPECT_TRUE(same_window(window_now(), expected));
    EXPECT_EQ(pen_x, 45);
    EXPECT_EQ(pen_y, 60);

    fresh();
    const std::vector<uint8_t> before = window_now();
    set_pen_position(100, 100);
    set_pen_colour(9);
    draw_glyph('M');
    const std::vector<uint8_t> after = window_now();
    EXPECT_EQ(std::count(after.begin(), after.end(), 9), 13);
    // Counts the bytes that differ between the two windows. Together with the count of 9s above,
    // it shows that no byte changed to another colour.
    EXPECT_EQ(std::inner_product(after.begin(), after.end(), before.begin(), 0, std::plus<>(),
                                 std::not_equal_to<>()),
              13);
    EXPECT_EQ(pen_x, 107);
    EXPECT_EQ(pen_y, 100);
}

TEST_F(Font, TextDrawsGlyphAfterGlyphEachWhereTheLastLeftThePen) {
    set_pen_position(30, 40);
    set_pen_colour(9);
    draw_text("Mow 1!");
    // M and w advance by 7 and the rest by 5, the space included, so the pen ends at 64.
    EXPECT_EQ(pen_x, 30 + 7 + 5 + 7 + 5 + 5 + 5);
    EXPECT_EQ(pen_y, 40);
    EXPECT_EQ(pen_colour, 9);
    const std::vector<uint8_t> drawn = window_now();
    // The space has no cell because it plots nothing, but its advance still shows: w at 42 plus 7
    // plus 5 puts the 1 at 54.
    EXPECT_TRUE(same_window(drawn, glyphs_at({{'M', 30, 40, 9},
                                              {'o', 37, 40, 9},
                                              {'w', 42, 40, 9},
                                              {'1', 54, 40, 9},
                                              {'!', 59, 40, 9}})));

    // Nothing to draw: neither pixels nor a move.
    fresh();
    const std::vector<uint8_t> before = window_now();
    // The pen colour is 0 after fresh(), which differs from the background, so a stray plot would
    // still be seen.
    set_pen_position(30, 40);
    draw_text("");
    draw_text(nullptr);
    EXPECT_TRUE(same_window(window_now(), before));
    EXPECT_EQ(pen_x, 30);
    EXPECT_EQ(pen_y, 40);
}

TEST_F(Font, NumbersDrawTheirDigitsFromTheTopWithoutLeadingZeros) {
    struct Case {
        int16_t n;
        const char* digits;
    };
    // Only 1 to 9999 are drawn. Zeros after the first digit stay, as in 1005, while 0, negative
    // numbers and those of five digits draw nothing and leave the pen where it was.
    const Case cases[] = {
        {7, "7"},       {10, "10"},     {100, "100"},   {105, "105"},   {1000, "1000"},
        {1005, "1005"}, {1100, "1100"}, {1234, "1234"}, {9999, "9999"}, {1, "1"},
        {90, "90"},     {909, "909"},   {0, ""},        {-5, ""},       {-32768, ""},
        {10000, ""},    {32767, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        fresh();
        set_pen_position(10, 10);
        set_pen_colour(9);
        draw_number(c.n);
        const std::vector<uint8_t> drawn = window_now();
        // Saved now because glyphs_at on the next line resets the pen.
        const int16_t end_x = pen_x, end_y = pen_y;
        EXPECT_TRUE(same_window(drawn, glyphs_at(row_of(c.digits, 10, 10, 9))));
        EXPECT_EQ(end_x, 10 + 5 * static_cast<int>(std::strlen(c.digits)));
        EXPECT_EQ(end_y, 10);
    }
}

TEST_F(Font, NumbersDoNotCarryAnythingOverToTheNext) {
    set_pen_position(10, 10);
    set_pen_colour(9);
    draw_number(1000);
    // Leading zeros must be dropped afresh for each number. If the 1 of 1000 still counted as a
    // digit already drawn, the 5 would come out as 0005.
    draw_number(5);
    const std::vector<uint8_t> drawn = window_now();
    EXPECT_TRUE(same_window(drawn, glyphs_at(row_of("10005", 10, 10, 9))));
}

TEST_F(Font, ShadowedNumberTakesItsShadowFromThePenColour) {
    set_pen_position(20, 30);
    set_pen_colour(8);
    draw_number_shadowed(42, 15);
    // The number is drawn in 15 and its shadow one pixel right and down in 8, yet both the colour
    // and the row are as before afterwards. Only pen_x has moved, by two digits of 5.
    EXPECT_EQ(pen_colour, 8);
    EXPECT_EQ(pen_x, 30);
    EXPECT_EQ(pen_y, 30);
    // The shadow first, so the number wins where the two meet.
    const std::vector<uint8_t> drawn = window_now();
    EXPECT_TRUE(same_window(
        drawn,
        glyphs_at({{'4', 21, 31, 8}, {'2', 26, 31, 8}, {'4', 20, 30, 15}, {'2', 25, 30, 15}})));

    fresh();
    const std::vector<uint8_t> before = window_now();
    set_pen_position(20, 30);
    set_pen_colour(8);
    // Zero has no digits, so there is no shadow either, and the pen colour must still come back as
    // 8 rather than stay at 15.
    draw_number_shadowed(0, 15);
    EXPECT_TRUE(same_window(window_now(), before));
    EXPECT_EQ(pen_colour, 8);
    EXPECT_EQ(pen_x, 20);
}

TEST_F(Font, ShadowedTextTakesBothColoursFromItsArguments) {
    set_pen_position(50, 60);
    // 7 appears nowhere in the expected picture: unlike the shadowed number, the text takes its
    // shadow colour from the third argument, and the pen colour is only kept.
    set_pen_colour(7);
    draw_text_shadowed("Hi", 15, 8);
    EXPECT_EQ(pen_colour, 7);
    EXPECT_EQ(pen_x, 60);
    EXPECT_EQ(pen_y, 60);
    const std::vector<uint8_t> drawn = window_now();
    EXPECT_TRUE(same_window(
        drawn,
        glyphs_at({{'H', 51, 61, 8}, {'i', 56, 61, 8}, {'H', 50, 60, 15}, {'i', 55, 60, 15}})));
}

}  // namespace
