// What the window shows, drawn in software into the window's own surface: no GPU is needed,
// and where there is none this is the cheapest way (a GL context on a software rasteriser
// costs more and starts threads of its own).
#include <SDL.h>

#include <cstring>

#include "host/frames/frames.h"
#include "host/window/window.h"

namespace {

bool xrgb(const SDL_Surface* surface) {
    return surface->format->format == SDL_PIXELFORMAT_RGB888 ||
           surface->format->format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

struct WindowPicture::State {
    SDL_Window* window;
    Aspect aspect;
    PictureScaler scaler;
    // The surface drawn last and its size; SDL makes a new one when the window's size changes.
    SDL_Surface* surface = nullptr;
    int w = 0, h = 0;
    bool whole = true;              // the next show draws everything
    SdlOwned<SDL_Surface> between;  // for a window surface that is not 32-bit XRGB: drawn, then
                                    // blitted
    DisplayPicture shown{};         // the display's picture as last taken
};

WindowPicture::WindowPicture(SDL_Window* window, Aspect aspect)
    : state_(std::make_unique<State>()) {
    state_->window = window;
    state_->aspect = aspect;
}

WindowPicture::~WindowPicture() = default;

void WindowPicture::resized() {
    state_->whole = true;
}

bool WindowPicture::show(bool force) {
    State& s = *state_;
    if (!s.shown.take() && !force && !s.whole) return false;

    // Whatever fails below is tried again, whole, at the next show.
    SDL_Surface* surface = SDL_GetWindowSurface(s.window);
    if (!surface) {
        s.whole = true;
        return false;
    }
    if (surface != s.surface || surface->w != s.w || surface->h != s.h) {
        s.surface = surface;
        s.w = surface->w;
        s.h = surface->h;
        s.between.reset();
        if (!xrgb(surface)) {
            s.between.reset(
                SDL_CreateRGBSurfaceWithFormat(0, s.w, s.h, 32, SDL_PIXELFORMAT_RGB888));
            if (!s.between) {
                s.surface = nullptr;  // never drawn into directly
                s.whole = true;
                return false;
            }
        }
        s.scaler.resize(s.w, s.h, s.aspect);
    } else if (force || s.whole) {
        s.scaler.resize(s.w, s.h, s.aspect);  // same size: only marks everything to draw
    }
    s.whole = false;

    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = uint32_t{s.shown.colours[i][0]} << 16 | uint32_t{s.shown.colours[i][1]} << 8 |
                     s.shown.colours[i][2];

    SDL_Surface* target = s.between ? s.between.get() : surface;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        s.whole = true;
        return false;
    }
    const auto bands =
        s.scaler.draw(s.shown.page, colours, static_cast<uint32_t*>(target->pixels), target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (bands.empty()) return false;

    std::vector<SDL_Rect> rects;
    const PictureRect picture = fit_picture(s.w, s.h, s.aspect);
    for (const auto& band : bands) {
        const bool all = band.y0 == 0 && band.y1 == s.h;
        rects.push_back(all ? SDL_Rect{0, 0, s.w, s.h}
                            : SDL_Rect{picture.x, band.y0, picture.w, band.y1 - band.y0});
    }
    if (s.between)
        for (SDL_Rect& rect : rects) {
            SDL_Rect to = rect;
            SDL_BlitSurface(s.between.get(), &rect, surface, &to);
        }
    SDL_UpdateWindowSurfaceRects(s.window, rects.data(), static_cast<int>(rects.size()));
    return true;
}

void prefer_plain_window_surface() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}
