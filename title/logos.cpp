// The sprite logos of the intro and the title picture, all taken from the menu tile bank.
#include <cstddef>

#include "display/display.h"
#include "tiles/tiles.h"
#include "title/title.h"

namespace {

// One 20x20 tile of a picture. Neighbours in a row stand 20 apart in x, so their images meet
// without a gap or an overlap.
struct Placement {
    int16_t tile, x, y;  // draw_sprite arguments: the picture lands at (x, y + 40)
};

// The array is taken by reference so that n follows from the table; a row added to a table is
// drawn without a count to update.
template <std::size_t n>
void draw_all(const Placement (&sprites)[n]) {
    for (const Placement& p : sprites)
        draw_sprite(p.tile, p.x, p.y);
}

constexpr Placement first_logo[] = {{80, 120, 50}, {81, 140, 50}, {82, 160, 50}};
constexpr Placement second_logo[] = {{83, 110, 50}, {84, 130, 50}, {85, 150, 50}, {86, 170, 50}};
// Six tiles cover columns 100 to 219, centred on the 320-pixel page, and rows 90 to 109.
constexpr Placement reveal_0[] = {{65, 100, 50}, {66, 120, 50}, {67, 140, 50},
                                  {68, 160, 50}, {69, 180, 50}, {70, 200, 50}};
constexpr Placement reveal_1[] = {{71, 120, 50}, {72, 140, 50}, {73, 160, 50}, {74, 180, 50}};
constexpr Placement reveal_2[] = {{75, 135, 51}, {76, 155, 51}, {77, 175, 51}};
constexpr Placement reveal_3[] = {{78, 140, 53}, {79, 160, 53}};
// The same tiles as the title picture, but with 94 at the left end of a single row.
constexpr Placement reveal_4[] = {{94, 100, 50}, {95, 120, 50}, {96, 140, 50},
                                  {97, 160, 50}, {98, 180, 50}, {99, 200, 50}};
// Tile 94 stands above the row of 95..99.
constexpr Placement title_sprites[] = {{94, 112, -20}, {95, 112, 0}, {96, 132, 0},
                                       {97, 152, 0},   {98, 172, 0}, {99, 192, 0}};

// The black background flashes white ten times in one second.
void background_flashes() {
    for (int n = 0; n < 10; ++n) {
        set_dac_entry(0, 63, 63, 63);
        delay_ms(50);
        set_dac_entry(0, 0, 0, 0);
        delay_ms(50);
    }
}

}  // namespace

void draw_first_logo() {
    draw_all(first_logo);
}

void draw_second_logo() {
    draw_all(second_logo);
}

// Colour 0 is skipped, so the backdrop lines drawn before this show through. With the added 40,
// tile 94 lands on row 20 and the others on row 40.
void draw_title_sprites() {
    draw_all(title_sprites);
}

void logo_reveal(int16_t type) {
    clear_screen(0);
    reveal_rain();
    switch (type) {
        case 0:
            // No line_colours_off here: second_part has called it just before type 0, so the rain
            // is already drawn in black.
            draw_all(reveal_0);
            logo_flash();
            break;
        case 1:
            line_colours_off();
            draw_all(reveal_1);
            logo_flash();
            break;
        case 2:
            line_colours_off();
            draw_all(reveal_2);
            logo_flash();
            break;
        case 3:
            line_colours_off();
            draw_all(reveal_3);
            logo_flash();
            break;
        case 4:
            line_colours_off();
            draw_all(reveal_4);
            // Flashes entry 0, which the page was cleared to, instead of the entries logo_flash
            // uses.
            background_flashes();
            break;
        default:
            break;
    }
    // Clearing comes first, so the logo is gone before entry 31 turns white again for the next
    // stage.
    clear_screen(0);
    set_dac_entry(16, 0, 0, 0);
    set_dac_entry(31, 63, 63, 63);
    set_dac_entry(30, 0, 0, 0);
    set_dac_entry(29, 0, 0, 0);
}
