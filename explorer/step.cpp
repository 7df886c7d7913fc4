// One sub-step of the explorer: settle the offsets, compose the frame, present it.
#include "display/display.h"
#include "explorer/explorer.h"
#include "tiles/tiles.h"

int16_t view_x = 0, view_y = 0;
int16_t scroll_x = 0, scroll_y = 0;

namespace {

bool view_origin_on_map() {
    return view_x >= view_x_lowest && view_x <= view_x_highest && view_y >= view_y_lowest &&
           view_y <= view_y_highest;
}

// A cell the player may not enter: a blocked code, or past the edge of the map.
bool stopped() {
    return !view_origin_on_map() || player_cell_blocked();
}

constexpr int16_t last_offset = 19;  // the offsets lie in 0..19 between sub-steps

// Where the picture slid past the edge of a cell on one axis, the view origin moves one cell
// (step -1 for an offset past 19, +1 for one below 0) and the offset wraps to the new cell's far
// edge, 0 or 19 whatever the overshoot. A cell the player may not enter puts the origin back and
// leaves the offset on the edge it was passing.
void wrap_or_stop(int16_t& origin, int16_t& offset, int16_t step) {
    const bool past_edge = step < 0 ? offset > last_offset : offset < 0;
    if (!past_edge) return;
    const int16_t lands = step < 0 ? 0 : last_offset;
    origin = static_cast<int16_t>(origin + step);
    offset = lands;
    if (stopped()) {
        origin = static_cast<int16_t>(origin - step);
        offset = static_cast<int16_t>(last_offset - lands);
    }
}

}  // namespace

int16_t player_cell_blocked() {
    const uint8_t code = map_cell(static_cast<int16_t>(view_x + player_view_column),
                                  static_cast<int16_t>(view_y + player_view_row));
    for (const uint8_t blocked : blocked_codes)
        if (code == blocked) return 1;
    return 0;
}

void explorer_step() {
    // Left, Up: the picture slid past offset 19. Right, Down: past offset 0.
    wrap_or_stop(view_x, scroll_x, -1);
    wrap_or_stop(view_y, scroll_y, -1);
    wrap_or_stop(view_x, scroll_x, 1);
    wrap_or_stop(view_y, scroll_y, 1);
    draw_map_view(view_x, view_y, scroll_x, scroll_y);
    draw_player_back(0);
    for (int16_t k = 0; k <= 17; ++k)  // the black band around the view window
        draw_frame(static_cast<int16_t>(8 + k), static_cast<int16_t>(1 + k),
                   static_cast<int16_t>(300 - k), static_cast<int16_t>(197 - k), 0);
    for (int16_t k = 0; k <= 2; ++k)  // the white border around the band
        draw_frame(static_cast<int16_t>(5 + k), k, static_cast<int16_t>(303 - k),
                   static_cast<int16_t>(199 - k), 15);
    present_back_buffer();
}
