// Entering the map explorer and its key loop.
#include "explorer/explorer.h"

#include <cstring>

#include "app/app.h"
#include "display/display.h"
#include "tiles/tiles.h"

namespace {

constexpr int move_sub_steps = 11;

// One press: 11 sub-steps of 2 pixels, each a full frame; keys wait until the move ends.
void move(int16_t dx, int16_t dy) {
    for (int i = 0; i < move_sub_steps; ++i) {
        scroll_x = static_cast<int16_t>(scroll_x + dx);
        scroll_y = static_cast<int16_t>(scroll_y + dy);
        explorer_step();
        glow_cycle_step();
    }
}

// The game's key loop refuses an arrow outright at four places: the view coordinate a press
// tests, and the one value it refuses at. Only a vanilla run keeps them: they stop the player
// in the open for no reason a player can see, and the map's edge, not they, keeps the view on
// the map (a press that crosses two cells steps over them, and two of them lie past the edge).
struct Refusal {
    int16_t key;
    const int16_t* coordinate;
    int16_t value;
};
const Refusal refusals[] = {
    {key_down, &view_y, 6},
    {key_up, &view_y, 57},
    {key_right, &view_x, 8},
    {key_left, &view_x, 63},
};

}  // namespace

bool press_refused(int16_t key) {
    if (!vanilla) return false;
    for (const Refusal& r : refusals)  // equality only, before the press
        if (key == r.key && *r.coordinate == r.value) return true;
    return false;
}

void explorer_ramp() {
    // The blues of entries 32..49 darken towards 49; the glow goes on from the level left here.
    for (ramp_index = 32, ramp_level = 0; ramp_index <= 49; ++ramp_index, ++ramp_level)
        set_dac_entry(ramp_index, static_cast<int16_t>(18 - ramp_level),
                      static_cast<int16_t>(25 - ramp_level), static_cast<int16_t>(55 - ramp_level));
}

void enter_map_explorer() {
    load_tile_record(player_image, "menu.dat", 10);
    explorer_ramp();
    if (back_buffer) std::memset(back_buffer, 0, page_bytes);
    // Without maps.dat every cell keeps code 2: tile 2, open.
    std::memset(map_grid, 2, sizeof map_grid);
    load_map_record(map_grid, "maps.dat", 0);
    load_tile_bank(0, "tile.dat");  // the menu images are gone from here on
    view_x = entry_view_x;
    view_y = entry_view_y;
    explorer_step();  // offsets are 0, so the start cell is not tested
}

// Every arrow press moves unless a blocked cell or the edge of the map stops it, or, in a
// vanilla run, the view stands on one of the refused places.
void handle_explorer_key(int16_t key) {
    if (press_refused(key)) return;
    switch (key) {
        case key_enter:
            shutdown();
        case key_down:
            move(0, -2);
            break;
        case key_up:
            move(0, 2);
            break;
        case key_right:
            move(-2, 0);
            break;
        case key_left:
            move(2, 0);
            break;
        default:
            break;  // includes the 0 ahead of an extended key's scan code
    }
}

void explorer_key_loop() {
    for (;;) {
        while (key_pressed()) {
            last_key = read_key();
            handle_explorer_key(last_key);
        }
        // Equality only: a counter left above 30 by the title waits for a move or a wrap.
        if (glow_timer == 30) glow_cycle_step();
        glow_timer = static_cast<int16_t>(glow_timer + 1);
        delay_ms(1);
    }
}

void run_map_explorer() {
    enter_map_explorer();
    explorer_key_loop();
}
