// The data tool: the game's files (menu.dat, tile.dat, maps.dat) to and from the sources people
// edit (indexed PNG sheets, one 20x20 cell per record, and a map in the Tiled editor's JSON map
// format), and the check of the faults a map maker makes in either.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace data {

constexpr int record_bytes = 400;  // one 20x20 picture
constexpr int record_count = 100;  // the game reads records 0..99 of a tile file
constexpr int tile_file_bytes = record_bytes * record_count;
constexpr int cell_side = 20;
constexpr int sheet_columns = 10;  // record k at sheet cell (k mod 10, k div 10)
constexpr int sheet_side = cell_side * sheet_columns;
constexpr int map_side = 64;
constexpr int map_file_bytes = map_side * map_side;  // maps.dat holds the one map the game reads

// Where the explorer puts the player, and the cells the player may reach without the view
// running off the map.
constexpr int start_column = 18, start_row = 13;
constexpr int reach_left = 7, reach_right = 57, reach_top = 4, reach_bottom = 59;

// What went wrong, as one line that names the file, the record or cell, and the fault.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Palettes: the colours the game shows each sheet's pictures in, as DAC levels 0..63.

using Levels = std::array<uint8_t, 3>;
using Palette = std::array<Levels, 256>;
using Rgb = std::array<uint8_t, 3>;  // 8-bit colour as a picture file holds it

// menu.dat: the DAC on the title screen.
const Palette& title_palette();
// tile.dat: the DAC in the map explorer.
const Palette& explorer_palette();

// ---------------------------------------------------------------------------------------------
// The three files and their sources

enum class Item { menu, tile, maps };
constexpr std::array<Item, 3> all_items{Item::menu, Item::tile, Item::maps};

const char* data_name(Item item);    // menu.dat, tile.dat, maps.dat
const char* source_name(Item item);  // menu.png, tile.png, maps.json
std::size_t data_bytes(Item item);
const Palette& sheet_palette(Item item);

// A tile file's 100 records as a 200x200 indexed PNG in the given palette.
std::vector<uint8_t> encode_sheet(const std::vector<uint8_t>& records, const Palette& palette);

struct Sheet {
    std::vector<uint8_t> records;  // 40000 bytes, record k at 400 k
    std::vector<Rgb> palette;      // as the PNG holds it
};
// Reads a 200x200 indexed PNG; name is the file's name for the fault.
Sheet decode_sheet(const std::vector<uint8_t>& png, const std::string& name);

// A 4096-byte map as a Tiled JSON map with the tile sheet as its tileset.
std::string encode_tiled_map(const std::vector<uint8_t>& map);
// The map of a Tiled JSON map: its one tile layer, cell code = tile id - the tileset's firstgid.
std::vector<uint8_t> decode_tiled_map(const std::string& text, const std::string& name);

// ---------------------------------------------------------------------------------------------
// The check: each fault as one line.

// Artwork colours that the game does not keep stable where the record is shown.
std::vector<std::string> check_records(Item item, const std::vector<uint8_t>& records,
                                       const std::string& name, bool sheet_coordinates);
// A sheet whose palette is not the game's: its indices no longer show as painted.
std::vector<std::string> check_sheet_palette(Item item, const std::vector<Rgb>& palette,
                                             const std::string& name);
// Codes that are not tiles, a blocked start cell, and reachable cells beyond the enclosure.
std::vector<std::string> check_map(const std::vector<uint8_t>& map, const std::string& name);
// Whether the explorer stops the player at a cell of this code.
bool blocked_code(uint8_t code);

// ---------------------------------------------------------------------------------------------
// The commands. Nothing is written unless every input is sound.

void pack(const std::filesystem::path& sources, const std::filesystem::path& out);
void unpack(const std::filesystem::path& dir, const std::filesystem::path& out);
struct CheckReport {
    std::vector<std::string> checked;  // the files looked at
    std::vector<std::string> faults;
};
CheckReport check(const std::filesystem::path& dir);

}  // namespace data
