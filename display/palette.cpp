// Palette snapshots, whole-palette fades and the glow cycle of entries 247..255. The live
// colours exist only in the DAC, so every operation reads it back.
#include "display/display.h"

// Copies DAC levels into saved palettes and back, moves the live colours one level per retrace,
// and repaints the glow entries from one grey level. Fading in climbs towards resume_palette, so
// that copy must be filled before the screen is dimmed. The glow keeps its level and direction in
// globals between calls, and each step sets both timers back to 0.
Palette resume_palette;
Palette base_palette;
int16_t glow_level = 0;
int16_t ramp_index = 0;
int16_t glow_falling = 0;
int16_t glow_timer = 0;
int16_t menu_glow_timer = 0;

namespace {

void save_entries(Palette& to, int first) {
    for (int i = first; i < 256; ++i) {
        int16_t r, g, b;
        get_dac_entry(static_cast<int16_t>(i), r, g, b);
        to.levels[3 * i] = static_cast<uint8_t>(r);
        to.levels[3 * i + 1] = static_cast<uint8_t>(g);
        to.levels[3 * i + 2] = static_cast<uint8_t>(b);
    }
}

void restore_entries(const Palette& from, int first) {
    wait_vertical_retrace();
    for (int i = first; i < 256; ++i)
        set_dac_entry(static_cast<int16_t>(i), from.levels[3 * i], from.levels[3 * i + 1],
                      from.levels[3 * i + 2]);
}

}  // namespace

// Entries 0..15 are skipped, so their bytes in resume_palette stay as they were, yet fade_in_step
// still takes them as targets.
void save_resume_palette() {
    save_entries(resume_palette, 16);
}
void restore_resume_palette() {
    restore_entries(resume_palette, 16);
}
void save_base_palette() {
    save_entries(base_palette, 0);
}
void restore_base_palette() {
    restore_entries(base_palette, 0);
}

void fade_out_step() {
    wait_vertical_retrace();
    for (int i = 0; i < 256; ++i) {
        int16_t c[3];
        get_dac_entry(static_cast<int16_t>(i), c[0], c[1], c[2]);
        for (int16_t& level : c)
            if (level != 0) --level;
        set_dac_entry(static_cast<int16_t>(i), c[0], c[1], c[2]);
    }
}

void fade_in_step() {
    wait_vertical_retrace();
    for (int i = 0; i < 256; ++i) {
        int16_t c[3];
        get_dac_entry(static_cast<int16_t>(i), c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k) {
            const int16_t target = resume_palette.levels[3 * i + k];
            // Levels only rise: one already above its target keeps its value.
            if (target > c[k] && c[k] < 63) ++c[k];
        }
        set_dac_entry(static_cast<int16_t>(i), c[0], c[1], c[2]);
    }
}

void fade_out() {
    // DAC levels end at 63, so 63 steps bring even the brightest to 0, in about 0.9 s at 70
    // retraces a second.
    for (int step = 0; step < 63; ++step)
        fade_out_step();
}

void fade_in() {
    for (int step = 0; step < 63; ++step)
        fade_in_step();
}

void glow_cycle_step() {
    const int16_t l = glow_level;
    const int16_t half = static_cast<int16_t>(l / 2);
    auto level = [](int v) { return static_cast<int16_t>(static_cast<uint8_t>(v)); };
    set_dac_entry(247, l, l, l);
    set_dac_entry(248, 10, level(l + 20), l);
    set_dac_entry(249, l, 10, level(l + 20));
    set_dac_entry(250, level(l + 20), l, 10);
    set_dac_entry(251, l, level(l + 20), 30);
    set_dac_entry(252, half, level(2 * l), level(l + 20));
    set_dac_entry(253, level(l + 20), half, level(20 - l));
    set_dac_entry(254, level(l + 20), 10, level(l + 20));
    set_dac_entry(255, level(l + 20), level(l + 20), l);

    // The order of these tests makes the turns: 15 rises to 16, flips the direction and drops back
    // to 15, so the peak shows twice, while 0 shows once.
    if (glow_falling == 0) ++glow_level;
    if (glow_level > 15) glow_falling = 1;
    if (glow_falling == 1) --glow_level;
    if (glow_level < 1) glow_falling = 0;

    glow_timer = 0;
    menu_glow_timer = 0;
}
