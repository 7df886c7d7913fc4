// The map and the tiles of the view window.
#include "display/display.h"
#include "explorer/explorer.h"
#include "tiles/tiles.h"

uint8_t map_grid[map_cells];
int32_t map_reads_outside = 0;

namespace {

// A code with no image in the tile bank shows a checkerboard of 4-pixel squares, red-orange
// (title ramp entry 104) and black, so a map maker sees at once that the tile does not exist.
// Both colours hold whichever way the title went; white (15) would not, since skipping the
// intro leaves entries 0..15 black.
constexpr uint8_t missing_light = 104, missing_dark = 0;

void draw_missing_tile(int16_t x, int16_t y) {
    for (int16_t r = 0; r < tile_size; ++r)
        for (int16_t c = 0; c < tile_size; ++c)
            plot_back(static_cast<int16_t>(x + 5 + c), static_cast<int16_t>(y + 20 + r),
                      ((c / 4 + r / 4) % 2 == 0) ? missing_light : missing_dark);
}

}  // namespace

uint8_t map_cell(int16_t c, int16_t r) {
    if (c < 0 || c >= map_size || r < 0 || r >= map_size) {
        ++map_reads_outside;
        return 0;
    }
    return map_grid[r * map_size + c];
}

void draw_map_view(int16_t origin_x, int16_t origin_y, int16_t offset_x, int16_t offset_y) {
    for (int16_t i = 0; i <= 8; ++i)
        for (int16_t j = 1; j <= 14; ++j) {
            const uint8_t code = map_cell(static_cast<int16_t>(origin_x + j),
                                          static_cast<int16_t>(origin_y + i - 1));
            const int16_t x = static_cast<int16_t>(offset_x + 20 * (j - 1));
            const int16_t y = static_cast<int16_t>(offset_y + 20 * (i - 1));
            if (code < tile_count)
                draw_tile_back(code, x, y);
            else
                draw_missing_tile(x, y);
        }
}
