// What loading records costs: the whole tile bank from the packed tile.dat, each of its 100
// records opened, read and closed anew as the game does.
#include <benchmark/benchmark.h>

#include "display/display.h"
#include "tiles/tiles.h"

namespace {

void BM_LoadTheTileBank(benchmark::State& state) {
    set_data_folder(MANAFALL_DATA_DIR);
    for (auto _ : state) {
        load_tile_bank(0, "tile.dat");
        benchmark::DoNotOptimize(tile_bank);
    }
    set_data_folder(nullptr);
    state.SetItemsProcessed(state.iterations() * tile_count);
}

}  // namespace

BENCHMARK(BM_LoadTheTileBank)->Unit(benchmark::kMicrosecond);
