// Drawing 20x20 images: opaque into the back buffer, or as sprites onto the screen.
#include "display/display.h"
#include "tiles/tiles.h"

uint8_t tile_bank[tile_count * tile_bytes];
uint8_t player_image[tile_bytes];

namespace {

void draw_opaque(const uint8_t* image, int16_t left, int16_t top) {
    for (int r = 0; r < tile_size; ++r)
        for (int c = 0; c < tile_size; ++c)
            plot_back(static_cast<int16_t>(left + c), static_cast<int16_t>(top + r),
                      image[r * tile_size + c]);
}

}  // namespace

// Numbers outside the bank draw nothing rather than read past it.
void draw_tile_back(int16_t tile, int16_t x, int16_t y) {
    if (tile < 0 || tile >= tile_count) return;
    draw_opaque(tile_bank + tile * tile_bytes, static_cast<int16_t>(x + 5),
                static_cast<int16_t>(y + 20));
}

void draw_player_back(int16_t image) {
    if (image != 0) return;
    draw_opaque(player_image, 145, 80);
}

void draw_sprite(int16_t tile, int16_t x, int16_t y) {
    if (tile < 0 || tile >= tile_count) return;
    const uint8_t* image = tile_bank + tile * tile_bytes;
    for (int r = 0; r < tile_size; ++r)
        for (int c = 0; c < tile_size; ++c) {
            const uint8_t colour = image[r * tile_size + c];
            if (colour != 0)
                plot_screen(static_cast<int16_t>(x + c), static_cast<int16_t>(y + 40 + r), colour);
        }
}
