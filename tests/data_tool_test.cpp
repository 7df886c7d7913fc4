// The data tool: game files to sources and back byte for byte, the sheets' layout and palettes,
// the Tiled map, and the check's faults, each shown in a small fixture.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>

#include "tests/support.h"
#include "tools/data.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

RunResult run_tool(const std::string& arguments) {
    return run_command("'" MANAFALL_DATA_TOOL "' " + arguments);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

std::string text_of(const std::string& path) {
    const bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

void write_text(const std::string& path, const std::string& text) {
    write_file(path, bytes(text.begin(), text.end()));
}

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
    bytes map(4096, 2);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            if (c <= 7 || c >= 57 || r <= 4 || r >= 59) map[r * 64 + c] = 1;
    return map;
}

void write_fixture(const std::string& dir) {
    write_file(dir + "/menu.dat", bytes(40000, 60));
    write_file(dir + "/tile.dat", bytes(40000, 60));
    write_file(dir + "/maps.dat", fixture_map());
}

// An indexed PNG made the way a paint program saves one.
void write_indexed_png(const std::string& path, int width, int height, int colours,
                       const data::Palette& palette,
                       const std::function<uint8_t(int, int)>& pixel) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(colours);
    std::vector<uint8_t> map(static_cast<std::size_t>(colours) * 3);
    for (int i = 0; i < colours; ++i)
        for (int c = 0; c < 3; ++c)
            map[static_cast<std::size_t>(i * 3 + c)] =
                shown_level(palette[static_cast<std::size_t>(i)][c]);
    bytes pixels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] = pixel(x, y);
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, map.data()), 0)
        << image.message;
}

void write_rgb_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 200;
    image.format = PNG_FORMAT_RGB;
    bytes pixels(200 * 200 * 3, 90);
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

// Every pixel of a PNG as 8-bit RGB, read by libpng on its own.
bytes rgb_pixels(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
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

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

}  // namespace

TEST(DataTool, PalettesAreWhatTheDacHoldsWhereEachSheetIsShown) {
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
    for (const Entry& e : entries) {
        EXPECT_EQ(data::title_palette()[e.index], e.title) << "entry " << e.index;
        EXPECT_EQ(data::explorer_palette()[e.index], e.explorer) << "entry " << e.index;
    }
}

TEST(DataTool, UnpackLaysRecordsOutInTheirCellsInTheGamesColours) {
    const std::string dir = test_dir("data_layout"), out = dir + "/sources";
    // Record k holds k in its top-left pixel and its own number plus the pixel's row elsewhere.
    bytes tiles(40000);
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
    for (int k = 0; k < 100; ++k)
        for (const int i : {0, 21, 399}) {
            const int x = (k % 10) * 20 + i % 20, y = (k / 10) * 20 + i / 20;
            const data::Levels& levels = data::explorer_palette()[tiles[k * 400 + i]];
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rgb[(y * 200 + x) * 3 + c], shown_level(levels[c]))
                    << "record " << k << " byte " << i;
        }
    const data::Sheet menu = data::decode_sheet(read_file(out + "/menu.png"), "menu.png");
    ASSERT_EQ(menu.palette.size(), 256u);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(menu.palette[i][c], shown_level(data::title_palette()[i][c]));
}

TEST(DataTool, AnyFilesUnpackToSourcesThatPackToTheSameBytes) {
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
        for (const char* name : {"menu.png", "tile.png", "maps.json"})
            EXPECT_EQ(read_file(again + "/" + name), read_file(sources + "/" + name)) << name;
    }
}

TEST(DataTool, TheShippedDataIsBuiltFromAssetsThatPassTheCheck) {
    const RunResult checked = run_tool("check '" MANAFALL_ASSETS "'");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(run_tool("check '" MANAFALL_DATA_DIR "'").status, 0);

    const std::string dir = test_dir("data_assets");
    ASSERT_EQ(run_tool("pack '" MANAFALL_ASSETS "' '" + dir + "/packed'").status, 0);
    ASSERT_EQ(run_tool("unpack '" + dir + "/packed' '" + dir + "/sources'").status, 0);
    ASSERT_EQ(run_tool("pack '" + dir + "/sources' '" + dir + "/again'").status, 0);
    for (const char* name : {"menu.dat", "tile.dat", "maps.dat"}) {
        const bytes shipped = read_file(std::string(MANAFALL_DATA_DIR) + "/" + name);
        EXPECT_EQ(read_file(dir + "/packed/" + name), shipped) << name;
        EXPECT_EQ(read_file(dir + "/again/" + name), shipped) << name;
    }
    const bytes map = read_file(std::string(MANAFALL_DATA_DIR) + "/maps.dat");
    ASSERT_EQ(map.size(), 4096u);
    EXPECT_FALSE(data::blocked_code(map[13 * 64 + 18])) << "the start cell is open ground";
}

TEST(DataTool, TiledMapHasTheSheetAsTilesetAndCodesAsTileIds) {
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
    const int first = tileset["firstgid"];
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
    edited["tilesets"][0]["firstgid"] = 5;
    for (nlohmann::json& gid : edited["layers"][0]["data"])
        gid = gid.get<int>() - first + 5;
    edited["layers"].push_back({{"type", "imagelayer"}, {"name", "sketch"}});
    EXPECT_EQ(data::decode_tiled_map(edited.dump(), "maps.json"), map);
}

TEST(DataTool, MapsThatCannotBePackedAreRefusedWithTheCell) {
    const nlohmann::json good = nlohmann::json::parse(data::encode_tiled_map(fixture_map()));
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
             j["layers"][0]["encoding"] = "base64";
             j["layers"][0]["data"] = "AAAA";
         }},
        {"maps.json: 2 tilesets",
         [](nlohmann::json& j) { j["tilesets"].push_back(j["tilesets"][0]); }},
    };
    for (const Case& c : cases) {
        nlohmann::json j = good;
        c.edit(j);
        try {
            data::decode_tiled_map(j.dump(), "maps.json");
            ADD_FAILURE() << "no fault for: " << c.fault;
        } catch (const data::Fault& fault) {
            EXPECT_EQ(std::string(fault.what()).rfind(c.fault, 0), 0u) << fault.what();
        }
    }
    EXPECT_THROW(data::decode_tiled_map("{\"width\": 64,", "maps.json"), data::Fault);
}

TEST(DataTool, CheckFindsEachFaultWithItsFileRecordOrCell) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;  // applied to a good fixture folder
        std::string fault;                              // the start of the one fault reported
    };
    auto poke = [](const std::string& path, std::size_t at, uint8_t value) {
        bytes b = read_file(path);
        b[at] = value;
        write_file(path, b);
    };
    const Case cases[] = {
        {"a short tile file",
         [](const std::string& d) { write_file(d + "/tile.dat", bytes(39600, 60)); },
         "tile.dat: wrong file size, 39600 bytes"},
        {"a long map file",
         [](const std::string& d) {
             bytes map = fixture_map();
             map.resize(8192, 2);
             write_file(d + "/maps.dat", map);
         },
         "maps.dat: wrong file size, 8192 bytes"},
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
             write_indexed_png(d + "/tile.png", 190, 200, 256, data::explorer_palette(),
                               [](int, int) { return 60; });
         },
         "tile.png: the sheet is 190x200 pixels, not 200x200"},
        {"a sheet that is not indexed",
         [](const std::string& d) { write_rgb_png(d + "/menu.png"); },
         "menu.png: not an indexed-colour PNG (RGB)"},
        {"a sheet in the other sheet's palette",
         [](const std::string& d) {
             write_indexed_png(d + "/tile.png", 200, 200, 256, data::title_palette(),
                               [](int x, int) { return 40 + x % 20; });
         },
         "tile.png: palette entry 5 is (255, 121, 121), the game shows (170, 0, 170) (23 entries "
         "differ)"},
        {"a sheet pixel in a colour the title rewrites",
         [](const std::string& d) {
             write_indexed_png(d + "/tile.png", 200, 200, 256, data::explorer_palette(),
                               [](int x, int y) { return x == 45 && y == 33 ? 7 : 60; });
         },
         "tile.png record 12, a map tile: colour 7 at sheet pixel (45, 33)"},
    };
    const std::string good = test_dir("data_check_good");
    write_fixture(good);
    EXPECT_EQ(joined(faults_in(good)), "");
    for (const Case& c : cases) {
        const std::string dir = test_dir("data_check");
        write_fixture(dir);
        c.spoil(dir);
        const std::vector<std::string> faults = faults_in(dir);
        ASSERT_EQ(faults.size(), 1u) << c.what << ":\n" << joined(faults);
        EXPECT_EQ(faults[0].rfind(dir + "/" + c.fault, 0), 0u) << c.what << ":\n" << faults[0];
    }
}

TEST(DataTool, SheetsSavedWithFewerColoursKeepTheirIndices) {
    // A paint program may store a sheet that uses 16 colours in 4 bits a pixel.
    const std::string dir = test_dir("data_small_palette");
    write_indexed_png(dir + "/tile.png", 200, 200, 16, data::explorer_palette(),
                      [](int x, int y) { return static_cast<uint8_t>((x + y) % 16); });
    const data::Sheet sheet = data::decode_sheet(read_file(dir + "/tile.png"), "tile.png");
    ASSERT_EQ(sheet.palette.size(), 16u);
    EXPECT_EQ(sheet.records[0], 0);
    EXPECT_EQ(sheet.records[1], 1);                // record 0, pixel (1, 0)
    EXPECT_EQ(sheet.records[400 + 21], 6);         // record 1 is the cell to the right: (21, 1)
    EXPECT_EQ(sheet.records[10 * 400 + 5], 9);     // record 10 starts the second row: (5, 20)
    EXPECT_EQ(sheet.records[99 * 400 + 399], 14);  // the last pixel: (199, 199)
}

TEST(DataTool, ErrorsAreOneLineAndWriteNothing) {
    const std::string dir = test_dir("data_errors");
    write_fixture(dir);
    ASSERT_EQ(run_tool("unpack '" + dir + "' '" + dir + "/sources'").status, 0);
    write_text(dir + "/sources/maps.json", "{\"width\": 64");
    const std::string out = dir + "/out";
    const RunResult pack = run_tool("pack '" + dir + "/sources' '" + out + "'");
    EXPECT_EQ(pack.status, 1);
    ASSERT_EQ(lines_of(pack.output).size(), 1u) << pack.output;
    EXPECT_EQ(pack.output.rfind("manafall-data: " + dir + "/sources/maps.json: not a JSON file", 0),
              0u)
        << pack.output;
    EXPECT_FALSE(fs::exists(out));

    // Unpacking a short file leaves the sources that are there as they were.
    write_file(dir + "/menu.dat", bytes(400, 60));
    const std::string before = text_of(dir + "/sources/tile.png");
    const RunResult unpack = run_tool("unpack '" + dir + "' '" + dir + "/sources'");
    EXPECT_EQ(unpack.status, 1);
    EXPECT_EQ(lines_of(unpack.output).size(), 1u) << unpack.output;
    EXPECT_EQ(text_of(dir + "/sources/tile.png"), before);
    EXPECT_EQ(text_of(dir + "/sources/maps.json"), "{\"width\": 64");

    const RunResult check = run_tool("check '" + dir + "'");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.output.find(dir + "/menu.dat: wrong file size, 400 bytes"), std::string::npos)
        << check.output;
    const RunResult nothing = run_tool("check '" + dir + "/sources/none'");
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(lines_of(nothing.output).size(), 1u) << nothing.output;
    const RunResult usage = run_tool("pack only-one-folder");
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(lines_of(usage.output).size(), 1u) << usage.output;
}
