// The SDL2 window host: the scripted host with the page shown in a window, sharp at any size,
// real keys and a game controller as BIOS keystrokes, and virtual time paced to real time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/config/config.h"
#include "host/scripted/scripted.h"

// The window host, or null with a one-line message when no window can be opened. The scripted
// keys move from options.keys into the host, as ScriptedHost takes them.
ScriptedHost* create_window_host(HostOptions& options, std::string& error);

// Why a screenshot was not saved: in full for standard error (what failed, the file, the
// system's reason), and the reason alone, short enough for the window's title.
struct ScreenshotError {
    std::string message;  // empty: it was saved
    std::string reason;
};

// F12 (screenshot.cpp): the visible page as write_screenshot makes it, under the first free
// name manafall-0001.png ... manafall-9999.png in folder (made when missing), which goes to
// name. When it fails, no file of its own is left in the folder.
ScreenshotError take_screenshot(const std::string& folder, Aspect aspect, std::string& name);

// The whole factors a page pixel is scaled by in a screenshot: 5x6 at 4:3 (1600x1200), 5x5
// with square pixels (1600x1000).
void screenshot_factors(Aspect aspect, int& kx, int& ky);
// The visible page as an indexed PNG at path, each page pixel kx x ky pixels, in the DAC's
// colours (screenshot_png.cpp).
ScreenshotError write_screenshot(const std::string& path, Aspect aspect);

// Reads an environment variable in UTF-8 (null when unset), for tests to give their own.
using EnvLookup = const char* (*)(const char*);
// The screenshots' folder (places.cpp of posix/ or windows/): given (--screenshot-dir) when not
// empty; else Manafall in the pictures folder. On Linux that is $XDG_PICTURES_DIR, else the
// last XDG_PICTURES_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs)
// read as xdg-user-dirs reads it, else ~/Pictures; a relative path (in the variable or the
// file) and a line that is not "$HOME/..." or "/..." in double quotes are left out, each with
// a line in notes. On Windows it is the Pictures known folder (env is not asked).
std::string screenshot_folder(const std::string& given, EnvLookup env,
                              std::vector<std::string>& notes);
// Makes folder and those above it when missing (screenshot.cpp); an error message or empty
// (and the system's reason alone into reason, when given).
std::string make_folder(const std::string& folder, std::string* reason = nullptr);

// The window as the player left it (window_state.cpp), remembered between runs that are
// neither headless nor scripted (--keys, --keys-file); the command line and config win.
// The size is the window's out of fullscreen, one for each aspect, since a window shaped for
// the one would letterbox the other.
struct WindowState {
    using Size = std::optional<std::pair<int, int>>;
    std::optional<bool> fullscreen;
    Size size;         // at 4:3
    Size square_size;  // with --aspect square
    Size& size_for(Aspect aspect) { return aspect == Aspect::square ? square_size : size; }
};
// Where it is kept (places.cpp of posix/ or windows/): on Linux
// $XDG_STATE_HOME/manafall/window.state, or ~/.local/state/manafall/window.state, empty when
// neither variable holds an absolute path; on Windows %LOCALAPPDATA%\Manafall\window.state, or
// that folder as the system names it when the variable holds no absolute path.
std::string window_state_path(EnvLookup env);
// `fullscreen = 0|1`, `size = WxH` and `square-size = WxH` lines; anything odd (and a missing
// file) is left out.
WindowState parse_window_state(const std::string& text);
WindowState read_window_state(const std::string& path);
// Writes what it holds, making its folder when missing; an error message or empty.
std::string write_window_state(const std::string& path, const WindowState& state);

// ---------------------------------------------------------------------------------------------
// The picture (picture_scaler.cpp)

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

// ---------------------------------------------------------------------------------------------
// SDL2 (sdl.cpp, window_picture.cpp, icon.cpp)

struct SDL_Window;
struct SDL_Surface;
struct _SDL_GameController;
union SDL_Event;

// A key the game holds: pressed (down, with its keystroke) or let go, under an id that tells
// keyboard keys and controller buttons apart.
struct GameKey {
    int id;
    bool down;
    Keystroke key;
};
// What a key or controller button event is to the game (input.cpp): the keys that are not
// characters (Enter, Esc, the arrows and the keypad's), the d-pad as arrows, A and Start as
// Enter, B as Esc; any key let go. None for anything else, character keys pressed included.
std::optional<GameKey> game_key_for(const SDL_Event& event);

// Frees what SDL made, for std::unique_ptr.
struct SdlFree {
    void operator()(SDL_Window* window) const;
    void operator()(SDL_Surface* surface) const;
    void operator()(_SDL_GameController* controller) const;
};
template <class T>
using SdlOwned = std::unique_ptr<T, SdlFree>;

// What the window shows: the display's picture through a PictureScaler, centred in the window
// (or the screen, in fullscreen), black around it.
class WindowPicture {
  public:
    WindowPicture(SDL_Window* window, Aspect aspect);
    ~WindowPicture();
    // Shows the display's picture when it differs from the one shown, or always when force
    // (the window was exposed). Returns whether anything was drawn.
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

// Shows text in a message box of the system's, for a person who would see no message otherwise;
// nothing where there is no display to show it on.
void show_message_box(const std::string& text);

// The game's icon as RGBA pixels (red, green, blue, alpha bytes), for the window's icon.
bool game_icon(std::vector<uint8_t>& rgba, int& width, int& height);

// The display going away under the window (display.cpp of posix/ or windows/): the system's way
// of telling it, for SDL's video driver, is watched from now on, and ends the run through
// end_for_lost_display (window.cpp), which says so once and ends with status_display_lost.
void watch_for_lost_display(const std::string& driver);
// Whether the system has a display to open a window on, before SDL is asked (on Linux, one
// that $DISPLAY or $WAYLAND_DISPLAY names).
bool display_expected();
void end_for_lost_display();
