// Drawing 20x20 images: opaque into the back buffer, or as sprites onto the screen.
#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "tiles/tiles.h"

uint8_t tile_bank[tile_count * tile_bytes];
uint8_t player_image[tile_bytes];

namespace {

void draw_opaque(const uint8_t* image, int16_t left, int16_t top) {
    // A tile wholly inside the back buffer is copied row by row, the way every tile of the
    // explorer's view lies; anything else goes pixel by pixel through plot_back's rules.
    const int32_t first = top * 320 + left, last = first + (tile_size - 1) * 321;
    if (back_buffer && first >= 0 && last < page_bytes && left <= INT16_MAX - tile_size &&
        top <= INT16_MAX - tile_size) {
        for (int r = 0; r < tile_size; ++r)
            std::memcpy(back_buffer + first + r * 320, image + r * tile_size, tile_size);
        return;
    }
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
