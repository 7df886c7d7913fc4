// The visible page, the back buffer and the drawing primitives on them. Every primitive draws
// at once, so a host may look at the window at any moment.
#include <algorithm>
#include <cstdint>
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

void plot_back(int16_t x, int16_t y, uint8_t colour) {
    const uint16_t offset = page_offset(x, y);
    // The back buffer ends at 64000; an offset past it would be outside the block.
    if (back_buffer && offset < page_bytes) back_buffer[offset] = colour;
}

namespace {

// The offset of the row's first pixel when all n pixels land on consecutive bytes inside the
// back buffer (no 16-bit wrap of x or of the offset, nothing past 64000); -1 otherwise.
int32_t whole_row_offset(int16_t x, int16_t y, int16_t n) {
    if (!back_buffer || n <= 0 || x > INT16_MAX - n + 1) return -1;
    const uint16_t offset = page_offset(x, y);
    return offset + n <= page_bytes ? offset : -1;
}

}  // namespace

void fill_row_back(int16_t x, int16_t y, uint8_t colour, int16_t n) {
    if (const int32_t offset = whole_row_offset(x, y, n); offset >= 0) {
        std::memset(back_buffer + offset, colour, static_cast<std::size_t>(n));
        return;
    }
    for (int16_t i = 0; i < n; ++i)
        plot_back(static_cast<int16_t>(x + i), y, colour);
}

void plot_screen(int16_t x, int16_t y, uint8_t colour) {
    screen[page_offset(x, y)] = colour;
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    // The differences are taken in 32 bits: corners as far apart as 16-bit numbers go must not
    // overflow. x and y then wrap as 16-bit numbers, and their offsets with them.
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
    // One colour throughout, so the order of the pixels does not matter.
    const int32_t width = x2 - x1 + 1;
    for (int32_t done = 0; done < width; done += INT16_MAX) {
        const auto x = static_cast<int16_t>(x1 + done);
        const auto n = static_cast<int16_t>(std::min<int32_t>(width - done, INT16_MAX));
        fill_row_back(x, y1, colour, n);
        fill_row_back(x, y2, colour, n);
    }
    // The sides: straight down the buffer where the whole column lies inside it.
    const int32_t top = y1 * 320, bottom = y2 * 320;
    if (back_buffer && top + x1 >= 0 && bottom + x2 < page_bytes) {
        uint8_t* const left = back_buffer + top + x1;  // held here: a byte store might alias it
        const int32_t width_less_one = x2 - x1;
        for (int32_t row = 0; row <= bottom - top; row += 320) {
            left[row] = colour;
            left[row + width_less_one] = colour;
        }
        return;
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
    if (!back_buffer) return;
    std::memcpy(screen, back_buffer, page_bytes);
}

void capture_screen() {
    wait_vertical_retrace();
    if (!back_buffer) return;
    std::memcpy(back_buffer, screen, page_bytes);
}
