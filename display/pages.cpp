// The visible page, the back buffer and the drawing primitives on them, with the screen lines
// that wait to be drawn until someone reads the window.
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

namespace {

// A line as the stepping rule walks it: pixel i lies i major steps from the first.
struct Line {
    int32_t x1, y1;
    int32_t x_sign, y_sign;  // -1, 0 or +1
    bool x_major;
    int32_t major, minor;
    // Stepping x (or y) by one moves the screen offset by 1 (or 320), modulo the window,
    // however x and y wrap as 16-bit numbers.
    int32_t major_step, minor_step;
    uint16_t start;
    // The error term starts at major/2 and gains minor per step, so after i steps the line has
    // made floor((major/2 + i * minor) / major) minor steps. That quotient comes from a 64-bit
    // fixed-point product (2^46 / major, rounded up, is exact for every numerator below
    // major^2 + major), so each pixel is placed without the one before it. Lines longer than
    // 32767, which need corners outside the page, carry the error term instead.
    uint64_t reciprocal;

    Line(int16_t x1_, int16_t y1_, int16_t x2, int16_t y2) : x1(x1_), y1(y1_) {
        const int32_t dx = x2 - x1, dy = y2 - y1;
        const int32_t adx = std::abs(dx), ady = std::abs(dy);
        x_sign = sign(dx);
        y_sign = sign(dy);
        x_major = adx >= ady;
        major = x_major ? adx : ady;
        minor = x_major ? ady : adx;
        major_step = x_major ? x_sign : y_sign * 320;
        minor_step = x_major ? y_sign * 320 : x_sign;
        start = page_offset(x1_, y1_);
        reciprocal = major == 0 || major > 32767
                         ? 0
                         : ((uint64_t{1} << 46) + static_cast<uint64_t>(major) - 1) /
                               static_cast<uint64_t>(major);
    }
    bool stepped() const { return reciprocal == 0 && major != 0; }
    // The pixels i = from .. to (1 <= from).
    void draw(int32_t from, int32_t to, uint8_t colour) const {
        uint64_t sum = (static_cast<uint64_t>(major >> 1) +
                        static_cast<uint64_t>(from - 1) * static_cast<uint64_t>(minor)) *
                       reciprocal;
        const uint64_t gain = static_cast<uint64_t>(minor) * reciprocal;
        uint32_t along = start + static_cast<uint32_t>((from - 1) * major_step);
        for (int32_t i = from; i <= to; ++i) {
            sum += gain;
            along += static_cast<uint32_t>(major_step);
            const auto steps = static_cast<uint32_t>(sum >> 46);
            screen[static_cast<uint16_t>(along + steps * static_cast<uint32_t>(minor_step))] =
                colour;
        }
    }
    // The pixels after the first, one major step at a time, the error term carried from pixel
    // to pixel.
    void step(uint8_t colour) const {
        uint16_t offset = start;
        int32_t e = major >> 1;
        for (int32_t i = 0; i < major; ++i) {
            e += minor;
            if (e >= major) {
                e -= major;
                offset = static_cast<uint16_t>(offset + minor_step);
            }
            offset = static_cast<uint16_t>(offset + major_step);
            screen[offset] = colour;
        }
    }
};

void draw_now(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    const Line line(x1, y1, x2, y2);
    screen[line.start] = colour;
    if (line.major == 0) return;
    if (line.stepped()) {
        line.step(colour);
        return;
    }
    line.draw(1, line.major, colour);
}

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && a < 0);
}

// The first pixel in the line's k-th row along its minor axis (k minor steps from the start);
// major + 1 past the last row.
int32_t first_of_row(const Line& line, int32_t k) {
    if (!line.x_major) return std::min(k, line.major + 1);
    if (k == 0) return 0;
    if (k > line.minor) return line.major + 1;
    // The least i with major/2 + i * minor >= k * major.
    const int64_t need = int64_t{k} * line.major - (line.major >> 1);
    return static_cast<int32_t>(need <= 0 ? 0 : (need + line.minor - 1) / line.minor);
}

// What a waiting line leaves in the unseen tail, offsets 64000..65535 modulo 65536, that is
// the bands 65536 q + 64000 .. 65536 q + 65535 of 320 y + x. x and y move monotonically along
// a line, so only the few rows where a band can meet the line's columns need drawing; they are
// drawn whole, and their visible pixels are covered next.
void draw_unseen_part(const WaitingLine& w) {
    const int32_t x_low = std::min(w.x1, w.x2), x_high = std::max(w.x1, w.x2);
    const int32_t y_low = std::min(w.y1, w.y2), y_high = std::max(w.y1, w.y2);
    const int64_t q_first = -floor_div(65535 - (y_low * 320 + x_low), 65536),
                  q_last = floor_div(y_high * 320 + x_high - 64000, 65536);
    if (q_first > q_last) return;
    const Line line(w.x1, w.y1, w.x2, w.y2);
    if (line.stepped()) {
        draw_now(w.x1, w.y1, w.x2, w.y2, w.colour);
        return;
    }
    for (int64_t q = q_first; q <= q_last; ++q) {
        const int64_t band = 65536 * q;
        // The rows where 320 y + x can reach the band for some column of the line.
        const int64_t top = std::max<int64_t>(y_low, -floor_div(x_high - band - 64000, 320)),
                      bottom = std::min<int64_t>(y_high, floor_div(band + 65535 - x_low, 320));
        if (top > bottom) continue;
        // The same rows counted in minor steps (x-major) or pixels (y-major) from the start; a
        // line along one row, or a point, is row 0 alone.
        const auto k1 = static_cast<int32_t>((top - line.y1) * line.y_sign),
                   k2 = static_cast<int32_t>((bottom - line.y1) * line.y_sign);
        const int32_t from = first_of_row(line, std::min(k1, k2)),
                      to = first_of_row(line, std::max(k1, k2) + 1) - 1;
        if (from == 0) screen[line.start] = w.colour;
        if (to >= 1) line.draw(std::max(from, 1), to, w.colour);
    }
}

void wait_to_draw(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (pc.waiting_lines == max_waiting_lines) settle_window();
    pc.waiting[pc.waiting_lines++] = {x1, y1, x2, y2, colour};
}

// The visible page is about to be covered whole: only what the waiting lines leave in the
// unseen tail still counts.
void before_covering_page() {
    for (int i = 0; i < pc.waiting_lines; ++i)
        draw_unseen_part(pc.waiting[i]);
    pc.waiting_lines = 0;
}

}  // namespace

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (pc.drawing_may_wait) {
        wait_to_draw(x1, y1, x2, y2, colour);
        return;
    }
    draw_now(x1, y1, x2, y2, colour);
}

void plot_screen(int16_t x, int16_t y, uint8_t colour) {
    // After lines that wait, a pixel waits too, so that it lands on top of them.
    if (pc.waiting_lines) {
        wait_to_draw(x, y, x, y, colour);
        return;
    }
    screen[page_offset(x, y)] = colour;
}

void settle_window() {
    // Reset first: the drawing below must not wait again.
    const int n = pc.waiting_lines;
    pc.waiting_lines = 0;
    for (int i = 0; i < n; ++i)
        draw_now(pc.waiting[i].x1, pc.waiting[i].y1, pc.waiting[i].x2, pc.waiting[i].y2,
                 pc.waiting[i].colour);
}

const uint8_t* settled_window() {
    settle_window();
    return pc.video;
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
    before_covering_page();
    std::memset(screen, colour, page_bytes);
}

void present_back_buffer() {
    wait_vertical_retrace();
    if (!back_buffer) return;
    before_covering_page();
    std::memcpy(screen, back_buffer, page_bytes);
}

void capture_screen() {
    wait_vertical_retrace();
    if (!back_buffer) return;
    settle_window();
    std::memcpy(back_buffer, screen, page_bytes);
}
