// The window host: the visible page in an SDL2 window, real keys as BIOS keystrokes, and
// virtual time paced to real time one display frame at a time.
#include "host/window/window.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "files/files.h"
#include "host/frames/frames.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t real_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}
// The real clock the window is paced by.
struct SteadyClock {
    int64_t now() const { return real_us(); }
    void sleep(int64_t us) const {
        if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
};
// Room left on the desktop for the window's title bar when the window is sized to fit.
constexpr int title_bar_room = 48;
// How long a screenshot's name stays in the window's title (virtual time, paced to real).
constexpr uint64_t title_note_us = 3000000;

// SDL itself, from SDL_Init to SDL_Quit.
struct SdlSession {
    SdlSession() = default;
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    ~SdlSession() { SDL_Quit(); }
};

// The display went away (display.cpp says how the system tells): the run ends with its outputs
// instead, without touching the display again.
bool display_lost = false;

}  // namespace

void end_for_lost_display() {
    if (display_lost) return;
    display_lost = true;
    std::fprintf(stderr, "manafall: the display was lost; the run ends here\n");
    end_process(status_display_lost);
}

namespace {

class WindowHost final : public ScriptedHost {
  public:
    WindowHost(HostOptions& options, std::unique_ptr<SdlSession> sdl, SdlOwned<SDL_Window> window,
               std::string state_path, const WindowState& remembered, int windowed_w,
               int windowed_h)
        : ScriptedHost(options),
          sdl_(std::move(sdl)),
          window_(std::move(window)),
          picture_(std::make_unique<WindowPicture>(window_.get(), options.aspect)),
          pacer_(real_us()),
          held_(key_queue()),
          screenshot_dir_(options.screenshot_dir),
          aspect_(options.aspect),
          state_path_(std::move(state_path)),
          remembered_(remembered),
          windowed_w_(windowed_w),
          windowed_h_(windowed_h) {
        SDL_DisplayMode mode;
        if (SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0)
            refresh_ = std::chrono::microseconds(1000000 / mode.refresh_rate);
        picture_->show(true);
        last_shown_ = Clock::now();
    }
    ~WindowHost() override { close(); }

  protected:
    void pace(uint64_t until_us) override {
        // One sleep, one look at the person's input and at most one picture per frame.
        pacer_.frames_until(until_us, SteadyClock{}, [this](uint64_t frame_us) {
            take_events(frame_us);
            if (ending_signal) return false;
            restore_title(frame_us);
            show_frame(false);
            return true;
        });
    }

    void wait_out(uint64_t t) override {
        pace(t);
        pacer_.sleep_until(t, SteadyClock{});
    }

    void close() override {
        if (display_lost) {
            // Nothing may be asked of a dead display: what SDL holds is left to the exit, still
            // held here.
            static struct {
                std::vector<SDL_GameController*> controllers;
                WindowPicture* picture;
                SDL_Window* window;
                SdlSession* sdl;
            } left_to_exit;
            for (auto& controller : controllers_)
                left_to_exit.controllers.push_back(controller.release());
            left_to_exit.picture = picture_.release();
            left_to_exit.window = window_.release();
            left_to_exit.sdl = sdl_.release();
            return;
        }
        remember_window();
        controllers_.clear();
        picture_.reset();
        window_.reset();
        sdl_.reset();
    }

  private:
    bool fullscreen() const {
        return SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    // For the next run that is the player's; once, as the window goes.
    void remember_window() {
        if (state_path_.empty() || !window_) return;
        // The other aspect's size stays as it was.
        WindowState state = remembered_;
        state.fullscreen = fullscreen();
        state.size_for(aspect_) = {windowed_w_, windowed_h_};
        if (const std::string error = write_window_state(state_path_, state); !error.empty())
            std::fprintf(stderr, "manafall: the window is not remembered: %s\n", error.c_str());
        state_path_.clear();
    }

    void show_frame(bool force) {
        if (!picture_) return;
        // At most one picture per refresh of the real display; a change waits for the next.
        const Clock::time_point now = Clock::now();
        if (!force && now - last_shown_ < refresh_ - std::chrono::milliseconds(1)) return;
        if (picture_->show(force)) last_shown_ = now;
    }

    void toggle_fullscreen() {
        SDL_SetWindowFullscreen(window_.get(), fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        picture_->resized();
        show_frame(true);
    }

    void screenshot(uint64_t frame_us) {
        std::vector<std::string> notes;
        const std::string folder = screenshot_folder(screenshot_dir_, environment, notes);
        for (const std::string& note : notes)
            std::fprintf(stderr, "manafall: %s\n", note.c_str());
        std::string name;
        const ScreenshotError error = take_screenshot(folder, aspect_, name);
        if (!error.message.empty())
            std::fprintf(stderr, "manafall: no screenshot: %s\n", error.message.c_str());
        else
            std::fprintf(stderr, "manafall: screenshot %s/%s\n", folder.c_str(), name.c_str());
        const std::string note =
            error.message.empty() ? "saved " + name : "screenshot failed: " + error.reason;
        SDL_SetWindowTitle(window_.get(), ("Manafall - " + note).c_str());
        title_until_us_ = frame_us + title_note_us;
    }

    // The title's note goes on the first frame after its time is up.
    void restore_title(uint64_t frame_us) {
        if (!title_until_us_ || frame_us < *title_until_us_) return;
        SDL_SetWindowTitle(window_.get(), "Manafall");
        title_until_us_.reset();
    }

    void key_down(const SDL_Event& event, uint64_t frame_us) {
        // Text that follows a key the host took, or an OS repeat, is not the game's.
        text_wanted_ = false;
        if (event.key.repeat) return;
        const SDL_Keysym& sym = event.key.keysym;
        const bool alt = sym.mod & KMOD_ALT;
        if ((alt && (sym.sym == SDLK_RETURN || sym.sym == SDLK_KP_ENTER)) || sym.sym == SDLK_F11) {
            toggle_fullscreen();
            return;
        }
        if (sym.sym == SDLK_F12) {
            screenshot(frame_us);
            return;
        }
        if (sym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return;
        if (const std::optional<GameKey> key = game_key_for(event)) {
            held_.press(key->id, key->key, frame_us);
            return;
        }
        text_wanted_ = true;  // a character key: its character comes as text, shift applied
        text_key_id_ = sym.scancode;
    }

    void text_input(const SDL_TextInputEvent& event, uint64_t frame_us) {
        if (!text_wanted_) return;
        text_wanted_ = false;
        const unsigned char c = static_cast<unsigned char>(event.text[0]);
        if (c >= 32 && c < 127 && event.text[1] == '\0')
            held_.press(text_key_id_, {c, scan_code_of(static_cast<char>(c))}, frame_us);
    }

    void take_events(uint64_t frame_us) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    stop_at(stamp_after(frame_us));
                    break;
                case SDL_KEYDOWN:
                    key_down(event, frame_us);
                    break;
                case SDL_TEXTINPUT:
                    text_input(event.text, frame_us);
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    if (SDL_GameController* c = SDL_GameControllerOpen(event.cdevice.which))
                        controllers_.emplace_back(c);
                    break;
                case SDL_KEYUP:
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP:
                    if (const std::optional<GameKey> key = game_key_for(event)) {
                        if (key->down)
                            held_.press(key->id, key->key, frame_us);
                        else
                            held_.release(key->id);
                    }
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        if (!fullscreen()) {
                            windowed_w_ = event.window.data1;
                            windowed_h_ = event.window.data2;
                        }
                        picture_->resized();
                        show_frame(true);
                    } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                        show_frame(true);
                    }
                    break;
                default:
                    break;
            }
        }
        held_.queue_repeats(frame_us);
    }

    std::unique_ptr<SdlSession> sdl_;
    SdlOwned<SDL_Window> window_;
    std::vector<SdlOwned<SDL_GameController>> controllers_;
    std::unique_ptr<WindowPicture> picture_;
    FramePacer pacer_;
    Clock::time_point last_shown_;
    Clock::duration refresh_ = std::chrono::microseconds(0);
    HeldKeys held_;
    bool text_wanted_ = false;
    int text_key_id_ = 0;
    const std::string screenshot_dir_;  // --screenshot-dir
    const Aspect aspect_;
    std::string state_path_;                  // where the window is remembered; empty: it is not
    WindowState remembered_;                  // as the run found it
    int windowed_w_, windowed_h_;             // the size out of fullscreen
    std::optional<uint64_t> title_until_us_;  // when the screenshot's name leaves the title
};

bool environment_has(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

const char* const no_display =
    "no display to open a window on: start it from a desktop session (or under xvfb-run), "
    "or run it with --headless";

std::string no_window_message() {
    return std::string("cannot open a window: ") + SDL_GetError() +
           " (run it with --headless to play without one)";
}

SDL_Rect usable_desktop() {
    SDL_Rect desktop{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    return desktop;
}

// The whole factor of the window: --scale, or the largest that fits the desktop.
int window_factor(const HostOptions& options) {
    const SDL_Rect desktop = usable_desktop();
    const int fits = largest_factor(desktop.w, desktop.h - title_bar_room, options.aspect);
    if (!options.scale) return fits;
    if (*options.scale > fits) {
        std::fprintf(stderr, "manafall: --scale %d does not fit the desktop (%dx%d); using %d\n",
                     *options.scale, desktop.w, desktop.h, fits);
        return fits;
    }
    return *options.scale;
}

void set_icon(SDL_Window* window) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!game_icon(rgba, w, h)) return;
    SdlOwned<SDL_Surface> icon(
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32));
    if (icon) SDL_SetWindowIcon(window, icon.get());
}

}  // namespace

ScriptedHost* create_window_host(HostOptions& options, std::string& error) {
    // Without a display SDL would fall back to drawing nowhere, after a stack of warnings.
    const bool driver_chosen = environment_has("SDL_VIDEODRIVER");
    if (!driver_chosen && !display_expected()) {
        error = no_display;
        return nullptr;
    }
    // The host's own handlers end the run with its outputs complete; SDL's would only close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    prefer_plain_window_surface();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0 && SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = no_window_message();
        return nullptr;
    }
    auto sdl = std::make_unique<SdlSession>();
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!driver_chosen && (driver == "offscreen" || driver == "dummy")) {
        error = no_display;
        return nullptr;
    }
    // The window as the player left it, unless this run is given its own (scripted keys, or
    // --scale and --fullscreen) or it no longer fits the desktop.
    const bool scripted = !options.keys.empty() || !options.keys_file.empty();
    const std::string state_path = scripted ? "" : window_state_path(environment);
    WindowState state = state_path.empty() ? WindowState{} : read_window_state(state_path);
    int w = 0, h = 0;
    window_size_for(window_factor(options), options.aspect, w, h);
    const SDL_Rect desktop = usable_desktop();
    if (const WindowState::Size& size = state.size_for(options.aspect);
        !options.scale && size && size->first <= desktop.w && size->second <= desktop.h) {
        w = size->first;
        h = size->second;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen || state.fullscreen.value_or(false))
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SdlOwned<SDL_Window> window(
        SDL_CreateWindow("Manafall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags));
    if (!window) {
        error = no_window_message();
        return nullptr;
    }
    const int windowed_w = w, windowed_h = h;
    window_size_for(1, options.aspect, w, h);
    SDL_SetWindowMinimumSize(window.get(), w, h);
    watch_for_lost_display(driver);
    set_icon(window.get());
    // The game takes no mouse: its pointer would only sit over the picture.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    return new WindowHost(options, std::move(sdl), std::move(window), state_path, state, windowed_w,
                          windowed_h);
}
