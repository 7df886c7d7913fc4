// The colours each sheet is painted in: what the DAC holds while the game shows its pictures.
// They are made by the game's own palette code on a virtual PC of the tool's own, so a sheet
// can never drift from the game. Mode 13h's default palette underlies both; the title writes
// its ramps over 50..247, and nothing puts those back before the explorer, which adds its own
// ramp on 32..49.
#include "app/app.h"
#include "display/display.h"
#include "explorer/explorer.h"
#include "title/title.h"
#include "tools/data.h"

namespace data {

namespace {

constexpr int16_t glow_shown = 8;  // the glow colours halfway through their pulse

Palette dac_now() {
    Palette p{};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = {pc.dac[i][0], pc.dac[i][1], pc.dac[i][2]};
    return p;
}

void title_screen_colours() {
    pc_reset(nullptr, 0);
    set_video_mode(mode_graphics);
    build_title_palette();
}

void glow_at(int16_t level) {
    glow_level = level;
    glow_falling = 0;
    glow_cycle_step();
}

Palette make_title() {
    title_screen_colours();
    glow_at(glow_shown);  // pulsing while the menu waits
    // The menu's highlight colours while an entry other than quit is selected (the tool's
    // tile bank is empty, so the menu itself draws nothing).
    menu_choice = 120;
    draw_menu();
    // The reveal stages' colours as the logo flash lights them: blue, green, red.
    set_dac_entry(29, 53, 53, 63);
    set_dac_entry(30, 53, 63, 53);
    set_dac_entry(31, 63, 53, 53);
    return dac_now();
}

Palette make_explorer() {
    title_screen_colours();
    explorer_ramp();
    glow_at(glow_shown);
    return dac_now();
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

}  // namespace data
