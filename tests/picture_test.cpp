// The picture in a window: where it lands, the window sizes, and the sharp scaling of the
// page (crisp pixels, even rows and columns, black borders, only changed rows redrawn).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

constexpr uint32_t sentinel = 0xDEADBEEFu;

std::string name_of(Aspect aspect) { return aspect == Aspect::square ? "square" : "4:3"; }

// An output buffer of w x h pixels, rows pitch pixels apart.
struct Image {
    int w, h, pitch;
    std::vector<uint32_t> px;
    Image(int w_, int h_, int pitch_ = 0)
        : w(w_), h(h_), pitch(pitch_ ? pitch_ : w_),
          px(static_cast<std::size_t>(pitch) * h_, sentinel) {}
    uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * pitch + x]; }
    std::vector<uint32_t> row(int y) const {
        return {px.begin() + y * pitch, px.begin() + y * pitch + w};
    }
    std::vector<uint32_t> column(int x) const {
        std::vector<uint32_t> line;
        for (int y = 0; y < h; ++y) line.push_back(at(x, y));
        return line;
    }
};

std::vector<PictureScaler::Band> draw_into(PictureScaler& scaler, const std::vector<uint8_t>& page,
                                           const std::array<uint32_t, 256>& colours, Image& image) {
    return scaler.draw(page.data(), colours.data(), image.px.data(),
                       image.pitch * static_cast<int>(sizeof(uint32_t)));
}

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
    for (uint32_t i = 0; i < 256; ++i) colours[i] = i << 16 | (255 - i) << 8 | ((i * 37 + 11) & 0xFF);
    return colours;
}

std::vector<uint8_t> random_page(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> page(64000);
    for (auto& p : page) p = static_cast<uint8_t>(random());
    return page;
}

// Two colours that differ in every byte, in a checkerboard of page pixels.
constexpr uint32_t dark = 0x00102030u, light = 0x00E0C0A0u;
std::array<uint32_t, 256> two_colours() {
    std::array<uint32_t, 256> colours{};
    colours[1] = dark;
    colours[2] = light;
    return colours;
}
std::vector<uint8_t> checkerboard() {
    std::vector<uint8_t> page(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) page[y * 320 + x] = 1 + ((x + y) & 1);
    return page;
}
bool pure(uint32_t c) { return c == dark || c == light; }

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
    std::vector<int> lengths;  // each pure run
    int widest_gap = 0;        // the most blended pixels between two runs
    bool edges_pure = true;    // the line starts and ends with pure colour
    bool blends_between = true;  // each blended pixel lies between the runs beside it
    bool alternate = true;       // neighbouring runs have different colours
};
Runs runs_of(const std::vector<uint32_t>& line) {
    Runs runs;
    runs.edges_pure = pure(line.front()) && pure(line.back());
    std::size_t i = 0;
    uint32_t before = 0;
    while (i < line.size()) {
        std::size_t gap_end = i;
        while (gap_end < line.size() && !pure(line[gap_end])) ++gap_end;
        if (gap_end == line.size()) break;
        const uint32_t colour = line[gap_end];
        if (!runs.lengths.empty()) {
            runs.widest_gap = std::max(runs.widest_gap, static_cast<int>(gap_end - i));
            runs.alternate &= colour != before;
            for (std::size_t g = i; g < gap_end; ++g)
                runs.blends_between &= between(line[g], before, colour);
        }
        std::size_t end = gap_end;
        while (end < line.size() && line[end] == colour) ++end;
        runs.lengths.push_back(static_cast<int>(end - gap_end));
        before = colour;
        i = end;
    }
    return runs;
}

int spread(const std::vector<int>& v) {
    return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
}

}  // namespace

TEST(PictureFit, LandsCentredInTheLargestRectangleOfItsAspect) {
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
            << c.w << "x" << c.h << " " << name_of(c.aspect) << ": got " << r.x << "," << r.y
            << " " << r.w << "x" << r.h;
    }
}

TEST(PictureFit, WindowSizesAndTheLargestFactorThatFits) {
    for (const Aspect aspect : {Aspect::four_by_three, Aspect::square}) {
        for (int k = 1; k <= 8; ++k) {
            int w, h;
            window_size_for(k, aspect, w, h);
            EXPECT_EQ(w, 320 * k);
            EXPECT_EQ(h, (aspect == Aspect::square ? 200 : 240) * k);
            const PictureRect r = fit_picture(w, h, aspect);
            EXPECT_TRUE(r.x == 0 && r.y == 0 && r.w == w && r.h == h) << name_of(aspect) << k;
            EXPECT_EQ(largest_factor(w, h, aspect), k);
            EXPECT_EQ(largest_factor(w - 1, h, aspect), std::max(k - 1, 1));
            EXPECT_EQ(largest_factor(w, h - 1, aspect), std::max(k - 1, 1));
        }
    }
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

TEST(PictureScaling, SquarePixelsAtWholeFactorsAreNearestNeighbour) {
    const auto page = random_page(7);
    const auto colours = distinct_colours();
    for (const int k : {1, 2, 3, 5}) {
        const Image image = full_draw(page, colours, 320 * k, 200 * k, Aspect::square);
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
        if (!pure(image.at(0, y))) continue;
        ++pure_rows;
        const Runs runs = runs_of(image.row(y));
        ASSERT_EQ(runs.lengths.size(), 320u) << "row " << y;
        EXPECT_EQ(spread(runs.lengths), 0) << "row " << y;
        EXPECT_EQ(runs.widest_gap, 0) << "row " << y;
    }
    EXPECT_GE(pure_rows, 400);
}

TEST(PictureScaling, NoRowOrColumnIsWiderThanAnotherByMoreThanOnePixel) {
    const struct {
        int w, h;
        Aspect aspect;
    } cases[] = {
        {1000, 750, Aspect::four_by_three},  {1366, 768, Aspect::four_by_three},
        {700, 525, Aspect::four_by_three},   {1280, 960, Aspect::four_by_three},
        {1100, 700, Aspect::square},         {2560, 1440, Aspect::four_by_three},
    };
    const auto page = checkerboard();
    const auto colours = two_colours();
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        const Image image = full_draw(page, colours, c.w, c.h, c.aspect);
        const PictureRect rect = fit_picture(c.w, c.h, c.aspect);
        for (const int x : {rect.x, rect.x + rect.w / 3, rect.x + rect.w - 1}) {
            std::vector<uint32_t> line;
            for (int y = rect.y; y < rect.y + rect.h; ++y) line.push_back(image.at(x, y));
            const Runs runs = runs_of(line);
            ASSERT_EQ(runs.lengths.size(), 200u) << name << " column " << x;
            EXPECT_LE(spread(runs.lengths), 1) << name << " column " << x;
            EXPECT_LE(runs.widest_gap, 1) << name << " column " << x;
            EXPECT_TRUE(runs.edges_pure && runs.blends_between && runs.alternate) << name;
        }
        int pure_rows = 0;
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            if (!pure(image.at(rect.x, y))) continue;
            ++pure_rows;
            const std::vector<uint32_t> all = image.row(y);
            const Runs runs = runs_of({all.begin() + rect.x, all.begin() + rect.x + rect.w});
            ASSERT_EQ(runs.lengths.size(), 320u) << name << " row " << y;
            EXPECT_LE(spread(runs.lengths), 1) << name << " row " << y;
            EXPECT_LE(runs.widest_gap, 1) << name << " row " << y;
            EXPECT_TRUE(runs.edges_pure && runs.blends_between && runs.alternate) << name;
        }
        EXPECT_GT(pure_rows, rect.h / 2) << name;
    }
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
    colours[9] = 0x00FFFFFFu;
    const std::vector<uint8_t> page(64000, 9);
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        PictureScaler scaler;
        scaler.resize(c.w, c.h, c.aspect);
        Image image(c.w, c.h, c.w + 7);
        const auto bands = draw_into(scaler, page, colours, image);
        ASSERT_EQ(bands.size(), 1u) << name;
        EXPECT_TRUE(bands[0].y0 == 0 && bands[0].y1 == c.h) << name;
        const PictureRect r = fit_picture(c.w, c.h, c.aspect);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < image.pitch; ++x) {
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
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
        PictureScaler scaler;
        scaler.resize(w, h, Aspect::four_by_three);
        Image image(w, h);
        draw_into(scaler, page, colours, image);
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
        const std::vector<uint32_t> painted = image.row(rect.y);
        const auto bands = draw_into(scaler, changed, colours, image);
        ASSERT_EQ(static_cast<int>(bands.size()), c.bands) << c.name;
        // A page row feeds its own 5.4 output rows and the blended row at each edge.
        std::vector<bool> fed(h, false);
        for (const int r : page_rows)
            for (int y = rect.y + r * rect.h / 200 - 1;
                 y < rect.y + ((r + 1) * rect.h + 199) / 200 + 1; ++y)
                if (y >= 0 && y < h) fed[y] = true;
        std::vector<bool> drawn(h, false);
        for (const auto& band : bands)
            for (int y = band.y0; y < band.y1; ++y) drawn[y] = true;
        for (int y = 0; y < h; ++y) {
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
    const auto bands = draw_into(scaler, page, glow, image);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_TRUE(bands[0].y0 >= 20 * 36 / 10 - 1 && bands[0].y1 <= 21 * 36 / 10 + 2);
    EXPECT_TRUE(bands[1].y0 >= 150 * 36 / 10 - 1 && bands[1].y1 <= 151 * 36 / 10 + 2);
    EXPECT_EQ(image.px, full_draw(page, glow, 960, 720, Aspect::four_by_three).px);

    // A new size or aspect, or the same one again, draws everything.
    for (const auto& [w, h, aspect] : {std::tuple{960, 720, Aspect::four_by_three},
                                       std::tuple{960, 720, Aspect::square},
                                       std::tuple{1280, 800, Aspect::square}}) {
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
    for (const auto& [w, h, aspect] : {std::tuple{1000, 750, Aspect::four_by_three},
                                       std::tuple{1280, 800, Aspect::square},
                                       std::tuple{517, 311, Aspect::four_by_three}}) {
        PictureScaler scaler;
        scaler.resize(w, h, aspect);
        Image image(w, h);
        draw_into(scaler, page, colours, image);
        for (int step = 0; step < 30; ++step) {
            for (int n = random() % 6; n > 0; --n)
                page[random() % 64000] = static_cast<uint8_t>(random());
            if (step % 3 == 0) colours[random() % 256] = random() & 0x00FFFFFFu;
            draw_into(scaler, page, colours, image);
            ASSERT_EQ(image.px, full_draw(page, colours, w, h, aspect).px)
                << w << "x" << h << " step " << step;
        }
    }
}
