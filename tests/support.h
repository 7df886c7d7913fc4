// Shared by the tests: the machine switched on with every game variable at its start value, a
// host that turns the end of the process into an exception, traces, models of what the page
// shows (the window's drawing rules, the title screen, the menu and the explorer's frame), small
// fixture files, and running the real binary.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "host/keys/keys.h"

// ---------------------------------------------------------------------------------------------
// The machine

// Thrown where the process would end.
struct GameEnded {
    int status;
};

// Delivers scripted keys and throws GameEnded instead of ending the process; a wait that
// reaches limit_us ends the run with status 0, like --max-ms.
class TestHost : public PcHost {
  public:
    struct Key {
        uint64_t at_us;
        Keystroke key;
    };

    std::vector<Key> keys;  // in order of arrival
    uint64_t limit_us = UINT64_MAX;

    void on_wait(uint64_t until_us) override;
    void on_poll() override;
    [[noreturn]] void on_end(int status) override;

  private:
    void deliver(uint64_t t);
    std::size_t next_ = 0;
};

// A TestHost that records, for every wait, the tick count of the title's idle animation when
// the wait began.
struct TickHost : TestHost {
    std::map<uint64_t, int32_t> ticks_at_wait;
    void on_wait(uint64_t until_us) override;
};

// Copies the window and the DAC as they stand at each requested virtual time: at the start of
// the wait during which the clock reaches it, as a snapshot does.
class WatchingHost : public TestHost {
  public:
    struct Sight {
        std::vector<uint8_t> window;  // all 65536 bytes
        std::array<uint8_t, 768> dac;
    };
    std::vector<uint64_t> at_us;  // in order
    std::vector<Sight> seen;      // one for each time reached so far

    void on_wait(uint64_t until_us) override;
};

// Switches the machine on with this host (nothing in the keyboard buffer, the clock at 0, no
// trace, clock_seconds for the random seed) and puts every variable of the game back to its
// value at program start: the pictures, the map and both palette snapshots all zero, every
// counter and flag 0, no back buffer. With mode_graphics (the default) the machine then enters
// mode 13h as the game does first, for tests of single parts; whole runs start in text mode.
// A back buffer is only forgotten here: a test that allocated one releases it.
void power_on(PcHost* host, int16_t mode = mode_graphics, uint32_t clock_seconds = 0);

// Trace lines of a whole program run and how it ended.
struct GameRun {
    std::vector<std::string> lines;
    int status;  // the game's exit status, or 0 when the host's limit stopped the run
};
// Runs the game from its entry on the machine as power_on left it (in text mode), until it
// ends. It finds no data files, so the tile bank keeps what the test put in it; its back
// buffer is released afterwards.
GameRun run_game();

// ---------------------------------------------------------------------------------------------
// Traces

// Runs fn with the trace going to a string, and returns the trace's lines.
std::vector<std::string> traced(const std::function<void()>& fn);
// Runs fn until the process would end; returns the status, or -1 if fn returned.
int run_until_end(const std::function<void()>& fn);

// The events of trace lines without their times ("dac 16 0 0 0", "delay 1").
std::vector<std::string> events(const std::vector<std::string>& lines);
// The events of fn's trace without their times.
std::vector<std::string> traced_events(const std::function<void()>& fn);
struct TraceEvent {
    uint64_t at_us;
    std::string what;  // the event without its time
};
std::vector<TraceEvent> timed_events(const std::vector<std::string>& lines);

// One DAC entry's levels.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb dac_of(int index);
// The event that set_dac_entry traces for these arguments: each in its low 8 bits.
std::string dac_event(int entry, int red, int green, int blue);
std::string dac_event(int entry, Rgb levels);
// A DAC write read back from its event, as traced (8-bit levels); entry -1 for another event.
struct DacWrite {
    int entry;
    Rgb levels;
};
DacWrite dac_write(const std::string& event);
// The DAC as the first n events of a run's trace leave it: the default palette that mode 13h
// loads (the run's first mode event), then every write in turn, each level in its low 6 bits.
std::vector<Rgb> dac_replayed(const std::vector<std::string>& events, std::size_t n);

// ---------------------------------------------------------------------------------------------
// Pictures

// Two windows (or pages) compared byte by byte, with the count and the first difference.
::testing::AssertionResult same_window(const std::vector<uint8_t>& got,
                                       const std::vector<uint8_t>& want);
std::vector<uint8_t> window_now();  // the machine's window, all 65536 bytes

// The machine's random source as its rules give it: the classic C library generator.
class RandomModel {
  public:
    explicit RandomModel(uint32_t seed) : state_(seed) {}
    // A draw r of 0..32767 scaled to 0..n - 1.
    int scaled(int n);

  private:
    uint32_t state_;
};

// The stroke font as designed: each glyph's pixels row by row from the pen's row downward,
// each row from the pen's column rightward, "#" plotted and "." untouched, rows and columns
// the glyph never reaches left out at the bottom and right. Letters are listed once, as
// capitals.
struct GlyphShape {
    char ch;
    int16_t advance;
    const char* pixels;
};
extern const std::vector<GlyphShape> font_glyphs;
// The shape of a character (a letter in either case), or null when it has no glyph.
const GlyphShape* glyph_shape(uint8_t ch);

// A tile bank for pictures: every tile a pattern of its own, with holes of colour 0 that a
// sprite leaves transparent.
uint8_t tile_pattern(int tile, int column, int row);
void fill_tile_bank_with_patterns();

// The video window drawn by the rules of the game's primitives, for reference pictures: every
// offset y * 320 + x wraps at 65536, lines step as the line rule says, sprites (from the
// tile_pattern bank) land at (x, y + 40) with colour 0 transparent, text is the font's glyphs.
class WindowModel {
  public:
    std::vector<uint8_t> bytes = std::vector<uint8_t>(65536, 0);

    void plot(int x, int y, uint8_t colour);
    void clear(uint8_t colour);  // the visible page; the unseen tail stays
    void line(int x1, int y1, int x2, int y2, uint8_t colour);
    void sprite(int tile, int x, int y);
    void text(int x, int y, const char* text, uint8_t colour);
};

// The title screen's backdrop: the page in colour 16, then 520 lines from random points of the
// top row (drawn from this seed), line i ending at (i, i) in line colour 16 + i mod 14.
void model_backdrop(WindowModel& window, uint16_t seed);
// The whole title screen drawn over the window as it stands: the backdrop, the version and
// credit lines, the title sprites and the menu with the first entry chosen.
void model_title_screen(WindowModel& window, uint16_t seed);
// The three menu sprites drawn for this choice (120, 140 or 160) over what is there.
void model_menu(WindowModel& window, int choice);

// ---------------------------------------------------------------------------------------------
// The map explorer's frame

struct ExplorerView {
    int16_t vx, sx, vy, sy;  // view origin and offsets: view_x, scroll_x, view_y, scroll_y
    bool operator==(const ExplorerView&) const = default;
};
std::string show(ExplorerView v);

// What a frame is drawn from: the code of each cell of the map, and the pixels of each tile
// image (codes 0..99) and of the player.
struct ExplorerScene {
    std::function<int(int c, int r)> code;
    std::function<uint8_t(int code, int u, int v)> tile;
    std::function<uint8_t(int u, int v)> player;
};
// The pixel (x, y) of the frame for this view: the side strips, the white border and the black
// band around the view window, the player on its cell, and cell (c, r) with its top-left corner
// at (5 + sx + 20 (c - vx - 1), sy + 20 (r - vy + 1)). A code past the tile bank shows the
// game's checkerboard of 4-pixel squares in colours 104 and 0. A cell off the map sets off_map.
uint8_t explorer_frame_pixel(const ExplorerScene& scene, ExplorerView view, int x, int y,
                             bool& off_map);
// Empty when the page shows the frame for the view, else where it first does not.
std::string explorer_frame_mismatch(const uint8_t* page, const ExplorerScene& scene,
                                    ExplorerView view);

// ---------------------------------------------------------------------------------------------
// Files and commands

// A fresh folder for this test's files (removed and made again).
std::string test_dir(const std::string& name);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
// The lines of a text file, without their line breaks.
std::vector<std::string> read_lines(const std::string& path);

struct RunResult {
    int status;
    std::string output;  // standard output and standard error
};
// Runs a shell command; output holds its standard output and standard error.
RunResult run_command(const std::string& command);
// Runs the manafall binary with these arguments in the folder dir; environment is a prefix
// of VARIABLE=value assignments (or `env -u VARIABLE`) for the command.
RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment = "");

// The same keystrokes at the same times, in the same order.
bool same_keys(const std::vector<TimedKey>& a, const std::vector<TimedKey>& b);
