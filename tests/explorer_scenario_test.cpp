// The map explorer through the real binary, headless, on small data files of its own: one
// press of Down after the first menu entry, a snapshot after the move, Enter to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// Tile t of tile.dat is all colour 100 + t; the player (record 10 of menu.dat) is a pattern
// of colours 200..219; every cell of the map holds an open code 40..99 but two in view, which
// hold codes past the tile bank and show the checkerboard of a missing tile.
uint8_t tile_colour(int code) {
    return static_cast<uint8_t>(100 + code);
}
uint8_t player_colour(int x, int y) {
    return static_cast<uint8_t>(200 + (x + 3 * y) % 20);
}
int map_code(int c, int r) {
    if ((c == 13 && r == 12) || (c == 22 && r == 18)) return 100 + c + r;
    return 40 + (c + 2 * r) % 60;
}

void write_fixture(const std::string& dir) {
    std::vector<uint8_t> menu(100 * 400, 0);
    for (int p = 0; p < 400; ++p)
        menu[10 * 400 + static_cast<std::size_t>(p)] = player_colour(p % 20, p / 20);
    std::vector<uint8_t> tiles(100 * 400);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        tiles[i] = tile_colour(static_cast<int>(i / 400));
    std::vector<uint8_t> maps(4096);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            maps[static_cast<std::size_t>(r * 64 + c)] = static_cast<uint8_t>(map_code(c, r));
    write_file(dir + "/menu.dat", menu);
    write_file(dir + "/tile.dat", tiles);
    write_file(dir + "/maps.dat", maps);
}

int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The frame of view origin (vx, vy) and offsets (sx, sy), pixel by pixel.
uint8_t expected_pixel(int x, int y, int vx, int vy, int sx, int sy) {
    if (x < 5 || x > 303) return 0;                            // side strips
    if (x <= 7 || x >= 301 || y <= 2 || y >= 197) return 15;   // three-pixel white border
    if (x <= 25 || x >= 283 || y <= 18 || y >= 180) return 0;  // black band
    if (x >= 145 && x <= 164 && y >= 80 && y <= 99) return player_colour(x - 145, y - 80);
    const int c = vx + 1 + floor_div(x - 5 - sx, 20);
    const int r = vy - 1 + floor_div(y - sy, 20);
    const int code = map_code(c, r);
    if (code >= 100) {
        const int u = x - 5 - sx - 20 * floor_div(x - 5 - sx, 20);
        const int v = y - sy - 20 * floor_div(y - sy, 20);
        return ((u / 4 + v / 4) % 2 == 0) ? 104 : 0;
    }
    return tile_colour(code);
}

long long time_of(const std::string& line) {
    return std::stoll(line.substr(0, line.find(' ')));
}
std::string event_of(const std::string& line) {
    return line.substr(line.find(' ') + 1);
}

}  // namespace

TEST(ExplorerScenario, DownAfterTheFirstEntryScrollsTheMapAndEnterEnds) {
    const std::string dir = test_dir("explorer_scenario");
    write_fixture(dir);
    // Enter waits from the start, so it skips what it can of the title and confirms the
    // first entry; Down waits behind it for the explorer.
    const RunResult run = run_manafall(dir,
                                       "--headless --keys enter,down,@20000:enter "
                                       "--snapshot-at 19000:after_move.raw --trace trace.txt");
    ASSERT_EQ(run.status, 1) << run.output;

    std::vector<std::string> lines;
    {
        const std::vector<uint8_t> bytes = read_file(dir + "/trace.txt");
        std::string line;
        for (uint8_t b : bytes)
            if (b == '\n')
                lines.push_back(std::move(line)), line.clear();
            else
                line.push_back(static_cast<char>(b));
    }
    // The explorer's entry ramp of entries 32..49, then its first frame.
    auto at = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return event_of(l) == "dac 32 18 25 55"; });
    ASSERT_NE(at, lines.end());
    ASSERT_GT(lines.end() - at, 19);
    for (int l = 1; l <= 17; ++l)
        EXPECT_EQ(event_of(at[l]), "dac " + std::to_string(32 + l) + " " + std::to_string(18 - l) +
                                       " " + std::to_string(25 - l) + " " + std::to_string(55 - l));
    EXPECT_EQ(event_of(at[18]), "retrace");
    // Down arrives as 0 and 80; its move is 11 frames, each followed by a glow step, before
    // the idle loop waits again.
    at = std::find_if(at, lines.end(), [](const std::string& l) { return event_of(l) == "key 0"; });
    ASSERT_NE(at, lines.end());
    ASSERT_EQ(event_of(at[1]), "key 80");
    at += 2;
    const auto idle = std::find_if(
        at, lines.end(), [](const std::string& l) { return event_of(l).starts_with("delay"); });
    ASSERT_NE(idle, lines.end());
    EXPECT_EQ(
        std::count_if(at, idle, [](const std::string& l) { return event_of(l) == "retrace"; }), 11);
    EXPECT_TRUE(std::all_of(at, idle, [](const std::string& l) {
        const std::string e = event_of(l);
        return e == "retrace" || (e.starts_with("dac ") && std::stoi(e.substr(4)) >= 247);
    }));
    ASSERT_LT(time_of(idle[-1]), 19000000) << "the move must end before the snapshot";
    // The later Enter ends the program.
    const auto enter = std::find_if(idle, lines.end(),
                                    [](const std::string& l) { return event_of(l) == "key 13"; });
    ASSERT_NE(enter, lines.end());
    EXPECT_GE(time_of(*enter), 20000000);
    EXPECT_EQ(event_of(lines.back()), "exit 1");
    EXPECT_EQ(event_of(lines[lines.size() - 2]), "mode 3");

    // After one Down from the entry, the view origin is (10, 12) with the picture 19 pixels
    // down.
    const std::vector<uint8_t> snapshot = read_file(dir + "/after_move.raw");
    ASSERT_EQ(snapshot.size(), 65536u + 768u);
    int wrong = 0;
    std::string first_wrong;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t want = expected_pixel(x, y, 10, 12, 0, 19);
            const uint8_t got = snapshot[static_cast<std::size_t>(y * 320 + x)];
            if (got != want && wrong++ == 0)
                first_wrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                              std::to_string(got) + ", not " + std::to_string(want);
        }
    EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
    const uint8_t* dac = snapshot.data() + 65536;
    for (int l = 0; l <= 17; ++l) {
        EXPECT_EQ(dac[3 * (32 + l)], 18 - l);
        EXPECT_EQ(dac[3 * (32 + l) + 1], 25 - l);
        EXPECT_EQ(dac[3 * (32 + l) + 2], 55 - l);
    }
}
