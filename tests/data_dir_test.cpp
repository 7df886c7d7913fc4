// The machine's data folder, the search for it, and the icon the build embeds.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files.h"
#include "host/config/config.h"
#include "host/window/window.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tiles/tiles.h"

namespace fs = std::filesystem;

namespace {

// Each test runs on a machine just switched on, in a folder of its own, and leaves the
// machine's data folder unset.
class DataFolder : public testing::Test {
  protected:
    void SetUp() override {
        power_on(nullptr, mode_text);
        start_ = fs::current_path();
    }
    void TearDown() override {
        set_data_folder(nullptr);
        fs::current_path(start_);
    }

  private:
    fs::path start_;
};

// A tile file of 100 records, every byte of it mark.
std::vector<uint8_t> tile_file(uint8_t mark) {
    return std::vector<uint8_t>(tile_count * tile_bytes, mark);
}

// The mark of the file that record 3 of name loads from, as the game opens it; 0xEE when
// nothing loads.
int loaded_mark(const char* name = "menu.dat") {
    std::vector<uint8_t> record(tile_bytes, 0xEE);
    load_tile_record(record.data(), name, 3);
    return record[tile_bytes - 1];
}

// The bytes of a data file that the game reads all of.
std::size_t whole_size(const std::string& name) {
    return name == "maps.dat" ? map_record_bytes : tile_count * tile_bytes;
}

// A PNG file as RGBA pixels; empty when it cannot be read.
std::vector<uint8_t> read_rgba(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

}  // namespace

TEST_F(DataFolder, GameFilesOpenFromTheMachinesFolder) {
    const std::string here = test_dir("data_folder_here"), there = test_dir("data_folder_there");
    write_file(here + "/menu.dat", tile_file(10));
    write_file(there + "/menu.dat", tile_file(50));
    fs::current_path(here);

    EXPECT_EQ(loaded_mark(), 10) << "no folder set: the current one";
    set_data_folder(there.c_str());
    EXPECT_EQ(loaded_mark(), 50);
    power_on(nullptr, mode_text);
    EXPECT_EQ(loaded_mark(), 50) << "switching the machine on keeps its folder";
    EXPECT_EQ(loaded_mark((here + "/menu.dat").c_str()), 10) << "a full path is opened as it is";
    set_data_folder((there + "/").c_str());
    EXPECT_EQ(loaded_mark(), 50);
    set_data_folder("");
    EXPECT_EQ(loaded_mark(), 10);
    set_data_folder(there.c_str());
    set_data_folder(nullptr);
    EXPECT_EQ(loaded_mark(), 10);

    set_data_folder(test_dir("data_folder_empty").c_str());
    EXPECT_EQ(loaded_mark(), 0xEE) << "a missing file loads nothing";
    uint8_t byte = 0;
    EXPECT_FALSE(read_data_file("menu.dat", 0, &byte, 1));
}

TEST_F(DataFolder, SearchNamesTheFolderAndWhatIsMissing) {
    // The test binary's folder and ../share/manafall beside it hold no data files, so these
    // cases see only the current folder and --data.
    const fs::path bin = path_of(program_folder());
    ASSERT_FALSE(bin.empty());
    ASSERT_FALSE(fs::exists(bin / "menu.dat"));
    ASSERT_FALSE(fs::exists(bin / ".." / "share" / "manafall" / "menu.dat"));

    const std::string no_menu =
        "no menu.dat in {at}: the title shows no logo and no menu, and the map explorer no "
        "player";
    const std::string no_tile = "no tile.dat in {at}: the map explorer shows no tiles";
    const std::string no_maps =
        "no maps.dat in {at}: the map explorer shows an open field of tile 2 instead of the map";
    const std::string menu_folder =
        "menu.dat in {at} is a folder, not a regular file: the title shows no logo and no menu, "
        "and the map explorer no player";
    const std::string maps_folder =
        "maps.dat in {at} is a folder, not a regular file: the map explorer shows an open field "
        "of tile 2 instead of the map";
    const std::string from = "game data from {at}";
    const struct {
        const char* name;
        const char* here;   // the files of the current folder; a name ending in / is a folder
        const char* other;  // the files of another folder
        std::string given;  // {here} and {other} stand for the two folders
        std::string result;
        std::vector<std::string> notes;  // {at}: the folder, as a note names it
    } cases[] = {
        {"all here", "menu.dat tile.dat maps.dat", "", "", ".", {}},
        {"menu.dat here", "menu.dat", "", "", ".", {no_tile, no_maps}},
        {"no menu.dat here", "tile.dat maps.dat", "", "", ".", {no_menu}},
        {"a folder is no file",
         "menu.dat/ tile.dat maps.dat/",
         "",
         "",
         ".",
         {menu_folder, maps_folder}},
        {"given",
         "menu.dat tile.dat maps.dat",
         "tile.dat",
         "{other}",
         "{other}",
         {from, no_menu, no_maps}},
        {"given, missing",
         "menu.dat",
         "",
         "{other}/none",
         "{other}/none",
         {from, no_menu, no_tile, no_maps}},
        {"given, the current folder", "menu.dat tile.dat maps.dat", "", "{here}", "{here}", {}},
        {"given as .", "menu.dat", "menu.dat tile.dat maps.dat", ".", ".", {no_tile, no_maps}},
    };
    for (const auto& c : cases) {
        // Out of the last case's folder first: Windows removes no folder a program is in.
        fs::current_path(MANAFALL_TEST_TMP);
        const std::string here = test_dir("data_search_here"), other = test_dir("data_search");
        for (const auto& [folder, files] : {std::pair{here, c.here}, std::pair{other, c.other}}) {
            std::istringstream names(files);
            for (std::string name; names >> name;)
                if (name.back() == '/')
                    fs::create_directory(folder + "/" + name);
                else
                    write_file(folder + "/" + name, std::vector<uint8_t>(whole_size(name)));
        }
        auto place = [&](std::string text, const std::string& where) {
            for (auto [key, value] : {std::pair<std::string, std::string>{"{here}", here},
                                      {"{other}", other},
                                      {"{at}", where}})
                for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                    text.replace(at, key.size(), value);
            return text;
        };
        fs::current_path(here);
        std::vector<std::string> notes;
        const std::string result = find_data_dir(place(c.given, ""), notes);
        const std::string expected = place(c.result, "");
        EXPECT_EQ(result, expected) << c.name;
        const bool current = c.notes.empty() || c.notes[0] != from;
        std::vector<std::string> expected_notes;
        for (const auto& note : c.notes)
            expected_notes.push_back(place(note, current ? "the current folder" : expected));
        EXPECT_EQ(notes, expected_notes) << c.name;
    }
}

TEST_F(DataFolder, AGivenFolderWithoutGameDataIsRefused) {
    const std::string dir = test_dir("data_refused");
    write_file(dir + "/file", {1});
    fs::create_directory(dir + "/empty");
    fs::create_directory(dir + "/some");
    write_file(dir + "/some/maps.dat", {1});
    fs::create_directory(dir + "/dirs");
    fs::create_directory(dir + "/dirs/menu.dat");
    const struct {
        std::string given;
        std::string says;  // empty: the folder is used
    } cases[] = {
        {dir + "/none", "no such folder"},
        {dir + "/file", "is not a folder"},
        {dir + "/file/x", "no such folder"},
        {dir + "/empty", "holds none of menu.dat, tile.dat, maps.dat"},
        {dir + "/dirs", "holds none of menu.dat, tile.dat, maps.dat"},
        {dir + "/some", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refuse_data_dir(c.given),
                  c.says.empty() ? "" : "--data " + c.given + ": " + c.says)
            << c.given;
    // The game does not start: one line and status 2, from the config file as well.
    const RunResult run = run_manafall(dir, "--data empty --headless --max-ms 100");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(run.output, "manafall: --data empty: holds none of menu.dat, tile.dat, maps.dat\n");
    write_text(dir + "/m.conf", "data = none\n");
    const RunResult config = run_manafall(dir, "--config m.conf --headless --max-ms 100");
    EXPECT_EQ(config.status, 2) << config.output;
    EXPECT_EQ(config.output, "manafall: --data none: no such folder\n");
    // A folder with some of the files runs, with a note for each missing one.
    const RunResult some = run_manafall(dir, "--data some --headless --max-ms 100");
    EXPECT_EQ(some.status, 0) << some.output;
    EXPECT_NE(some.output.find("no menu.dat in some"), std::string::npos) << some.output;
}

TEST(GameIcon, IsTheIconFileWithTransparency) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(game_icon(rgba, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    ASSERT_EQ(rgba.size(), 64u * 64 * 4);
    EXPECT_EQ(rgba, read_rgba(MANAFALL_ASSETS "/icon.png")) << "the build embeds assets/icon.png";
    int clear = 0, opaque = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        clear += rgba[i] == 0;
        opaque += rgba[i] == 255;
    }
    EXPECT_GT(clear, 64 * 16) << "transparent around the figure";
    EXPECT_GT(opaque, 64 * 16);
    EXPECT_EQ(rgba[3], 0) << "the corner is transparent";
    EXPECT_EQ(rgba[(32 * 64 + 32) * 4 + 3], 255) << "the middle is not";
}
