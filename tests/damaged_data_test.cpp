// Data files that are there but cannot serve the game: each gets one note on standard error
// that says what is wrong with it, and the game goes on without what it cannot read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/config/config.h"
#include "tests/support/files.h"
#include "tiles/tiles.h"

namespace {

const std::string no_menu = "the title shows no logo and no menu, and the map explorer no player";
const std::string no_tiles = "the map explorer shows no tiles";
const std::string no_map = "the map explorer shows an open field of tile 2 instead of the map";

// The sizes the game reads: 100 pictures of each tile file, one map.
const std::string tile_file_bytes = std::to_string(tile_count * tile_bytes);
const std::string map_bytes = std::to_string(map_record_bytes);

}  // namespace

TEST(DamagedData, EachFileSaysWhatIsWrongWithIt) {
    LINUX_ONLY("its files are spoilt with the shell (truncate, chmod, mkfifo, ln)");
    // A file of mode 000 is unreadable only to someone other than root: root runs the game as
    // nobody, who may go through the test's folders (and is let write its trace).
    const std::string as_another = running_as_root() ? "setpriv --reuid=65534 --regid=65534 "
                                                       "--clear-groups "
                                                     : "";
    const struct {
        const char* what;
        const char* spoil;  // shell commands, in a folder with the packed files
        std::string note;   // without "manafall: "; empty for none
        std::string runs_as = "";
    } cases[] = {
        {"all there", ":", ""},
        {"longer than read", "truncate -s 1M maps.dat", ""},
        {"missing", "rm menu.dat", "no menu.dat in the current folder: " + no_menu},
        {"empty", ": > menu.dat", "menu.dat in the current folder is empty: " + no_menu},
        {"shorter than a record", "truncate -s 399 menu.dat",
         "menu.dat in the current folder is 399 bytes where the game reads " + tile_file_bytes +
             ": " + no_menu},
        {"truncated", "truncate -s 1000 tile.dat",
         "tile.dat in the current folder is 1000 bytes where the game reads " + tile_file_bytes +
             ": only its first 2 of 100 pictures are loaded"},
        {"one byte short", "truncate -s 39999 menu.dat",
         "menu.dat in the current folder is 39999 bytes where the game reads " + tile_file_bytes +
             ": only its first 99 of 100 pictures are loaded"},
        {"a map one byte short", "truncate -s 4095 maps.dat",
         "maps.dat in the current folder is 4095 bytes where the game reads " + map_bytes + ": " +
             no_map},
        {"unreadable", "chmod 000 menu.dat && chmod a+rwx .",
         "cannot read menu.dat in the current folder: Permission denied: " + no_menu, as_another},
        {"a pipe", "rm maps.dat && mkfifo maps.dat",
         "maps.dat in the current folder is a pipe, not a regular file: " + no_map},
        {"a folder", "rm tile.dat && mkdir tile.dat",
         "tile.dat in the current folder is a folder, not a regular file: " + no_tiles},
        {"a device", "rm maps.dat && ln -s /dev/zero maps.dat",
         "maps.dat in the current folder is a device, not a regular file: " + no_map},
        {"a link loop", "rm maps.dat && ln -s maps.dat maps.dat",
         "cannot read maps.dat in the current folder: Too many levels of symbolic links: " +
             no_map},
        {"a link to nothing", "rm maps.dat && ln -s gone maps.dat",
         "no maps.dat in the current folder: " + no_map},
    };
    for (const auto& c : cases) {
        const std::string dir = test_dir("damaged_data");
        const std::string data = MANAFALL_DATA_DIR;
        const RunResult setup =
            run_command("cd '" + dir + "' && cp '" + data + "/menu.dat' '" + data + "/tile.dat' '" +
                        data + "/maps.dat' . && " + c.spoil);
        ASSERT_EQ(setup.status, 0) << c.what << ": " << setup.output;
        // Into the explorer, where every file has been read.
        const RunResult run = run_manafall(
            dir, "--data . --headless --max-ms 4000 --keys @100:esc,@3000:enter --trace t.txt",
            c.runs_as);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.output, c.note.empty() ? "" : "manafall: " + c.note + "\n") << c.what;
        EXPECT_TRUE(read_text(dir + "/t.txt").ends_with("\n4000000 exit 0\n")) << c.what;
    }
}

TEST(DamagedData, TheFilesTheGameReadsAreTheOnesTheNotesMeasure) {
    ASSERT_EQ(std::size(data_files), 3u);
    for (const std::size_t tile_file : {0, 1}) {
        EXPECT_EQ(data_files[tile_file].record_bytes, std::size_t{tile_bytes});
        EXPECT_EQ(data_files[tile_file].records, std::size_t{tile_count});
    }
    EXPECT_EQ(data_files[2].record_bytes, std::size_t{map_record_bytes});
    EXPECT_EQ(data_files[2].records, 1u);
}
