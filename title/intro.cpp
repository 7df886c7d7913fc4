// The title intro: the palette, the effects of its two parts, and the title screen that both
// the full and the cut-short way end on.
#include "app/app.h"
#include "display/display.h"
#include "font/font.h"
#include "title/title.h"

namespace {

// The part that a key can cut short. Keys are only looked at here: the menu loop reads them.
bool first_part_cut_short() {
    if (key_pressed()) return true;
    line_rain();
    if (key_pressed()) return true;
    draw_first_logo();
    if (key_pressed()) return true;
    delay_ms(1000);
    return key_pressed() != 0;
}

// From here on the intro always plays to the end.
void second_part() {
    green_pulse();
    line_rain();
    draw_second_logo();
    grey_steps();
    line_colours_off();
    for (int16_t type = 0; type <= 3; ++type)
        logo_reveal(type);
    delay_ms(500);
    logo_reveal(4);
}

// Line i runs from a random point of the top row (x up to 999 wraps onto rows 1..3) to (i, i),
// also far below the page, where the window wraps it. pen_colour and glow_timer serve as the
// running colour and end row, as they always have; glow_timer is left at 520.
void backdrop_lines() {
    pen_colour = 16;
    glow_timer = 0;
    for (int16_t i = 0; i <= 519; ++i) {
        const int16_t x = random_scaled(1000);
        draw_line(x, 0, i, glow_timer, static_cast<uint8_t>(pen_colour));
        pen_colour = static_cast<int16_t>(pen_colour + 1);
        if (pen_colour > 29) pen_colour = 16;
        glow_timer = static_cast<int16_t>(glow_timer + 1);
    }
}

void title_screen() {
    seed_random();
    clear_screen(16);
    backdrop_lines();
    palette_sweep(3);
    draw_version_line();
    menu_choice = 120;
    draw_title_sprites();
    draw_menu();
}

}  // namespace

void draw_version_line() {
    set_pen_colour(4);
    set_pen_position(240, 180);
    draw_text("Version 0.5");
    set_pen_position(240, 190);
    draw_text("1997 Vivazez");
}

void run_title_intro() {
    build_title_palette();
    save_base_palette();
    save_resume_palette();
    if (first_part_cut_short()) {
        // Entries 0..15 stay black from the fade until something rewrites them.
        fade_out();
        clear_screen(0);
        restore_resume_palette();
    } else {
        second_part();
    }
    title_screen();
}
