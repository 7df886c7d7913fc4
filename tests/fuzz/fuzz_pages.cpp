// Lines on the screen and frames in the back buffer for any corners: each gives exactly the
// pixels of the rule, taken one at a time, and nothing is written outside the two pages; covered
// by a clear, a line keeps its pixels in the unseen tail.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "tests/support/page_models.h"

namespace {

int16_t corner(const uint8_t* bytes) {
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each record: which shape (the low bit) and how a line is drawn, then four 16-bit corners.
    constexpr size_t record = 9;
    static std::vector<uint8_t> buffer(
        page_bytes);  // exactly the buffer: the sanitizer sees past it
    for (size_t at = 0; at + record <= size && at < 8 * record; at += record) {
        const uint8_t* r = data + at;
        const int16_t x1 = corner(r + 1), y1 = corner(r + 3), x2 = corner(r + 5),
                      y2 = corner(r + 7);
        if (r[0] & 1) {
            std::fill(buffer.begin(), buffer.end(), 0);
            back_buffer = buffer.data();
            draw_frame(x1, y1, x2, y2, 9);
            back_buffer = nullptr;
            if (!std::equal(buffer.begin(), buffer.end(), framed_back(x1, y1, x2, y2).begin()))
                __builtin_trap();
        } else {
            // The line alone, or covered by a clear of the page (bit 2), which keeps only what it
            // left in the unseen tail.
            const bool covered = r[0] & 4;
            std::memset(screen, 0, sizeof screen);
            draw_line(x1, y1, x2, y2, 9);
            if (covered) clear_screen(5);
            const uint8_t* window = screen;
            auto expected = stepped_line(x1, y1, x2, y2);
            if (covered) std::fill(expected.begin(), expected.begin() + page_bytes, 5);
            if (!std::equal(expected.begin(), expected.end(), window)) __builtin_trap();
        }
    }
    return 0;
}
