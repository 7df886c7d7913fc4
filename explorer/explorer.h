// The map explorer: the scrolling view of the map under the player.
#pragma once

#include <cstdint>

constexpr int map_size = 64;  // the map is 64 x 64 cells
constexpr int map_cells = map_size * map_size;

// One tile code per cell, row-major: cell (column c, row r) is byte 64 * r + c.
extern uint8_t map_grid[map_cells];

extern int16_t view_x, view_y;      // map column and row of the view origin
extern int16_t scroll_x, scroll_y;  // pixel offsets of the picture, 0..19 between sub-steps

// The view origin on entry, and the player's cell as a place in the view: the cell tested for
// entry is (view_x + player_view_column, view_y + player_view_row).
constexpr int16_t entry_view_x = 10, entry_view_y = 10;
constexpr int16_t player_view_column = 8, player_view_row = 3;

// The codes of cells the player may not enter; every other code, 100..255 included, is open.
constexpr uint8_t blocked_codes[] = {0,  1,  3,  11, 12, 13, 14, 15, 16,
                                     17, 18, 21, 22, 31, 32, 33, 34};

// The range of view origins in which every cell a frame or a test reads lies on the map. The
// map's edge stops the player like a blocked cell, so the origin never leaves it.
constexpr int16_t view_x_lowest = -1, view_x_highest = 49;
constexpr int16_t view_y_lowest = 1, view_y_highest = 56;

// Asks for a cell off the map, counted instead of read; the edge rule keeps this at 0, and
// tests watch it. Such a cell answers code 0.
extern int32_t map_reads_outside;

// Opens the explorer for good; it leaves the program only through shutdown.
[[noreturn]] void run_map_explorer();
// Player image, palette ramp, map and tiles, then the first frame.
void enter_map_explorer();
// The explorer's blue ramp on DAC entries 32..49; leaves ramp_index at 50, ramp_level at 18.
void explorer_ramp();
// The key loop that follows the entry; never returns.
[[noreturn]] void explorer_key_loop();
// Whether a vanilla run refuses this key where the view stands: Down at view_y 6, Up at
// view_y 57, Right at view_x 8, Left at view_x 63; always false otherwise.
bool press_refused(int16_t key);
// Acts on one key code as read: Enter ends the program, an arrow is one move of 11 sub-steps.
void handle_explorer_key(int16_t key);
// Settles the offsets (wrapping onto the next cell unless it is blocked), composes one frame
// in the back buffer and presents it.
void explorer_step();
// The 9 x 14 tiles of the view into the back buffer.
void draw_map_view(int16_t origin_x, int16_t origin_y, int16_t offset_x, int16_t offset_y);
// 1 when the player's cell (view_x + 8, view_y + 3) holds a blocked code, else 0.
int16_t player_cell_blocked();
// The code of cell (c, r), or 0 (counted in map_reads_outside) for a cell off the map.
uint8_t map_cell(int16_t c, int16_t r);
