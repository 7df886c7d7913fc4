// The map as a Tiled JSON map: one 64x64 tile layer over the tile sheet, tile id = code. The map
// also carries guides for the map maker (start cell, the player's limit) that packing ignores.
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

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
            text += std::to_string(map[to_index(r * map_side + c)] + first_gid);
            if (r < map_side - 1 || c < map_side - 1) text += ",";
        }
    }
    return text + "]";
}

std::string where(const std::string& name, int cell) {
    return name + " cell (" + std::to_string(cell % map_side) + ", " +
           std::to_string(cell / map_side) + ")";
}

constexpr int depth_limit = 64;  // Tiled's own maps nest a dozen deep at most
constexpr std::size_t excerpt_limit = 40;
constexpr std::size_t message_limit = 160;
constexpr int64_t gid_limit = ~flip_bits;  // the largest tile id a cell can name

// At most `limit` bytes of text, cut short where a character starts.
std::string cut(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t at = limit - 3;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return text.substr(0, at) + "...";
}

// A number that is not held as a whole number, said in words: its digits would be the
// library's rounding, not what the map maker wrote.
std::string number_in_words(double value) {
    if (std::fabs(value) >= 0x1p63) return "a number too large for any map";
    if (std::trunc(value) != value) return "a number with a fraction";
    return "a whole number written with a decimal point or exponent";
}

// A value as the map maker would find it in the file, short and on one line; arrays and
// objects are named, never printed.
std::string excerpt(const json& value) {
    if (value.is_array()) return value.empty() ? "[]" : "an array";
    if (value.is_object()) return value.empty() ? "{}" : "an object";
    if (value.is_number_float()) return number_in_words(value.get<double>());
    return cut(value.dump(-1, ' ', false, json::error_handler_t::replace), excerpt_limit);
}

// "firstgid 0", or "firstgid, a number with a fraction," where the value is said in words.
std::string labelled(const std::string& label, const json& value) {
    return value.is_number_float() ? label + ", " + excerpt(value) + ","
                                   : label + " " + excerpt(value);
}

// The JSON library's message without its "[json.exception...] " prefix.
std::string library_message(const json::exception& e) {
    const std::string what = e.what();
    const std::size_t at = what.find("] ");
    return cut(at == std::string::npos ? what : what.substr(at + 2), message_limit);
}

// How deep the values lie, up to the first one too deep or the first fault in the text (which
// the parse after it reports in the library's words). Counted on a pass of its own: the
// library's parser callback rescans an object's parent at its end, quadratic in a long list.
class DepthGauge : public nlohmann::json_sax<json> {
  public:
    bool too_deep = false;

    bool null() override { return fits(); }
    bool boolean(bool) override { return fits(); }
    bool number_integer(number_integer_t) override { return fits(); }
    bool number_unsigned(number_unsigned_t) override { return fits(); }
    bool number_float(number_float_t, const string_t&) override { return fits(); }
    bool string(string_t&) override { return fits(); }
    bool binary(binary_t&) override { return fits(); }
    bool key(string_t&) override { return fits(); }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) override {
        return false;
    }

  private:
    int depth = 0;  // the arrays and objects open around the next value

    bool fits() {
        too_deep = depth > depth_limit;
        return !too_deep;
    }
    bool open() {
        if (!fits()) return false;
        ++depth;
        return true;
    }
    bool close() {
        --depth;
        return true;
    }
};

// A deep value would take the stack with it wherever it is copied or printed, so nesting is
// refused before the parse that builds the values.
json parse_map(const std::string& text, const std::string& name) {
    try {
        DepthGauge gauge;
        json::sax_parse(text, &gauge);
        if (gauge.too_deep)
            throw Fault(name + ": values nested more than " + std::to_string(depth_limit) +
                        " deep; not a Tiled map");
        return json::parse(text);
    } catch (const json::parse_error& e) {
        throw Fault(name + ": not a JSON file: " + library_message(e));
    } catch (const json::out_of_range& e) {
        throw Fault(name + ": a number beyond any in a Tiled map: " + library_message(e));
    } catch (const json::exception& e) {
        throw Fault(name + ": not a readable JSON file: " + library_message(e));
    }
}

const json& member(const json& object, const char* key, const std::string& context) {
    if (!object.is_object() || !object.contains(key))
        throw Fault(context + " has no \"" + key + "\"");
    return object[key];
}

const json* find(const json& object, const char* key) {
    return object.is_object() && object.contains(key) ? &object[key] : nullptr;
}

// A member that is a text when it is there; "" when it is not.
std::string text_member(const json& object, const char* key, const std::string& context) {
    const json* value = find(object, key);
    if (!value) return "";
    if (!value->is_string())
        throw Fault(context + ": \"" + key + "\" is " + excerpt(*value) + ", not a text");
    return value->get<std::string>();
}

// A whole number in lowest..highest (highest >= 0), compared before any arithmetic: the
// library holds a number as signed or unsigned 64 bits.
std::optional<int64_t> whole_in(const json& value, int64_t lowest, int64_t highest) {
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(highest)) return std::nullopt;
        const int64_t v = static_cast<int64_t>(u);
        return v >= lowest ? std::optional<int64_t>(v) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        return v >= lowest && v <= highest ? std::optional<int64_t>(v) : std::nullopt;
    }
    return std::nullopt;
}

// A map or its tile layer that is not 64x64 cells, named with both of its numbers.
void require_map_size(const std::string& context, const char* what, const json& width,
                      const json& height) {
    if (whole_in(width, map_side, map_side) && whole_in(height, map_side, map_side)) return;
    if (width.is_number_float() || height.is_number_float())
        throw Fault(context + ": the " + what + "'s width is " + excerpt(width) +
                    " and its height " + excerpt(height) + "; the game's map is 64x64 cells");
    throw Fault(context + ": the " + what + " is " + excerpt(width) + "x" + excerpt(height) +
                " cells, not 64x64");
}

// "0, 1, 3, 11..18": the codes in order, runs of three or more as a span.
std::string code_list(const std::vector<int>& codes) {
    std::string text;
    for (std::size_t i = 0; i < codes.size();) {
        std::size_t j = i;
        while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1)
            ++j;
        if (!text.empty()) text += ", ";
        if (j - i >= 2) {
            text += std::to_string(codes[i]) + ".." + std::to_string(codes[j]);
            i = j + 1;
        } else {
            text += std::to_string(codes[i]);
            ++i;
        }
    }
    return text;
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

namespace {

// What decode_tiled_map returns, from the values parsed.
std::vector<uint8_t> map_cells(const json& root, const std::string& name) {
    if (!root.is_object()) throw Fault(name + ": not a Tiled map");
    if (root.contains("infinite") && root["infinite"] == true)
        throw Fault(name + ": an infinite map; the game's map is a fixed 64x64 map");
    require_map_size(name, "map", member(root, "width", name), member(root, "height", name));

    const json& tilesets = member(root, "tilesets", name);
    if (!tilesets.is_array() || tilesets.size() != 1)
        throw Fault(name + ": " + std::to_string(tilesets.is_array() ? tilesets.size() : 0) +
                    " tilesets; the map draws from one, the tile sheet");
    const json& first_gid_value = member(tilesets[0], "firstgid", name + " tileset");
    const std::optional<int64_t> first = whole_in(first_gid_value, 1, gid_limit);
    if (!first)
        throw Fault(name + " tileset: " + labelled("firstgid", first_gid_value) +
                    " is not a tile id (1.." + std::to_string(gid_limit) + ")");

    const json& layers = member(root, "layers", name);
    const json* tile_layer = nullptr;
    int tile_layers = 0;
    if (layers.is_array())
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (text_member(layers[i], "type", name + " layer " + std::to_string(i + 1)) ==
                "tilelayer") {
                tile_layer = &layers[i];
                ++tile_layers;
            }
    if (tile_layers != 1)
        throw Fault(name + ": " + std::to_string(tile_layers) +
                    " tile layers; the game's map is one layer");
    const std::string layer_name =
        name + " layer " + excerpt(text_member(*tile_layer, "name", name + " tile layer"));
    if (tile_layer->contains("encoding") && (*tile_layer)["encoding"] != "csv")
        throw Fault(layer_name +
                    ": the cells are stored encoded; set the map's tile layer format to CSV");
    if (tile_layer->contains("chunks")) throw Fault(layer_name + ": stored in chunks, not 64x64");
    // The cells go row by row into a 64x64 map, so 4096 cells in other rows would be another map.
    require_map_size(layer_name, "layer", member(*tile_layer, "width", layer_name),
                     member(*tile_layer, "height", layer_name));
    const json& cells = member(*tile_layer, "data", layer_name);
    if (!cells.is_array() || cells.size() != static_cast<std::size_t>(map_file_bytes))
        throw Fault(layer_name + ": " + std::to_string(cells.is_array() ? cells.size() : 0) +
                    " cells, not 4096");

    std::vector<uint8_t> map(map_file_bytes);
    for (int i = 0; i < map_file_bytes; ++i) {
        const json& cell = cells[to_index(i)];
        const std::optional<int64_t> gid = whole_in(cell, 0, UINT32_MAX);
        if (!gid) throw Fault(where(name, i) + ": " + excerpt(cell) + " is not a tile id");
        if (*gid == 0) throw Fault(where(name, i) + ": the cell is empty; every cell needs a tile");
        if ((*gid & flip_bits) != 0)
            throw Fault(where(name, i) +
                        ": the tile is flipped or rotated; the game draws tiles only as they are");
        const int64_t code = *gid - *first;
        if (code < 0 || code > 255)
            throw Fault(where(name, i) + ": tile " + std::to_string(*gid) +
                        " is beyond the 256 codes a map cell holds");
        map[to_index(i)] = static_cast<uint8_t>(code);
    }
    return map;
}

// What check_tiled_map adds to check_map's faults.
std::vector<std::string> tileset_faults(const json& root, const std::string& name,
                                        std::vector<std::string>& notes) {
    const std::string context = name + " tileset";
    const json* tilesets = find(root, "tilesets");
    if (!tilesets || !tilesets->is_array() || tilesets->size() != 1) return {};  // not packed
    const json& tileset = (*tilesets)[0];
    if (const json* source = find(tileset, "source")) {
        notes.push_back(context + " is kept in a file of its own (" + excerpt(*source) +
                        "); its blocked marks were not compared with the game's blocked tiles");
        return {};
    }
    std::vector<bool> marked(record_count, false);
    const json* tiles = find(tileset, "tiles");
    if (tiles && !tiles->is_array())
        return {context + ": \"tiles\" is " + excerpt(*tiles) + ", not a list of tiles"};
    if (tiles)
        for (const json& tile : *tiles) {
            const json& id_value = member(tile, "id", context + " tile");
            const std::optional<int64_t> id = whole_in(id_value, 0, record_count - 1);
            if (!id)
                return {context + ": " + labelled("tile", id_value) +
                        " is not one of the sheet's " + std::to_string(record_count) + " tiles"};
            const json* properties = find(tile, "properties");
            if (!properties) continue;
            if (!properties->is_array())
                return {context + " tile " + std::to_string(*id) + ": \"properties\" is " +
                        excerpt(*properties) + ", not a list of properties"};
            for (const json& property : *properties) {
                if (!property.is_object() || !property.contains("name") ||
                    property["name"] != "blocked")
                    continue;
                const json* value = find(property, "value");
                if (!value || !value->is_boolean())
                    return {context + " tile " + std::to_string(*id) + ": blocked is " +
                            (value ? excerpt(*value) : "without a value") + ", not true or false"};
                marked[static_cast<std::size_t>(*id)] = value->get<bool>();
            }
        }

    // The marks only show the game's list; a mark that differs would mislead the map maker.
    std::vector<int> blocked;
    std::string differ;
    int count = 0;
    for (int id = 0; id < record_count; ++id) {
        const bool game = blocked_code(static_cast<uint8_t>(id));
        if (game) blocked.push_back(id);
        if (game == marked[to_index(id)]) continue;
        if (++count <= 8)
            differ += (differ.empty() ? "" : ", ") + std::to_string(id) +
                      (game ? " is not marked" : " is marked");
    }
    if (count == 0) return {};
    if (count > 8) differ += ", and " + std::to_string(count - 8) + " more";
    return {context + ": the blocked marks differ from the game's blocked tiles: " + differ +
            "; the game stops the player on tiles " + code_list(blocked) +
            " whatever the marks say, so mark exactly these"};
}

}  // namespace

std::vector<uint8_t> decode_tiled_map(const std::string& text, const std::string& name) {
    return map_cells(parse_map(text, name), name);
}

std::vector<std::string> check_tiled_map(const std::string& text, const std::string& name,
                                         std::vector<std::string>& notes) {
    const json root = parse_map(text, name);
    std::vector<std::string> faults = check_map(map_cells(root, name), name);
    const std::vector<std::string> marks = tileset_faults(root, name, notes);
    faults.insert(faults.end(), marks.begin(), marks.end());
    return faults;
}

}  // namespace data
