// Start-up and the title menu loop.
#include "app/app.h"
#include "display/display.h"
#include "explorer/explorer.h"
#include "tiles/tiles.h"
#include "title/title.h"

// Starts the program and runs the title menu. The entry function acquires memory, tiles and the
// graphics mode, plays the intro, then enters an endless loop that drains waiting keys before each
// idle pass. Key handling moves or confirms the shared menu choice.
int16_t menu_choice = 0;
int16_t last_key = 0;
int16_t fade_count = 0;
bool vanilla = false;

namespace {

// The flash of entry 250 that acknowledges Enter or Space.
void confirm_flash() {
    for (fade_count = 0; fade_count <= 62; ++fade_count) {
        set_dac_entry(250, fade_count, fade_count, fade_count);
        delay_ms(5);
    }
    // The level falls from 63 to 1, so with the rise the flash blocks for 126 steps of 5 ms, about
    // 630 ms.
    for (fade_count = 0; fade_count <= 62; ++fade_count) {
        const int16_t level = static_cast<int16_t>(63 - fade_count);
        set_dac_entry(250, level, level, level);
        delay_ms(5);
    }
}

// Choice 140 gets the flash and nothing more; 160 does not come back, since shutdown ends the
// process.
void confirm() {
    confirm_flash();
    if (menu_choice == 120) run_map_explorer();
    if (menu_choice == 160) {
        quit_sweep();
        shutdown();
    }
}

void handle_key(int16_t key) {
    switch (key) {
        case key_enter:
        case key_space:
            confirm();
            break;
        case key_left:
            menu_choice = static_cast<int16_t>(menu_choice - 20);
            // The ends hold instead of wrapping: 120 - 20 = 100 becomes 120 again.
            if (menu_choice < 120) menu_choice = 120;
            draw_menu();
            break;
        case key_right:
            menu_choice = static_cast<int16_t>(menu_choice + 20);
            if (menu_choice > 160) menu_choice = 160;
            draw_menu();
            break;
        default:
            break;  // includes the 0 ahead of an extended key's scan code
    }
}

[[noreturn]] void menu_loop() {
    int16_t idle_passes = 0;
    for (;;) {
        while (key_pressed()) {
            last_key = read_key();
            handle_key(last_key);
        }
        if (menu_glow_timer == 30) glow_cycle_step();
        ++menu_glow_timer;
        title_tick();
        ++idle_passes;
        // Keys do not reset the count, so the story starts on every 20001st pass.
        if (idle_passes > 20000) {
            idle_passes = 0;
            capture_screen();
            save_resume_palette();
            play_story();
        }
        delay_ms(1);
        title_tick();
    }
}

}  // namespace

void game_main() {
    // Allocated while still in text mode, so the failure message can appear on the console.
    back_buffer = allocate_block(page_bytes);
    if (!back_buffer) {
        print_line("Your computer is a pussy and has no memory :)");
        end_process(1);
    }
    load_tile_bank(0, "menu.dat");
    seed_random();
    set_video_mode(mode_graphics);
    run_title_intro();
    menu_loop();
}
