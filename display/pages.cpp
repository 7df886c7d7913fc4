// The visible page, the back buffer and the drawing primitives on them.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/display.h"

uint8_t* back_buffer = nullptr;

namespace {

// The byte of pixel (x, y): y * 320 + x in 16-bit arithmetic.
uint16_t page_offset(int16_t x, int16_t y) {
    return static_cast<uint16_t>(y * 320 + x);
}

int16_t sign(int32_t v) {
    return static_cast<int16_t>((v > 0) - (v < 0));
}

}  // namespace

void plot_screen(int16_t x, int16_t y, uint8_t colour) {
    screen[page_offset(x, y)] = colour;
}

void plot_back(int16_t x, int16_t y, uint8_t colour) {
    const uint16_t offset = page_offset(x, y);
    // The back buffer ends at 64000; an offset past it would be outside the block.
    if (back_buffer && offset < page_bytes) back_buffer[offset] = colour;
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    const int32_t dx = x2 - x1, dy = y2 - y1;
    const int32_t adx = std::abs(dx), ady = std::abs(dy);
    const int16_t sx = sign(dx), sy = sign(dy);
    int16_t x = x1, y = y1;
    plot_screen(x, y, colour);
    if (adx >= ady) {
        int32_t e = adx >> 1;
        for (int32_t i = 0; i < adx; ++i) {
            e += ady;
            if (e >= adx) {
                e -= adx;
                y = static_cast<int16_t>(y + sy);
            }
            x = static_cast<int16_t>(x + sx);
            plot_screen(x, y, colour);
        }
    } else {
        int32_t e = ady >> 1;
        for (int32_t i = 0; i < ady; ++i) {
            e += adx;
            if (e >= ady) {
                e -= ady;
                x = static_cast<int16_t>(x + sx);
            }
            y = static_cast<int16_t>(y + sy);
            plot_screen(x, y, colour);
        }
    }
}

void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (y1 > y2) std::swap(y1, y2);
    if (x1 > x2) std::swap(x1, x2);
    for (int32_t x = x1; x <= x2; ++x) {
        plot_back(static_cast<int16_t>(x), y1, colour);
        plot_back(static_cast<int16_t>(x), y2, colour);
    }
    for (int32_t y = y1; y <= y2; ++y) {
        plot_back(x1, static_cast<int16_t>(y), colour);
        plot_back(x2, static_cast<int16_t>(y), colour);
    }
}

void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (y1 > y2) std::swap(y1, y2);
    if (x1 > x2) std::swap(x1, x2);
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x)
            plot_screen(static_cast<int16_t>(x), static_cast<int16_t>(y), colour);
}

void clear_screen(uint8_t colour) {
    std::memset(screen, colour, page_bytes);
}

void present_back_buffer() {
    wait_vertical_retrace();
    if (back_buffer) std::memcpy(screen, back_buffer, page_bytes);
}

void capture_screen() {
    wait_vertical_retrace();
    if (back_buffer) std::memcpy(back_buffer, screen, page_bytes);
}
