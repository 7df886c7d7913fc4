// The colour ramps of DAC entries 50..247 that the title pictures and the map tiles are drawn in.
#include <algorithm>

#include "app/app.h"
#include "display/display.h"
#include "title/title.h"

namespace {

struct Levels {
    int red, green, blue;
};

// Writes count entries from ramp_index on, ramp_level counting 0, 1, ... along the ramp; the
// glow cycle later goes on from the level a ramp leaves, so it is put back to 0.
template <typename Ramp>
void ramp(int16_t count, Ramp levels) {
    for (ramp_level = 0; ramp_level < count; ++ramp_level) {
        const Levels v = levels(ramp_level);
        set_dac_entry(ramp_index, static_cast<int16_t>(v.red), static_cast<int16_t>(v.green),
                      static_cast<int16_t>(v.blue));
        ramp_index = static_cast<int16_t>(ramp_index + 1);
    }
    ramp_level = 0;
}

// The light blue ramp steps by 1.8 levels. The game always formed top - 1.8k with 1.8 as the
// double just above it and a 64-bit mantissa, so every k > 0 truncates one level lower than
// 9k / 5 alone would (k = 5 gives 23 from 33, not 24); this reproduces those levels exactly.
int light_blue(int top, int k) {
    return k == 0 ? top : top - 9 * k / 5 - 1;
}

}  // namespace

void build_title_palette() {
    ramp_index = 50;
    ramp(18, [](int k) { return Levels{18 - k, 55 - k, 20 - k}; });     // green
    ramp(18, [](int k) { return Levels{33 - k, 40 - k, 55 - k}; });     // blue
    ramp(18, [](int k) { return Levels{55 - k, 18 - k, 18 - k}; });     // red
    ramp(18, [](int k) { return Levels{63 - k / 2, 10 + 2 * k, 0}; });  // orange to yellow
    ramp(18, [](int k) { return Levels{35 - k, 25 - k, 18 - k}; });     // brown
    ramp(18, [](int k) { return Levels{30 - k, 30 - k, 30 - k}; });     // grey
    ramp(18, [](int k) {                                                // light blue
        return Levels{light_blue(33, k), light_blue(57, k), light_blue(63, k)};
    });
    ramp(18, [](int k) { return Levels{18 - k, 40 - k, 18 - k}; });              // dark green
    ramp(18, [](int k) { return Levels{63 - 2 * k, 53 - 2 * k, 34 - 2 * k}; });  // gold
    // Yellow. Its red, 71 - k, overshoots the DAC's top level for all but the last entry; the
    // DAC keeps only the low six bits and shows a dark band (7 down to 0) in the middle of the
    // bright ramp, so the red is held at full, unless the game is to run as written.
    ramp(9, [](int k) { return Levels{vanilla ? 71 - k : std::min(71 - k, 63), 57 - k, 16 - k}; });
    ramp(9, [](int k) { return Levels{63 - k, 49 - k, 8 - k}; });                // orange
    ramp(18, [](int k) { return Levels{43 - 2 * k, 40 - 2 * k, 50 - 2 * k}; });  // violet grey
}
