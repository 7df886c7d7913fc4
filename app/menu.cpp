// The three menu sprites and their highlight colours.
#include "app/app.h"
#include "display/display.h"
#include "tiles/tiles.h"

namespace {

struct MenuEntry {
    int16_t choice, x, tile, selected_tile;
};

constexpr MenuEntry entries[] = {{120, 115, 87, 88}, {140, 150, 89, 90}, {160, 180, 91, 92}};
constexpr int16_t menu_y = 90;

}  // namespace

void draw_menu() {
    for (const MenuEntry& e : entries)
        if (e.choice != menu_choice) draw_sprite(e.tile, e.x, menu_y);
    for (const MenuEntry& e : entries)
        if (e.choice == menu_choice) draw_sprite(e.selected_tile, e.x, menu_y);
    // The highlight is dimmer while the quit entry is selected.
    const int16_t red = menu_choice == 160 ? 43 : 63;
    set_dac_entry(12, red, 0, 0);
    set_dac_entry(5, red, 30, 30);
}
