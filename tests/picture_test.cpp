// The picture in a window: where it lands, the window sizes, and the sharp scaling of the
// page (crisp pixels, even rows and columns, black borders, only changed rows redrawn).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/window/window.h"
#include "tests/support/machine.h"

namespace {

// Scales 320x200 pages of colour indices into buffers prefilled with this value, whose top byte is
// not zero as it is in the test colours, so pixels left unwritten stand out. The results are held
// against nearest neighbour, run lengths on a checkerboard, a floating-point reference, or a full
// draw by a new scaler. Partial redraws depend on using one scaler with one buffer, because a draw
// paints just what differs from the draw before it. The last tests go through WindowPicture
// instead, with the global pc as the source, and read the result back from an SDL window surface.
constexpr uint32_t sentinel = 0xDEADBEEFu;

std::string name_of(Aspect aspect) {
    return aspect == Aspect::square ? "square" : "4:3";
}

// An output buffer of w x h pixels, rows pitch pixels apart.
struct Image {
    int w, h, pitch;
    // Has to stay declared after pitch: members are initialised in the order of declaration, and
    // the size of px is worked out from pitch.
    std::vector<uint32_t> px;
    // A pitch of 0 means packed rows. The pitch counts pixels, not bytes.
    Image(int w_, int h_, int pitch_ = 0)
        : w(w_),
          h(h_),
          pitch(pitch_ ? pitch_ : w_),
          px(static_cast<std::size_t>(pitch) * h_, sentinel) {}
    // x may run up to pitch - 1, which lets the border test look at the pixels past the end of a
    // row.
    uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * pitch + x]; }
    // Gives the w visible pixels and leaves out the padding up to pitch.
    std::vector<uint32_t> row(int y) const {
        return {px.begin() + y * pitch, px.begin() + y * pitch + w};
    }
    std::vector<uint32_t> column(int x) const {
        std::vector<uint32_t> line;
        for (int y = 0; y < h; ++y)
            line.push_back(at(x, y));
        return line;
    }
};

// Returns the bands of output rows that were drawn, each from y0 up to but not including y1. The
// scaler takes its pitch in bytes, hence the multiplication, and the image must have the size last
// given to resize.
std::vector<PictureScaler::Band> draw_into(PictureScaler& scaler, const std::vector<uint8_t>& page,
                                           const std::array<uint32_t, 256>& colours, Image& image) {
    return scaler.draw(page.data(), colours.data(), image.px.data(),
                       image.pitch * static_cast<int>(sizeof(uint32_t)));
}

// A new scaler has no earlier draw to compare with, so it paints the whole image. That makes this
// the yardstick for the partial draws further down.
Image full_draw(const std::vector<uint8_t>& page, const std::array<uint32_t, 256>& colours, int w,
                int h, Aspect aspect) {
    PictureScaler scaler;
    scaler.resize(w, h, aspect);
    Image image(w, h);
    draw_into(scaler, page, colours, image);
    return image;
}

// 256 different colours, none black.
std::array<uint32_t, 256> distinct_colours() {
    std::array<uint32_t, 256> colours{};
    // Red is i, so no two entries are equal, and green is 255 - i, so red and green are never both
    // 0. Index 0 gives 0x0000FF0B.
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = i << 16 | (255 - i) << 8 | ((i * 37 + 11) & 0xFF);
    return colours;
}

std::vector<uint8_t> random_page(uint32_t seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so a seed names the same page
    // on each platform.
    std::mt19937 random(seed);
    std::vector<uint8_t> page(64000);
    for (auto& p : page)
        p = static_cast<uint8_t>(random());
    return page;
}

// Two colours that differ in every byte, in a checkerboard of page pixels.
constexpr uint32_t dark = 0x00102030u, light = 0x00E0C0A0u;
// Indices 1 and 2 are the ones the checkerboard uses. The rest stay black, which pure() rejects,
// so a border pixel or a stray index is not taken for page colour.
std::array<uint32_t, 256> two_colours() {
    std::array<uint32_t, 256> colours{};
    colours[1] = dark;
    colours[2] = light;
    return colours;
}
// The index is 1 where x + y is even and 2 where it is odd: (0, 0) is dark, (1, 0) and (0, 1) are
// light. Any two neighbours in a row or column therefore differ.
std::vector<uint8_t> checkerboard() {
    std::vector<uint8_t> page(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            page[y * 320 + x] = 1 + ((x + y) & 1);
    return page;
}
// An exact match is enough to spot a blend: even a weight of 1/256 moves red by 208/256, which
// rounds to 1.
bool pure(uint32_t c) {
    return c == dark || c == light;
}

// Checks each byte by itself, ends included, and takes p and q in either order. The top byte is
// checked too, so between two colours with a zero there it must be 0 as well.
bool between(uint32_t c, uint32_t p, uint32_t q) {
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t v = c >> shift & 0xFF, a = p >> shift & 0xFF, b = q >> shift & 0xFF;
        if (v < std::min(a, b) || v > std::max(a, b)) return false;
    }
    return true;
}

// A line of output pixels across the checkerboard as runs of pure colour with blended pixels
// between them.
struct Runs {
    std::vector<int> lengths;    // each pure run
    int widest_gap = 0;          // the most blended pixels between two runs
    bool edges_pure = true;      // the line starts and ends with pure colour
    bool blends_between = true;  // each blended pixel lies between the runs beside it
    bool alternate = true;       // neighbouring runs have different colours
};
// Each pass skips a gap of blended pixels, possibly empty, and then measures the pure run after
// it. Two dark, one blended and three light pixels give lengths {2, 3} and a widest gap of 1. The
// line must not be empty, as its first and last pixels are read at once.
Runs runs_of(const std::vector<uint32_t>& line) {
    Runs runs;
    runs.edges_pure = pure(line.front()) && pure(line.back());
    std::size_t i = 0;
    // Holds no real colour until the first run has been recorded, which is why it is used only
    // when lengths is not empty.
    uint32_t before = 0;
    while (i < line.size()) {
        std::size_t gap_end = i;
        while (gap_end < line.size() && !pure(line[gap_end]))
            ++gap_end;
        // Blended pixels at the end have no run after them and are not counted as a gap;
        // edges_pure reports them instead.
        if (gap_end == line.size()) break;
        const uint32_t colour = line[gap_end];
        // A gap before the first run has no colour on its left to compare with, so it too is left
        // to edges_pure.
        if (!runs.lengths.empty()) {
            runs.widest_gap = std::max(runs.widest_gap, static_cast<int>(gap_end - i));
            // A run takes in its equal neighbours, so this turns false only when the same colour
            // comes back after a blended gap.
            runs.alternate &= colour != before;
            for (std::size_t g = i; g < gap_end; ++g)
                runs.blends_between &= between(line[g], before, colour);
        }
        std::size_t end = gap_end;
        while (end < line.size() && line[end] == colour)
            ++end;
        runs.lengths.push_back(static_cast<int>(end - gap_end));
        before = colour;
        i = end;
    }
    return runs;
}

// The colour that sharp bilinear gives output pixel i of n from a line of page colours,
// worked out in floating point: the line prescaled by ceil(n / size) with nearest neighbour,
// sampled linearly at the pixel's centre, the weight taken to the nearest 256th and each
// component rounded to nearest, halves up.
uint32_t reference_sample(const std::vector<uint32_t>& line, int i, int n) {
    // k is n / size rounded up: 720 output rows from 200 page rows give (720 + 199) / 200 = 4.
    const int size = static_cast<int>(line.size()), k = (n + size - 1) / size;
    // Maps the centre of output pixel i to a position in the prescaled line, where sample centres
    // also lie half a pixel in. The clamp keeps both ends on a real sample. For i = 3, n = 720,
    // size = 200: 3.5 * 800 / 720 - 0.5 = 3.39.
    const double t = std::clamp((i + 0.5) * size * k / n - 0.5, 0.0, size * k - 1.0);
    const int t0 = static_cast<int>(t), t1 = std::min(t0 + 1, size * k - 1);
    // Dividing by k leads back to the page pixel. Position 3.39 with k = 4 mixes samples 3 and 4,
    // which are page pixels 0 and 1. Where both samples fall in one page pixel, p equals q and the
    // weight has no effect.
    const uint32_t p = line[t0 / k], q = line[t1 / k];
    // For position 3.39 the fraction 0.389 becomes 100/256.
    const double weight = std::floor((t - t0) * 256 + 0.5) / 256;
    uint32_t colour = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = p >> shift & 0xFF, b = q >> shift & 0xFF;
        colour |= static_cast<uint32_t>(std::floor(a + (b - a) * weight + 0.5)) << shift;
    }
    return colour;
}

// The vector must not be empty; the callers assert the number of runs before they come here.
int spread(const std::vector<int>& v) {
    return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
}

}  // namespace

TEST(PictureFit, LandsCentredInTheLargestRectangleOfItsAspect) {
    // Sizes are rounded to nearest and offsets down. A 3x100 window gives a square-pixel height of
    // 3 * 200 / 320 = 1.875, so 2, at y = 98 / 2 = 49. A negative width counts as an empty
    // picture.
    const struct {
        int w, h;
        Aspect aspect;
        PictureRect rect;
    } cases[] = {
        {960, 720, Aspect::four_by_three, {0, 0, 960, 720}},
        {1920, 1080, Aspect::four_by_three, {240, 0, 1440, 1080}},
        {960, 720, Aspect::square, {0, 60, 960, 600}},
        {1280, 800, Aspect::square, {0, 0, 1280, 800}},
        {1280, 800, Aspect::four_by_three, {106, 0, 1067, 800}},  // 1066.7 rounded
        {640, 1000, Aspect::four_by_three, {0, 260, 640, 480}},
        {1, 1, Aspect::four_by_three, {0, 0, 1, 1}},
        {3, 100, Aspect::square, {0, 49, 3, 2}},
        {0, 0, Aspect::four_by_three, {0, 0, 0, 0}},
        {-5, 10, Aspect::square, {0, 5, 0, 0}},
    };
    for (const auto& c : cases) {
        const PictureRect r = fit_picture(c.w, c.h, c.aspect);
        EXPECT_TRUE(r.x == c.rect.x && r.y == c.rect.y && r.w == c.rect.w && r.h == c.rect.h)
            << c.w << "x" << c.h << " " << name_of(c.aspect) << ": got " << r.x << "," << r.y << " "
            << r.w << "x" << r.h;
    }
}

TEST(PictureFit, WindowSizesAndTheLargestFactorThatFits) {
    for (const Aspect aspect : {Aspect::four_by_three, Aspect::square}) {
        for (int k = 1; k <= 8; ++k) {
            int w, h;
            window_size_for(k, aspect, w, h);
            EXPECT_EQ(w, 320 * k);
            EXPECT_EQ(h, (aspect == Aspect::square ? 200 : 240) * k);
            // A window of the computed size must be filled exactly, with no borders left over.
            const PictureRect r = fit_picture(w, h, aspect);
            EXPECT_TRUE(r.x == 0 && r.y == 0 && r.w == w && r.h == h) << name_of(aspect) << k;
            EXPECT_EQ(largest_factor(w, h, aspect), k);
            // One pixel less in either direction loses the factor, but the answer stops at 1, so k
            // = 1 still gives 1.
            EXPECT_EQ(largest_factor(w - 1, h, aspect), std::max(k - 1, 1));
            EXPECT_EQ(largest_factor(w, h - 1, aspect), std::max(k - 1, 1));
        }
    }
    // The tighter direction decides: 1920x1080 has room for six times 320 across, but only for
    // four times 240 down.
    const struct {
        int w, h;
        Aspect aspect;
        int factor;
    } cases[] = {
        {1920, 1080, Aspect::four_by_three, 4},  // 1280x960
        {1920, 1080, Aspect::square, 5},         // 1600x1000
        {1920, 1040, Aspect::square, 5},         // a desktop less its panel
        {1920, 999, Aspect::square, 4},
        {1280, 720, Aspect::four_by_three, 3},
        {300, 200, Aspect::four_by_three, 1},  // no room even for 1: still 1
        {0, 0, Aspect::square, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(largest_factor(c.w, c.h, c.aspect), c.factor)
            << c.w << "x" << c.h << " " << name_of(c.aspect);
}

// When n = size * k, each output centre falls exactly on a prescaled sample, so the weight is 0
// and nothing is blended.
TEST(PictureScaling, SquarePixelsAtWholeFactorsAreNearestNeighbour) {
    const auto page = random_page(7);
    const auto colours = distinct_colours();
    for (const int k : {1, 2, 3, 5}) {
        const Image image = full_draw(page, colours, 320 * k, 200 * k, Aspect::square);
        // Mismatches are counted and reported once; at factor 5 a check for each pixel could print
        // up to 1.6 million failures.
        int wrong = 0;
        for (int y = 0; y < image.h; ++y)
            for (int x = 0; x < image.w; ++x)
                wrong += image.at(x, y) != colours[page[(y / k) * 320 + x / k]];
        EXPECT_EQ(wrong, 0) << "factor " << k;
    }
}

TEST(PictureScaling, FourByThreeAt960x720HasEvenRowsAndPureColumns) {
    const Image image = full_draw(checkerboard(), two_colours(), 960, 720, Aspect::four_by_three);
    // 3.6 output rows a page row: two or three pure rows each, one blended row at most
    // between them, its colour between theirs.
    for (const int x : {0, 1, 2, 500, 959}) {
        const Runs runs = runs_of(image.column(x));
        ASSERT_EQ(runs.lengths.size(), 200u) << "column " << x;
        EXPECT_LE(spread(runs.lengths), 1) << "column " << x;
        EXPECT_LE(runs.widest_gap, 1) << "column " << x;
        EXPECT_TRUE(runs.edges_pure && runs.blends_between && runs.alternate) << "column " << x;
    }
    // 960 = 3 x 320: every page column is exactly three output columns, never blended.
    int pure_rows = 0;
    for (int y = 0; y < image.h; ++y) {
        for (int x = 0; x < image.w; ++x)
            ASSERT_EQ(image.at(x, y), image.at(x - x % 3, y)) << x << "," << y;
        // One pixel decides for the row, because the vertical weight is the same all along it and
        // the checkerboard has different colours above and below in each column.
        if (!pure(image.at(0, y))) continue;
        ++pure_rows;
        const Runs runs = runs_of(image.row(y));
        ASSERT_EQ(runs.lengths.size(), 320u) << "row " << y;
        EXPECT_EQ(spread(runs.lengths), 0) << "row " << y;
        EXPECT_EQ(runs.widest_gap, 0) << "row " << y;
    }
    // Two pure rows for each of the 200 page rows make 400. Without this, the checks above could
    // pass by skipping too many rows.
    EXPECT_GE(pure_rows, 400);
}

TEST(PictureScaling, NoRowOrColumnIsWiderThanAnotherByMoreThanOnePixel) {
    const struct {
        int w, h;
        Aspect aspect;
    } cases[] = {
        {1000, 750, Aspect::four_by_three}, {1366, 768, Aspect::four_by_three},
        {700, 525, Aspect::four_by_three},  {1280, 960, Aspect::four_by_three},
        {1100, 700, Aspect::square},        {2560, 1440, Aspect::four_by_three},
    };
    const auto page = checkerboard();
    const auto colours = two_colours();
    // A line across the picture: one run per page pixel, all as wide as each other within one
    // pixel, pure at the ends, blended only between two runs, the colours alternating.
    const auto check = [](const std::vector<uint32_t>& line, std::size_t runs_expected,
                          const std::string& where) {
        const Runs runs = runs_of(line);
        ASSERT_EQ(runs.lengths.size(), runs_expected) << where;
        EXPECT_LE(spread(runs.lengths), 1) << where;
        EXPECT_LE(runs.widest_gap, 1) << where;
        EXPECT_TRUE(runs.edges_pure && runs.blends_between && runs.alternate) << where;
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        const Image image = full_draw(page, colours, c.w, c.h, c.aspect);
        const PictureRect rect = fit_picture(c.w, c.h, c.aspect);
        // The left edge, a column a third of the way in, and the right edge of the picture,
        // without its borders.
        for (const int x : {rect.x, rect.x + rect.w / 3, rect.x + rect.w - 1}) {
            // Holds the rows of the picture and no border, since border black is not pure and
            // would fail edges_pure.
            std::vector<uint32_t> line;
            for (int y = rect.y; y < rect.y + rect.h; ++y)
                line.push_back(image.at(x, y));
            check(line, 200, name + " column " + std::to_string(x));
        }
        int pure_rows = 0;
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            // A row that blends two page rows has no pure runs to measure, so it is passed over.
            if (!pure(image.at(rect.x, y))) continue;
            ++pure_rows;
            const std::vector<uint32_t> all = image.row(y);
            check({all.begin() + rect.x, all.begin() + rect.x + rect.w}, 320,
                  name + " row " + std::to_string(y));
        }
        // Makes sure that more than half of the rows really went through the check.
        EXPECT_GT(pure_rows, rect.h / 2) << name;
    }
}

TEST(PictureScaling, EachPixelIsTheLinearSampleOfThePrescaledPage) {
    // Includes sizes with uneven factors, and 200x150, which is smaller than the page: there k is
    // 1 both ways, so it is plain linear sampling with no prescaling.
    const struct {
        int w, h;
        Aspect aspect;
    } cases[] = {
        {960, 720, Aspect::four_by_three}, {1000, 750, Aspect::four_by_three},
        {1280, 800, Aspect::square},       {1920, 1080, Aspect::four_by_three},
        {517, 311, Aspect::four_by_three}, {200, 150, Aspect::four_by_three},
    };
    const auto colours = distinct_colours();
    // Page rows of one colour each, then page columns of one colour each.
    std::vector<uint8_t> by_row(64000), by_column(64000);
    std::vector<uint32_t> row_colours, column_colours;
    // 37 is odd, so the 200 rows get 200 different colours and a sample taken from the wrong row
    // shows up.
    for (int r = 0; r < 200; ++r)
        row_colours.push_back(colours[(r * 37) % 256]);
    for (int c = 0; c < 320; ++c)
        column_colours.push_back(colours[(c * 73) % 256]);
    // The indices must follow the same formulas as row_colours and column_colours above, since
    // those lines are what the reference samples.
    for (int i = 0; i < 64000; ++i) {
        by_row[i] = static_cast<uint8_t>((i / 320 * 37) % 256);
        by_column[i] = static_cast<uint8_t>((i % 320 * 73) % 256);
    }
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        const PictureRect r = fit_picture(c.w, c.h, c.aspect);
        const Image rows = full_draw(by_row, colours, c.w, c.h, c.aspect);
        const Image columns = full_draw(by_column, colours, c.w, c.h, c.aspect);
        int wrong = 0;
        // One column in the middle is enough: the page has a single colour along each row, so
        // blending sideways changes nothing.
        for (int y = 0; y < r.h; ++y)
            wrong += rows.at(r.x + r.w / 2, r.y + y) != reference_sample(row_colours, y, r.h);
        for (int x = 0; x < r.w; ++x)
            wrong += columns.at(r.x + x, r.y + r.h / 2) != reference_sample(column_colours, x, r.w);
        EXPECT_EQ(wrong, 0) << name;
    }
}

TEST(PictureScaling, HalfwayBetweenBlackAndWhiteIsRoundedUpTo0x80) {
    // At 400x300, output row 1 lies halfway between page rows 0 and 1, and output column 2
    // halfway between page columns 1 and 2.
    std::array<uint32_t, 256> colours{};
    // Index 0 keeps its black, so the two pages need no more than indices 0 and 1.
    colours[1] = 0x00FFFFFFu;
    std::vector<uint8_t> black_top_row(64000, 1), black_left_columns(64000, 1);
    std::fill_n(black_top_row.begin(), 320, 0);
    // Two columns are made black because output column 1 already mixes page columns 0 and 1: its
    // position is 1.5 * 640 / 400 - 0.5 = 1.9 with k = 2.
    for (int y = 0; y < 200; ++y)
        black_left_columns[y * 320] = black_left_columns[y * 320 + 1] = 0;
    const Image rows = full_draw(black_top_row, colours, 400, 300, Aspect::four_by_three);
    EXPECT_EQ(rows.row(0), std::vector<uint32_t>(400, 0u));
    // The position is 1.5 * 400 / 300 - 0.5 = 1.5, midway between the samples of page rows 0 and
    // 1. Half of 255 is 127.5, and rounding halves up gives 128.
    EXPECT_EQ(rows.row(1), std::vector<uint32_t>(400, 0x00808080u));
    EXPECT_EQ(rows.row(2), std::vector<uint32_t>(400, 0x00FFFFFFu));
    const Image columns = full_draw(black_left_columns, colours, 400, 300, Aspect::four_by_three);
    EXPECT_EQ(columns.column(1), std::vector<uint32_t>(300, 0u));
    EXPECT_EQ(columns.column(2), std::vector<uint32_t>(300, 0x00808080u));
    EXPECT_EQ(columns.column(3), std::vector<uint32_t>(300, 0x00FFFFFFu));
}

TEST(PictureScaling, BordersAreBlackAndNothingIsWrittenPastARow) {
    const struct {
        int w, h;
        Aspect aspect;
    } cases[] = {
        {1920, 1080, Aspect::four_by_three}, {960, 720, Aspect::square},
        {1000, 1000, Aspect::four_by_three}, {333, 77, Aspect::square},
        {200, 100, Aspect::four_by_three},   {1, 1, Aspect::square},
    };
    std::array<uint32_t, 256> colours{};
    // With a page of one colour, blending inside the picture changes nothing, so white must end
    // sharply at the edge of the rectangle.
    colours[9] = 0x00FFFFFFu;
    const std::vector<uint8_t> page(64000, 9);
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        PictureScaler scaler;
        scaler.resize(c.w, c.h, c.aspect);
        // Seven extra pixels a row, still holding the sentinel, show any write past the visible
        // width.
        Image image(c.w, c.h, c.w + 7);
        const auto bands = draw_into(scaler, page, colours, image);
        ASSERT_EQ(bands.size(), 1u) << name;
        // The first draw reports one band over the full window height, borders included, not just
        // the rows of the picture.
        EXPECT_TRUE(bands[0].y0 == 0 && bands[0].y1 == c.h) << name;
        const PictureRect r = fit_picture(c.w, c.h, c.aspect);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < image.pitch; ++x) {
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                // Three zones: padding that must be untouched, white picture, and borders that
                // must have been painted black over the sentinel.
                const uint32_t want = x >= c.w ? sentinel : inside ? 0x00FFFFFFu : 0u;
                wrong += image.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << name;
    }
}

TEST(PictureScaling, RedrawsOnlyTheRowsAChangeFeeds) {
    constexpr int w = 1920, h = 1080;
    const PictureRect rect = fit_picture(w, h, Aspect::four_by_three);
    const auto page = random_page(11);
    const auto colours = distinct_colours();
    const struct {
        const char* name;
        // Rows 57 and 58 are neighbours, so their output rows join into one band. Rows 57 and 60
        // start at about 307.8 and 324, with untouched rows between, and give two.
        std::vector<std::array<int, 3>> pixels;  // x, y, new index
        int bands;
    } cases[] = {
        {"one pixel", {{100, 57, 3}}, 1},
        {"top left pixel", {{0, 0, 3}}, 1},
        {"bottom right pixel", {{319, 199, 3}}, 1},
        {"two neighbouring rows", {{5, 57, 3}, {300, 58, 4}}, 1},
        {"two rows apart", {{5, 57, 3}, {300, 60, 4}}, 2},
        {"a pixel set to what it was", {{7, 80, page[80 * 320 + 7]}}, 0},
    };
    for (const auto& c : cases) {
        // A new scaler for each case, so that a change is compared with the unchanged page and not
        // with the case before.
        PictureScaler scaler;
        scaler.resize(w, h, Aspect::four_by_three);
        Image image(w, h);
        draw_into(scaler, page, colours, image);
        // Kept to prove later that a row which was not redrawn already had the right content.
        const Image before = image;
        auto changed = page;
        std::set<int> page_rows;
        for (const auto& [x, y, index] : c.pixels) {
            changed[y * 320 + x] = static_cast<uint8_t>(index);
            page_rows.insert(y);
        }
        const Image want = full_draw(changed, colours, w, h, Aspect::four_by_three);
        // The picture (not its borders) painted over, to see which rows are drawn again.
        for (int y = rect.y; y < rect.y + rect.h; ++y)
            std::fill_n(image.px.begin() + y * w + rect.x, rect.w, sentinel);
        // What an untouched row now looks like: black borders with the sentinel between them.
        const std::vector<uint32_t> painted = image.row(rect.y);
        const auto bands = draw_into(scaler, changed, colours, image);
        ASSERT_EQ(static_cast<int>(bands.size()), c.bands) << c.name;
        // A page row feeds its own 5.4 output rows and the blended row at each edge.
        std::vector<bool> fed(h, false);
        // For page row 57 this marks output rows 306 to 314: 57 * 1080 / 200 is 307 rounded down,
        // less 1, and 58 * 1080 / 200 is 314 rounded up, plus 1, not included. The limits hold one
        // row of slack on each side.
        for (const int r : page_rows)
            for (int y = rect.y + r * rect.h / 200 - 1;
                 y < rect.y + ((r + 1) * rect.h + 199) / 200 + 1; ++y)
                if (y >= 0 && y < h) fed[y] = true;
        std::vector<bool> drawn(h, false);
        for (const auto& band : bands)
            for (int y = band.y0; y < band.y1; ++y)
                drawn[y] = true;
        for (int y = 0; y < h; ++y) {
            // A drawn row must be fed by a change and match a full draw. A skipped row must still
            // hold the paint, and its old content must already equal the new picture, so no needed
            // row was left out.
            if (drawn[y]) {
                ASSERT_TRUE(fed[y]) << c.name << ": row " << y << " is fed by no change";
                ASSERT_EQ(image.row(y), want.row(y)) << c.name << ": row " << y;
            } else {
                ASSERT_EQ(image.row(y), painted)
                    << c.name << ": row " << y << " drawn outside the bands";
                ASSERT_EQ(before.row(y), want.row(y)) << c.name << ": row " << y << " needed";
            }
        }
    }
}

TEST(PictureScaling, ChangedColoursAndResizesRedrawWhatTheyChange) {
    const auto colours = distinct_colours();
    auto page = random_page(3);
    // Colour 250 on three pixels of rows 20 and 150 only, as the glow colours are used.
    std::replace(page.begin(), page.end(), uint8_t{250}, uint8_t{249});
    // After these two replacements no pixel has 250 or 251, so the three set on the next line are
    // the sole users of 250.
    std::replace(page.begin(), page.end(), uint8_t{251}, uint8_t{249});
    page[20 * 320 + 3] = page[20 * 320 + 200] = page[150 * 320 + 9] = 250;
    PictureScaler scaler;
    scaler.resize(960, 720, Aspect::four_by_three);
    Image image(960, 720);
    draw_into(scaler, page, colours, image);
    EXPECT_TRUE(draw_into(scaler, page, colours, image).empty()) << "nothing changed";

    auto glow = colours;
    glow[250] = 0x00FF00FFu;
    glow[251] = 0x0000FF00u;  // used nowhere
    // The page is the same as before; the new colour alone must cause the redraw, and just in the
    // rows that use it. The change to 251 must add no band.
    const auto bands = draw_into(scaler, page, glow, image);
    ASSERT_EQ(bands.size(), 2u);
    // 3.6 output rows a page row: page row 20 starts on row 72 exactly and feeds 72..75 (75
    // blended with row 21); page row 150 likewise feeds 540..543.
    EXPECT_TRUE(bands[0].y0 == 72 && bands[0].y1 == 76) << bands[0].y0 << ".." << bands[0].y1;
    EXPECT_TRUE(bands[1].y0 == 540 && bands[1].y1 == 544) << bands[1].y0 << ".." << bands[1].y1;
    EXPECT_EQ(image.px, full_draw(page, glow, 960, 720, Aspect::four_by_three).px);

    // A new size or aspect, or the same one again, draws everything.
    for (const auto& [w, h, aspect] :
         {std::tuple{960, 720, Aspect::four_by_three}, std::tuple{960, 720, Aspect::square},
          std::tuple{1280, 800, Aspect::square}}) {
        // The first round repeats the current size and aspect. It must still forget the earlier
        // draw, because the new image behind it holds nothing but the sentinel.
        scaler.resize(w, h, aspect);
        Image resized(w, h);
        const auto all = draw_into(scaler, page, glow, resized);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_TRUE(all[0].y0 == 0 && all[0].y1 == h);
        EXPECT_EQ(resized.px, full_draw(page, glow, w, h, aspect).px);
    }
}

TEST(PictureScaling, ManyPartialDrawsAddUpToAFullDraw) {
    std::mt19937 random(5);
    auto page = random_page(9);
    auto colours = distinct_colours();
    for (const auto& [w, h, aspect] :
         {std::tuple{1000, 750, Aspect::four_by_three}, std::tuple{1280, 800, Aspect::square},
          std::tuple{517, 311, Aspect::four_by_three}}) {
        PictureScaler scaler;
        scaler.resize(w, h, aspect);
        Image image(w, h);
        draw_into(scaler, page, colours, image);
        // The image is not cleared between steps, so a row wrongly skipped stays stale and fails
        // the comparison that follows.
        for (int step = 0; step < 30; ++step) {
            // Changes 0 to 5 pixels, so some steps leave the page as it was.
            for (int n = random() % 6; n > 0; --n)
                page[random() % 64000] = static_cast<uint8_t>(random());
            // Every third step, starting with the first, also replaces a colour, so page and
            // colour changes meet in one draw.
            if (step % 3 == 0) colours[random() % 256] = random() & 0x00FFFFFFu;
            draw_into(scaler, page, colours, image);
            ASSERT_EQ(image.px, full_draw(page, colours, w, h, aspect).px)
                << w << "x" << h << " step " << step;
        }
    }
}

namespace {

// A window picture in a real window surface, under SDL's offscreen driver.
class WindowPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before SDL_InitSubSystem, which is where the video driver is chosen.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        prefer_plain_window_surface();
        // A fatal failure in SetUp skips the test body but not TearDown, which is why TearDown
        // tests window_ for null.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("picture", 0, 0, 960, 720, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        power_on(&host_);
        // Blocks 7 pixels wide and 5 high, with indices below 200, so the test that uses colour
        // 230 can count on no pixel having it.
        for (int i = 0; i < page_bytes; ++i)
            pc.video[i] = static_cast<uint8_t>((i % 320 / 7 + i / 320 / 5 * 3) % 200);
    }
    void TearDown() override {
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // What the window's surface holds.
    Image shown() {
        // Asked for anew on each call, because SDL replaces the surface when the window changes
        // size.
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        Image image(surface->w, surface->h);
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x) {
                uint32_t pixel;
                std::memcpy(
                    &pixel,
                    static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + 4 * x,
                    sizeof pixel);
                // The top byte is dropped because it carries no colour and the wanted image has 0
                // there. The comparison relies on 32-bit pixels with red in bits 16 to 23.
                image.px[static_cast<std::size_t>(y) * image.w + x] = pixel & 0x00FFFFFFu;
            }
        return image;
    }
    // What it should hold: the machine's picture, scaled to w x h.
    static Image wanted(int w, int h) {
        std::array<uint32_t, 256> colours{};
        // Outside graphics mode the colours stay zero, which makes the wanted image black whatever
        // the page holds.
        if (pc.mode == mode_graphics)
            for (int i = 0; i < 256; ++i)
                colours[i] = rgb_of(i);
        return full_draw({pc.video, pc.video + page_bytes}, colours, w, h, Aspect::four_by_three);
    }
    // Puts the three DAC components of an entry into bits 16, 8 and 0. Each is passed through
    // shown_level first, as the DAC holds six-bit levels and the window eight-bit ones.
    static uint32_t rgb_of(int index) {
        return uint32_t{shown_level(pc.dac[index][0])} << 16 |
               uint32_t{shown_level(pc.dac[index][1])} << 8 | shown_level(pc.dac[index][2]);
    }

    // pc points at this host after SetUp, so it belongs to the fixture and lives as long as the
    // test body.
    TestHost host_;
    SDL_Window* window_ = nullptr;
};

}  // namespace

TEST_F(WindowPictureTest, ShowsThePageThroughTheDacOnlyWhenThePictureChanged) {
    WindowPicture picture(window_, Aspect::four_by_three);
    // Nothing has been shown yet, so the first call has to draw even without being forced.
    ASSERT_TRUE(picture.show(false));
    EXPECT_EQ(shown().px, wanted(960, 720).px);
    // 960x720 shows page pixel (0, 0) on output pixels 0..2 of rows 0..2.
    EXPECT_EQ(shown().at(1, 1), rgb_of(pc.video[0]));
    EXPECT_EQ(shown().at(959, 719), rgb_of(pc.video[page_bytes - 1]));

    EXPECT_FALSE(picture.show(false)) << "nothing changed";
    pc.video[page_bytes + 10] = 99;
    EXPECT_FALSE(picture.show(false)) << "past the visible page";
    pc.dac[230][0] = 63;
    EXPECT_FALSE(picture.show(false)) << "a colour no pixel uses";
    // The colour changed unseen a moment ago now gets a user, so this draw must take the new level
    // of 230 and not a remembered one.
    pc.video[57 * 320 + 100] = 230;
    EXPECT_TRUE(picture.show(false));
    EXPECT_EQ(shown().px, wanted(960, 720).px);
    // 0x15 fits in six bits, so flipping those bits always changes the level and keeps it in
    // range. Pixel (0, 0) uses the entry, so the change is visible.
    pc.dac[pc.video[0]][1] ^= 0x15;
    EXPECT_TRUE(picture.show(false));
    EXPECT_EQ(shown().px, wanted(960, 720).px);
    EXPECT_TRUE(picture.show(true)) << "an exposed window is drawn again";
    EXPECT_EQ(shown().px, wanted(960, 720).px);
}

TEST_F(WindowPictureTest, TextModeIsBlackWhateverTheWindowHolds) {
    WindowPicture picture(window_, Aspect::four_by_three);
    // Puts a picture in the window first, so the black found below has to be drawn over it.
    picture.show(false);
    pc.mode = mode_text;
    EXPECT_TRUE(picture.show(false));
    EXPECT_EQ(shown().px, std::vector<uint32_t>(960 * 720, 0u));
    pc.video[100] ^= 1;
    pc.dac[5][2] ^= 1;
    // Neither the page nor the DAC is visible in text mode, so changing them gives no reason to
    // draw.
    EXPECT_FALSE(picture.show(false));
    pc.mode = mode_graphics;
    // Going back to graphics must draw again and bring in the pixel and the level changed during
    // text mode.
    EXPECT_TRUE(picture.show(false));
    EXPECT_EQ(shown().px, wanted(960, 720).px);
}

TEST_F(WindowPictureTest, FollowsTheWindowToANewSize) {
    WindowPicture picture(window_, Aspect::four_by_three);
    picture.show(false);
    // The first size leaves borders at the sides and the second above and below, where 700x900
    // holds a 700x525 picture. The third returns to the starting size.
    for (const auto& [w, h] : {std::pair{1280, 800}, std::pair{700, 900}, std::pair{960, 720}}) {
        SDL_SetWindowSize(window_, w, h);
        // Called after the window has its new size and before show, which then has to fill the new
        // surface.
        picture.resized();
        ASSERT_TRUE(picture.show(false)) << w << "x" << h;
        const Image image = shown();
        ASSERT_TRUE(image.w == w && image.h == h);
        EXPECT_EQ(image.px, wanted(w, h).px) << w << "x" << h;
    }
}
