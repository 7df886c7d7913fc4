// The game's three files, one row each: their names and the names of their sources, what the
// game reads of each, and for the sheets the palette they are painted in and the colours each
// record may rely on where the game shows it.
#include "tools/data.h"

namespace data {

namespace {

const ColourRule menu_rules[] = {
    {10, 10, 50, {}, "the player, shown in the explorer's colours", "0 and 50..255"},
    {65, 79, 32, {29, 30, 31}, "a reveal stage", "0, 29..31 (the logo flash) and 32..255"},
    {80, 86, 32, {}, "a logo", "0 and 32..255"},
    {87, 87, 32, {}, "a menu entry", "0 and 32..255"},
    {88,
     88,
     32,
     {5, 12},
     "a selected menu entry",
     "0, 5 and 12 (the menu's highlight) and 32..255"},
    {89, 89, 32, {}, "a menu entry", "0 and 32..255"},
    {90,
     90,
     32,
     {5, 12},
     "a selected menu entry",
     "0, 5 and 12 (the menu's highlight) and 32..255"},
    {91, 91, 32, {}, "a menu entry", "0 and 32..255"},
    {92,
     92,
     32,
     {5, 12},
     "a selected menu entry",
     "0, 5 and 12 (the menu's highlight) and 32..255"},
    {94, 99, 32, {}, "the title", "0 and 32..255"},
};

const ColourRule tile_rules[] = {
    {0, record_count - 1, 32, {}, "a map tile", "0, 32..246, and 247..255 to glow"},
};

}  // namespace

const std::array<Item, 3> items = {{
    {"menu.dat", "menu.png", Form::sheet, tile_file_bytes, "100 records of 400 bytes",
     title_palette, menu_rules},
    {"tile.dat", "tile.png", Form::sheet, tile_file_bytes, "100 records of 400 bytes",
     explorer_palette, tile_rules},
    {"maps.dat", "maps.json", Form::map, map_file_bytes, "one map of 64x64 cells", nullptr, {}},
}};

}  // namespace data
