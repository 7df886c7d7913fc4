/*
 * Runs the game's code in-process on a simulated machine and builds, from separate models, the
 * traces and pictures to compare it with. power_on comes first: it attaches a host and resets the
 * globals that runs share. The host then gets control at waits, polls and the end, feeds in keys
 * as virtual time passes, and leaves the game by throwing GameEnded, which run_until_end turns
 * into a status while traced collects what the machine logged. The picture models work without the
 * game's sprite or text code. The helpers at the end handle files and shell commands.
 */
#include "tests/support.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/app.h"
#include "explorer/explorer.h"
#include "font/font.h"
#include "tests/page_models.h"
#include "tiles/tiles.h"
#include "title/title.h"

// ---------------------------------------------------------------------------------------------
// The machine

void TestHost::deliver(uint64_t t) {
    // next_ survives between calls, so a key goes out once. The loop stops at the first later key,
    // which is why keys must be sorted: with times 10, 20 and 30, t = 20 delivers two and leaves
    // next_ at 2.
    for (; next_ < keys.size() && keys[next_].at_us <= t; ++next_)
        pc_deliver_key(keys[next_].key);
}

void TestHost::on_wait(uint64_t until_us) {
    // The limit is tested before delivery, so keys due in the wait that ends the run are not
    // delivered. The clock stops at the limit itself, not at the end of the wait.
    if (until_us >= limit_us) {
        pc.now_us = limit_us;
        throw GameEnded{0};
    }
    deliver(until_us);
}

void TickHost::on_wait(uint64_t until_us) {
    // Recorded before the base call, which may throw, so the run's last wait is kept too. Waits
    // with the same end time share one slot and the later one wins.
    ticks_at_wait[until_us] = title_ticks;
    TestHost::on_wait(until_us);
}

void TestHost::on_poll() {
    deliver(pc.now_us);
}

void TestHost::on_end(int status) {
    throw GameEnded{status};
}

void WatchingHost::on_wait(uint64_t until_us) {
    // seen.size() is also the index of the next requested time. One long wait can pass several:
    // with times 100 and 200, a wait until 250 stores two equal sights.
    while (seen.size() < at_us.size() && until_us >= at_us[seen.size()]) {
        Sight sight{window_now(), {}};
        std::memcpy(sight.dac.data(), pc.dac, sight.dac.size());
        seen.push_back(std::move(sight));
    }
    TestHost::on_wait(until_us);
}

void power_on(PcHost* host, int16_t mode, uint32_t clock_seconds) {
    // The reset comes before the mode switch at the end, so the switch acts on the new host. A
    // game global missing from this list would carry its value from one test into the next.
    pc_reset(host, clock_seconds);
    // app/
    menu_choice = last_key = fade_count = 0;
    // display/
    back_buffer = nullptr;
    resume_palette = {};
    base_palette = {};
    glow_level = ramp_index = glow_falling = glow_timer = menu_glow_timer = 0;
    // tiles/
    std::fill(std::begin(tile_bank), std::end(tile_bank), 0);
    std::fill(std::begin(player_image), std::end(player_image), 0);
    // font/
    pen_x = pen_y = pen_colour = glyph_origin_x = glyph_origin_y = 0;
    // title/
    fast_effects = 0;
    title_ticks = 0;
    flicker_tick = flicker_count = flicker_threshold = 0;
    // explorer/
    std::fill(std::begin(map_grid), std::end(map_grid), 0);
    view_x = view_y = scroll_x = scroll_y = 0;
    map_reads_outside = 0;
    if (mode == mode_graphics) set_video_mode(mode_graphics);
}

GameRun run_game() {
    // Static, so that the characters behind c_str() outlive the run that uses them.
    static const std::string no_data = test_dir("no_game_data");
    set_data_folder(no_data.c_str());
    GameRun run{{}, -2};
    // run_until_end has to be the inner call. If GameEnded reached traced, the trace collected so
    // far would be thrown away and the exception passed on.
    run.lines = traced([&] { run.status = run_until_end([] { game_main(); }); });
    set_data_folder(nullptr);
    release_block(back_buffer);
    back_buffer = nullptr;
    return run;
}

// ---------------------------------------------------------------------------------------------
// Traces

std::vector<std::string> traced(const std::function<void()>& fn) {
    char* buffer = nullptr;
    std::size_t size = 0;
    pc.trace = open_memstream(&buffer, &size);
    try {
        fn();
    } catch (...) {
        // Closing the stream before clearing pc.trace keeps the machine from writing to a dead
        // stream later. The partial trace is dropped.
        std::fclose(pc.trace);
        pc.trace = nullptr;
        std::free(buffer);
        throw;
    }
    // open_memstream guarantees buffer and size only after a flush or close, so the stream is
    // closed before they are read. The buffer is then ours to free.
    std::fclose(pc.trace);
    pc.trace = nullptr;
    std::vector<std::string> lines;
    std::istringstream in(std::string(buffer, size));
    std::free(buffer);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int run_until_end(const std::function<void()>& fn) {
    // Only GameEnded is caught; other exceptions pass through to the test.
    try {
        fn();
    } catch (const GameEnded& end) {
        return end.status;
    }
    return -1;
}

// Cuts through the first space: "1500 delay 1" becomes "delay 1". Without a space, npos + 1 wraps
// to 0 and the line stays whole.
std::vector<std::string> events(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines)
        out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

std::vector<std::string> traced_events(const std::function<void()>& fn) {
    return events(traced(fn));
}

std::vector<TraceEvent> timed_events(const std::vector<std::string>& lines) {
    std::vector<TraceEvent> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        // The part before the first space must be a number, because std::stoull throws otherwise.
        const std::size_t space = line.find(' ');
        out.push_back({std::stoull(line.substr(0, space)), line.substr(space + 1)});
    }
    return out;
}

Rgb dac_of(int index) {
    int16_t r, g, b;
    get_dac_entry(static_cast<int16_t>(index), r, g, b);
    return {r, g, b};
}

std::string dac_event(int entry, int red, int green, int blue) {
    // The masks also fold negative and large arguments: (-1, 64, 0, 300) gives "dac 255 64 0 44".
    return "dac " + std::to_string(entry & 255) + " " + std::to_string(red & 255) + " " +
           std::to_string(green & 255) + " " + std::to_string(blue & 255);
}

std::string dac_event(int entry, Rgb levels) {
    return dac_event(entry, levels.r, levels.g, levels.b);
}

DacWrite dac_write(const std::string& event) {
    DacWrite w{-1, {}};
    // A partial match may already have stored an entry, as "dac 5 1 2" does before it runs out, so
    // anything short of four numbers resets it to -1.
    if (std::sscanf(event.c_str(), "dac %d %d %d %d", &w.entry, &w.levels.r, &w.levels.g,
                    &w.levels.b) != 4)
        w.entry = -1;
    return w;
}

std::vector<Rgb> dac_replayed(const std::vector<std::string>& events, std::size_t n) {
    uint8_t levels[256][3];
    vga_default_palette(levels);
    std::vector<Rgb> dac(256);
    for (int i = 0; i < 256; ++i)
        dac[i] = {levels[i][0], levels[i][1], levels[i][2]};
    // n may exceed the number of events; 0 gives the default palette unchanged.
    for (std::size_t k = 0; k < n && k < events.size(); ++k) {
        const DacWrite w = dac_write(events[k]);
        // Events that are not DAC writes carry entry -1 and are skipped. The mask turns a traced
        // level of 64 into 0 and 255 into 63.
        if (w.entry >= 0) dac[w.entry] = {w.levels.r & 63, w.levels.g & 63, w.levels.b & 63};
    }
    return dac;
}

// ---------------------------------------------------------------------------------------------
// Pictures

::testing::AssertionResult same_window(const std::vector<uint8_t>& got,
                                       const std::vector<uint8_t>& want) {
    // The sizes must agree first, since std::mismatch takes no end for want and would read past a
    // shorter one.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size();
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin());
    if (g == got.end()) return ::testing::AssertionSuccess();
    const long offset = g - got.begin();
    long differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        differ += got[i] != want[i];
    // Positions assume rows of 320 bytes: offset 965 is x 5, y 3. The int{} conversions print the
    // bytes as numbers instead of characters.
    return ::testing::AssertionFailure()
           << differ << " bytes differ, the first at offset " << offset << " (x " << offset % 320
           << ", y " << offset / 320 << "): " << int{*g} << " instead of " << int{*w};
}

std::vector<uint8_t> window_now() {
    const uint8_t* const window = pc.video;
    return std::vector<uint8_t>(window, window + 65536);
}

int RandomModel::scaled(int n) {
    // The unsigned state wraps at 32 bits. Seed 1 gives 1103527590, whose upper half is r = 16838,
    // so scaled(1000) returns 513. The product r * n must fit an int, which holds for n up to
    // 65538.
    state_ = state_ * 1103515245u + 12345u;
    const int r = static_cast<int>((state_ >> 16) & 0x7FFF);
    return r * n / 32768;
}

// A blank inside pixels starts the next row. '!' thus plots its second column in rows 0 to 2 and
// 4. The space glyph plots nothing and only advances the pen.
const std::vector<GlyphShape> font_glyphs = {
    {' ', 5, ""},
    {'!', 5, ".# .# .# .. .#"},
    {'%', 5, "#.# ..# .#. #.. #.#"},
    {'(', 5, ".# #. #. #. .#"},
    {')', 5, ".#. ..# ..# ..# .#."},
    {'*', 5, "#.# .#. ### .#. #.#"},
    {'+', 5, "... .#. ### .#."},
    {',', 5, "... ... ... ... ..# ..# .#."},
    {'-', 5, "... ... ###"},
    {'.', 5, "... ... ... ... ..#"},
    {'/', 5, "..# ..# .#. #.. #.."},
    {'0', 5, "### #.# #.# #.# ###"},
    {'1', 5, ".# ## .# .# .#"},
    {'2', 5, ".#. #.# .#. #.. ###"},
    {'3', 5, "### ..# .## ..# ###"},
    {'4', 5, "#.# #.# ### ..# ..#"},
    {'5', 5, "### #.. ### ..# ###"},
    {'6', 5, "### #.. ### #.# ###"},
    {'7', 5, "### ..# .#. #.. #.."},
    {'8', 5, "### #.# ### #.# ###"},
    {'9', 5, "### #.# ### ..# ..#"},
    {'?', 5, "..### .#..# ...#. ..... ...#."},
    {'A', 5, "### #.# ### #.# #.#"},
    {'B', 5, "### #.# ##. #.# ###"},
    {'C', 5, ".## #.. #.. #.. .##"},
    {'D', 5, "##. #.# #.# #.# ##."},
    {'E', 5, "### #.. ##. #.. ###"},
    {'F', 5, "### #.. ##. #.. #.."},
    {'G', 5, "### #.. #.# #.# ###"},
    {'H', 5, "#.# #.# ### #.# #.#"},
    {'I', 5, "### .#. .#. .#. ###"},
    {'J', 5, "### .#. .#. .#. ##."},
    {'K', 5, "#.# #.# ##. #.# #.#"},
    {'L', 5, "#.. #.. #.. #.. ###"},
    {'M', 7, "#...# ##.## #.#.# #...# #...#"},
    {'N', 7, "#...# #...# ##..# #.#.# #..##"},
    {'O', 5, "### #.# #.# #.# ###"},
    {'P', 5, "### #.# ### #.. #.."},
    {'Q', 5, "### #.# #.# ##. ..#"},
    {'R', 5, "### #.# ### ##. #.#"},
    {'S', 5, ".## #.. ### ..# ##."},
    {'T', 5, "### .#. .#. .#. .#."},
    {'U', 5, "#.# #.# #.# #.# ###"},
    {'V', 5, "#.# #.# #.# #.# .#."},
    {'W', 7, "#...# #...# #...# #.#.# .#.#."},
    {'X', 5, "#.# .#. .#. #.# #.#"},
    {'Y', 5, "#.# #.# .#. .#. .#."},
    {'Z', 5, "### ..# .#. #.. ###"},
    {'[', 5, "## #. #. #. ##"},
    {']', 5, ".## ..# ..# ..# .##"},
};

const GlyphShape* glyph_shape(uint8_t ch) {
    // Letters are folded to capitals before the search because the table has no small ones. The
    // cast in the comparison keeps codes from 128 up from meeting negative chars.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    for (const GlyphShape& g : font_glyphs)
        if (static_cast<uint8_t>(g.ch) == ch) return &g;
    return nullptr;
}

uint8_t tile_pattern(int tile, int column, int row) {
    // About one pixel in six is a hole, in a place that differs from tile to tile.
    if ((tile * 7 + column * 5 + row * 3) % 6 == 0) return 0;
    // Colours run from 30 to 249, so a solid pixel can't be mistaken for a hole. Tile 1 at column
    // 0, row 0 gives 30 + 53 = 83.
    return static_cast<uint8_t>(30 + (tile * 53 + column * 3 + row * 29) % 220);
}

void fill_tile_bank_with_patterns() {
    // Tiles lie one after another, each row by row. WindowModel::sprite asks tile_pattern
    // directly, so its pictures match the game's only while the bank holds these patterns.
    for (int t = 0; t < tile_count; ++t)
        for (int i = 0; i < tile_bytes; ++i)
            tile_bank[t * tile_bytes + i] = tile_pattern(t, i % tile_size, i / tile_size);
}

void WindowModel::plot(int x, int y, uint8_t colour) {
    // The remainder of a negative number is negative in C++, hence the added 65536 and second
    // modulo: (0, -1) gives -320 and lands at 65216. An x of 320 or more runs on into later rows.
    bytes[static_cast<std::size_t>(((y * 320 + x) % 65536 + 65536) % 65536)] = colour;
}

void WindowModel::clear(uint8_t colour) {
    std::fill(bytes.begin(), bytes.begin() + page_bytes, colour);
}

void WindowModel::line(int x1, int y1, int x2, int y2, uint8_t colour) {
    step_line(x1, y1, x2, y2, [&](int x, int y) { plot(x, y, colour); });
}

void WindowModel::sprite(int tile, int x, int y) {
    for (int r = 0; r < tile_size; ++r)
        for (int c = 0; c < tile_size; ++c)
            if (const uint8_t colour = tile_pattern(tile, c, r)) plot(x + c, y + 40 + r, colour);
}

void WindowModel::text(int x, int y, const char* text, uint8_t colour) {
    for (const char* p = text; *p; ++p) {
        const GlyphShape* glyph = glyph_shape(static_cast<uint8_t>(*p));
        // A character without a glyph is skipped without moving the pen.
        if (!glyph) continue;
        int column = 0, row = 0;
        for (const char* q = glyph->pixels; *q; ++q) {
            if (*q == ' ') {
                ++row;
                column = 0;
                continue;
            }
            if (*q == '#') plot(x + column, y + row, colour);
            ++column;
        }
        // The advance is separate from the drawn width: in "0.", the dot's pen starts at x + 5 and
        // its pixel lands at (x + 7, y + 4).
        x += glyph->advance;
    }
}

void model_backdrop(WindowModel& window, uint16_t seed) {
    window.clear(16);
    RandomModel random(seed);
    for (int i = 0; i <= 519; ++i) {
        // One draw per line, in this order, or the sequence differs from the seed's. Start points
        // beyond 319 wrap, so x = 700 begins at row 2, column 60. End points wrap as well: (519,
        // 519) is offset 35527. Later lines cover earlier ones.
        const int x = random.scaled(1000);
        window.line(x, 0, i, i, static_cast<uint8_t>(16 + i % 14));
    }
}

void model_title_screen(WindowModel& window, uint16_t seed) {
    model_backdrop(window, seed);
    window.text(240, 180, "Version 0.5", 4);
    window.text(240, 190, "1997 Vivazez", 4);
    // sprite adds 40 to y, so tile 94 covers rows 20 to 39, directly above tile 95. Tiles 95 to 99
    // form a strip in rows 40 to 59.
    window.sprite(94, 112, -20);
    for (int k = 0; k < 5; ++k)
        window.sprite(95 + k, 112 + 20 * k, 0);
    model_menu(window, 120);
}

void model_menu(WindowModel& window, int choice) {
    struct Entry {
        int choice, x, tile, selected_tile;
    };
    const Entry entries[] = {{120, 115, 87, 88}, {140, 150, 89, 90}, {160, 180, 91, 92}};
    // Holes keep what was underneath, so drawing a new choice over an old menu leaves old pixels
    // showing through. A choice that matches no entry draws the three unselected tiles.
    for (const Entry& e : entries)
        if (e.choice != choice) window.sprite(e.tile, e.x, 90);
    for (const Entry& e : entries)
        if (e.choice == choice) window.sprite(e.selected_tile, e.x, 90);
}

// ---------------------------------------------------------------------------------------------
// The map explorer's frame

std::string show(ExplorerView v) {
    return "view (" + std::to_string(v.vx) + ", " + std::to_string(v.vy) + ") scroll (" +
           std::to_string(v.sx) + ", " + std::to_string(v.sy) + ")";
}

namespace {

int floor_div(int a, int b) {
    // Rounds down for positive b, where plain division would round toward zero: -1 / 20 gives -1,
    // -20 gives -1 and -21 gives -2.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

uint8_t explorer_frame_pixel(const ExplorerScene& scene, ExplorerView view, int x, int y,
                             bool& off_map) {
    // The tests go from the outside in and the first match wins, so each relies on those before
    // it. The map is left with x 26 to 282 and y 19 to 179.
    if (x < 5 || x > 303) return 0;                            // side strips
    if (x <= 7 || x >= 301 || y <= 2 || y >= 197) return 15;   // three-pixel white border
    if (x <= 25 || x >= 283 || y <= 18 || y >= 180) return 0;  // black band
    // Tested before the map, so the cell under the player is not looked up. With zero scroll that
    // cell is (vx + 8, vy + 3).
    if (x >= 145 && x <= 164 && y >= 80 && y <= 99) return scene.player(x - 145, y - 80);
    // With vx = 10, sx = 5 and x = 26 the distance is 16, giving column 11 and u = 16. With sx =
    // 30 it is -9; rounding down gives column 10 and u = 11, keeping u within 0 to 19.
    const int c = view.vx + 1 + floor_div(x - 5 - view.sx, 20);
    const int r = view.vy - 1 + floor_div(y - view.sy, 20);
    const int u = x - 5 - view.sx - 20 * floor_div(x - 5 - view.sx, 20);
    const int v = y - view.sy - 20 * floor_div(y - view.sy, 20);
    if (c < 0 || c >= 64 || r < 0 || r >= 64) {
        // The flag is only ever set here, so the caller must start it at false. The returned 0 is
        // then no expected colour.
        off_map = true;
        return 0;
    }
    const int code = scene.code(c, r);
    if (code >= 100) return ((u / 4 + v / 4) % 2 == 0) ? 104 : 0;
    return scene.tile(code, u, v);
}

std::string explorer_frame_mismatch(const uint8_t* page, const ExplorerScene& scene,
                                    ExplorerView view) {
    bool off_map = false;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t want = explorer_frame_pixel(scene, view, x, y, off_map);
            // Checked before the comparison, because want means nothing for a cell off the map.
            if (off_map) return "the view shows a cell off the map";
            if (page[y * 320 + x] != want)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(page[y * 320 + x]) + ", not " + std::to_string(want) +
                       " for " + show(view);
        }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Files and commands

std::string test_dir(const std::string& name) {
    // Reusing a name wipes the earlier files, so tests that need theirs kept must use different
    // names. The name must be relative: an absolute path would replace the base folder.
    const std::filesystem::path dir = std::filesystem::path(MANAFALL_TEST_TMP) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as empty, just like an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

RunResult run_command(const std::string& command) {
    RunResult result{-1, {}};
    // The redirection binds to the last command of a list, so in "a; b" only b's errors are
    // captured.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    // Exit codes come from the shell; -1 stands for a pipe that failed to open or a shell that did
    // not exit normally.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment) {
    // The config file of whoever runs the tests takes no part.
    static const std::string no_config = test_dir("no_user_config");
    // environment follows the config setting, so it can override it, and `env -u` still stands
    // where a command may. dir is in single quotes and must not contain one; arguments are left
    // for the shell to split.
    return run_command("cd '" + dir + "' && XDG_CONFIG_HOME='" + no_config + "' " + environment +
                       " '" MANAFALL_BINARY "' " + arguments);
}

bool same_keys(const std::vector<TimedKey>& a, const std::vector<TimedKey>& b) {
    // Equal sizes keep the index into b in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].at_us != b[i].at_us || a[i].key.character != b[i].key.character ||
            a[i].key.scan != b[i].key.scan)
            return false;
    return true;
}
