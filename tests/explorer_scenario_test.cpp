// The map explorer through the real binary, headless, on small data files of its own: one
// press of Down after the first menu entry, a snapshot after the move, Enter to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/models.h"
#include "tests/support/traces.h"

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

// The frame drawn from the fixture's files.
const ExplorerScene fixture_scene = {map_code, [](int code, int, int) { return tile_colour(code); },
                                     player_colour};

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

    const auto trace = timed_events(read_lines(dir + "/trace.txt"));
    auto find = [&](auto from, const std::string& what) {
        return std::find_if(from, trace.end(), [&](const TraceEvent& e) { return e.what == what; });
    };
    // The explorer's entry ramp of entries 32..49, then its first frame.
    auto at = find(trace.begin(), dac_event(32, 18, 25, 55));
    ASSERT_NE(at, trace.end());
    ASSERT_GT(trace.end() - at, 19);
    for (int l = 1; l <= 17; ++l)
        EXPECT_EQ(at[l].what, dac_event(32 + l, 18 - l, 25 - l, 55 - l));
    EXPECT_EQ(at[18].what, "retrace");
    // Down arrives as 0 and 80; its move is 11 frames, each followed by a glow step, before
    // the idle loop waits again.
    at = find(at, "key 0");
    ASSERT_NE(at, trace.end());
    ASSERT_EQ(at[1].what, "key 80");
    at += 2;
    const auto idle = std::find_if(at, trace.end(),
                                   [](const TraceEvent& e) { return e.what.starts_with("delay"); });
    ASSERT_NE(idle, trace.end());
    EXPECT_EQ(std::count_if(at, idle, [](const TraceEvent& e) { return e.what == "retrace"; }), 11);
    EXPECT_TRUE(std::all_of(at, idle, [](const TraceEvent& e) {
        return e.what == "retrace" || dac_write(e.what).entry >= 247;
    }));
    ASSERT_LT(idle[-1].at_us, 19000000u) << "the move must end before the snapshot";
    // The later Enter ends the program.
    const auto enter = find(idle, "key 13");
    ASSERT_NE(enter, trace.end());
    EXPECT_GE(enter->at_us, 20000000u);
    EXPECT_EQ(trace.back().what, "exit 1");
    EXPECT_EQ(trace[trace.size() - 2].what, "mode 3");

    // After one Down from the entry, the view origin is (10, 12) with the picture 19 pixels
    // down.
    const std::vector<uint8_t> snapshot = read_file(dir + "/after_move.raw");
    ASSERT_EQ(snapshot.size(), 65536u + 768u);
    EXPECT_EQ(explorer_frame_mismatch(snapshot.data(), fixture_scene, {10, 0, 12, 19}), "");
    const uint8_t* dac = snapshot.data() + 65536;
    for (int l = 0; l <= 17; ++l) {
        EXPECT_EQ(dac[3 * (32 + l)], 18 - l);
        EXPECT_EQ(dac[3 * (32 + l) + 1], 25 - l);
        EXPECT_EQ(dac[3 * (32 + l) + 2], 55 - l);
    }
}
