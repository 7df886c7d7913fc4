// Pixel-by-pixel models of the line and frame rules, for the page tests, the title tests'
// window model and the page fuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// The stepping rule of a line from (x1, y1) to (x2, y2), one pixel at a time: the error term
// starts at half the longer side, gains the shorter side per step and, on reaching the longer
// side, gives it back for one step across. plot(x, y) gets each pixel in order.
template <class Plot>
void step_line(int x1, int y1, int x2, int y2, Plot plot) {
    const int adx = std::abs(x2 - x1), ady = std::abs(y2 - y1);
    const int sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    const int major = std::max(adx, ady), minor = std::min(adx, ady);
    int x = x1, y = y1, e = major / 2;
    plot(x, y);
    for (int i = 0; i < major; ++i) {
        e += minor;
        const bool across = e >= major;
        if (across) e -= major;
        if (adx >= ady) {
            x += sx;
            if (across) y += sy;
        } else {
            y += sy;
            if (across) x += sx;
        }
        plot(x, y);
    }
}

// The screen window after a line from (x1, y1) to (x2, y2) in colour 9 on a page of zeros,
// offsets wrapping in 16 bits.
inline std::vector<uint8_t> stepped_line(int x1, int y1, int x2, int y2) {
    std::vector<uint8_t> page(65536, 0);
    step_line(x1, y1, x2, y2,
              [&page](int x, int y) { page[static_cast<uint16_t>(y * 320 + x)] = 9; });
    return page;
}

// The back buffer (64000 bytes) after a frame with corners (x1, y1) and (x2, y2) in colour 9
// on a buffer of zeros: every pixel of its two rows and two columns, each at the 16-bit
// offset of its 16-bit coordinates, and nothing that would land past the buffer.
inline std::vector<uint8_t> framed_back(int x1, int y1, int x2, int y2) {
    std::vector<uint8_t> buffer(64000, 0);
    const auto plot = [&buffer](int x, int y) {
        const auto offset =
            static_cast<uint16_t>(static_cast<int16_t>(y) * 320 + static_cast<int16_t>(x));
        if (offset < buffer.size()) buffer[offset] = 9;
    };
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int x = x1; x <= x2; ++x) {
        plot(x, y1);
        plot(x, y2);
    }
    for (int y = y1; y <= y2; ++y) {
        plot(x1, y);
        plot(x2, y);
    }
    return buffer;
}
