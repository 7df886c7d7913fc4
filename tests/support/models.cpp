/*
 * Works out the bytes that the game's pictures should have, so that tests can compare them with
 * what was drawn. WindowModel collects the drawing, and the backdrop, title screen and menu are
 * composed from its calls in order, later ones covering earlier ones. Its sprites take their
 * colours from tile_pattern, so the game's tile bank must hold the same patterns. The explorer's
 * frame is instead computed pixel by pixel from a scene and a view.
 */
#include "tests/support/models.h"

#include <algorithm>

#include "display/display.h"
#include "tests/support/page_models.h"
#include "tiles/tiles.h"

::testing::AssertionResult same_window(const std::vector<uint8_t>& got,
                                       const std::vector<uint8_t>& want) {
    // std::mismatch below walks the length of got only and would read past a shorter want.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size();
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin());
    if (g == got.end()) return ::testing::AssertionSuccess();
    const long offset = g - got.begin();
    long differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        differ += got[i] != want[i];
    return ::testing::AssertionFailure()
           << differ << " bytes differ, the first at offset " << offset << " (x " << offset % 320
           << ", y " << offset / 320 << "): " << int{*g} << " instead of " << int{*w};
}

int RandomModel::scaled(int n) {
    // The state wraps at 32 bits, and bits 16 to 30 make the draw. Seed 1 gives the state
    // 1103527590, so r is 16838 and scaled(1000) returns 16838000 / 32768 = 513.
    state_ = state_ * 1103515245u + 12345u;
    const int r = static_cast<int>((state_ >> 16) & 0x7FFF);
    return r * n / 32768;
}

const std::vector<GlyphShape> font_glyphs = {
    {' ', 5, ""},
    {'!', 5, ".# .# .# .. .#"},
    {'%', 5, "#.# ..# .#. #.. #.#"},
    {'(', 5, ".# #. #. #. .#"},
    {')', 5, ".#. ..# ..# ..# .#."},
    {'*', 5, "#.# .#. ### .#. #.#"},
    {'+', 5, "... .#. ### .#."},
    {',', 5, "... ... ... ... ..# ..# .#."},
    {'-', 5, "... ... ###"},
    {'.', 5, "... ... ... ... ..#"},
    {'/', 5, "..# ..# .#. #.. #.."},
    {'0', 5, "### #.# #.# #.# ###"},
    {'1', 5, ".# ## .# .# .#"},
    {'2', 5, ".#. #.# .#. #.. ###"},
    {'3', 5, "### ..# .## ..# ###"},
    {'4', 5, "#.# #.# ### ..# ..#"},
    {'5', 5, "### #.. ### ..# ###"},
    {'6', 5, "### #.. ### #.# ###"},
    {'7', 5, "### ..# .#. #.. #.."},
    {'8', 5, "### #.# ### #.# ###"},
    {'9', 5, "### #.# ### ..# ..#"},
    {'?', 5, "..### .#..# ...#. ..... ...#."},
    {'A', 5, "### #.# ### #.# #.#"},
    {'B', 5, "### #.# ##. #.# ###"},
    {'C', 5, ".## #.. #.. #.. .##"},
    {'D', 5, "##. #.# #.# #.# ##."},
    {'E', 5, "### #.. ##. #.. ###"},
    {'F', 5, "### #.. ##. #.. #.."},
    {'G', 5, "### #.. #.# #.# ###"},
    {'H', 5, "#.# #.# ### #.# #.#"},
    {'I', 5, "### .#. .#. .#. ###"},
    {'J', 5, "### .#. .#. .#. ##."},
    {'K', 5, "#.# #.# ##. #.# #.#"},
    {'L', 5, "#.. #.. #.. #.. ###"},
    {'M', 7, "#...# ##.## #.#.# #...# #...#"},
    {'N', 7, "#...# #...# ##..# #.#.# #..##"},
    {'O', 5, "### #.# #.# #.# ###"},
    {'P', 5, "### #.# ### #.. #.."},
    {'Q', 5, "### #.# #.# ##. ..#"},
    {'R', 5, "### #.# ### ##. #.#"},
    {'S', 5, ".## #.. ### ..# ##."},
    {'T', 5, "### .#. .#. .#. .#."},
    {'U', 5, "#.# #.# #.# #.# ###"},
    {'V', 5, "#.# #.# #.# #.# .#."},
    {'W', 7, "#...# #...# #...# #.#.# .#.#."},
    {'X', 5, "#.# .#. .#. #.# #.#"},
    {'Y', 5, "#.# #.# .#. .#. .#."},
    {'Z', 5, "### ..# .#. #.. ###"},
    {'[', 5, "## #. #. #. ##"},
    {']', 5, ".## ..# ..# ..# .##"},
};

const GlyphShape* glyph_shape(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    for (const GlyphShape& g : font_glyphs)
        if (static_cast<uint8_t>(g.ch) == ch) return &g;
    return nullptr;
}

uint8_t tile_pattern(int tile, int column, int row) {
    // About one pixel in six is a hole, in a place that differs from tile to tile.
    if ((tile * 7 + column * 5 + row * 3) % 6 == 0) return 0;
    // Colours run from 30 to 249, so a pixel that is no hole is never 0. Tile 0 has a hole at
    // column 0, row 0 and colour 33 at column 1, row 0.
    return static_cast<uint8_t>(30 + (tile * 53 + column * 3 + row * 29) % 220);
}

void fill_tile_bank_with_patterns() {
    for (int t = 0; t < tile_count; ++t)
        for (int i = 0; i < tile_bytes; ++i)
            tile_bank[t * tile_bytes + i] = tile_pattern(t, i % tile_size, i / tile_size);
}

void WindowModel::plot(int x, int y, uint8_t colour) {
    // The first remainder is negative for a negative offset, so 65536 is added and the remainder
    // taken again. The point (-1, 0) lands on 65535, and x = 320 on the start of the next row.
    bytes[static_cast<std::size_t>(((y * 320 + x) % 65536 + 65536) % 65536)] = colour;
}

void WindowModel::clear(uint8_t colour) {
    std::fill(bytes.begin(), bytes.begin() + page_bytes, colour);
}

void WindowModel::line(int x1, int y1, int x2, int y2, uint8_t colour) {
    step_line(x1, y1, x2, y2, [&](int x, int y) { plot(x, y, colour); });
}

void WindowModel::sprite(int tile, int x, int y) {
    for (int r = 0; r < tile_size; ++r)
        for (int c = 0; c < tile_size; ++c)
            if (const uint8_t colour = tile_pattern(tile, c, r)) plot(x + c, y + 40 + r, colour);
}

void WindowModel::text(int x, int y, const char* text, uint8_t colour) {
    for (const char* p = text; *p; ++p) {
        const GlyphShape* glyph = glyph_shape(static_cast<uint8_t>(*p));
        // A character without a glyph leaves the pen where it is, while a space has an empty
        // picture and still moves it by 5.
        if (!glyph) continue;
        int column = 0, row = 0;
        for (const char* q = glyph->pixels; *q; ++q) {
            if (*q == ' ') {
                ++row;
                column = 0;
                continue;
            }
            if (*q == '#') plot(x + column, y + row, colour);
            ++column;
        }
        x += glyph->advance;
    }
}

void model_backdrop(WindowModel& window, uint16_t seed) {
    window.clear(16);
    RandomModel random(seed);
    for (int i = 0; i <= 519; ++i) {
        // One draw per line, in line order, keeps the random sequence in step. Lines past i = 199
        // leave the page and wrap: the end (519, 519) is offset 166599, which becomes 35527, row
        // 111, column 7.
        const int x = random.scaled(1000);
        window.line(x, 0, i, i, static_cast<uint8_t>(16 + i % 14));
    }
}

void model_title_screen(WindowModel& window, uint16_t seed) {
    model_backdrop(window, seed);
    window.text(240, 180, "Version 0.5", 4);
    window.text(240, 190, "1997 Vivazez", 4);
    window.sprite(94, 112, -20);
    for (int k = 0; k < 5; ++k)
        window.sprite(95 + k, 112 + 20 * k, 0);
    model_menu(window, 120);
}

void model_menu(WindowModel& window, int choice) {
    struct Entry {
        int choice, x, tile, selected_tile;
    };
    const Entry entries[] = {{120, 115, 87, 88}, {140, 150, 89, 90}, {160, 180, 91, 92}};
    // A choice other than 120, 140 or 160 draws all three unselected. Tiles have holes, so a
    // sprite drawn over an earlier one lets it show through there.
    for (const Entry& e : entries)
        if (e.choice != choice) window.sprite(e.tile, e.x, 90);
    for (const Entry& e : entries)
        if (e.choice == choice) window.sprite(e.selected_tile, e.x, 90);
}

// ---------------------------------------------------------------------------------------------
// The map explorer's frame

std::string show(ExplorerView v) {
    return "view (" + std::to_string(v.vx) + ", " + std::to_string(v.vy) + ") scroll (" +
           std::to_string(v.sx) + ", " + std::to_string(v.sy) + ")";
}

namespace {

int floor_div(int a, int b) {
    // Rounds towards minus infinity for a positive b, where plain division rounds towards zero:
    // with b = 20, -1 and -20 give -1, and -21 gives -2.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

uint8_t explorer_frame_pixel(const ExplorerScene& scene, ExplorerView view, int x, int y,
                             bool& off_map) {
    // The checks run from the outside in and the first match decides: the side strips cut off the
    // ends of the border rows, and the player hides the cell beneath it.
    if (x < 5 || x > 303) return 0;                            // side strips
    if (x <= 7 || x >= 301 || y <= 2 || y >= 197) return 15;   // three-pixel white border
    if (x <= 25 || x >= 283 || y <= 18 || y >= 180) return 0;  // black band
    if (x >= 145 && x <= 164 && y >= 80 && y <= 99) return scene.player(x - 145, y - 80);
    // With no scroll, x = 145 and y = 80 give column vx + 8 and row vy + 3, the cell under the
    // player.
    const int c = view.vx + 1 + floor_div(x - 5 - view.sx, 20);
    const int r = view.vy - 1 + floor_div(y - view.sy, 20);
    const int u = x - 5 - view.sx - 20 * floor_div(x - 5 - view.sx, 20);
    const int v = y - view.sy - 20 * floor_div(y - view.sy, 20);
    if (c < 0 || c >= 64 || r < 0 || r >= 64) {
        // Set here but never cleared, so the caller starts it at false. Cells hidden by the
        // border, the band or the player do not get this far.
        off_map = true;
        return 0;
    }
    const int code = scene.code(c, r);
    if (code >= 100) return ((u / 4 + v / 4) % 2 == 0) ? 104 : 0;
    return scene.tile(code, u, v);
}

std::string explorer_frame_mismatch(const uint8_t* page, const ExplorerScene& scene,
                                    ExplorerView view) {
    bool off_map = false;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t want = explorer_frame_pixel(scene, view, x, y, off_map);
            // Comes before the comparison, because the 0 returned for a cell off the map could
            // match a black pixel.
            if (off_map) return "the view shows a cell off the map";
            if (page[y * 320 + x] != want)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(page[y * 320 + x]) + ", not " + std::to_string(want) +
                       " for " + show(view);
        }
    return {};
}
