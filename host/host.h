// The hosts that show the virtual PC to a person or a script: the command line they share,
// the scripted keys, trace, snapshots, recordings and run limit, the data folder, the
// headless host and the SDL2 window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"

struct TimedKey {
    uint64_t at_us;
    Keystroke key;
};

struct SnapshotRequest {
    uint64_t at_us;
    std::string path;
};

// How the 320x200 page is shaped on a screen: as the 4:3 monitors of the time showed it, or
// with square pixels.
enum class Aspect { four_by_three, square };

struct HostOptions {
    bool headless = false;
    std::vector<TimedKey> keys;  // in order of arrival (--keys and --keys-file together)
    std::optional<uint64_t> max_ms;
    std::string trace_path;
    std::vector<SnapshotRequest> snapshots_at;
    std::string end_snapshot;
    std::optional<uint32_t> clock_seconds;
    std::optional<int> scale;  // window: whole factor; none = the largest that fits the desktop
    Aspect aspect = Aspect::four_by_three;
    bool fullscreen = false;
    std::string data_dir;     // empty: found as find_data_dir says
    std::string record_gif;   // --record
    std::string record_keys;  // --record-keys
};

enum class ParseOutcome { run, done, error };

// Reads the command line (and the config file it names, or the default one). On `done` (help,
// version) or `error`, message holds what to print.
ParseOutcome parse_host_options(int argc, char** argv, HostOptions& options, std::string& message);
// The config file read when --config is not given: $XDG_CONFIG_HOME/manafall/manafall.conf,
// or ~/.config/manafall/manafall.conf; empty when neither variable is set.
std::string default_config_path();
// A number in plain decimal digits, at most max; false for anything else.
bool parse_decimal(std::string_view text, uint64_t max, uint64_t& value);

// ---------------------------------------------------------------------------------------------
// Keys as text: the --keys list, key files and recorded keys (keys.cpp, key_file.cpp)

// The PC keyboard's scan code of a letter, digit or space key; 0 for other characters.
uint8_t scan_code_of(char c);
// A --keys list: comma-separated [@MS:]KEY items. Returns an error message, or empty.
std::string parse_key_list(std::string_view list, std::vector<TimedKey>& keys);
// The KEY item that types this keystroke (enter, up, K, #44 ...); empty for an extended key
// other than the four arrows, which no item types.
std::string key_name(Keystroke key);

// A key file: a --keys list whose items may also be separated by line breaks; lines that
// start with "# " are comments, except "# clock N" and "# max-ms N", which give the run's
// clock and limit when the command line does not.
struct KeyFile {
    std::vector<TimedKey> keys;
    std::optional<uint32_t> clock_seconds;
    std::optional<uint64_t> max_ms;
};
// Returns an error message (naming the file and line), or empty.
std::string read_key_file(const std::string& path, KeyFile& out);
// Parses the text of a key file; name is used in messages.
std::string parse_key_file(std::string_view text, const std::string& name, KeyFile& out);

// Writes every keystroke the game was given, in key-file form, so that --keys-file replays
// the run. The file appears complete or not at all.
class KeyRecorder {
  public:
    KeyRecorder();
    ~KeyRecorder();
    // Opens a temporary file beside path. Returns an error message, or empty.
    std::string open(const std::string& path, uint32_t clock_seconds);
    void add(const TimedKey& key);
    // The run ended at end_us; stopped_by_host says that the host (not the game) ended it, so
    // the file also says where to stop. Renames the file into place. Error message or empty.
    std::string finish(uint64_t end_us, bool stopped_by_host);
    bool is_open() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------
// Outputs (snapshot.cpp, gif_record.cpp)

// The machine state as it stands: an indexed PNG of the visible page for a path ending in
// .png, otherwise the raw video window and DAC levels. Returns an error message, or empty.
std::string write_snapshot(const std::string& path);

// An animated GIF of what the virtual display shows: one frame per picture, repeated
// pictures merged into longer delays, delays in centiseconds that add up without drift, each
// frame with the DAC as its palette. The file appears complete or not at all.
class GifRecorder {
  public:
    GifRecorder();
    ~GifRecorder();
    // Opens a temporary file beside path. Returns an error message, or empty.
    std::string open(const std::string& path);
    // From virtual time t_us on the display shows the machine's present picture (the visible
    // page through the DAC in graphics mode, black in text mode). Times never go back.
    void frame(uint64_t t_us);
    // The run ended at end_us: writes the last frame, closes and renames the file into place.
    // Returns an error message, or empty.
    std::string finish(uint64_t end_us);
    bool is_open() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------
// The data folder (data_dir.cpp)

// Where the game's data files are: --data DIR; else the current folder if it holds menu.dat;
// else the folder of the binary if it does; else ../share/manafall beside the binary's folder;
// else the current folder. notes gets one line (without newline) naming the folder when it is
// not the current one, and one line for each data file missing there.
std::string find_data_dir(const std::string& given, std::vector<std::string>& notes);

// ---------------------------------------------------------------------------------------------
// Held keys (typematic.cpp)

// The first whole virtual millisecond strictly after the present time and not before t: the
// moment at which a person's action is given to the run, so that a replay of the recorded
// keys delivers it at the same point.
uint64_t stamp_after(uint64_t t);

// Keystrokes waiting for their moments (key_queue.cpp), given to the machine in order of time.
// A key added for a moment that other keys already wait for goes after them, so that keys keep
// the order they were typed in.
class KeyQueue {
  public:
    explicit KeyQueue(std::vector<TimedKey> keys = {});  // in order of time
    void add(Keystroke key, uint64_t at_us);
    // Gives the machine every key due by t, each then passed to delivered(const TimedKey&).
    // A key that arrives while the keyboard buffer is full is lost, as on the real machine.
    template <class Delivered>
    void deliver_until(uint64_t t, Delivered delivered) {
        for (; next_ < keys_.size() && keys_[next_].at_us <= t; ++next_) {
            pc_deliver_key(keys_[next_].key);
            delivered(keys_[next_]);
        }
        forget_delivered();
    }

  private:
    void forget_delivered();  // keeps the queue short in a long session
    std::vector<TimedKey> keys_;
    std::size_t next_ = 0;  // the first key not yet delivered
};

// The PC keyboard's typematic repeat at the BIOS defaults, whatever the desktop's own repeat
// settings: the key pressed last types again 500 ms after it went down, then about 10.9 times
// a second, until it is released or another key goes down. Times are whole virtual ms.
class Typematic {
  public:
    // Key id (any number naming the physical key) went down at t; the press itself is typed by
    // the caller.
    void press(int id, Keystroke key, uint64_t t_us);
    void release(int id);
    // The repeats due at or before t, in time order, appended to out.
    void repeats_until(uint64_t t_us, std::vector<TimedKey>& out);
    // The time of the n-th repeat (n = 0, 1, ...) of a key that went down at t_us.
    static uint64_t repeat_time(uint64_t down_us, uint64_t n);

  private:
    bool held_ = false;
    int id_ = 0;
    Keystroke key_{};
    uint64_t down_us_ = 0;
    uint64_t repeats_ = 0;  // how many have been typed
};

// ---------------------------------------------------------------------------------------------
// Hosts

// What every host does for a script: scripted keys, snapshots, recordings, the run limit and
// the trace; and what a host's person does to the run (keys typed, a stop).
class ScriptedHost : public PcHost {
  public:
    explicit ScriptedHost(const HostOptions& options);
    ~ScriptedHost() override;
    // Opens the recordings; returns an error message, or empty.
    std::string open_outputs(const HostOptions& options, uint32_t clock_seconds);
    void on_wait(uint64_t until_us) override;
    void on_poll() override;
    [[noreturn]] void on_end(int status) override;

  protected:
    // Spend the wait in real time, if the host has one. It may return up to one display
    // frame before the real moment of until_us; the clock is then ahead of real time.
    virtual void pace(uint64_t until_us) { (void)until_us; }
    // Spend real time until the moment of t exactly (the end of a run limit).
    virtual void wait_out(uint64_t t) { (void)t; }
    // Called once as the process ends, before the files are written.
    virtual void close() {}

    // A keystroke typed by the person arrives at virtual time at_us (a whole millisecond
    // after the present time, see stamp_after); it goes into the same queue as the scripted
    // keys.
    void type_key(Keystroke key, uint64_t at_us);
    // The run stops with status 0 when virtual time reaches at_us (the close button).
    void stop_at(uint64_t at_us);

  private:
    void deliver_keys_until(uint64_t t);
    void take_snapshots_until(uint64_t t);
    void record_frames_until(uint64_t t);
    void check_signals();

    KeyQueue keys_;
    std::vector<SnapshotRequest> snapshots_;
    std::size_t next_snapshot_ = 0;
    std::optional<uint64_t> max_us_;
    std::string end_snapshot_;
    std::string trace_path_;
    GifRecorder gif_;
    uint64_t recorded_until_us_ = 0;
    bool recorded_start_ = false;
    KeyRecorder key_recorder_;
    int failed_outputs_ = 0;
};

// The signal that asked the run to end (SIGINT, SIGTERM, SIGHUP), or 0. Set by the handlers
// that run_host installs; every host ends the run at the next wait with status 128 + signal.
extern volatile int ending_signal;
void install_ending_signals();

// The SDL2 window host, or null with a one-line message when no window can be opened.
ScriptedHost* create_window_host(const HostOptions& options, std::string& error);

// Runs the game under the host the options choose. Returns only when it cannot start: 2 for
// an output that cannot be created, 3 when no window can be opened (the game itself ends the
// process otherwise).
int run_host(const HostOptions& options);

// Exit status of a run whose outputs (trace, snapshot, recording) could not all be written.
constexpr int status_output_failed = 4;
// Exit status of a window run whose display went away (the X server ended, or the window was
// destroyed by another program).
constexpr int status_display_lost = 5;

// ---------------------------------------------------------------------------------------------
// The picture in a window (picture.cpp, window_picture.cpp)

// Where the picture lands in an output of w x h pixels.
struct PictureRect {
    int x, y, w, h;
};
// The largest rectangle of the aspect (4:3, or 320:200 for square pixels) that fits in a
// w x h output, centred; the rest is black border.
PictureRect fit_picture(int out_w, int out_h, Aspect aspect);
// The window size for a whole factor: 320k x 240k for 4:3, 320k x 200k for square pixels.
void window_size_for(int factor, Aspect aspect, int& w, int& h);
// The largest whole factor (at least 1) whose window fits in w x h.
int largest_factor(int w, int h, Aspect aspect);

// The page as a screen shows it, sharp at any size: each page pixel scaled by a whole factor
// with nearest neighbour, then to the picture's rectangle with linear filtering, so that all
// rows (and columns) come out the same size and only their edges are blended.
class PictureScaler {
  public:
    struct Band {
        int y0, y1;  // output rows y0 .. y1 - 1
    };
    // The output size and aspect; the next draw redraws everything. The same size again only
    // asks for that.
    void resize(int out_w, int out_h, Aspect aspect);
    // Draws the 320x200 page through the 256 colours (0x00RRGGBB) into out (XRGB8888 rows of
    // pitch_bytes). Only output rows fed by page rows that changed since the last draw are
    // drawn; returns those bands (empty when nothing changed). The first draw after resize
    // draws everything, black borders included, and returns one band of the whole output.
    std::vector<Band> draw(const uint8_t* page, const uint32_t colours[256], uint32_t* out,
                           int pitch_bytes);

  private:
    struct Tables;
    std::shared_ptr<const Tables> tables_;  // for the present size; shared by copies
    std::vector<uint32_t> last_;            // the 320x200 picture last drawn, as colours
    bool full_ = true;
};

struct SDL_Window;
// What the window shows: the machine's present picture through a PictureScaler, centred in
// the window (or the screen, in fullscreen), black around it.
class WindowPicture {
  public:
    WindowPicture(SDL_Window* window, Aspect aspect);
    ~WindowPicture();
    // Shows the present picture when it differs from the one shown, or always when force (the
    // window was exposed). Returns whether anything was drawn.
    bool show(bool force);
    // The window changed size or went to or from fullscreen: the next show draws everything.
    void resized();

  private:
    struct State;
    std::unique_ptr<State> state_;
};
// Call before SDL_Init. Window pictures are drawn in software into the window's own surface;
// without this SDL starts an OpenGL driver (and its threads) at SDL_Init only to decide
// whether to back that surface with a GL texture, and on a machine without a GPU that driver
// is a software rasteriser, which costs more than the plain surface.
void prefer_plain_window_surface();

// The game's icon as RGBA pixels (red, green, blue, alpha bytes), for the window's icon.
bool game_icon(std::vector<uint8_t>& rgba, int& width, int& height);
