// Bad data files, each run headless through the intro, the menu and the explorer (under the
// sanitizers in the sanitizer build): the game shows what it shows for the plain file that
// its records amount to, and never crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace {

// Intro skipped, title at 2900 ms, explorer from 3000 ms, two moves, the picture at the end.
const std::string run_args =
    "--headless --data . --max-ms 7000 --keys @100:esc,@3000:enter,@4500:down,@5500:left "
    "--snapshot-at 2900:title.raw --snapshot-at 4400:entered.raw --snapshot-at 5400:down.raw "
    "--snapshot end.raw";

struct Pictures {
    std::vector<uint8_t> title, entered, down, end;
};

// A folder with the packed data files, then `make` (shell commands run in it) to spoil one.
Pictures run_with(const std::string& name, const std::string& make) {
    const std::string dir = test_dir("bad_data/" + name);
    const std::string data = MANAFALL_DATA_DIR;
    const RunResult setup = run_command("cd '" + dir + "' && cp '" + data + "/menu.dat' '" + data +
                                        "/tile.dat' '" + data + "/maps.dat' . && " + make);
    EXPECT_EQ(setup.status, 0) << name << ": " << setup.output;
    const RunResult run =
        run_command("cd '" + dir + "' && timeout -k 5 120 '" MANAFALL_BINARY "' " + run_args);
    EXPECT_EQ(run.status, 0) << name << ": " << run.output;
    return {read_file(dir + "/title.raw"), read_file(dir + "/entered.raw"),
            read_file(dir + "/down.raw"), read_file(dir + "/end.raw")};
}

std::vector<uint8_t> page_of(const std::vector<uint8_t>& raw) {
    return {raw.begin(), raw.begin() + std::min<std::size_t>(raw.size(), 64000)};
}

}  // namespace

TEST(BadData, EachFileShowsWhatItsRecordsAmountTo) {
    LINUX_ONLY("its files are spoilt with the shell (truncate, mkfifo, ln)");
    struct Row {
        const char* name;
        const char* spoil;    // makes the bad file
        const char* same_as;  // makes the plain file it must look like
    };
    const Row rows[] = {
        {"menu missing", "rm menu.dat", "rm menu.dat"},
        {"menu empty", ": > menu.dat", "rm menu.dat"},
        {"menu one byte", "printf x > menu.dat", "rm menu.dat"},
        {"menu a folder", "rm menu.dat && mkdir menu.dat", "rm menu.dat"},
        {"menu a pipe", "rm menu.dat && mkfifo menu.dat", "rm menu.dat"},
        {"menu a symlink loop", "rm menu.dat && ln -s menu.dat menu.dat", "rm menu.dat"},
        {"menu one byte short", "truncate -s 39999 menu.dat", "truncate -s 39600 menu.dat"},
        {"menu a record past the end", "truncate -s 40400 menu.dat", ":"},
        {"menu 1 MiB", "truncate -s 1M menu.dat", ":"},
        {"menu 100 MiB sparse", "truncate -s 100M menu.dat", ":"},
        {"tile empty", ": > tile.dat", "rm tile.dat"},
        {"tile one byte short", "truncate -s 39999 tile.dat", "truncate -s 39600 tile.dat"},
        {"tile 100 MiB sparse", "truncate -s 100M tile.dat", ":"},
        {"tile a pipe", "rm tile.dat && mkfifo tile.dat", "rm tile.dat"},
        {"maps one byte short", "truncate -s 4095 maps.dat", "rm maps.dat"},
        {"maps 1 MiB", "truncate -s 1M maps.dat", ":"},
        {"maps a folder", "rm maps.dat && mkdir maps.dat", "rm maps.dat"},
        // A map of code 2 everywhere is the open field the game makes without maps.dat.
        {"maps open", "head -c 4096 /dev/zero | tr '\\0' '\\2' > maps.dat", "rm maps.dat"},
    };
    for (const Row& row : rows) {
        const Pictures bad = run_with(row.name, row.spoil);
        const Pictures plain = run_with(std::string(row.name) + " plain", row.same_as);
        ASSERT_EQ(bad.end.size(), 65536u + 768u) << row.name;
        EXPECT_TRUE(bad.title == plain.title) << row.name;
        EXPECT_TRUE(bad.end == plain.end) << row.name;
    }
}

TEST(BadData, MapsOfOddCodesAndAllBlockedMapsAreWalkedSafely) {
    LINUX_ONLY("its runs are made with the shell (cp, timeout)");
    const std::string maps = test_dir("bad_data_maps");
    std::vector<uint8_t> odd_codes(4096), all_blocked(4096);
    for (int i = 0; i < 4096; ++i) {
        odd_codes[i] = static_cast<uint8_t>(100 + i % 156);
        all_blocked[i] = static_cast<uint8_t>((i + i / 64) % 2);  // codes 0 and 1, a checkerboard
    }
    write_file(maps + "/odd.dat", odd_codes);
    write_file(maps + "/blocked.dat", all_blocked);
    // Codes 100..255 have no tile: they draw the missing-tile pattern and can be walked on.
    const Pictures odd =
        run_with("maps codes past the tiles", "cp '" + maps + "/odd.dat' maps.dat");
    ASSERT_EQ(odd.end.size(), 65536u + 768u);
    EXPECT_FALSE(page_of(odd.entered) == page_of(odd.end));  // the moves moved the view
    // Every cell blocked: Down, from the cell's edge, does not move the view at all; Left
    // slides it to the edge of the cell and no further.
    const Pictures blocked = run_with("maps all blocked", "cp '" + maps + "/blocked.dat' maps.dat");
    ASSERT_EQ(blocked.end.size(), 65536u + 768u);
    EXPECT_TRUE(page_of(blocked.entered) == page_of(blocked.down));
    EXPECT_FALSE(page_of(blocked.down) == page_of(blocked.end));
}
