// The title presentation: the intro with its palette effects on the line colours (DAC entries
// 16..29), the idle animation of the title screen, and the story pages.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// The intro

// The whole intro; returns with the title screen and the menu drawn and the first entry chosen.
// It only tests for keys: a key that cut it short is still waiting afterwards.
void run_title_intro();
// The colour ramps of DAC entries 50..247.
void build_title_palette();
// 4480 lines fanning from the strip of columns 16..29 across the page, one per line colour.
void line_rain();
// 952 lines in the line colours, reaching below and right of the page.
void reveal_rain();
// Each line colour in turn pulses green and settles at (0, 6, 0).
void green_pulse();
// Each line colour i in turn becomes the grey (i, i, i).
void grey_steps();
void line_colours_off();
// The coloured flashes of entries 16, 29, 30 and 31 after a logo.
void logo_flash();
// One logo stage, type 0..4.
void logo_reveal(int16_t type);
// The first logo (tiles 80..82), the second (83..86), and the title picture (94..99).
void draw_first_logo();
void draw_second_logo();
void draw_title_sprites();
// "Version 0.5" and "1997 Vivazez" in colour 4 at the bottom right.
void draw_version_line();
// One coded animation of the line colours: codes 3..7 sweep each colour in turn, codes 95..99
// run a wave along entries 17..29; any other code does nothing.
void palette_sweep(int16_t code);

// Non-zero: sweeps 3..7 run without their per-step wait. Set and cleared by sweep_burst only.
extern int16_t fast_effects;

// ---------------------------------------------------------------------------------------------
// The idle animation

// One tick of the idle animation; the menu loop calls it twice per idle pass.
void title_tick();
// A wave sweep, then an instant sweep, both chosen by title_ticks.
void sweep_burst();
// The background (entry 16) white for 25 ms, and black for 25 ms.
void flicker_on();
void flicker_off();

extern int32_t title_ticks;        // ticks of the idle animation, cycle 1..90000
extern int16_t flicker_tick;       // ticks since the last flicker update
extern int16_t flicker_count;      // flicker updates since the last flash, 0..65
extern int16_t flicker_threshold;  // the flash comes when flicker_count exceeds it

// ---------------------------------------------------------------------------------------------
// The story

// The story over the captured title picture (back_buffer) and the saved resume_palette;
// returns with the picture back. A key that ended it is still waiting afterwards.
void play_story();
// Fades the text colour (entry 15) out, puts the captured picture back, makes 15 white again.
void page_wipe();

struct StoryLine {
    int16_t x, y;  // pen position of the line's first cell
    const char* text;
};

struct StoryPage {
    int16_t tick;  // the story tick (10 ms each) at which the page is shown
    const StoryLine* lines;
    int line_count;
};

constexpr int story_page_count = 7;
extern const StoryPage story_pages[story_page_count];
extern const char story_heading[];
