// The game's display layer on the virtual PC: the two screen pages with their drawing
// primitives, and the palettes the game keeps (the snapshots it fades back to, the glow cycle
// of entries 247..255 and the idle counters that time it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

// ---------------------------------------------------------------------------------------------
// Screen pages and drawing primitives

// The game draws here, and hosts show it.
inline uint8_t (&screen)[65536] = pc.video;
extern uint8_t* back_buffer;  // 64000 bytes, allocated at start and released by shutdown

void plot_screen(int16_t x, int16_t y, uint8_t colour);
void plot_back(int16_t x, int16_t y, uint8_t colour);
// What plot_back does for pixels (x, y), (x + 1, y) ... of one colour n times: the whole row
// at once where it lies inside the back buffer.
void fill_row_back(int16_t x, int16_t y, uint8_t colour, int16_t n);
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// Nothing in the game calls it yet; it belongs to the set of primitives all the same.
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void clear_screen(uint8_t colour);
void present_back_buffer();
void capture_screen();

// ---------------------------------------------------------------------------------------------
// Palette snapshots, fades and glow cycle

struct Palette {
    uint8_t levels[768];  // entry i at 3i (red), 3i + 1 (green), 3i + 2 (blue)
};

extern Palette resume_palette;  // only entries 16..255 are ever filled
extern Palette base_palette;
extern int16_t glow_level;
inline int16_t& ramp_level = glow_level;  // the palette-ramp builders share the glow's level
extern int16_t ramp_index;
extern int16_t glow_falling;
extern int16_t glow_timer;       // idle passes of the map explorer
extern int16_t menu_glow_timer;  // idle passes of the menu loop

void save_resume_palette();
void restore_resume_palette();
void save_base_palette();
void restore_base_palette();
void fade_out_step();
void fade_in_step();
void fade_out();
// Nothing in the game calls it yet (the story fades in step by step itself).
void fade_in();
void glow_cycle_step();
