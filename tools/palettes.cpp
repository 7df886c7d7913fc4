// The colours each sheet is painted in: what the DAC holds while the game shows its pictures.
// Mode 13h's default palette underlies both; the title writes its ramps over 50..247, and
// nothing puts those back before the explorer, which adds its own ramp on 32..49.
#include <algorithm>

#include "display/display.h"
#include "tools/data.h"

namespace data {

namespace {

void set(Palette& p, int entry, int red, int green, int blue) {
    p[entry] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
}

Palette vga_default() {
    uint8_t dac[256][3];
    vga_default_palette(dac);
    Palette p{};
    for (int i = 0; i < 256; ++i)
        set(p, i, dac[i][0], dac[i][1], dac[i][2]);
    return p;
}

// The title's colour ramps on 50..247; k counts from 0 within each ramp.
void title_ramps(Palette& p) {
    // Light blue, as the title computes it in floating point.
    static const uint8_t light_blue[18][3] = {
        {33, 57, 63}, {31, 55, 61}, {29, 53, 59}, {27, 51, 57}, {25, 49, 55}, {23, 47, 53},
        {22, 46, 52}, {20, 44, 50}, {18, 42, 48}, {16, 40, 46}, {14, 38, 44}, {13, 37, 43},
        {11, 35, 41}, {9, 33, 39},  {7, 31, 37},  {5, 29, 35},  {4, 28, 34},  {2, 26, 32}};
    for (int k = 0; k < 18; ++k) {
        set(p, 50 + k, 18 - k, 55 - k, 20 - k);      // green
        set(p, 68 + k, 33 - k, 40 - k, 55 - k);      // blue
        set(p, 86 + k, 55 - k, 18 - k, 18 - k);      // red
        set(p, 104 + k, 63 - k / 2, 10 + 2 * k, 0);  // orange to yellow
        set(p, 122 + k, 35 - k, 25 - k, 18 - k);     // brown
        set(p, 140 + k, 30 - k, 30 - k, 30 - k);     // grey
        set(p, 158 + k, light_blue[k][0], light_blue[k][1], light_blue[k][2]);
        set(p, 176 + k, 18 - k, 40 - k, 18 - k);              // dark green
        set(p, 194 + k, 63 - 2 * k, 53 - 2 * k, 34 - 2 * k);  // gold
        set(p, 230 + k, 43 - 2 * k, 40 - 2 * k, 50 - 2 * k);  // violet grey
    }
    for (int k = 0; k < 9; ++k) {
        // The title computes red 71 - k here; the DAC tops out at 63.
        set(p, 212 + k, std::min(71 - k, 63), 57 - k, 16 - k);  // yellow
        set(p, 221 + k, 63 - k, 49 - k, 8 - k);                 // orange
    }
}

// The glow colours 247..255 at level L, halfway through their pulse for L = 8.
void glow(Palette& p, int level) {
    const int l = level;
    set(p, 247, l, l, l);
    set(p, 248, 10, l + 20, l);
    set(p, 249, l, 10, l + 20);
    set(p, 250, l + 20, l, 10);
    set(p, 251, l, l + 20, 30);
    set(p, 252, l / 2, 2 * l, l + 20);
    set(p, 253, l + 20, l / 2, 20 - l);
    set(p, 254, l + 20, 10, l + 20);
    set(p, 255, l + 20, l + 20, l);
}

constexpr int glow_shown = 8;

Palette make_title() {
    Palette p = vga_default();
    title_ramps(p);
    glow(p, glow_shown);  // pulsing while the menu waits
    // The menu's highlight colours while an entry other than quit is selected.
    set(p, 12, 63, 0, 0);
    set(p, 5, 63, 30, 30);
    // The reveal stages' colours as the logo flash lights them.
    set(p, 29, 53, 53, 63);
    set(p, 30, 53, 63, 53);
    set(p, 31, 63, 53, 53);
    return p;
}

Palette make_explorer() {
    Palette p = vga_default();
    title_ramps(p);
    for (int k = 0; k < 18; ++k)
        set(p, 32 + k, 18 - k, 25 - k, 55 - k);  // the explorer's ramp: blues
    glow(p, glow_shown);
    return p;
}

}  // namespace

const Palette& title_palette() {
    static const Palette p = make_title();
    return p;
}

const Palette& explorer_palette() {
    static const Palette p = make_explorer();
    return p;
}

uint8_t shown_level(uint8_t level) {
    return static_cast<uint8_t>((level << 2) | (level >> 4));
}

}  // namespace data
