// The idle animation of the title screen: a lightning flicker of the background at random
// moments, and sweeps of the line colours at fixed tick counts of a 90000-tick cycle.
#include "display/display.h"
#include "title/title.h"

int32_t title_ticks = 0;
int16_t flicker_tick = 0;
int16_t flicker_count = 0;
int16_t flicker_threshold = 0;

namespace {

// The sweeps of sweep_burst by title_ticks; the bounds are exclusive.
struct BurstRange {
    int32_t after, before;
    int16_t wave_code, sweep_code;
};

constexpr BurstRange burst_ranges[] = {{1, 10000, 99, 3},
                                       {10001, 30000, 98, 4},
                                       {30001, 50000, 95, 5},
                                       {50001, 70000, 97, 6},
                                       {70001, 90000, 96, 7}};

bool in_range(const BurstRange& r) {
    return title_ticks > r.after && title_ticks < r.before;
}

void flicker_update() {
    flicker_threshold = static_cast<int16_t>(45 + random_scaled(150));
    flicker_tick = 0;
    flicker_count = static_cast<int16_t>(flicker_count + 1);
    if (flicker_count > 65) flicker_count = 0;
    delay_ms(1);
}

}  // namespace

void flicker_on() {
    set_dac_entry(16, 63, 63, 63);
    delay_ms(25);
}

void flicker_off() {
    set_dac_entry(16, 0, 0, 0);
    delay_ms(25);
}

void sweep_burst() {
    fast_effects = 1;
    for (const BurstRange& r : burst_ranges)
        if (in_range(r)) palette_sweep(r.wave_code);
    // Without the per-step wait the line colours jump straight to the sweep's end state.
    for (const BurstRange& r : burst_ranges)
        if (in_range(r)) palette_sweep(r.sweep_code);
    fast_effects = 0;
}

void title_tick() {
    ++title_ticks;
    if (flicker_tick > 40) flicker_update();
    if (flicker_count > flicker_threshold) {
        flicker_on();
        flicker_off();
        flicker_on();
        flicker_off();
        flicker_count = 0;
    }
    flicker_tick = static_cast<int16_t>(flicker_tick + 1);
    // Compared for equality: each action runs once per cycle.
    switch (title_ticks) {
        case 5000:
        case 15000:
        case 35000:
        case 55000:
        case 75000:
            sweep_burst();
            break;
        case 10000:
            palette_sweep(4);
            break;
        case 30000:
            palette_sweep(5);
            break;
        case 50000:
            palette_sweep(6);
            break;
        case 70000:
            palette_sweep(7);
            break;
        case 90000:
            palette_sweep(3);
            title_ticks = 0;
            break;
        default:
            break;
    }
}
