// The map as a Tiled JSON map: one 64x64 tile layer over the tile sheet, tile id = code. The map
// also carries guides for the map maker (start cell, the player's limit) that packing ignores.
#include <nlohmann/json.hpp>

#include "tools/data.h"

namespace data {

namespace {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

constexpr uint32_t first_gid = 1;  // Tiled's gid 0 is an empty cell
constexpr uint32_t flip_bits = 0xF0000000u;

ordered_json property(const char* name, bool value) {
    return ordered_json{{"name", name}, {"type", "bool"}, {"value", value}};
}

ordered_json tileset() {
    ordered_json tiles = ordered_json::array();
    for (int code = 0; code < record_count; ++code)
        if (blocked_code(static_cast<uint8_t>(code)))
            tiles.push_back({{"id", code}, {"properties", {property("blocked", true)}}});
    return {{"firstgid", first_gid},
            {"name", "tile"},
            {"image", "tile.png"},
            {"imagewidth", sheet_side},
            {"imageheight", sheet_side},
            {"tilewidth", cell_side},
            {"tileheight", cell_side},
            {"columns", sheet_columns},
            {"tilecount", record_count},
            {"margin", 0},
            {"spacing", 0},
            {"tiles", tiles}};
}

ordered_json rectangle(int id, const char* name, int column, int row, int columns, int rows) {
    return {{"id", id},
            {"name", name},
            {"type", ""},
            {"x", column * cell_side},
            {"y", row * cell_side},
            {"width", columns * cell_side},
            {"height", rows * cell_side},
            {"rotation", 0},
            {"visible", true}};
}

// Tiled's own layout, but the cells one map row to a line, so that edits show as small diffs.
std::string rows_of_cells(const std::vector<uint8_t>& map) {
    std::string text = "[";
    for (int r = 0; r < map_side; ++r) {
        text += "\n";
        for (int c = 0; c < map_side; ++c) {
            text += std::to_string(map[static_cast<std::size_t>(r * map_side + c)] + first_gid);
            if (r < map_side - 1 || c < map_side - 1) text += ",";
        }
    }
    return text + "]";
}

std::string where(const std::string& name, int cell) {
    return name + " cell (" + std::to_string(cell % map_side) + ", " +
           std::to_string(cell / map_side) + ")";
}

const json& member(const json& object, const char* key, const std::string& context) {
    if (!object.is_object() || !object.contains(key))
        throw Fault(context + " has no \"" + key + "\"");
    return object[key];
}

int64_t whole_number(const json& value, const std::string& context) {
    if (!value.is_number_integer()) throw Fault(context + " is not a whole number");
    return value.get<int64_t>();
}

}  // namespace

std::string encode_tiled_map(const std::vector<uint8_t>& map) {
    const char* cells_marker = "@CELLS@";
    ordered_json layer = {{"id", 1},
                          {"name", "map"},
                          {"type", "tilelayer"},
                          {"width", map_side},
                          {"height", map_side},
                          {"x", 0},
                          {"y", 0},
                          {"opacity", 1},
                          {"visible", true},
                          {"data", cells_marker}};
    ordered_json guides = {
        {"id", 2},
        {"name", "guides (not packed)"},
        {"type", "objectgroup"},
        {"draworder", "topdown"},
        {"x", 0},
        {"y", 0},
        {"opacity", 1},
        {"visible", true},
        {"objects",
         {rectangle(1, "start", start_column, start_row, 1, 1),
          rectangle(2, "the player's limit", reach_left, reach_top, reach_right - reach_left + 1,
                    reach_bottom - reach_top + 1)}}};
    ordered_json root = {{"type", "map"},
                         {"version", "1.10"},
                         {"orientation", "orthogonal"},
                         {"renderorder", "right-down"},
                         {"infinite", false},
                         {"width", map_side},
                         {"height", map_side},
                         {"tilewidth", cell_side},
                         {"tileheight", cell_side},
                         {"nextlayerid", 3},
                         {"nextobjectid", 3},
                         {"compressionlevel", -1},
                         {"tilesets", {tileset()}},
                         {"layers", {layer, guides}}};
    std::string text = root.dump(1);
    const std::string quoted = std::string("\"") + cells_marker + "\"";
    text.replace(text.find(quoted), quoted.size(), rows_of_cells(map));
    return text + "\n";
}

std::vector<uint8_t> decode_tiled_map(const std::string& text, const std::string& name) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        const std::size_t at = what.find("parse error");
        throw Fault(name +
                    ": not a JSON file: " + (at == std::string::npos ? what : what.substr(at)));
    }
    if (!root.is_object()) throw Fault(name + ": not a Tiled map");
    if (root.contains("infinite") && root["infinite"] == true)
        throw Fault(name + ": an infinite map; the game's map is a fixed 64x64 map");
    const int64_t width = whole_number(member(root, "width", name), name + " width");
    const int64_t height = whole_number(member(root, "height", name), name + " height");
    if (width != map_side || height != map_side)
        throw Fault(name + ": the map is " + std::to_string(width) + "x" + std::to_string(height) +
                    " cells, not 64x64");

    const json& tilesets = member(root, "tilesets", name);
    if (!tilesets.is_array() || tilesets.size() != 1)
        throw Fault(name + ": " + std::to_string(tilesets.is_array() ? tilesets.size() : 0) +
                    " tilesets; the map draws from one, the tile sheet");
    const int64_t first = whole_number(member(tilesets[0], "firstgid", name + " tileset"),
                                       name + " tileset firstgid");

    const json& layers = member(root, "layers", name);
    const json* tile_layer = nullptr;
    int tile_layers = 0;
    if (layers.is_array())
        for (const json& layer : layers)
            if (layer.is_object() && layer.value("type", "") == "tilelayer") {
                tile_layer = &layer;
                ++tile_layers;
            }
    if (tile_layers != 1)
        throw Fault(name + ": " + std::to_string(tile_layers) +
                    " tile layers; the game's map is one layer");
    const std::string layer_name = name + " layer \"" + tile_layer->value("name", "") + "\"";
    if (tile_layer->contains("encoding") && (*tile_layer)["encoding"] != "csv")
        throw Fault(layer_name +
                    ": the cells are stored encoded; set the map's tile layer format to CSV");
    if (tile_layer->contains("chunks")) throw Fault(layer_name + ": stored in chunks, not 64x64");
    const json& cells = member(*tile_layer, "data", layer_name);
    if (!cells.is_array() || cells.size() != static_cast<std::size_t>(map_file_bytes))
        throw Fault(layer_name + ": " + std::to_string(cells.is_array() ? cells.size() : 0) +
                    " cells, not 4096");

    std::vector<uint8_t> map(map_file_bytes);
    for (int i = 0; i < map_file_bytes; ++i) {
        const json& cell = cells[static_cast<std::size_t>(i)];
        if (!cell.is_number_unsigned() || cell.get<uint64_t>() > UINT32_MAX)
            throw Fault(where(name, i) + ": " + cell.dump() + " is not a tile");
        const uint64_t gid = cell.get<uint64_t>();
        if (gid == 0) throw Fault(where(name, i) + ": the cell is empty; every cell needs a tile");
        if (gid & flip_bits)
            throw Fault(where(name, i) +
                        ": the tile is flipped or rotated; the game draws tiles only as they are");
        const int64_t code = static_cast<int64_t>(gid) - first;
        if (code < 0 || code > 255)
            throw Fault(where(name, i) + ": tile " + std::to_string(gid) +
                        " is beyond the 256 codes a map cell holds");
        map[static_cast<std::size_t>(i)] = static_cast<uint8_t>(code);
    }
    return map;
}

}  // namespace data
