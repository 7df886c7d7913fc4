// The data tool: the game's files (menu.dat, tile.dat, maps.dat) to and from the sources people
// edit (indexed PNG sheets, one 20x20 cell per record, and a map in the Tiled editor's JSON map
// format), and the check of the faults a map maker makes in either.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "explorer/explorer.h"
#include "tiles/tiles.h"

namespace data {

// The files' layout is the game's own.
constexpr int record_bytes = tile_bytes;  // one 20x20 picture
constexpr int record_count = tile_count;  // the game reads records 0..99 of a tile file
constexpr int tile_file_bytes = record_bytes * record_count;
constexpr int cell_side = tile_size;
constexpr int sheet_columns = 10;  // record k at sheet cell (k mod 10, k div 10)
constexpr int sheet_side = cell_side * sheet_columns;
constexpr int map_side = map_size;
constexpr int map_file_bytes = map_record_bytes;  // the game reads the first map of maps.dat
static_assert(map_record_bytes == map_cells);

// A position worked out in int from the layout (a record, a cell, a pixel), as the index that
// containers take. The layout keeps every one of them in range; a negative one is a fault in
// the tool itself, and stops it here rather than wrapping round into a huge index.
constexpr std::size_t to_index(int position) {
    if (position < 0) throw std::out_of_range("a negative position: " + std::to_string(position));
    return static_cast<std::size_t>(position);
}
// Where byte i of record k lies in a tile file.
constexpr std::size_t record_offset(int k, int i) {
    return to_index(k * record_bytes + i);
}

// Where the explorer puts the player, and the cells the player may reach without the view
// running off the map: the player's place in the view at the entry view and at the view's
// limits.
constexpr int start_column = entry_view_x + player_view_column;
constexpr int start_row = entry_view_y + player_view_row;
constexpr int reach_left = view_x_lowest + player_view_column;
constexpr int reach_right = view_x_highest + player_view_column;
constexpr int reach_top = view_y_lowest + player_view_row;
constexpr int reach_bottom = view_y_highest + player_view_row;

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
// The three files and their sources, one row of `items` each, in the order the commands take
// them.

// A run of a sheet's records, first..last, and the colours each may rely on where the game shows
// it: 0 (transparent in sprites, black in map tiles), every entry from `lowest` up, and the
// extras the game lights on purpose. Entries below 32 change with the title effects and the
// menu; the explorer replaces 32..49.
struct ColourRule {
    int first, last;
    int lowest;
    std::vector<int> extras;
    const char* purpose;
    const char* allowed;
};

// A tile file is edited as a PNG sheet, the map as a Tiled map.
enum class Form { sheet, map };

struct Item {
    const char* data_name;    // menu.dat: the file the game reads
    const char* source_name;  // menu.png: the file a map maker edits
    Form form;
    std::size_t data_bytes;  // what the game reads of the data file
    const char* layout;      // those bytes in words: "100 records of 400 bytes"
    // A sheet's palette, the DAC where its pictures are shown, and the colours its records may
    // use; none for the map.
    const Palette& (*palette)();
    std::span<const ColourRule> colour_rules;
};
extern const std::array<Item, 3> items;

// A tile file's 100 records as a 200x200 indexed PNG in the given palette.
std::vector<uint8_t> encode_sheet(const std::vector<uint8_t>& records, const Palette& palette);

struct Sheet {
    std::vector<uint8_t> records;  // 40000 bytes, record k at 400 k
    std::vector<Rgb> palette;      // as the PNG holds it
};
// Reads a 200x200 indexed PNG without transparency; name is the file's name for the fault.
Sheet decode_sheet(const std::vector<uint8_t>& png, const std::string& name);

// A 4096-byte map as a Tiled JSON map with the tile sheet as its tileset.
std::string encode_tiled_map(const std::vector<uint8_t>& map);
// The map of a Tiled JSON map: its one tile layer, cell code = tile id - the tileset's firstgid.
std::vector<uint8_t> decode_tiled_map(const std::string& text, const std::string& name);

// ---------------------------------------------------------------------------------------------
// The check: each fault as one line.

// Artwork colours that the game does not keep stable where the record is shown.
std::vector<std::string> check_records(const Item& item, const std::vector<uint8_t>& records,
                                       const std::string& name, bool sheet_coordinates);
// A sheet whose palette is not the game's: its indices no longer show as painted. No fault,
// or the one fault that says how the palette differs.
std::vector<std::string> check_sheet_palette(const Item& item, const std::vector<Rgb>& palette,
                                             const std::string& name);
// Codes that are not tiles, a blocked start cell, and reachable cells beyond the enclosure.
std::vector<std::string> check_map(const std::vector<uint8_t>& map, const std::string& name);
// A Tiled JSON map, read once: a Fault where decode_tiled_map has one, else check_map's faults
// and the tiles whose `blocked` mark in the map's tileset differs from the game's blocked
// tiles. A tileset kept in a file of its own cannot be compared, which a line in notes says.
std::vector<std::string> check_tiled_map(const std::string& text, const std::string& name,
                                         std::vector<std::string>& notes);
// Whether the explorer stops the player at a cell of this code.
bool blocked_code(uint8_t code);

// ---------------------------------------------------------------------------------------------
// The commands. Nothing is written unless every input is sound, and then all the outputs are
// written or none of them. Notes are lines about what the game does not read (the end of a long
// data file); they are not faults.

void pack(const std::filesystem::path& sources, const std::filesystem::path& out);
std::vector<std::string> unpack(const std::filesystem::path& dir, const std::filesystem::path& out);
struct CheckReport {
    std::vector<std::string> checked;  // the files looked at
    std::vector<std::string> faults;
    std::vector<std::string> notes;
};
CheckReport check(const std::filesystem::path& dir);

// One file a command writes: its name in the output folder, and its bytes.
struct Output {
    std::string name;
    std::string bytes;
};
// Writes the files into the folder out (made if missing), all of them or none, as the game
// writes its outputs: through a link to what it leads to, with the mode of the file replaced.
// Refused before a byte is written: something other than a file in the way, and two of the
// files, or one of them and one of the inputs, that are the same file.
void write_outputs(const std::filesystem::path& out, const std::vector<Output>& files,
                   const std::vector<std::filesystem::path>& inputs);

}  // namespace data
