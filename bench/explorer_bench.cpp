// The map explorer, the one part of the game that composes whole frames: one frame composed
// and presented, and ten virtual minutes of walking (3000 moves) on the packed map.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "explorer/explorer.h"
#include "tiles/tiles.h"

namespace {

struct Quiet : PcHost {
    void on_wait(uint64_t) override {}
    void on_poll() override {}
    [[noreturn]] void on_end(int) override { std::abort(); }
};

// The machine in the explorer with the game's own data (or a patterned bank without it).
void enter_explorer(Quiet& host) {
    pc_reset(&host, 0);
    set_video_mode(mode_graphics);
    set_data_folder(MANAFALL_DATA_DIR);
    if (!back_buffer) back_buffer = allocate_block(page_bytes);
    for (int i = 0; i < tile_count * tile_bytes; ++i)
        tile_bank[i] = static_cast<uint8_t>(32 + i % 200);
    enter_map_explorer();
}

void BM_ExplorerFrame(benchmark::State& state) {
    Quiet host;
    enter_explorer(host);
    int16_t step = 0;
    for (auto _ : state) {
        scroll_x = static_cast<int16_t>(scroll_x + ((step++ & 1) ? 2 : -2));
        explorer_step();
        benchmark::DoNotOptimize(screen[32000]);
    }
}
BENCHMARK(BM_ExplorerFrame);

void BM_TenVirtualMinutesOfWalking(benchmark::State& state) {
    const int16_t keys[] = {key_up, key_right, key_down, key_left, key_right, key_right};
    for (auto _ : state) {
        Quiet host;
        enter_explorer(host);
        for (int move = 0; move < 3000; ++move)
            handle_explorer_key(keys[move % 6]);
        benchmark::DoNotOptimize(screen[32000]);
    }
    // 3000 moves of 11 frames at 70 a second are 471 virtual seconds.
    state.counters["times_real_time"] = benchmark::Counter(
        3000.0 * 11 / 70 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenVirtualMinutesOfWalking)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
