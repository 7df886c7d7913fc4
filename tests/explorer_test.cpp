// The map explorer on the virtual PC: the worked moves, blocked cells, the map's edge, the
// frames it composes, its entry and its glow.
#include "explorer/explorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/support/models.h"
#include "tests/support/traces.h"
#include "tiles/tiles.h"

namespace {

// The codes a player may not enter, as the game's map format defines them.
const std::vector<int> blocked_list = {0,  1,  3,  11, 12, 13, 14, 15, 16,
                                       17, 18, 21, 22, 31, 32, 33, 34};

bool is_blocked(int code) {
    return std::find(blocked_list.begin(), blocked_list.end(), code) != blocked_list.end();
}

// A host that looks at every frame: in these tests each wait of a move is the retrace of
// present_back_buffer, so the back buffer holds the frame about to be shown.
class FrameHost : public TestHost {
  public:
    std::function<void()> on_frame;
    void on_wait(uint64_t until_us) override {
        if (on_frame) on_frame();
        TestHost::on_wait(until_us);
    }
};

FrameHost host;

// The scene as the explorer holds it: the map grid, the tile bank and the player image.
const ExplorerScene loaded = {
    [](int c, int r) { return int{map_grid[r * 64 + c]}; },
    [](int code, int u, int v) { return tile_bank[code * tile_bytes + v * tile_size + u]; },
    [](int u, int v) { return player_image[v * tile_size + u]; }};

using View = ExplorerView;

View now() {
    return {view_x, scroll_x, view_y, scroll_y};
}

void set_view(View v) {
    view_x = v.vx;
    scroll_x = v.sx;
    view_y = v.vy;
    scroll_y = v.sy;
}

// Empty when the page shows the frame of the present view, else where it first does not.
std::string frame_mismatch(const uint8_t* page) {
    return explorer_frame_mismatch(page, loaded, now());
}

constexpr View entry_view{10, 0, 10, 0};

// Keystrokes by letter: d u l r the arrows, P H M K the capital letters, s Space, e Esc.
Keystroke keystroke(char k) {
    switch (k) {
        case 'd':
            return keystroke_down;
        case 'u':
            return keystroke_up;
        case 'l':
            return keystroke_left;
        case 'r':
            return keystroke_right;
        case 's':
            return keystroke_space;
        case 'e':
            return {27, 1};
        case 'P':
            return {'P', 25};
        case 'H':
            return {'H', 35};
        case 'M':
            return {'M', 50};
        case 'K':
            return {'K', 37};
        default:
            ADD_FAILURE() << "no key " << k;
            return keystroke_space;
    }
}

// A fresh machine holding the explorer's scene, for one test or one case of a table: every
// tile a pattern of its own that no other tile, the checkerboard of missing tiles or the player
// shares (a frame shows which image each cell drew), a map open everywhere, the view at the
// entry, and a back buffer of the game's own (shutdown releases it).
class Scene {
  public:
    Scene() {
        host = FrameHost();
        power_on(&host);
        back_buffer = allocate_block(page_bytes);
        std::memset(back_buffer, 0, page_bytes);
        for (int t = 0; t < tile_count; ++t)
            for (int p = 0; p < tile_bytes; ++p)
                tile_bank[t * tile_bytes + p] = static_cast<uint8_t>(16 + (t * 37 + p * 11) % 230);
        for (int p = 0; p < tile_bytes; ++p)
            player_image[p] = static_cast<uint8_t>(246 + p % 10);
        std::memset(map_grid, 2, sizeof map_grid);
        set_view(entry_view);
    }
    ~Scene() {
        release_block(back_buffer);
        back_buffer = nullptr;
        host.on_frame = nullptr;
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

void block(int c, int r, uint8_t code = 1) {
    map_grid[r * 64 + c] = code;
}

// Types the keys, then Enter, into the explorer's key loop; returns the exit status.
int type_into_key_loop(const std::string& keys) {
    for (char k : keys)
        host.keys.push_back({0, keystroke(k)});
    host.keys.push_back({0, keystroke_enter});
    return run_until_end([] { explorer_key_loop(); });
}

struct Press {
    const char* what;
    std::vector<std::pair<int, int>> blocked;
    View from;
    const char* keys;
    View to;
};

const Press presses[] = {
    // All cells open.
    {"Down from the entry", {}, entry_view, "d", {10, 0, 12, 19}},
    {"Down from (12, 19)", {}, {10, 0, 12, 19}, "d", {10, 0, 13, 17}},
    {"Down from (13, 17)", {}, {10, 0, 13, 17}, "d", {10, 0, 14, 15}},
    {"Up from the entry", {}, entry_view, "u", {10, 0, 9, 2}},
    {"Up from (9, 2)", {}, {10, 0, 9, 2}, "u", {10, 0, 8, 4}},
    {"Up from (12, 19)", {}, {10, 0, 12, 19}, "u", {10, 0, 10, 0}},
    {"Down from (9, 2)", {}, {10, 0, 9, 2}, "d", {10, 0, 10, 1}},
    {"Down then Up", {}, entry_view, "du", entry_view},
    {"Up then Down", {}, entry_view, "ud", {10, 0, 10, 1}},
    {"Right from the entry", {}, entry_view, "r", {12, 19, 10, 0}},
    {"Left from the entry", {}, entry_view, "l", {9, 2, 10, 0}},
    {"Right then Left", {}, entry_view, "rl", entry_view},
    {"Left then Right", {}, entry_view, "lr", {10, 1, 10, 0}},
    {"Right from (12, 19)", {}, {12, 19, 10, 0}, "r", {13, 17, 10, 0}},
    {"Left from (9, 2)", {}, {9, 2, 10, 0}, "l", {8, 4, 10, 0}},
    // The capital letters move like the arrows.
    {"P as Down", {}, entry_view, "P", {10, 0, 12, 19}},
    {"H as Up", {}, entry_view, "H", {10, 0, 9, 2}},
    {"M as Right", {}, entry_view, "M", {12, 19, 10, 0}},
    {"K as Left", {}, entry_view, "K", {9, 2, 10, 0}},
    {"P then H", {}, entry_view, "PH", entry_view},
    {"K then M", {}, entry_view, "KM", {10, 1, 10, 0}},
    {"Space and Esc do nothing", {}, entry_view, "sesde", {10, 0, 12, 19}},
    // No place refuses a key but a blocked cell or the map's edge: Right after two Lefts,
    // Down after four Ups.
    {"Right after two Lefts", {}, entry_view, "llr", {9, 3, 10, 0}},
    {"Down after four Ups", {}, entry_view, "uuuud", {10, 0, 7, 7}},
    // Blocked cells, from the entry with the player on (18, 13).
    {"Down onto (18, 14)", {{18, 14}}, entry_view, "d", entry_view},
    {"Down onto (18, 15)", {{18, 15}}, entry_view, "d", {10, 0, 11, 0}},
    {"Down twice onto (18, 15)", {{18, 15}}, entry_view, "dd", {10, 0, 11, 0}},
    {"Up onto (18, 12)", {{18, 12}}, entry_view, "u", {10, 0, 10, 19}},
    {"Up twice onto (18, 12)", {{18, 12}}, entry_view, "uu", {10, 0, 10, 19}},
    {"Up onto (18, 12) then Down", {{18, 12}}, entry_view, "ud", {10, 0, 11, 17}},
    {"Right onto (19, 13)", {{19, 13}}, entry_view, "r", entry_view},
    {"Right twice onto (20, 13)", {{20, 13}}, entry_view, "rr", {11, 0, 10, 0}},
    {"Left onto (17, 13) then Right", {{17, 13}}, entry_view, "llr", {11, 17, 10, 0}},
    // Only the player's cell is tested: hanging over a blocked row, the player slides along it.
    {"Along a blocked row above",
     {{18, 12}, {19, 12}, {20, 12}, {21, 12}, {22, 12}},
     entry_view,
     "ur",
     {12, 19, 10, 19}},
    {"Along a blocked column to the left",
     {{17, 13}, {17, 14}, {17, 15}, {17, 16}},
     entry_view,
     "ld",
     {10, 19, 12, 19}},
};

}  // namespace

TEST(Explorer, PressesEndWhereTheWorkedExamplesSay) {
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        Scene scene;
        for (auto [c, r] : p.blocked)
            block(c, r);
        set_view(p.from);
        const auto lines = traced([&] { EXPECT_EQ(type_into_key_loop(p.keys), 1); });
        EXPECT_EQ(now(), p.to) << show(now());
        // Each arrow press is 11 frames; Enter then leaves through shutdown's 64 retraces.
        const auto moves = std::count_if(p.keys, p.keys + std::strlen(p.keys),
                                         [](char k) { return k != 's' && k != 'e'; });
        const auto retraces = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.ends_with(" retrace");
        });
        EXPECT_EQ(retraces, 11 * moves + 64);
        EXPECT_EQ(events(lines).back(), "exit 1");
    }
}

// In a vanilla run each arrow is refused outright at one value of the view origin, tested
// before the press: no frame is drawn and the view stays. Beside that value, with another key,
// or in a default run, the press moves as always. View_y 57 and view_x 63 lie past the map's
// edge, where no walk gets to; the view is put there to show the rule.
TEST(Explorer, VanillaRunsRefuseEachArrowAtItsOneFixedPlace) {
    struct Case {
        const char* what;
        int16_t key;
        View from;
        bool refused;  // in a vanilla run
    };
    const Case cases[] = {
        {"Down at view_y 6", key_down, {10, 0, 6, 0}, true},
        {"Down at view_y 7", key_down, {10, 0, 7, 0}, false},
        {"Down at view_y 5", key_down, {10, 0, 5, 0}, false},
        {"Up at view_y 57", key_up, {10, 0, 57, 0}, true},
        {"Up at view_y 56", key_up, {10, 0, 56, 0}, false},
        {"Right at view_x 8", key_right, {8, 0, 10, 0}, true},
        {"Right at view_x 9", key_right, {9, 0, 10, 0}, false},
        {"Right at view_x 7", key_right, {7, 0, 10, 0}, false},
        {"Left at view_x 63", key_left, {63, 0, 10, 0}, true},
        {"Left at view_x 62", key_left, {62, 0, 10, 0}, false},
        // Only the key's own coordinate counts, and the offset plays no part.
        {"Up at view_y 6", key_up, {10, 0, 6, 0}, false},
        {"Left at view_x 8", key_left, {8, 0, 10, 0}, false},
        {"Right at view_y 8", key_right, {10, 0, 8, 0}, false},
        {"Down at view_x 6", key_down, {6, 0, 10, 0}, false},
        {"Right at view_x 8, offset 17", key_right, {8, 17, 10, 0}, true},
        {"Down at view_y 6, offset 19", key_down, {10, 0, 6, 19}, true},
    };
    for (const Case& c : cases)
        for (const bool mode : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (mode ? ", vanilla" : ", default"));
            Scene scene;
            vanilla = mode;
            set_view(c.from);
            int frames = 0;
            host.on_frame = [&] { ++frames; };
            handle_explorer_key(c.key);
            const bool refused = mode && c.refused;
            EXPECT_EQ(frames, refused ? 0 : 11);
            if (refused) {
                EXPECT_EQ(now(), c.from) << show(now());
            }
        }
}

// Whole walks through the key loop of a vanilla run, with the presses that default runs make
// beside them in the table above.
TEST(Explorer, VanillaRunsRefuseRightAfterTwoLeftsFromTheEntry) {
    struct Case {
        const char* keys;
        int moves;  // presses that were not refused
        View to;
    };
    const Case cases[] = {
        {"ll", 2, {8, 4, 10, 0}},
        {"llr", 2, {8, 4, 10, 0}},  // Right refused while view_x is 8
        {"llrrr", 2, {8, 4, 10, 0}},
        {"KKM", 2, {8, 4, 10, 0}},  // the capital letters are the same codes
        // Left moves on, and a Right back onto 8 is not refused: only the next one is.
        {"llrlr", 4, {8, 5, 10, 0}},
        {"llrlrr", 4, {8, 5, 10, 0}},
        {"uuuud", 4, {10, 0, 6, 8}},  // Down refused while view_y is 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Scene scene;
        vanilla = true;
        const auto lines = traced([&] { EXPECT_EQ(type_into_key_loop(c.keys), 1); });
        EXPECT_EQ(now(), c.to) << show(now());
        const auto retraces = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.ends_with(" retrace");
        });
        EXPECT_EQ(retraces, 11 * c.moves + 64);
    }
}

TEST(Explorer, SubStepsOfOnePressAreFramesOfTheWorkedExample) {
    struct Case {
        const char* what;
        bool blocked_below;
        std::vector<std::pair<int16_t, int16_t>> after_each;  // (view_y, scroll_y)
    };
    const Case cases[] = {
        {"all open",
         false,
         {{11, 19},
          {11, 17},
          {11, 15},
          {11, 13},
          {11, 11},
          {11, 9},
          {11, 7},
          {11, 5},
          {11, 3},
          {11, 1},
          {12, 19}}},
        {"(18, 14) blocked: 11 identical frames", true,
         std::vector<std::pair<int16_t, int16_t>>(11, {10, 0})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene scene;
        if (k.blocked_below) block(18, 14);
        std::vector<std::pair<int16_t, int16_t>> seen;
        std::vector<std::vector<uint8_t>> frames;
        host.on_frame = [&] {
            seen.emplace_back(view_y, scroll_y);
            frames.emplace_back(back_buffer, back_buffer + page_bytes);
            EXPECT_EQ(frame_mismatch(back_buffer), "") << "frame " << seen.size();
        };
        handle_explorer_key(80);
        EXPECT_EQ(seen, k.after_each);
        EXPECT_EQ(view_x, 10);
        EXPECT_EQ(scroll_x, 0);
        if (k.blocked_below) {
            for (const auto& f : frames)
                EXPECT_TRUE(f == frames.front());
        }
    }
}

TEST(Explorer, EachBlockedCodeStopsThePlayerAndNoOtherCodeDoes) {
    for (int code = 0; code < 256; ++code) {
        Scene scene;
        block(18, 14, static_cast<uint8_t>(code));
        handle_explorer_key(80);
        const View want = is_blocked(code) ? entry_view : View{10, 0, 12, 19};
        EXPECT_EQ(now(), want) << "code " << code << ": " << show(now());
    }
}

// The map left when maps.dat is missing is open everywhere; its edge stops the player as a
// blocked cell would, with the view origin at the last place from which nothing is read off
// the map.
TEST(Explorer, TheMapsEdgeStopsThePlayerLikeABlockedCell) {
    struct Case {
        const char* what;
        int16_t key;
        View to;
        int16_t back_key;  // one press back leaves the edge as it would leave a blocked cell
        View back;
    };
    const Case cases[] = {
        {"Down", 80, {10, 0, 56, 0}, 72, {10, 0, 55, 2}},
        {"Up", 72, {10, 0, 1, 19}, 80, {10, 0, 2, 17}},
        {"Right", 77, {49, 0, 10, 0}, 75, {48, 2, 10, 0}},
        {"Left", 75, {-1, 19, 10, 0}, 77, {0, 17, 10, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene scene;
        int frames = 0;
        host.on_frame = [&] {
            if (++frames % 5 == 0) {
                EXPECT_EQ(frame_mismatch(back_buffer), "");
            }
        };
        for (int press = 0; press < 60; ++press)
            handle_explorer_key(k.key);
        EXPECT_EQ(now(), k.to) << show(now());
        handle_explorer_key(k.back_key);
        EXPECT_EQ(now(), k.back) << show(now());
        EXPECT_EQ(map_reads_outside, 0);
    }
}

// Random maps, closed and open, with codes past the tile bank, walked by long random key
// sequences, by default and in vanilla runs. At every frame the view origin must stay where
// every read lands on the map, no cell off the map may have been asked for, and the frame must
// show exactly the images of the cells in view: each tile's own pattern, the checkerboard for
// codes 100..255. A refused press draws nothing and so cannot take the view anywhere new.
// One map and walk a case, so that the cases run side by side.
struct RandomMapCase {
    enum Kind { closed, open, high_codes } kind;
    unsigned seed;
    bool vanilla = false;
};
class RandomMaps : public ::testing::TestWithParam<RandomMapCase> {};

TEST_P(RandomMaps, AndKeysNeverReadOffTheMapOrPastTheTileBank) {
    using enum RandomMapCase::Kind;
    const RandomMapCase& k = GetParam();
    Scene scene;
    vanilla = k.vanilla;
    std::mt19937 random(k.seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int blocked_percent = k.kind == closed ? 12 : 4;
    for (int cell = 0; cell < map_cells; ++cell) {
        int code;
        if (below(100) < blocked_percent)
            code = blocked_list[static_cast<std::size_t>(below(17))];
        else
            do
                code = below(k.kind == open ? 100 : 256);
            while (is_blocked(code));
        map_grid[cell] = static_cast<uint8_t>(code);
    }
    if (k.kind == closed)
        for (int i = 0; i < 64; ++i) {
            if (i >= 4 && i <= 59) block(7, i), block(57, i);
            if (i >= 7 && i <= 57) block(i, 4), block(i, 59);
        }
    int frames = 0;
    bool reached_edge = false;
    host.on_frame = [&] {
        ++frames;
        ASSERT_GE(view_x, -1);
        ASSERT_LE(view_x, 49);
        ASSERT_GE(view_y, 1);
        ASSERT_LE(view_y, 56);
        ASSERT_GE(scroll_x, 0);
        ASSERT_LE(scroll_x, 19);
        ASSERT_GE(scroll_y, 0);
        ASSERT_LE(scroll_y, 19);
        ASSERT_EQ(map_reads_outside, 0);
        reached_edge = reached_edge || view_x == -1 || view_x == 49 || view_y == 1 || view_y == 56;
        if (frames % 7 == 0) {
            ASSERT_EQ(frame_mismatch(back_buffer), "") << "frame " << frames;
        }
    };
    const int16_t arrows[] = {80, 72, 77, 75};
    constexpr int presses_per_map = 400;
    int refused = 0;
    for (int presses = 0; presses < presses_per_map;) {
        // Runs of one arrow carry the player far; other codes in between do nothing.
        const int16_t key = arrows[below(4)];
        for (int n = 1 + below(25); n > 0 && presses < presses_per_map; --n, ++presses) {
            if (press_refused(key)) ++refused;
            handle_explorer_key(key);
            if (below(4) == 0) {
                int16_t other;
                do
                    other = static_cast<int16_t>(below(256));
                while (other == 13 || other == 72 || other == 75 || other == 77 || other == 80);
                handle_explorer_key(other);
            }
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(frames, (presses_per_map - refused) * 11);
    // The walks stand on the refused places now and then: runs of Right stop there.
    if (k.vanilla)
        EXPECT_GT(refused, 0);
    else
        EXPECT_EQ(refused, 0);
    if (k.kind == closed)
        EXPECT_FALSE(reached_edge) << "the border, not the edge, keeps the player in";
    else
        EXPECT_TRUE(reached_edge) << "the walk never reached the edge of the map";
}

const RandomMapCase random_maps[] = {
    {RandomMapCase::closed, 1},     {RandomMapCase::open, 2},
    {RandomMapCase::high_codes, 3}, {RandomMapCase::closed, 4, true},
    {RandomMapCase::open, 5, true}, {RandomMapCase::high_codes, 6, true}};
std::string random_map_name(const ::testing::TestParamInfo<RandomMapCase>& info) {
    const char* const kinds[] = {"Closed", "Open", "HighCodes"};
    return std::string(kinds[info.param.kind]) + "Seed" + std::to_string(info.param.seed) +
           (info.param.vanilla ? "Vanilla" : "");
}
// What ctest shows of a case: its name says it all.
void PrintTo(const RandomMapCase&, std::ostream* os) {
    *os << "the map and walk of its name";
}
INSTANTIATE_TEST_SUITE_P(Explorer, RandomMaps, ::testing::ValuesIn(random_maps), random_map_name);

// The net under the edge rule: a cell off the map is counted and not read.
TEST(Explorer, CellsOffTheMapAreCountedNotRead) {
    Scene scene;
    for (View v : {View{-1, 0, 1, 0}, View{49, 19, 56, 19}}) {
        set_view(v);
        explorer_step();
        EXPECT_EQ(frame_mismatch(screen), "") << show(v);
    }
    EXPECT_EQ(map_reads_outside, 0);
    // Rows -1..7 and columns -1..12: row -1 and column -1 are off the map, 14 + 9 - 1 cells.
    draw_map_view(-2, 0, 0, 0);
    EXPECT_EQ(map_reads_outside, 22);
    EXPECT_EQ(map_cell(64, 0), 0);
    EXPECT_EQ(map_cell(0, -1), 0);
    EXPECT_EQ(map_reads_outside, 24);
}

namespace {

// Runs the test in the folder dir, where the game looks for its data files.
class InFolder {
  public:
    explicit InFolder(const std::string& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

std::vector<uint8_t> pattern(std::size_t size, int seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(
            40 + (i * 7 + i / 400 * 13 + static_cast<std::size_t>(seed)) % 200);
    return bytes;
}

}  // namespace

TEST(Explorer, EntryLoadsPlayerTilesAndMapRampsTheBluesAndShowsTheFirstFrame) {
    struct Case {
        const char* what;
        bool with_maps, with_tiles;
    };
    for (const Case& k : {Case{"all files", true, true}, Case{"no maps.dat", false, true},
                          Case{"no tile.dat", true, false}}) {
        SCOPED_TRACE(k.what);
        Scene scene;
        const std::string dir = test_dir("explorer_entry");
        const auto menu = pattern(100 * tile_bytes, 1);
        const auto tiles = pattern(100 * tile_bytes, 2);
        auto maps = pattern(2 * map_record_bytes, 3);
        for (auto& code : maps)
            code = static_cast<uint8_t>(code % 120);  // a few codes past the tile bank
        maps[13 * 64 + 18] = 1;                       // a blocked start cell is not tested on entry
        write_file(dir + "/menu.dat", menu);
        if (k.with_tiles) write_file(dir + "/tile.dat", tiles);
        if (k.with_maps) write_file(dir + "/maps.dat", maps);
        const std::vector<uint8_t> bank_before(tile_bank, tile_bank + sizeof tile_bank);
        std::memset(back_buffer, 77, page_bytes);  // the side strips come from the clear
        set_view({3, 7, 4, 9});
        scroll_x = scroll_y = 0;
        std::vector<std::string> ev;
        {
            InFolder in(dir);
            ev = events(traced([] { enter_map_explorer(); }));
        }
        EXPECT_TRUE(std::equal(player_image, player_image + tile_bytes, menu.begin() + 4000));
        if (k.with_tiles)
            EXPECT_TRUE(std::equal(tile_bank, tile_bank + sizeof tile_bank, tiles.begin()));
        else
            EXPECT_TRUE(std::equal(tile_bank, tile_bank + sizeof tile_bank, bank_before.begin()));
        if (k.with_maps)
            EXPECT_TRUE(std::equal(map_grid, map_grid + map_cells, maps.begin()));
        else
            EXPECT_TRUE(
                std::all_of(map_grid, map_grid + map_cells, [](uint8_t c) { return c == 2; }));
        EXPECT_EQ(now(), entry_view);
        // The ramp of entries 32..49 comes before the first frame.
        ASSERT_EQ(ev.size(), 19u);
        for (int l = 0; l <= 17; ++l) {
            EXPECT_EQ(ev[static_cast<std::size_t>(l)], dac_event(32 + l, 18 - l, 25 - l, 55 - l));
            EXPECT_EQ(pc.dac[32 + l][2], 55 - l);
        }
        EXPECT_EQ(ev[18], "retrace");
        EXPECT_EQ(pc.now_us, retrace_start_us(1));
        EXPECT_EQ(ramp_index, 50);
        EXPECT_EQ(ramp_level, 18);
        EXPECT_EQ(frame_mismatch(screen), "");
        // The glow goes on from the level the ramp left.
        const auto move = traced_events([] { handle_explorer_key(80); });
        const auto first_glow = std::find_if(move.begin(), move.end(), [](const std::string& e) {
            return e.starts_with("dac 247 ");
        });
        ASSERT_NE(first_glow, move.end());
        EXPECT_EQ(*first_glow, dac_event(247, 18, 18, 18));
    }
}

TEST(Explorer, IdleGlowStepsWhenItsCounterEqualsThirty) {
    struct Case {
        const char* what;
        int16_t timer;
        long idle_delays_before_first_glow;  // -1: no glow before the move
    };
    for (const Case& k : {Case{"from 0", 0, 30}, Case{"from 29", 29, 1},
                          Case{"left at 520 by the title", 520, -1}}) {
        SCOPED_TRACE(k.what);
        Scene scene;
        glow_timer = k.timer;
        host.keys = {{200000, keystroke_down}, {1000000, keystroke_enter}};
        const auto ev = traced_events([] { run_until_end([] { explorer_key_loop(); }); });
        const auto is_glow = [](const std::string& e) { return e.starts_with("dac 247 "); };
        const auto key_0 = std::find(ev.begin(), ev.end(), "key 0");
        ASSERT_NE(key_0, ev.end());
        const auto first_glow = std::find_if(ev.begin(), ev.end(), is_glow);
        if (k.idle_delays_before_first_glow < 0)
            EXPECT_GT(first_glow, key_0);
        else
            EXPECT_EQ(std::count(ev.begin(), first_glow, "delay 1"),
                      k.idle_delays_before_first_glow);
        // After the move's own 11 steps, the idle glow comes every 30 passes.
        auto at = std::find(key_0, ev.end(), "key 80");
        for (int step = 0; step < 11; ++step)
            at = std::find_if(at + 1, ev.end(), is_glow);
        for (int round = 0; round < 3; ++round) {
            const auto next = std::find_if(at + 1, ev.end(), is_glow);
            ASSERT_NE(next, ev.end());
            EXPECT_EQ(std::count(at, next, "delay 1"), 30);
            at = next;
        }
    }
}
