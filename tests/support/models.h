// Models of what the page shows, for reference pictures: two windows compared byte by byte,
// the machine's random source, the stroke font as designed, a tile bank of patterns, the
// window drawn by the rules of the game's primitives, the title screen and the menu, and the
// map explorer's frame pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Two windows (or pages) compared byte by byte, with the count and the first difference.
::testing::AssertionResult same_window(const std::vector<uint8_t>& got,
                                       const std::vector<uint8_t>& want);

// The machine's random source as its rules give it: the classic C library generator.
class RandomModel {
  public:
    explicit RandomModel(uint32_t seed) : state_(seed) {}
    // A draw r of 0..32767 scaled to 0..n - 1.
    int scaled(int n);

  private:
    uint32_t state_;
};

// The stroke font as designed: each glyph's pixels row by row from the pen's row downward,
// each row from the pen's column rightward, "#" plotted and "." untouched, rows and columns
// the glyph never reaches left out at the bottom and right. Letters are listed once, as
// capitals.
struct GlyphShape {
    char ch;
    int16_t advance;
    const char* pixels;
};
extern const std::vector<GlyphShape> font_glyphs;
// The shape of a character (a letter in either case), or null when it has no glyph.
const GlyphShape* glyph_shape(uint8_t ch);

// A tile bank for pictures: every tile a pattern of its own, with holes of colour 0 that a
// sprite leaves transparent.
uint8_t tile_pattern(int tile, int column, int row);
void fill_tile_bank_with_patterns();

// The video window drawn by the rules of the game's primitives, for reference pictures: every
// offset y * 320 + x wraps at 65536, lines step as the line rule says, sprites (from the
// tile_pattern bank) land at (x, y + 40) with colour 0 transparent, text is the font's glyphs.
class WindowModel {
  public:
    std::vector<uint8_t> bytes = std::vector<uint8_t>(65536, 0);

    void plot(int x, int y, uint8_t colour);
    void clear(uint8_t colour);  // the visible page; the unseen tail stays
    void line(int x1, int y1, int x2, int y2, uint8_t colour);
    void sprite(int tile, int x, int y);
    void text(int x, int y, const char* text, uint8_t colour);
};

// The title screen's backdrop: the page in colour 16, then 520 lines from random points of the
// top row (drawn from this seed), line i ending at (i, i) in line colour 16 + i mod 14.
void model_backdrop(WindowModel& window, uint16_t seed);
// The whole title screen drawn over the window as it stands: the backdrop, the version and
// credit lines, the title sprites and the menu with the first entry chosen.
void model_title_screen(WindowModel& window, uint16_t seed);
// The three menu sprites drawn for this choice (120, 140 or 160) over what is there.
void model_menu(WindowModel& window, int choice);

// ---------------------------------------------------------------------------------------------
// The map explorer's frame

struct ExplorerView {
    int16_t vx, sx, vy, sy;  // view origin and offsets: view_x, scroll_x, view_y, scroll_y
    bool operator==(const ExplorerView&) const = default;
};
std::string show(ExplorerView v);

// What a frame is drawn from: the code of each cell of the map, and the pixels of each tile
// image (codes 0..99) and of the player.
struct ExplorerScene {
    std::function<int(int c, int r)> code;
    std::function<uint8_t(int code, int u, int v)> tile;
    std::function<uint8_t(int u, int v)> player;
};
// The pixel (x, y) of the frame for this view: the side strips, the white border and the black
// band around the view window, the player on its cell, and cell (c, r) with its top-left corner
// at (5 + sx + 20 (c - vx - 1), sy + 20 (r - vy + 1)). A code past the tile bank shows the
// game's checkerboard of 4-pixel squares in colours 104 and 0. A cell off the map sets off_map.
uint8_t explorer_frame_pixel(const ExplorerScene& scene, ExplorerView view, int x, int y,
                             bool& off_map);
// Empty when the page shows the frame for the view, else where it first does not.
std::string explorer_frame_mismatch(const uint8_t* page, const ExplorerScene& scene,
                                    ExplorerView view);
