// The window host: the visible page through the DAC in an SDL2 window, real keys as BIOS
// keystrokes, and virtual time paced to real time.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/host.h"

namespace {

using Clock = std::chrono::steady_clock;

// A wait that ends this far behind real time has lagged (a stalled window, a long draw): the
// lag is dropped rather than caught up with a burst of frames.
constexpr auto max_lag = std::chrono::milliseconds(20);

// The keys that are not characters, as BIOS keystrokes; characters come as text input, with
// the shift state applied.
bool keystroke_for(const SDL_Keysym& key, Keystroke& out) {
    static const struct {
        SDL_Keycode sym;
        Keystroke key;
    } keys[] = {{SDLK_RETURN, {13, 28}}, {SDLK_KP_ENTER, {13, 28}}, {SDLK_ESCAPE, {27, 1}},
                {SDLK_UP, {0, 72}},      {SDLK_DOWN, {0, 80}},      {SDLK_LEFT, {0, 75}},
                {SDLK_RIGHT, {0, 77}}};
    for (const auto& k : keys)
        if (k.sym == key.sym) {
            out = k.key;
            return true;
        }
    return false;
}

class WindowHost : public ScriptedHost {
  public:
    WindowHost(const HostOptions& options, SDL_Window* window, SDL_Renderer* renderer,
               SDL_Texture* texture)
        : ScriptedHost(options),
          window_(window),
          renderer_(renderer),
          texture_(texture),
          origin_(Clock::now()) {
        show(true);
    }

  protected:
    void pace(uint64_t until_us) override {
        // Show every display frame that begins during the wait, each at its own moment, so
        // palette changes made between waits appear at the display's pace.
        while (true) {
            const uint64_t frame_us = next_retrace_after(shown_until_us_);
            const uint64_t stop_us = frame_us <= until_us ? frame_us : until_us;
            sleep_until_virtual(stop_us);
            if (stop_us == frame_us) {
                shown_until_us_ = frame_us;
                show();
            }
            if (stop_us == until_us) break;
        }
    }

    void poll_person() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    end_process(0);
                case SDL_KEYDOWN: {
                    Keystroke key{};
                    if (keystroke_for(event.key.keysym, key)) pc_deliver_key(key);
                    break;
                }
                case SDL_TEXTINPUT: {
                    const unsigned char c = static_cast<unsigned char>(event.text.text[0]);
                    if (c >= 32 && c < 127 && event.text.text[1] == '\0')
                        pc_deliver_key({c, scan_code_of(static_cast<char>(c))});
                    break;
                }
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        show(true);
                    break;
                default:
                    break;
            }
        }
    }

    void close() override {
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }

  private:
    // Sleeps until the real moment of virtual time t, taking in events meanwhile.
    void sleep_until_virtual(uint64_t t) {
        const Clock::time_point deadline = origin_ + std::chrono::microseconds(t);
        Clock::time_point now = Clock::now();
        if (now > deadline + max_lag) {
            origin_ += now - deadline;
            return;
        }
        while (now < deadline) {
            poll_person();
            const auto step =
                std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(5));
            std::this_thread::sleep_for(step);
            now = Clock::now();
        }
    }

    // Draws the page through the DAC, unless the picture is the same as the last one shown
    // (the glow colours change all the time, mostly on no pixel at all).
    void show(bool force = false) {
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = 0xFF000000u | uint32_t{shown_level(pc.dac[i][0])} << 16 |
                         uint32_t{shown_level(pc.dac[i][1])} << 8 | shown_level(pc.dac[i][2]);
        }
        const bool graphics = pc.mode == mode_graphics;
        bool changed = force;
        for (int i = 0; i < page_bytes; ++i) {
            const uint32_t colour = graphics ? colours[pc.video[i]] : 0xFF000000u;
            changed |= frame_[i] != colour;
            frame_[i] = colour;
        }
        if (!changed) return;
        SDL_UpdateTexture(texture_, nullptr, frame_, 320 * sizeof(uint32_t));
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_;
    Clock::time_point origin_;  // the real moment of virtual time 0, moved on by dropped lag
    uint64_t shown_until_us_ = 0;
    uint32_t frame_[page_bytes] = {};  // the picture the window shows now
};

bool set(const char* variable) {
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

}  // namespace

ScriptedHost* create_window_host(const HostOptions& options, std::string& error) {
    // Without a display SDL would fall back to drawing nowhere, after a stack of warnings.
    const bool driver_chosen = set("SDL_VIDEODRIVER");
    if (!driver_chosen && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        error = no_display;
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = no_window_message();
        return nullptr;
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!driver_chosen && (driver == "offscreen" || driver == "dummy")) {
        SDL_Quit();
        error = no_display;
        return nullptr;
    }
    SDL_Window* window =
        SDL_CreateWindow("Manafall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         320 * options.scale, 200 * options.scale, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer && window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, 320, 200)
                                    : nullptr;
    if (!texture) {
        error = no_window_message();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    // Whole-factor scaling keeps every page pixel the same size; the rest is black border.
    SDL_RenderSetLogicalSize(renderer, 320, 200);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_StartTextInput();
    return new WindowHost(options, window, renderer, texture);
}
