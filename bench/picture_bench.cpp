// What showing one display frame costs the CPU: the sharp scaler in the 4:3 windows of
// factors 3 and 4 (960x720, 1280x960) and on a full HD screen (a 1440x1080 picture, not a
// whole number of page widths), for a frame whose whole page changed (a new screen, a fade
// step), one where only the glow colours changed (a few hundred map pixels), and one where
// nothing changed; and the whole window show (its change test, the scaler, the window
// surface) under SDL's offscreen driver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "display/display.h"
#include "host/window/window.h"

namespace {

// A page of 20x20 tiles of colours 32..246 with fine detail, and three tiles that glow as
// the map's do: 270 pixels of colours 247..255 on 22 page rows.
std::vector<uint8_t> test_page(uint32_t seed) {
    std::vector<uint8_t> page(page_bytes);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            page[y * 320 + x] =
                static_cast<uint8_t>(32 + (x / 20 * 7 + y / 20 * 13 + (x ^ y) % 5 + seed) % 215);
    for (const auto& [tx, ty] : {std::pair{60, 22}, std::pair{200, 22}, std::pair{120, 155}})
        for (int i = 0; i < 90; ++i)
            page[(ty + i / 9) * 320 + tx + i % 9 * 2] = static_cast<uint8_t>(247 + i % 9);
    return page;
}

std::array<uint32_t, 256> colours_of(int glow_step) {
    std::array<uint32_t, 256> colours{};
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = (i * 0x00A3B5C7u) & 0x00FFFFFFu;
    for (uint32_t i = 247; i < 256; ++i)
        colours[i] = static_cast<uint32_t>(glow_step % 16) * 0x00101010u;
    return colours;
}

enum class Change { whole_page, glow, none };

void scaler(benchmark::State& state, Change change) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<uint8_t> pages[2] = {test_page(1), test_page(2)};
    std::array<uint32_t, 256> glow[16];
    for (int i = 0; i < 16; ++i)
        glow[i] = colours_of(i);
    std::vector<uint32_t> out(static_cast<std::size_t>(w) * h);
    PictureScaler picture;
    picture.resize(w, h, Aspect::four_by_three);
    picture.draw(pages[0].data(), glow[0].data(), out.data(), w * 4);
    std::size_t frame = 0, rows = 0;
    for (auto _ : state) {
        ++frame;
        const uint8_t* page = pages[change == Change::whole_page ? frame & 1 : 0].data();
        const uint32_t* colours = glow[change == Change::glow ? frame % 16 : 0].data();
        for (const auto& band : picture.draw(page, colours, out.data(), w * 4))
            rows += static_cast<std::size_t>(band.y1 - band.y0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows_drawn"] =
        static_cast<double>(rows) / static_cast<double>(state.iterations());
}

// The window show for the same three frames, into a real (unseen) window surface.
void window_show(benchmark::State& state, Change change) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    prefer_plain_window_surface();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN);
    if (!window) {
        state.SkipWithError(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    const std::vector<uint8_t> pages[2] = {test_page(1), test_page(2)};
    uint8_t glow_levels[16][3];
    for (int i = 0; i < 16; ++i)
        glow_levels[i][0] = glow_levels[i][1] = glow_levels[i][2] = 4 * i;
    pc.mode = mode_graphics;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            pc.dac[i][c] = static_cast<uint8_t>((i * (c + 3)) & 63);
    std::copy(pages[0].begin(), pages[0].end(), pc.video);
    {
        WindowPicture picture(window, Aspect::four_by_three);
        picture.show(true);
        std::size_t frame = 0, shown = 0;
        for (auto _ : state) {
            ++frame;
            if (change == Change::whole_page)
                std::copy(pages[frame & 1].begin(), pages[frame & 1].end(), pc.video);
            if (change == Change::glow)
                for (int i = 247; i < 256; ++i)
                    std::copy(glow_levels[frame % 16], glow_levels[frame % 16] + 3, pc.dac[i]);
            shown += picture.show(false);
        }
        state.counters["shown"] =
            static_cast<double>(shown) / static_cast<double>(state.iterations());
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

BENCHMARK_CAPTURE(scaler, whole_page, Change::whole_page)
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scaler, glow, Change::glow)
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scaler, unchanged, Change::none)
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(window_show, whole_page, Change::whole_page)
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(window_show, glow, Change::glow)
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(window_show, unchanged, Change::none)
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
