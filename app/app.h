// The program shell: the entry, the title menu loop, the quit sweep and shutdown.
#pragma once

#include <cstdint>

extern int16_t menu_choice;  // 120 first entry (map explorer), 140 second, 160 quit
extern int16_t last_key;
extern int16_t fade_count;
// The game exactly as its files describe it, set by the host before game_main: the yellow
// ramp's red written past the DAC's top level, and the explorer's four fixed places where an
// arrow key is refused. Off, the red is held at full and no arrow is refused by place.
extern bool vanilla;

// The program's entry: start-up, title intro, then the menu loop. Never returns.
[[noreturn]] void game_main();
void draw_menu();
void quit_sweep();
// Release the back buffer, fade to black, restore the base palette, text mode, exit 1.
[[noreturn]] void shutdown();
