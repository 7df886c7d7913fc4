// The data tool: game files to sources and back byte for byte, the sheets' layout and palettes,
// the Tiled map, and the check's faults, each shown in a small fixture.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "tests/support/files.h"
#include "tools/data.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// A tool that waits for ever (on a pipe, say) fails the test instead of holding it.
RunResult run_tool(const std::string& arguments) {
    return run_data_tool(arguments);
}

const fs::path fixtures = fs::path(MANAFALL_SOURCE_DIR) / "tests" / "fixtures";

// Splits at newlines. A final newline adds no extra line, while a blank line in the middle counts
// as one: "a\n" gives one line, "a\n\n" gives two, and an empty text gives none. The tests that
// demand one line of output therefore also notice a stray blank one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    // Text after the last newline still counts as a line, so output that ends without a newline is
    // not lost.
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// The same seed gives the same bytes on any standard library, since the output sequence of mt19937
// is fixed by the standard. The cast keeps the low 8 bits of each number. A distribution class
// would not give that guarantee, as its algorithm is left to the library.
bytes random_bytes(std::size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    bytes b(size);
    for (uint8_t& v : b)
        v = static_cast<uint8_t>(random());
    return b;
}

// A small world that passes the check: plain ground in a ring of water, artwork in colours
// every record may use.
bytes fixture_map() {
    // Code 2 is open ground and code 1 is blocked. The ring covers columns 0..7 and 57..63 and
    // rows 0..4 and 59..63, which leaves columns 8..56 and rows 5..58 to walk in. The start cell
    // (18, 13) lies inside, so the tests that block it or open the ring change one thing at a
    // time.
    bytes map(4096, 2);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            if (c <= 7 || c >= 57 || r <= 4 || r >= 59) map[r * 64 + c] = 1;
    return map;
}

void write_fixture(const std::string& dir) {
    // 40000 bytes are exactly 100 records of 400, and 4096 bytes are one map, so the sizes cause
    // neither a fault nor a note. Only the three game files are written here; a test that needs
    // sheets or a Tiled map makes them itself.
    write_file(dir + "/menu.dat", bytes(40000, 60));
    write_file(dir + "/tile.dat", bytes(40000, 60));
    write_file(dir + "/maps.dat", fixture_map());
}

// An indexed PNG made the way a paint program saves one; entry `transparent`, if any, is
// fully transparent (a tRNS chunk), as an eraser leaves it.
void write_indexed_png(const std::string& path, int width, int height, int colours,
                       const data::Palette& palette, const std::function<uint8_t(int, int)>& pixel,
                       int transparent = -1) {
    // Uses libpng's simplified interface directly and not the tool's own encoder, so a test can
    // make sheets that the tool would not write: another size, another palette, fewer colours or a
    // transparent entry.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // The alpha form of the colour map is chosen only when an entry is to be transparent. With it
    // libpng writes a tRNS chunk next to the palette; without it the file has a palette and no
    // transparency at all.
    image.format = transparent < 0 ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(colours);
    const int channels = transparent < 0 ? 3 : 4;
    // Everything starts at 255, so in the four-channel form each entry is opaque until the one
    // transparent entry gets its alpha set to 0 below. The loop then overwrites the colour
    // components.
    std::vector<uint8_t> map(static_cast<std::size_t>(colours * channels), 255);
    for (int i = 0; i < colours; ++i) {
        // The palette holds 6-bit DAC levels, while a PNG stores 8-bit components. shown_level
        // widens them by repeating the top bits: 42 becomes 168 | 2 = 170, and 63 becomes 252 | 3
        // = 255. The tool's palette messages quote these 8-bit numbers.
        for (int c = 0; c < 3; ++c)
            map[static_cast<std::size_t>(i * channels + c)] =
                shown_level(palette[static_cast<std::size_t>(i)][c]);
        if (i == transparent) map[static_cast<std::size_t>(i * channels + 3)] = 0;
    }
    // One byte a pixel, holding the palette index itself, in rows from the top. The callback gets
    // column first, then row. An index must stay below the number of colours passed in.
    bytes pixels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] = pixel(x, y);
    // A row stride of 0 tells libpng that the rows follow one another without padding. A fatal
    // assertion can be used here because the function returns void.
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, map.data()), 0)
        << image.message;
}

// The sheet has the right size of 200x200, so that its colour type is what the tool objects to.
// With alpha the same 90 also fills the alpha bytes.
void write_rgb_png(const std::string& path, bool alpha = false) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 200;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    bytes pixels(200 * 200 * (alpha ? 4 : 3), 90);
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

// Every pixel of a PNG as 8-bit RGB, read by libpng on its own.
bytes rgb_pixels(const std::string& path, int& width, int& height) {
    // Returns no pixels when the file cannot be read, and then leaves width and height untouched.
    // Callers start them at 0, so a failed read shows up in their check of the size.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format must be set before the size is taken, as PNG_IMAGE_SIZE depends on it. Asking for
    // RGB makes libpng look the indices up in the palette: a 200x200 sheet gives 200 * 200 * 3 =
    // 120000 bytes.
    image.format = PNG_FORMAT_RGB;
    bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

std::vector<std::string> faults_in(const std::string& dir) {
    return data::check(dir).faults;
}

// No lines give an empty text. Comparing that with "" makes a failing test print the unexpected
// faults themselves and not just how many there were.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A map that passes the check as the Tiled map unpack writes, edited.
void write_map_json(const std::string& path, const std::function<void(nlohmann::json&)>& edit) {
    // The edit works on the parsed tree, so a case can change one value and leave the rest valid.
    // What the JSON library cannot hold, such as a number that overflows, has to be put into the
    // written text afterwards.
    nlohmann::json map = nlohmann::json::parse(data::encode_tiled_map(fixture_map()));
    edit(map);
    write_text(path, map.dump());
}

// The explorer's palette with entries 0 and 1 swapped, as a paint program leaves it when it
// makes room for a transparent colour.
data::Palette swapped_explorer_palette() {
    // Works on a local copy, so the swap does not reach the palette that other tests compare with.
    // Afterwards entry 0 is the dark blue (0, 0, 170) and entry 1 is black, which is why sheets
    // made with it paint their black areas with index 1.
    data::Palette palette = data::explorer_palette();
    std::swap(palette[0], palette[1]);
    return palette;
}

// A message a person reads: one line, and short.
void expect_one_short_line(const std::string& message) {
    // The length limit matters because messages quote parts of the input. One test puts a text of
    // 100000 characters in a cell, and the message has to cut it short to pass here.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_LT(message.size(), 400u) << message;
}

// Every entry of a folder with its bytes ("<folder>" for a folder, "<link to ...>" for a link),
// to see that nothing in it changed.
std::map<std::string, std::string> contents_of(const std::string& dir) {
    // Looks at one level only: a subfolder appears as a marker, without what it holds. A temporary
    // file left behind becomes an extra key, so comparing two of these maps notices additions and
    // removals as well as changed bytes.
    std::map<std::string, std::string> contents;
    // The test for a link comes first because is_directory follows links. A link to a folder would
    // otherwise pass for the folder itself, and a link that leads round to itself would be opened.
    // read_symlink takes just the text of the link, so it works for dangling links too.
    for (const auto& entry : fs::directory_iterator(dir))
        contents[entry.path().filename().string()] =
            entry.is_symlink()     ? "<link to " + fs::read_symlink(entry.path()).string() + ">"
            : entry.is_directory() ? "<folder>"
                                   : read_text(entry.path().string());
    return contents;
}

mode_t permissions_of(const std::string& path) {
    // stat follows symbolic links, so for a link this is the mode of the file it leads to. The
    // mask drops the file type and keeps the permission bits together with set-user, set-group and
    // sticky.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Every "{dir}" in text as dir.
std::string in_folder(std::string text, const std::string& dir) {
    // The search starts from the beginning after each replacement, so dir itself must not contain
    // "{dir}", or the loop would not end.
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// The sources and the data files a command reads, in the folder dir: a copy of the shipped
// sources for pack, the fixture's data files for unpack.
void write_inputs(const std::string& command, const std::string& dir) {
    // Any command other than "pack" gets the inputs of unpack. fs::copy_file refuses to overwrite
    // by default, so for pack the folder must not hold these files yet.
    fs::create_directories(dir);
    if (command == "pack")
        for (const char* name : {"menu.png", "tile.png", "maps.json"})
            fs::copy_file(fs::path(MANAFALL_ASSETS) / name, fs::path(dir) / name);
    else
        write_fixture(dir);
}

// The names a command writes.
std::vector<std::string> outputs_of(const std::string& command) {
    // The order is menu, tile, maps, which is not alphabetical. A caller that compares the names
    // with a folder listing sorts them first.
    if (command == "pack") return {"menu.dat", "tile.dat", "maps.dat"};
    return {"menu.png", "tile.png", "maps.json"};
}

// A PNG chunk: length, type, data and the CRC of type and data.
std::string png_chunk(const std::string& type, const std::string& data) {
    // PNG's CRC-32 covers the type and the data but not the length. It starts from all ones, takes
    // the bits lowest first and is inverted at the end. libpng checks it, so a chunk edited by
    // hand needs a new one.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : type + data) {
        // The cast matters where char is signed: a byte such as 0x9c would otherwise be widened
        // with ones and spoil the upper 24 bits of the register.
        crc ^= static_cast<uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    std::string chunk;
    // Both words are written high byte first, as PNG requires. After the length the chunk is
    // exactly 4 bytes long, which is the moment to add type and data; after the CRC it is at least
    // 12 bytes long, so they are not added twice. Empty data gives a chunk of 12 bytes with length
    // 0.
    for (const uint32_t word : {static_cast<uint32_t>(data.size()), crc}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>(word >> shift);
        if (chunk.size() == 4) chunk += type + data;
    }
    return chunk;
}

// Where the chunks of a sheet that encode_sheet made begin: after the signature and header.
constexpr std::size_t after_header = 8 + 25;

}  // namespace

TEST(DataTool, PalettesAreWhatTheDacHoldsWhereEachSheetIsShown) {
    // Levels are 6-bit DAC values, 0..63. The two columns are needed because the screens share
    // most of the sampled entries but not all: 32 is {0, 0, 63} on the title and {18, 25, 55} in
    // the explorer.
    struct Entry {
        int index;
        data::Levels title, explorer;
    };
    // From the title's ramp table, the explorer's ramp and the glow table at level 8; the
    // default palette shows through where nothing rewrites it.
    const Entry entries[] = {
        {50, {18, 55, 20}, {18, 55, 20}},  {67, {1, 38, 3}, {1, 38, 3}},
        {104, {63, 10, 0}, {63, 10, 0}},   {121, {55, 44, 0}, {55, 44, 0}},
        {140, {30, 30, 30}, {30, 30, 30}}, {163, {23, 47, 53}, {23, 47, 53}},
        {168, {14, 38, 44}, {14, 38, 44}}, {175, {2, 26, 32}, {2, 26, 32}},
        {211, {29, 19, 0}, {29, 19, 0}},   {212, {63, 57, 16}, {63, 57, 16}},
        {219, {63, 50, 9}, {63, 50, 9}},   {220, {63, 49, 8}, {63, 49, 8}},
        {229, {55, 41, 0}, {55, 41, 0}},   {246, {11, 8, 18}, {11, 8, 18}},
        {32, {0, 0, 63}, {18, 25, 55}},    {49, {0, 63, 16}, {1, 8, 38}},
        {247, {8, 8, 8}, {8, 8, 8}},       {252, {4, 16, 28}, {4, 16, 28}},
        {253, {28, 4, 12}, {28, 4, 12}},   {255, {28, 28, 8}, {28, 28, 8}},
        {12, {63, 0, 0}, {63, 21, 21}},    {5, {63, 30, 30}, {42, 0, 42}},
        {31, {63, 53, 53}, {63, 63, 63}},  {29, {53, 53, 63}, {50, 50, 50}},
        {15, {63, 63, 63}, {63, 63, 63}},  {0, {0, 0, 0}, {0, 0, 0}},
    };
    // The expected levels are written out as numbers, so the test does not repeat the computation
    // it checks. Entry 5 also turns up in the message about a sheet in the wrong palette: {63, 30,
    // 30} is shown as (255, 121, 121) and {42, 0, 42} as (170, 0, 170).
    for (const Entry& e : entries) {
        EXPECT_EQ(data::title_palette()[e.index], e.title) << "entry " << e.index;
        EXPECT_EQ(data::explorer_palette()[e.index], e.explorer) << "entry " << e.index;
    }
}

TEST(DataTool, UnpackLaysRecordsOutInTheirCellsInTheGamesColours) {
    const std::string dir = test_dir("data_layout"), out = dir + "/sources";
    // Record k holds k in its top-left pixel and its own number plus the pixel's row elsewhere.
    bytes tiles(40000);
    // Past byte 0 the values stay in 100..255. Row 1 of record 3 holds 104, and so does row 0 of
    // record 4, so the number in the first pixel is what tells a record shifted by a row from the
    // right one.
    for (int k = 0; k < 100; ++k)
        for (int i = 0; i < 400; ++i)
            tiles[k * 400 + i] = static_cast<uint8_t>(i == 0 ? k : 100 + (k + i / 20) % 156);
    write_file(dir + "/menu.dat", random_bytes(40000, 1));
    write_file(dir + "/tile.dat", tiles);
    write_file(dir + "/maps.dat", fixture_map());
    ASSERT_EQ(run_tool("unpack '" + dir + "' '" + out + "'").status, 0);

    int width = 0, height = 0;
    const bytes rgb = rgb_pixels(out + "/tile.png", width, height);
    ASSERT_EQ(width, 200);
    ASSERT_EQ(height, 200);
    // Three pixels of each record are enough to fix its place and direction: the first one, (1,
    // 1), and the last one, (19, 19).
    for (int k = 0; k < 100; ++k)
        for (const int i : {0, 21, 399}) {
            // Ten records make a row of the sheet and each is 20 pixels square. Byte 21 of record
            // 12 is its pixel (1, 1), which lands at x = 2 * 20 + 1 = 41 and y = 1 * 20 + 1 = 21.
            const int x = (k % 10) * 20 + i % 20, y = (k / 10) * 20 + i / 20;
            const data::Levels& levels = data::explorer_palette()[tiles[k * 400 + i]];
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rgb[(y * 200 + x) * 3 + c], shown_level(levels[c]))
                    << "record " << k << " byte " << i;
        }
    // menu.dat holds random bytes here and serves for the palette alone. The palette of a decoded
    // sheet has the PNG's 8-bit components, whereas title_palette gives 6-bit levels, so one side
    // goes through shown_level before they are compared.
    const data::Sheet menu = data::decode_sheet(read_file(out + "/menu.png"), "menu.png");
    ASSERT_EQ(menu.palette.size(), 256u);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(menu.palette[i][c], shown_level(data::title_palette()[i][c]));
}

TEST(DataTool, AnyFilesUnpackToSourcesThatPackToTheSameBytes) {
    // Random bytes include map codes past 99 and colours that check reports, and pack still has to
    // take them: it refuses what it cannot store faithfully, not what merely looks wrong in the
    // game. The offsets 100 and 200 give the three files different contents.
    for (const uint32_t seed : {7u, 8u}) {
        const std::string dir = test_dir("data_round_trip_" + std::to_string(seed));
        const std::string sources = dir + "/sources", packed = dir + "/packed",
                          again = dir + "/again";
        write_file(dir + "/menu.dat", random_bytes(40000, seed));
        write_file(dir + "/tile.dat", random_bytes(40000, seed + 100));
        write_file(dir + "/maps.dat", random_bytes(4096, seed + 200));  // codes 0..255
        ASSERT_EQ(run_tool("unpack '" + dir + "' '" + sources + "'").status, 0);
        ASSERT_EQ(run_tool("pack '" + sources + "' '" + packed + "'").status, 0);
        ASSERT_EQ(run_tool("unpack '" + packed + "' '" + again + "'").status, 0);
        for (const char* name : {"menu.dat", "tile.dat", "maps.dat"})
            EXPECT_EQ(read_file(packed + "/" + name), read_file(dir + "/" + name)) << name;
        // Comparing the sources byte for byte, and not by their pixels, means that encoding has to
        // be deterministic: the same records must give the same PNG and JSON every time.
        for (const char* name : {"menu.png", "tile.png", "maps.json"})
            EXPECT_EQ(read_file(again + "/" + name), read_file(sources + "/" + name)) << name;
    }
}

TEST(DataTool, TheShippedDataIsBuiltFromAssetsThatPassTheCheck) {
    // The assets folder holds sheets and a Tiled map, the data folder holds game files, and the
    // same command checks either kind.
    const RunResult checked = run_tool("check '" MANAFALL_ASSETS "'");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(run_tool("check '" MANAFALL_DATA_DIR "'").status, 0);

    const std::string dir = test_dir("data_assets");
    ASSERT_EQ(run_tool("pack '" MANAFALL_ASSETS "' '" + dir + "/packed'").status, 0);
    ASSERT_EQ(run_tool("unpack '" + dir + "/packed' '" + dir + "/sources'").status, 0);
    ASSERT_EQ(run_tool("pack '" + dir + "/sources' '" + dir + "/again'").status, 0);
    // The first comparison fails when the assets were edited without packing the shipped files
    // again. The second one shows that a further trip through unpack and pack loses nothing.
    for (const char* name : {"menu.dat", "tile.dat", "maps.dat"}) {
        const bytes shipped = read_file(std::string(MANAFALL_DATA_DIR) + "/" + name);
        EXPECT_EQ(read_file(dir + "/packed/" + name), shipped) << name;
        EXPECT_EQ(read_file(dir + "/again/" + name), shipped) << name;
    }
    const bytes map = read_file(std::string(MANAFALL_DATA_DIR) + "/maps.dat");
    ASSERT_EQ(map.size(), 4096u);
    // Cells are stored row by row, so column 18 of row 13 is byte 13 * 64 + 18 = 850.
    EXPECT_FALSE(data::blocked_code(map[13 * 64 + 18])) << "the start cell is open ground";
}

TEST(DataTool, TiledMapHasTheSheetAsTilesetAndCodesAsTileIds) {
    // The three cells set here are the edge cases of the numbering. Code 0 must not become gid 0,
    // which means an empty cell in Tiled; 99 is the last tile of the sheet; 255 lies beyond the
    // sheet's 100 tiles and still has to survive.
    bytes map = fixture_map();
    map[0] = 0;
    map[64 * 13 + 18] = 99;
    map[4095] = 255;
    const nlohmann::json root = nlohmann::json::parse(data::encode_tiled_map(map));
    ASSERT_EQ(root["tilesets"].size(), 1u);
    const nlohmann::json& tileset = root["tilesets"][0];
    EXPECT_EQ(tileset["image"], "tile.png");
    EXPECT_EQ(tileset["imagewidth"], 200);
    EXPECT_EQ(tileset["tilewidth"], 20);
    EXPECT_EQ(tileset["columns"], 10);
    EXPECT_EQ(tileset["tilecount"], 100);
    // Tiled stores a cell as firstgid plus the tile's number, so the expected cells are worked out
    // from the value in the file and not from an assumed one.
    const int first = tileset["firstgid"];
    // Collects the ids whose first property is a true "blocked". Their order counts in the
    // comparison below, so the tileset has to list its tiles by rising id.
    std::vector<int> blocked;
    for (const nlohmann::json& tile : tileset["tiles"])
        if (tile["properties"][0]["name"] == "blocked" && tile["properties"][0]["value"] == true)
            blocked.push_back(tile["id"]);
    EXPECT_EQ(blocked,
              (std::vector<int>{0, 1, 3, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 31, 32, 33, 34}));
    EXPECT_EQ(root["width"], 64);
    EXPECT_EQ(root["tilewidth"], 20);
    const nlohmann::json& layer = root["layers"][0];
    EXPECT_EQ(layer["type"], "tilelayer");
    ASSERT_EQ(layer["data"].size(), 4096u);
    for (const int i : {0, 1, 64 * 13 + 18, 4095})
        EXPECT_EQ(layer["data"][i].get<int>() - first, map[i]) << "cell " << i;

    // Tiled may number the sheet's tiles from another firstgid, and keeps layers of its own.
    nlohmann::json edited = root;
    // firstgid and the cells must move together, since a code is the difference between them. With
    // firstgid 1, code 2 is stored as 3; renumbered from 5 it is stored as 3 - 1 + 5 = 7, and 7 -
    // 5 gives 2 again.
    edited["tilesets"][0]["firstgid"] = 5;
    for (nlohmann::json& gid : edited["layers"][0]["data"])
        gid = gid.get<int>() - first + 5;
    // An image layer has no cells. Decoding has to pass over it and still find the one tile layer.
    edited["layers"].push_back({{"type", "imagelayer"}, {"name", "sketch"}});
    EXPECT_EQ(data::decode_tiled_map(edited.dump(), "maps.json"), map);
}

TEST(DataTool, MapsThatCannotBePackedAreRefusedWithTheCell) {
    // This is a valid document, and each case below edits a copy of it. The edit is thus the
    // single reason for a refusal.
    const nlohmann::json good = nlohmann::json::parse(data::encode_tiled_map(fixture_map()));
    // fault is the start of the expected message, and the rest of the message is left free. Cells
    // are named (column, row), so the edit of data[64 + 3] is reported as cell (3, 1).
    struct Case {
        const char* fault;
        std::function<void(nlohmann::json&)> edit;
    };
    const Case cases[] = {
        {"maps.json cell (3, 1): the cell is empty",
         [](nlohmann::json& j) { j["layers"][0]["data"][64 + 3] = 0; }},
        {"maps.json cell (0, 0): the tile is flipped or rotated",
         [](nlohmann::json& j) { j["layers"][0]["data"][0] = 0x80000002u; }},
        {"maps.json cell (63, 63): tile 300 is beyond the 256 codes",
         [](nlohmann::json& j) { j["layers"][0]["data"][4095] = 300; }},
        {"maps.json: the map is 64x50 cells, not 64x64",
         [](nlohmann::json& j) { j["height"] = 50; }},
        {"maps.json: 2 tile layers",
         [](nlohmann::json& j) { j["layers"].push_back(j["layers"][0]); }},
        {"maps.json layer \"map\": the cells are stored encoded",
         [](nlohmann::json& j) {
             // Tiled writes an encoded layer with its data as one text and not as an array. The
             // encoding therefore has to be noticed before the cells are read as numbers.
             j["layers"][0]["encoding"] = "base64";
             j["layers"][0]["data"] = "AAAA";
         }},
        {"maps.json: 2 tilesets",
         [](nlohmann::json& j) { j["tilesets"].push_back(j["tilesets"][0]); }},
        // Numbers at the ends of the library's range are compared, never computed with.
        {"maps.json: the map is 18446744073709551615x64 cells, not 64x64",
         [](nlohmann::json& j) { j["width"] = UINT64_MAX; }},
        {"maps.json tileset: firstgid -9223372036854775808 is not a tile id (1..268435455)",
         [](nlohmann::json& j) { j["tilesets"][0]["firstgid"] = INT64_MIN; }},
        {"maps.json tileset: firstgid 9223372036854775808 is not a tile id (1..268435455)",
         [](nlohmann::json& j) { j["tilesets"][0]["firstgid"] = uint64_t{1} << 63; }},
        {"maps.json tileset: firstgid 0 is not a tile id",
         [](nlohmann::json& j) { j["tilesets"][0]["firstgid"] = 0; }},
        {"maps.json cell (5, 0): -1 is not a tile id",
         [](nlohmann::json& j) { j["layers"][0]["data"][5] = -1; }},
        {"maps.json cell (0, 0): an array is not a tile id",
         [](nlohmann::json& j) {
             // The braces build a JSON array of two numbers, a value of the wrong kind in the
             // place of a gid.
             j["layers"][0]["data"][0] = {1, 2};
         }},
        {"maps.json cell (1, 0): \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... is not a tile id",
         [](nlohmann::json& j) { j["layers"][0]["data"][1] = std::string(100000, 'x'); }},
        // A number the library holds only roughly is said in words, never in its rounding.
        {"maps.json: the map's width is a number too large for any map and its height 64",
         [](nlohmann::json& j) { j["width"] = 1.2345678901234568e29; }},
        {"maps.json tileset: firstgid, a number with a fraction, is not a tile id",
         [](nlohmann::json& j) { j["tilesets"][0]["firstgid"] = 1.5; }},
        // 4096 cells in rows of 32 are another map, not this one.
        {"maps.json layer \"map\": the layer is 32x128 cells, not 64x64",
         [](nlohmann::json& j) {
             j["layers"][0]["width"] = 32;
             j["layers"][0]["height"] = 128;
         }},
        {"maps.json tile layer: \"name\" is 3, not a text",
         [](nlohmann::json& j) { j["layers"][0]["name"] = 3; }},
        {"maps.json layer 3: \"type\" is [], not a text",
         [](nlohmann::json& j) {
             // Messages count layers from 1. The exported map already has two, so the one added
             // here is layer 3.
             j["layers"].push_back({{"type", nlohmann::json::array()}});
         }},
    };
    // Passes when decoding throws data::Fault with a message that starts as given. Any other
    // exception, such as one of the JSON library's own, is not caught here and fails the test, so
    // the decoder has to translate those.
    auto expect_fault = [](const std::string& text, const std::string& fault) {
        try {
            data::decode_tiled_map(text, "maps.json");
            ADD_FAILURE() << "no fault for: " << fault;
        } catch (const data::Fault& refused) {
            // rfind with position 0 can match at the very start and nowhere else, so comparing its
            // result with 0 means "starts with". The same idiom is used for the tool's output in
            // the tests below.
            EXPECT_EQ(std::string(refused.what()).rfind(fault, 0), 0u) << refused.what();
            expect_one_short_line(refused.what());
        }
    };
    for (const Case& c : cases) {
        nlohmann::json j = good;
        c.edit(j);
        expect_fault(j.dump(), c.fault);
    }
    expect_fault("{\"width\": 64,", "maps.json: not a JSON file: parse error");
    // A cell nested 100000 deep is refused before anything walks it (printing it would take the
    // stack); a cell inside a huge number, before anything prints the number.
    std::string cells = good.dump();
    // The two inputs that follow are spliced into the text and not set in the tree, because the
    // tree cannot hold a number that overflows, and writing out an array nested 100000 deep would
    // recurse that far. The first cell's own text is included in the search so that the
    // replacement puts one value in the place of another.
    const std::string first_cell = "\"data\":[" + good["layers"][0]["data"][0].dump();
    // Stops here if the layout of the dumped text changes. The replacements below would otherwise
    // be given npos as a position and throw.
    ASSERT_NE(cells.find(first_cell), std::string::npos);
    std::string deep = cells;
    deep.replace(deep.find(first_cell), first_cell.size(),
                 "\"data\":[" + std::string(100000, '[') + std::string(100000, ']'));
    expect_fault(deep, "maps.json: values nested more than 64 deep; not a Tiled map");
    std::string huge = cells;
    // The number has 100000 digits and an exponent far past what a double can hold. The helper
    // also limits the length of the message, so the number must not be quoted in full.
    huge.replace(huge.find(first_cell), first_cell.size(),
                 "\"data\":[" + std::string(100000, '9') + "e99999");
    expect_fault(huge, "maps.json: a number beyond any in a Tiled map: number overflow parsing");
}

TEST(DataTool, CheckFindsEachFaultWithItsFileRecordOrCell) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;  // applied to a good fixture folder
        std::string fault;                              // the start of the one fault reported
    };
    // Changes one byte of a file and leaves its size alone. A byte of a tile file is record * 400
    // + row * 20 + column, so 7 * 400 + 4 * 20 + 3 is pixel (3, 4) of record 7; a byte of the map
    // is row * 64 + column. at must lie inside the file.
    auto poke = [](const std::string& path, std::size_t at, uint8_t value) {
        bytes b = read_file(path);
        b[at] = value;
        write_file(path, b);
    };
    const Case cases[] = {
        {"a short tile file",
         [](const std::string& d) { write_file(d + "/tile.dat", bytes(39600, 60)); },
         "tile.dat: too short, 39600 bytes; the game reads 40000 (100 records of 400 bytes)"},
        {"a map code that is no tile",
         [&](const std::string& d) { poke(d + "/maps.dat", 30 * 64 + 40, 100); },
         "maps.dat cell (40, 30): code 100 is not a tile (0..99)"},
        {"a map tile in a colour the title rewrites",
         [&](const std::string& d) { poke(d + "/tile.dat", 7 * 400 + 4 * 20 + 3, 20); },
         "tile.dat record 7, a map tile: colour 20 at pixel (3, 4) of the record is one the game "
         "changes there"},
        {"the player in a colour the explorer's ramp replaces",
         [&](const std::string& d) { poke(d + "/menu.dat", 10 * 400 + 21, 40); },
         "menu.dat record 10, the player, shown in the explorer's colours: colour 40 at pixel "
         "(1, 1)"},
        {"the menu's highlight on an entry that is not selected",
         [&](const std::string& d) { poke(d + "/menu.dat", 87 * 400, 12); },
         "menu.dat record 87, a menu entry: colour 12"},
        {"a way out of the enclosure",
         [&](const std::string& d) {
             // Cell (7, 20) becomes open ground and (6, 20) beside it gets code 40, which is not
             // blocked. The expected fault names (6, 20) and gives (7, 20) as the way there, so
             // opening the inner cell is not reported by itself. Column 5 is still water, which
             // keeps the walk from going on and adding more faults.
             poke(d + "/maps.dat", 20 * 64 + 7, 2);
             poke(d + "/maps.dat", 20 * 64 + 6, 40);
         },
         "maps.dat cell (6, 20): the player can walk here from the start (18, 13) by way of "
         "(7, 20)"},
        {"a blocked start cell",
         [&](const std::string& d) { poke(d + "/maps.dat", 13 * 64 + 18, 21); },
         "maps.dat cell (18, 13): the player starts here, on code 21, which is blocked"},
        {"a sheet of the wrong size",
         [](const std::string& d) {
             // The palette and the colour are both acceptable, so the width is all that is wrong.
             write_indexed_png(d + "/tile.png", 190, 200, 256, data::explorer_palette(),
                               [](int, int) { return 60; });
         },
         "tile.png: the sheet is 190x200 pixels, not 200x200"},
        {"a sheet that is not indexed",
         [](const std::string& d) { write_rgb_png(d + "/menu.png"); },
         "menu.png: not an indexed-colour PNG (RGB)"},
        {"a sheet with an alpha channel",
         [](const std::string& d) { write_rgb_png(d + "/menu.png", true); },
         "menu.png: not an indexed-colour PNG (RGBA); save it with its 256-colour palette, pixel "
         "values are palette indices, and paint with colour 0, no alpha channel"},
        {"a sheet in the other sheet's palette",
         [](const std::string& d) {
             // The pixels run from 40 to 59 and so include entry 49, which is {0, 63, 16} on the
             // title and {1, 8, 38} in the explorer: this sheet would visibly change colour in the
             // game.
             write_indexed_png(d + "/tile.png", 200, 200, 256, data::title_palette(),
                               [](int x, int) { return 40 + x % 20; });
         },
         "tile.png: the palette is not the game's: entry 5 is (255, 121, 121), the game shows "
         "(170, 0, 170) (23 entries differ); pixels are palette indices"},
        // An eraser in GIMP: an alpha channel, and entry 0 made the transparent one.
        {"a sheet with a transparent colour",
         [](const std::string& d) {
             // This sheet has two things wrong, a transparent entry and swapped colours, and one
             // fault is expected. The transparency has to be reported in place of the palette, not
             // as well as it.
             write_indexed_png(
                 d + "/tile.png", 200, 200, 256, swapped_explorer_palette(),
                 [](int x, int) { return x < 100 ? 1 : 60; }, 0);
         },
         "tile.png: the sheet has transparency (a tRNS chunk), which the game does not; paint "
         "with colour 0, no alpha channel"},
        {"a sheet whose palette entries moved",
         [](const std::string& d) {
             // The same pixels and palette as in the case before, but without the transparent
             // entry, so here the moved entries are what gets reported.
             write_indexed_png(d + "/tile.png", 200, 200, 256, swapped_explorer_palette(),
                               [](int x, int) { return x < 100 ? 1 : 60; });
         },
         "tile.png: the palette is not the game's: entry 0 is (0, 0, 170), the game shows (0, 0, "
         "0) (2 entries differ); entries 0 and 1 are swapped; pixels are palette indices, so "
         "they would show other colours in the game: keep the palette unpack writes, and paint "
         "with colour 0, no alpha channel"},
        {"blocked marks that differ from the game's blocked tiles",
         [](const std::string& d) {
             // The tileset lists the blocked tiles by id as 0, 1, 3 and so on, so position 1 is
             // tile 1. Taking that mark away and adding one on tile 40 gives a difference in each
             // direction, and a single fault has to name both.
             write_map_json(d + "/maps.json", [](nlohmann::json& j) {
                 nlohmann::json& tiles = j["tilesets"][0]["tiles"];
                 tiles.erase(tiles.begin() + 1);  // tile 1
                 tiles.push_back(
                     {{"id", 40},
                      {"properties", {{{"name", "blocked"}, {"type", "bool"}, {"value", true}}}}});
             });
         },
         "maps.json tileset: the blocked marks differ from the game's blocked tiles: 1 is not "
         "marked, 40 is marked; the game stops the player on tiles 0, 1, 3, 11..18, 21, 22, "
         "31..34 whatever the marks say"},
        {"a blocked mark that is not true or false",
         [](const std::string& d) {
             write_map_json(d + "/maps.json", [](nlohmann::json& j) {
                 // Position 2 of the list is tile 3, since tile 2 is open ground and has no entry.
                 // That is why the message speaks of tile 3.
                 j["tilesets"][0]["tiles"][2]["properties"][0]["value"] = "yes";
             });
         },
         "maps.json tileset tile 3: blocked is \"yes\", not true or false"},
        {"a layer type that is a number",
         [](const std::string& d) {
             write_map_json(d + "/maps.json",
                            [](nlohmann::json& j) { j["layers"][1]["type"] = 3; });
         },
         "maps.json layer 2: \"type\" is 3, not a text"},
        {"a number beyond any the library holds",
         [](const std::string& d) {
             write_map_json(d + "/maps.json",
                            [](nlohmann::json& j) { j["layers"][1]["opacity"] = "@BIG@"; });
             // 1e400 is too large for a double, so the tree cannot carry it. A marker text is
             // written first and then replaced in the file together with its quotes, 7 characters
             // in all, which leaves a bare number.
             std::string text = read_text(d + "/maps.json");
             text.replace(text.find("\"@BIG@\""), 7, "1e400");
             write_text(d + "/maps.json", text);
         },
         "maps.json: a number beyond any in a Tiled map: number overflow parsing '1e400'"},
        {"a blocked start cell in the Tiled map",
         [](const std::string& d) {
             // The layer holds gids and not codes: with firstgid 1, the stored 22 is code 21, the
             // blocked tile that the message names.
             write_map_json(d + "/maps.json",
                            [](nlohmann::json& j) { j["layers"][0]["data"][13 * 64 + 18] = 22; });
         },
         "maps.json cell (18, 13): the player starts here, on code 21, which is blocked"},
        {"a tile layer of another shape",
         [](const std::string& d) {
             write_map_json(d + "/maps.json", [](nlohmann::json& j) {
                 j["layers"][0]["width"] = 128;
                 j["layers"][0]["height"] = 32;
             });
         },
         "maps.json layer \"map\": the layer is 128x32 cells, not 64x64"},
        {"a folder where the map should be",
         [](const std::string& d) { fs::create_directory(d + "/maps.json"); },
         "maps.json: a folder, not a file of game data"},
        {"a sheet pixel in a colour the title rewrites",
         [](const std::string& d) {
             // Sheet pixel (45, 33) lies in column 45 / 20 = 2 and row 33 / 20 = 1 of the records,
             // which is record 12. For a sheet the message gives the position in the whole
             // picture, as a painter sees it, and not within the record.
             write_indexed_png(d + "/tile.png", 200, 200, 256, data::explorer_palette(),
                               [](int x, int y) { return x == 45 && y == 33 ? 7 : 60; });
         },
         "tile.png record 12, a map tile: colour 7 at sheet pixel (45, 33)"},
    };
    const std::string good = test_dir("data_check_good");
    write_fixture(good);
    // The untouched fixture must have no faults. Without this the cases below could not put their
    // one fault down to the change they made.
    EXPECT_EQ(joined(faults_in(good)), "");
    for (const Case& c : cases) {
        const std::string dir = test_dir("data_check");
        write_fixture(dir);
        c.spoil(dir);
        const std::vector<std::string> faults = faults_in(dir);
        // Exactly one fault is demanded, so one mistake must not set off further messages about
        // its consequences. The assertion also guards the access to faults[0] below.
        ASSERT_EQ(faults.size(), 1u) << c.what << ":\n" << joined(faults);
        EXPECT_EQ(faults[0].rfind(in_dir(dir, c.fault), 0), 0u) << c.what << ":\n" << faults[0];
        expect_one_short_line(faults[0]);
    }
}

TEST(DataTool, SheetsSavedWithFewerColoursKeepTheirIndices) {
    // A paint program may store a sheet that uses 16 colours in 4 bits a pixel.
    const std::string dir = test_dir("data_small_palette");
    // The colour of a pixel is (x + y) % 16, which differs between neighbours, so a mistake in
    // unpacking two pixels from a byte would show. With 16 colours libpng stores 4 bits a pixel.
    write_indexed_png(dir + "/tile.png", 200, 200, 16, data::explorer_palette(),
                      [](int x, int y) { return static_cast<uint8_t>((x + y) % 16); });
    // Decoding alone accepts a palette of 16 entries. The expected numbers follow from the
    // pattern: sheet pixel (21, 1) gives 22 % 16 = 6, and (199, 199) gives 398 % 16 = 14.
    const data::Sheet sheet = data::decode_sheet(read_file(dir + "/tile.png"), "tile.png");
    ASSERT_EQ(sheet.palette.size(), 16u);
    EXPECT_EQ(sheet.records[0], 0);
    EXPECT_EQ(sheet.records[1], 1);                // record 0, pixel (1, 0)
    EXPECT_EQ(sheet.records[400 + 21], 6);         // record 1 is the cell to the right: (21, 1)
    EXPECT_EQ(sheet.records[10 * 400 + 5], 9);     // record 10 starts the second row: (5, 20)
    EXPECT_EQ(sheet.records[99 * 400 + 399], 14);  // the last pixel: (199, 199)

    // A pixel beyond a short palette has no colour the painter saw: a sheet whose palette was
    // cut to 17 entries, one pixel at 17.
    bytes records(40000, 3);
    // Byte 7 of record 1 is sheet pixel (20 + 7, 0) = (27, 0), the position the message names.
    // Index 17 is the first one that a palette of 17 entries, 0..16, does not have.
    records[400 + 7] = 17;
    bytes png = data::encode_sheet(records, data::explorer_palette());
    // The 8 bytes skipped are the length and type of the palette chunk, which encode_sheet puts
    // straight after the header. 17 entries of 3 bytes are kept.
    const std::string palette(png.begin() + after_header + 8,
                              png.begin() + after_header + 8 + 17 * 3);
    const std::string short_palette = png_chunk("PLTE", palette);
    // The whole old chunk goes: 12 bytes of length, type and CRC, and 768 bytes for 256 colours. A
    // shorter one with its own length and CRC takes its place; merely cutting bytes out would
    // leave a file that is refused for its structure before the pixel is looked at.
    png.erase(png.begin() + after_header, png.begin() + after_header + 12 + 768);
    png.insert(png.begin() + after_header, short_palette.begin(), short_palette.end());
    try {
        data::decode_sheet(png, "tile.png");
        ADD_FAILURE() << "a pixel beyond the palette accepted";
    } catch (const data::Fault& fault) {
        EXPECT_EQ(std::string(fault.what()),
                  "tile.png: sheet pixel (27, 0) is colour 17, beyond the 17 colours of the "
                  "sheet's palette; keep the palette unpack writes");
    }
}

TEST(DataTool, WhatPaintProgramsAddToASheetIsPassedOver) {
    // Text, a time, a colour profile and a gamma (here one libpng itself would refuse): none of
    // it is part of the game's data.
    const bytes records = random_bytes(40000, 5);
    const bytes plain = data::encode_sheet(records, data::explorer_palette());
    std::string extra;
    // The lengths are given because the data contains zero bytes, and a string built from the bare
    // literal would end at the first one. "Software", a zero and 9 more characters make 18. Inside
    // the loop the name data means the bytes of the chunk and hides the namespace.
    for (const auto& [type, data] : std::vector<std::pair<std::string, std::string>>{
             {"tEXt", std::string("Software\0GIMP 2.10", 18)},
             {"tIME", std::string("\x07\xe9\x01\x02\x03\x04\x05", 7)},
             {"iCCP", std::string("sRGB\0\0\x78\x9c\x03\x00", 10)},
             {"gAMA", std::string(4, '\0')},
         })
        extra += png_chunk(type, data);
    bytes png = plain;
    // The chunks go between the header and the palette, where PNG wants a colour profile and a
    // gamma to stand.
    png.insert(png.begin() + after_header, extra.begin(), extra.end());
    EXPECT_EQ(data::decode_sheet(png, "tile.png").records, records);
}

TEST(DataTool, ErrorsAreOneLineAndWriteNothing) {
    const std::string dir = test_dir("data_errors");
    write_fixture(dir);
    ASSERT_EQ(run_tool("unpack '" + dir + "' '" + dir + "/sources'").status, 0);
    // The two sheets in this folder stay good and just the map is cut off. Pack must therefore
    // read all of its inputs before it writes anything, or the two tile files would be there
    // already.
    write_text(dir + "/sources/maps.json", "{\"width\": 64");
    const std::string out = dir + "/out";
    const RunResult pack = run_tool("pack '" + dir + "/sources' '" + out + "'");
    EXPECT_EQ(pack.status, 1);
    ASSERT_EQ(lines_of(pack.output).size(), 1u) << pack.output;
    EXPECT_EQ(pack.output.rfind(
                  "manafall-data: " + in_dir(dir + "/sources", "maps.json: not a JSON file"), 0),
              0u)
        << pack.output;
    // Not even the output folder may be created when an input is refused.
    EXPECT_FALSE(fs::exists(out));

    // Unpacking a short file leaves the sources that are there as they were.
    write_file(dir + "/menu.dat", bytes(400, 60));
    const std::string before = read_text(dir + "/sources/tile.png");
    const RunResult unpack = run_tool("unpack '" + dir + "' '" + dir + "/sources'");
    EXPECT_EQ(unpack.status, 1);
    EXPECT_EQ(lines_of(unpack.output).size(), 1u) << unpack.output;
    EXPECT_EQ(read_text(dir + "/sources/tile.png"), before);
    // This is the telling comparison: maps.dat is still good, so an unpack that wrote its files
    // one by one could have replaced the cut-off text with a proper map.
    EXPECT_EQ(read_text(dir + "/sources/maps.json"), "{\"width\": 64");

    const RunResult check = run_tool("check '" + dir + "'");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.output.find(in_dir(dir, "menu.dat: too short, 400 bytes")), std::string::npos)
        << check.output;
    const RunResult nothing = run_tool("check '" + dir + "/sources/none'");
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(lines_of(nothing.output).size(), 1u) << nothing.output;
    // An empty name is no folder, not the current one: sources there are not packed.
    const RunResult unnamed = run_tool("check ''");
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_EQ(unnamed.output,
              "manafall-data: an empty folder name for the sources or data files; give its path "
              "(. for the current folder)\n");
    // The assets folder holds sources that do pack. A tool that took the empty name for the
    // current folder would succeed here and create the output folder.
    const RunResult here = run_data_tool("pack '' '" + out + "'", MANAFALL_ASSETS);
    EXPECT_EQ(here.status, 1);
    EXPECT_EQ(lines_of(here.output).size(), 1u) << here.output;
    EXPECT_FALSE(fs::exists(out));
    // A wrong command line ends with status 2, while a fault in the data or the files ends with 1.
    const RunResult usage = run_tool("pack only-one-folder");
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(lines_of(usage.output).size(), 1u) << usage.output;
    // Pack refuses a sheet whose palette moved, as check does: its pixels would change colour.
    const std::string moved = test_dir("data_errors_palette");
    write_fixture(moved);
    // Unpacking a folder into itself works because the sources and the game files have different
    // names. The folder then holds both, and a single sheet is replaced below.
    ASSERT_EQ(run_tool("unpack '" + moved + "' '" + moved + "'").status, 0);
    // Every pixel is 60, an entry that the swap does not touch, so the picture would look the same
    // in the game. The palette is refused all the same, whether or not the moved entries are used.
    write_indexed_png(moved + "/tile.png", 200, 200, 256, swapped_explorer_palette(),
                      [](int, int) { return 60; });
    const RunResult refused = run_tool("pack '" + moved + "' '" + moved + "/out'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(
        refused.output.rfind(
            "manafall-data: " + in_dir(moved, "tile.png: the palette is not the game's: entry 0"),
            0),
        0u)
        << refused.output;
    EXPECT_EQ(lines_of(refused.output).size(), 1u) << refused.output;
    EXPECT_FALSE(fs::exists(moved + "/out"));

    const RunResult bogus = run_tool("bogus");
    EXPECT_EQ(bogus.status, 2);
    EXPECT_EQ(bogus.output,
              "manafall-data: \"bogus\" is not a command; use pack, unpack or check (see "
              "--help)\n");
}

TEST(DataTool, AReportThatCannotBeWrittenFails) {
    LINUX_ONLY("a full disk for standard output is /dev/full");
    // These commands succeed when their output can be written. Writes to /dev/full fail for lack
    // of space, and with buffered output that may surface only when the buffer is flushed, so the
    // tool has to check the stream before it chooses its exit status.
    for (const std::string arguments : {"check '" MANAFALL_ASSETS "'", "--help", "--version"}) {
        const RunResult full =
            run_command("('" MANAFALL_DATA_TOOL "' " + arguments + " > /dev/full)");
        EXPECT_EQ(full.status, 1) << arguments;
        EXPECT_EQ(full.output.rfind("manafall-data: cannot write to standard output", 0), 0u)
            << arguments << ": " << full.output;
        EXPECT_EQ(lines_of(full.output).size(), 1u) << full.output;
    }
}

TEST(DataTool, CheckShowsEachFileWithItsOwnFaultOnOneLine) {
    // Every file spoilt in its own way: no fault stops the check of the files after it.
    const std::string dir = test_dir("data_all_files");
    write_fixture(dir);
    // The sheets and the game files lie side by side and each is judged by itself. The faults are
    // of different kinds: an alpha channel, a short file, a transparent entry, a folder in place
    // of a file, a layer type that is no text, and a map code without a tile.
    write_rgb_png(dir + "/menu.png", true);
    write_file(dir + "/menu.dat", bytes(400, 60));
    write_indexed_png(
        dir + "/tile.png", 200, 200, 256, swapped_explorer_palette(), [](int, int) { return 60; },
        0);
    fs::remove(dir + "/tile.dat");
    fs::create_directory(dir + "/tile.dat");
    write_map_json(dir + "/maps.json", [](nlohmann::json& j) { j["layers"][0]["type"] = 7; });
    bytes map = fixture_map();
    map[20 * 64 + 20] = 200;
    write_file(dir + "/maps.dat", map);

    const RunResult check = run_tool("check '" + dir + "'");
    EXPECT_EQ(check.status, 1);
    const std::vector<std::string> lines = lines_of(check.output);
    // This is also the order of the report: the source comes before the game file made from it,
    // for the menu, the tiles and the map in turn.
    const char* const files[] = {"menu.png", "menu.dat",  "tile.png",
                                 "tile.dat", "maps.json", "maps.dat"};
    ASSERT_EQ(lines.size(), std::size(files)) << check.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string start = "manafall-data: " + in_dir(dir, files[i]);
        // After the file's name comes either a colon, for a fault of the file as a whole, or a
        // space, when the message goes on to a layer, a record or a cell. Both tests keep a longer
        // file name from matching.
        EXPECT_TRUE(lines[i].rfind(start + ":", 0) == 0 || lines[i].rfind(start + " ", 0) == 0)
            << lines[i];
    }
}

TEST(DataTool, SheetsWhoseChunksClaimTooMuchAreRefusedAtOnce) {
    // A header, then a chunk that claims 2^31 - 1 bytes and holds none: nothing is allocated
    // for it, and the message names it. So with a claim of 2 MiB, more than a sheet's
    // metadata ever needs.
    const bytes found = read_file((fixtures / "chunk_claims_2gib.png").string());
    // 41 bytes are the 8 of the signature, the 25 of the header chunk, and the length and type of
    // one more chunk, with nothing after them. The offsets used below depend on this.
    ASSERT_EQ(found.size(), 41u);
    for (const uint32_t claim : {0x7FFFFFFFu, 2u << 20})
        for (const char* chunk : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "quUX"}) {
            // Each round patches a fresh copy. The last name is no registered chunk, and its
            // lower-case first letter marks it as one a reader may skip, so the limit has to hold
            // for unknown chunks as well.
            bytes png = found;
            for (int i = 0; i < 4; ++i)
                png[33 + i] = static_cast<uint8_t>(claim >> (24 - 8 * i));
            // The type is the last 4 bytes of the file, right behind the length just patched at
            // 33..36. A claim of 2 MiB is stored as 00 20 00 00, high byte first.
            std::copy(chunk, chunk + 4, png.end() - 4);
            try {
                data::decode_sheet(png, "tile.png");
                ADD_FAILURE() << chunk << " accepted";
            } catch (const data::Fault& fault) {
                EXPECT_EQ(std::string(fault.what()), "tile.png: not a readable PNG (" +
                                                         std::string(chunk) +
                                                         ": chunk data is too large)")
                    << claim;
            }
        }
}

TEST(DataTool, LongDataFilesUnpackAsTheGameReadsThemAndSaySoOnce) {
    const std::string exact = test_dir("data_long_exact"), dir = test_dir("data_long");
    write_fixture(exact);
    // Varied pixels are used because the fixture's single colour would look the same wherever the
    // records were read from. The mapping gives colours 32..231.
    bytes varied = random_bytes(40000, 3);
    for (uint8_t& v : varied)
        v = static_cast<uint8_t>(32 + v % 200);  // colours a map tile may use
    write_file(exact + "/tile.dat", varied);
    // These sources, made from files of the exact size, are the reference for the long files
    // below.
    ASSERT_EQ(run_tool("unpack '" + exact + "' '" + exact + "/sources'").status, 0);

    // The game reads the first 100 records of a tile file and the first map of maps.dat.
    write_file(dir + "/menu.dat", read_file(exact + "/menu.dat"));
    // Random bytes are appended, one more set of 100 records and one more map. If any of them were
    // read in place of the first part, the sheets or the map would differ from the reference.
    bytes tiles = read_file(exact + "/tile.dat"), map = read_file(exact + "/maps.dat");
    const bytes more = random_bytes(40000, 4);
    tiles.insert(tiles.end(), more.begin(), more.end());
    map.insert(map.end(), more.begin(), more.begin() + 4096);
    write_file(dir + "/tile.dat", tiles);
    write_file(dir + "/maps.dat", map);
    const std::string notes = "manafall-data: " +
                              in_dir(dir,
                                     "tile.dat: 80000 bytes; the game reads the first 40000 (100 "
                                     "records of 400 bytes) and ignores the other 40000\n") +
                              "manafall-data: " +
                              in_dir(dir,
                                     "maps.dat: 8192 bytes; the game reads the first 4096 (one "
                                     "map of 64x64 cells) and ignores the other 4096\n");
    const RunResult unpack = run_tool("unpack '" + dir + "' '" + dir + "/sources'");
    // Extra length is worth a note but is no failure. menu.dat has its exact size here, so no note
    // about it is expected.
    EXPECT_EQ(unpack.status, 0);
    EXPECT_EQ(unpack.output, notes);
    for (const char* name : {"menu.png", "tile.png", "maps.json"})
        EXPECT_EQ(read_file(dir + "/sources/" + name), read_file(exact + "/sources/" + name))
            << name;

    const RunResult check = run_tool("check '" + dir + "'");
    EXPECT_EQ(check.status, 0);
    // Check starts with the same notes and may print more after them, so just the start is
    // compared.
    EXPECT_EQ(check.output.rfind(notes, 0), 0u) << check.output;
}

TEST(DataTool, OnlyPlainFilesAreRead) {
    LINUX_ONLY("a pipe or a device under a file's name");
    // A pipe would wait for a writer for ever, a device never ends.
    struct Case {
        // fault is the text after the file's path, and the whole line is compared. make gets the
        // full path, at which nothing exists any more when it is called.
        const char* command;
        const char* name;
        std::function<void(const std::string&)> make;
        const char* fault;
    };
    const Case cases[] = {
        {"unpack", "maps.dat", [](const std::string& path) { ASSERT_TRUE(make_fifo(path, 0644)); },
         "a pipe, not a file of game data"},
        {"check", "menu.dat", [](const std::string& path) { ASSERT_TRUE(make_fifo(path, 0644)); },
         "a pipe, not a file of game data"},
        {"unpack", "tile.dat",
         [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
         "a device, not a file of game data"},
        {"pack", "tile.png", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
         "a device, not a file of game data"},
        {"pack", "maps.json", [](const std::string& path) { ASSERT_TRUE(make_fifo(path, 0644)); },
         "a pipe, not a file of game data"},
    };
    for (const Case& c : cases) {
        const std::string dir = test_dir("data_plain_files");
        write_fixture(dir);
        // Unpacking into the same folder leaves the game files and the sources together, so
        // whichever command the case runs finds good inputs apart from the one replaced.
        ASSERT_EQ(run_tool("unpack '" + dir + "' '" + dir + "'").status, 0);
        // The plain file has to go first, since neither a pipe nor a link can be made under a name
        // that is taken.
        fs::remove(dir + "/" + c.name);
        c.make(dir + "/" + c.name);
        const std::string command = c.command;
        // check takes one folder, while pack and unpack also need one to write to.
        const RunResult run =
            run_tool(command + " '" + dir + "'" + (command == "check" ? "" : " '" + dir + "/out'"));
        EXPECT_EQ(run.status, 1) << c.command << " " << c.name;
        EXPECT_EQ(run.output, "manafall-data: " + dir + "/" + c.name + ": " + c.fault + "\n");
        EXPECT_FALSE(fs::exists(dir + "/out"));
    }
}

TEST(DataTool, OutputsGoWhereTheirLinksLeadWithTheModeOfTheFileThere) {
    LINUX_ONLY(
        "symbolic links and file modes (tests/windows/files_test.cpp has the attributes kept)");
    // As the game's outputs: a link stays a link and what it leads to gets the new bytes, a
    // file keeps its mode, a new file has a new file's (here 0640).
    struct Case {
        const char* what;
        const char* command;
        const char* name;
        // Links made, from and to, in the case's folder ({dir} for an absolute path to it).
        std::vector<std::pair<std::string, std::string>> links;
        // Relative to the folder of the case, and named without going through a link, so the test
        // can look at the real file directly.
        const char* lands;  // where the bytes go
        mode_t mode;        // of the file there before, or 0 for none
    };
    // A relative link is resolved from the folder the link is in, which is why those in out start
    // with "../". The modes are chosen to differ from 0640, what a new file gets here: some have a
    // bit that the umask would remove, and 0600 lacks one that it would leave.
    const Case cases[] = {
        {"a link to a file in another folder",
         "pack",
         "maps.dat",
         {{"out/maps.dat", "../elsewhere/maps.dat"}},
         "elsewhere/maps.dat",
         0604},
        {"a link by way of another link",
         "pack",
         "tile.dat",
         {{"elsewhere/by-way-of", "tile.dat"}, {"out/tile.dat", "{dir}/elsewhere/by-way-of"}},
         "elsewhere/tile.dat",
         0660},
        {"a link to a file not made yet",
         "pack",
         "menu.dat",
         {{"out/menu.dat", "../elsewhere/menu.dat"}},
         "elsewhere/menu.dat",
         0},
        {"a file only its owner reads", "pack", "menu.dat", {}, "out/menu.dat", 0600},
        {"an unpacked source through a link",
         "unpack",
         "maps.json",
         {{"out/maps.json", "../elsewhere/maps.json"}},
         "elsewhere/maps.json",
         0664},
        {"an unpacked sheet that others may not read",
         "unpack",
         "tile.png",
         {},
         "out/tile.png",
         0620},
    };
    // What each command writes into a plain new folder.
    std::map<std::string, std::string> plain;
    // These bytes are the reference for the cases. One map serves both commands because the names
    // they write do not overlap.
    for (const std::string command : {"pack", "unpack"}) {
        const std::string dir = test_dir("data_links_plain_" + command);
        write_inputs(command, dir + "/in");
        ASSERT_EQ(run_tool(command + " '" + dir + "/in' '" + dir + "/out'").status, 0);
        for (const std::string& name : outputs_of(command))
            plain[name] = read_text(dir + "/out/" + name);
    }
    for (const Case& c : cases) {
        const std::string dir = test_dir("data_links");
        write_inputs(c.command, dir + "/in");
        fs::create_directories(dir + "/out");
        fs::create_directories(dir + "/elsewhere");
        if (c.mode != 0) {
            // The old text has to be gone afterwards. Setting the mode explicitly makes it
            // independent of the umask of the test's own process.
            write_text(dir + "/" + c.lands, "earlier");
            fs::permissions(dir + "/" + c.lands, static_cast<fs::perms>(c.mode));
        }
        for (const auto& [from, to] : c.links)
            fs::create_symlink(in_folder(to, dir), dir + "/" + from);
        const fs::path given = dir + "/out/" + c.name;
        // On a plain file or a missing one read_symlink reports an error and gives an empty path.
        // Both the path and the error are compared after the run, so a link must still be the same
        // link and a plain file must not have become one.
        std::error_code no_link;
        const fs::path target = fs::read_symlink(given, no_link);
        // The umask is set in the tool's own shell and leaves the test process alone. A new file
        // asks for 0666, and 0666 without 027 is 0640.
        const RunResult run =
            run_command("umask 027 && '" MANAFALL_DATA_TOOL "' " + std::string(c.command) + " '" +
                        dir + "/in' '" + dir + "/out'");
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.output;
        std::error_code still_no_link;
        EXPECT_EQ(fs::read_symlink(given, still_no_link), target) << c.what;
        EXPECT_EQ(still_no_link, no_link) << c.what;
        EXPECT_EQ(read_text(dir + "/" + c.lands), plain[c.name]) << c.what;
        EXPECT_EQ(permissions_of(dir + "/" + c.lands), c.mode != 0 ? c.mode : 0640) << c.what;
        std::vector<std::string> names = outputs_of(c.command);
        for (const std::string& name : names) {
            // Reading through the name in out follows the link, so the file must also be reachable
            // where the user asked for it. The files not named by the case are new and take the
            // mode of new files.
            EXPECT_EQ(read_text(dir + "/out/" + name), plain[name]) << c.what << ": " << name;
            if (name != c.name) {
                EXPECT_EQ(permissions_of(dir + "/out/" + name), 0640u) << c.what << ": " << name;
            }
        }
        // No temporary file is left, nor a file where none was asked for.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(files_in(dir + "/out"), names) << c.what;
        std::vector<std::string> elsewhere = files_in(dir + "/elsewhere");
        // This link belongs to the set-up of one case. What remains in the folder must be the file
        // the link led to, or nothing when the case writes straight into out.
        std::erase(elsewhere, "by-way-of");
        const fs::path lands = c.lands;
        EXPECT_EQ(elsewhere, lands.parent_path() == "elsewhere"
                                 ? std::vector<std::string>{lands.filename().string()}
                                 : std::vector<std::string>{})
            << c.what;
    }
}

TEST(DataTool, PackAndUnpackWriteAllThreeFilesOrNone) {
    LINUX_ONLY("its failures are made with the shell (ulimit, links, read-only folders)");
    // Earlier files in OUT, and one of the three that cannot be written: every folder is left
    // exactly as it was, with no temporary files. The faults name the folder of the case as
    // {dir}; OUT is {dir}/out, the inputs are in {dir}/in.
    struct Case {
        const char* what;
        const char* command;
        // On the case's folder; false where the system here cannot set the case up.
        std::function<bool(const std::string&)> prepare;
        // Shell text that comes just before the tool in the same subshell, so a limit or an
        // ignored signal applies to the tool and not to the test.
        std::string shell;  // before the tool, in its shell
        std::string fault;
    };
    // An immutable file cannot be replaced or removed, even by root, which ordinary permissions
    // would not achieve. Setting the mark needs privileges and a file system that supports it, so
    // false means that the case cannot be set up here.
    auto immutable = [](const std::string& path) {
        return std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
    };
    // OUT's file `name` replaced by a link to target ({dir} for the case's folder).
    auto link_instead = [](const std::string& name, const std::string& target) {
        // The returned function runs later, from the table of cases, so it keeps its own copies of
        // name and target. The earlier file is removed first because a link cannot be made over an
        // existing name.
        return [=](const std::string& dir) {
            fs::remove(dir + "/out/" + name);
            fs::create_symlink(in_folder(target, dir), dir + "/out/" + name);
            return true;
        };
    };
    const Case cases[] = {
        {"a folder in the way", "pack",
         [](const std::string& dir) {
             fs::remove(dir + "/out/maps.dat");
             fs::create_directory(dir + "/out/maps.dat");
             return true;
         },
         "", "{dir}/out/maps.dat: a folder is in the way; nothing written"},
        // Writes beyond the size limit fail as on a full disk.
        {"no room for a file", "pack", [](const std::string&) { return true; },
         "trap '' XFSZ; ulimit -f 20; ",
         "{dir}/out/menu.dat: cannot write (File too large); nothing written"},
        // The signal of the size limit, which ends a program, ends no write part way.
        {"no room, and the size limit's signal", "pack", [](const std::string&) { return true; },
         "ulimit -f 20; ", "{dir}/out/menu.dat: cannot write (File too large); nothing written"},
        // The first two files are in place when the last one fails: they are put back. The
        // unpacked sheets of the fixture fit in 4 blocks of 512 bytes, its map does not.
        {"no room for the last file", "unpack", [](const std::string&) { return true; },
         "trap '' XFSZ; ulimit -f 4; ",
         "{dir}/out/maps.json: cannot write (File too large); nothing written"},
        // The last file cannot replace the old one, after the first two did.
        {"a file that cannot be replaced", "pack",
         [&](const std::string& dir) { return immutable(dir + "/out/maps.dat"); }, "",
         "{dir}/out/maps.dat: cannot write (Operation not permitted); nothing written"},
        {"a link to a file that cannot be replaced", "pack",
         [&](const std::string& dir) {
             // The file must be written before it is marked, as nothing can be written to it
             // afterwards. The expected message names the path in out that the user gave, not the
             // file behind the link.
             write_text(dir + "/elsewhere/maps.dat", "earlier, elsewhere");
             link_instead("maps.dat", "../elsewhere/maps.dat")(dir);
             return immutable(dir + "/elsewhere/maps.dat");
         },
         "", "{dir}/out/maps.dat: cannot write (Operation not permitted); nothing written"},
        // The new file is made beside the one a link leads to, not beside the link.
        {"a link into a folder that takes no new file", "unpack",
         [&](const std::string& dir) {
             write_text(dir + "/elsewhere/tile.png", "earlier, elsewhere");
             link_instead("tile.png", "{dir}/elsewhere/tile.png")(dir);
             // Marking the folder, and not the file in it, blocks the creation of a new file
             // beside the old one, which is the earlier step of the replacement.
             return immutable(dir + "/elsewhere");
         },
         "", "{dir}/out/tile.png: cannot write (Operation not permitted); nothing written"},
        {"a link that leads round to itself", "pack", link_instead("maps.dat", "maps.dat"), "",
         "{dir}/out/maps.dat: cannot write (Too many levels of symbolic links); nothing written"},
        {"a link into a folder that is not there", "pack",
         link_instead("tile.dat", "../missing/tile.dat"), "",
         "{dir}/out/tile.dat: cannot write (No such file or directory); nothing written"},
        // Through links, one file would get two files' bytes, or a source the data made of it.
        {"two names for one file", "pack", link_instead("tile.dat", "maps.dat"), "",
         "{dir}/out/maps.dat: the same file as {dir}/out/tile.dat; nothing written"},
        {"a data file that is its own source", "pack", link_instead("tile.dat", "../in/tile.png"),
         "", "{dir}/out/tile.dat: the same file as {dir}/in/tile.png; nothing written"},
        {"a source that is its own data file", "unpack",
         link_instead("menu.png", "{dir}/in/menu.dat"), "",
         "{dir}/out/menu.png: the same file as {dir}/in/menu.dat; nothing written"},
    };
    {
        // The premise of the limit between the sheets and the map.
        const std::string dir = test_dir("data_all_or_none_sizes");
        write_inputs("unpack", dir + "/in");
        ASSERT_EQ(run_tool("unpack '" + dir + "/in' '" + dir + "/out'").status, 0);
        EXPECT_LE(fs::file_size(dir + "/out/menu.png"), 4 * 512u);
        EXPECT_LE(fs::file_size(dir + "/out/tile.png"), 4 * 512u);
        // The map must be larger than the 2048 bytes of the limit and both sheets must fit.
        // Otherwise the unpack case would fail at another file than the last and would not show
        // that finished files are put back.
        EXPECT_GT(fs::file_size(dir + "/out/maps.json"), 4 * 512u);
    }
    for (const Case& c : cases) {
        const std::string dir = test_dir("data_all_or_none");
        const std::string out = dir + "/out", elsewhere = dir + "/elsewhere";
        write_inputs(c.command, dir + "/in");
        fs::create_directories(out);
        fs::create_directories(elsewhere);
        for (const std::string& name : outputs_of(c.command))
            write_text(out + "/" + name, "earlier " + name);
        // The case is prepared after the earlier files are in place, since it replaces one of
        // them. The snapshots are taken after that, so they include its links and folders, and
        // before the tool runs.
        const bool here = c.prepare(dir);
        const auto before_in = contents_of(dir + "/in"), before_out = contents_of(out),
                   before_elsewhere = contents_of(elsewhere);
        const RunResult run = here ? run_command("(" + c.shell + "'" MANAFALL_DATA_TOOL "' " +
                                                 c.command + " '" + dir + "/in' '" + out + "')")
                                   : RunResult{};
        // The marks are removed before any check and before the loop can go on to the next case,
        // because an immutable file or folder would keep the test from clearing its folder. Where
        // nothing was marked the command has no effect.
        for (const std::string& path : {out + "/maps.dat", elsewhere + "/maps.dat", elsewhere})
            std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
        if (!here) {
            std::printf("skipped: %s (chattr +i is not allowed here)\n", c.what);
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.output, "manafall-data: " + in_folder(c.fault, dir) + "\n") << c.what;
        EXPECT_EQ(contents_of(out), before_out) << c.what;
        EXPECT_EQ(contents_of(elsewhere), before_elsewhere) << c.what;
        // The inputs are compared too, since some cases link from the output folder back to an
        // input, and a write through such a link would destroy the source.
        EXPECT_EQ(contents_of(dir + "/in"), before_in) << c.what;
    }
}
