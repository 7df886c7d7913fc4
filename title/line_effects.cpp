// The intro's palette effects on the lines already drawn: the green pulse, the grey steps,
// switching the line colours off, and the coloured flashes after each logo.
#include "display/display.h"
#include "title/title.h"

void green_pulse() {
    // The level climbs from 32 to 198; shown modulo 64 it pulses three times and ends at 6.
    for (int16_t i = 16; i <= 29; ++i)
        for (int16_t j = 16; j <= 99; ++j) {
            set_dac_entry(i, 0, static_cast<int16_t>(2 * j), 0);
            delay_ms(1);
        }
}

void grey_steps() {
    for (int16_t i = 16; i <= 29; ++i)
        for (int step = 0; step < 84; ++step) {
            set_dac_entry(i, i, i, i);
            delay_ms(2);
        }
}

void line_colours_off() {
    for (int16_t i = 16; i <= 29; ++i) {
        set_dac_entry(i, 0, 0, 0);
        delay_ms(1);
    }
}

namespace {

struct Colour {
    int16_t red, green, blue;
};

constexpr Colour red{63, 53, 53}, green{53, 63, 53}, blue{53, 53, 63}, white{63, 63, 63},
    black{0, 0, 0};

struct Write {
    int16_t entry;
    Colour colour;
};

struct FlashStep {
    Write writes[6];
    int count;
    uint16_t wait_ms;
};

// Entry 16 is the background, 29..31 carry the logo's outline colours.
constexpr FlashStep flash_steps[] = {
    {{{30, green}, {29, blue}, {30, black}, {29, black}}, 4, 20},
    {{{30, green}, {29, blue}}, 2, 20},
    {{{30, black}, {29, black}, {31, red}}, 3, 40},
    {{{31, black}, {16, white}, {31, red}, {30, green}, {29, blue}}, 5, 10},
    {{{31, black}, {30, black}, {29, black}, {31, red}, {30, green}, {29, blue}}, 6, 10},
    {{{31, black}, {30, black}, {29, black}, {16, black}}, 4, 10},
    {{{16, white}}, 1, 10},
    {{{16, black}, {30, green}, {29, blue}}, 3, 20},
    {{{30, black}, {29, black}, {31, red}}, 3, 40},
    {{{31, black}, {16, black}, {31, black}, {30, black}, {29, black}}, 5, 0},
};

}  // namespace

void logo_flash() {
    for (const FlashStep& step : flash_steps) {
        for (int w = 0; w < step.count; ++w) {
            const Write& write = step.writes[w];
            set_dac_entry(write.entry, write.colour.red, write.colour.green, write.colour.blue);
        }
        if (step.wait_ms != 0) delay_ms(step.wait_ms);
    }
}
