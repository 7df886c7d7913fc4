// What reading a Tiled map costs as it grows: the map unpack writes, with a list of empty
// objects added (as an editor's plug-in might leave in the map's properties), from 0.8 to
// 12.6 MB. The time should grow as the text does.
#include <benchmark/benchmark.h>

#include "tools/data.h"

namespace {

void BM_ReadALargeTiledMap(benchmark::State& state) {
    std::string list = "\"properties\":[";
    for (int64_t i = 0; i < state.range(0); ++i)
        list += i == 0 ? "{}" : ",{}";
    std::string text = data::encode_tiled_map(std::vector<uint8_t>(data::map_file_bytes, 2));
    text.insert(text.find('{') + 1, list + "],");
    for (auto _ : state)
        benchmark::DoNotOptimize(data::decode_tiled_map(text, "maps.json"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadALargeTiledMap)
    ->RangeMultiplier(4)
    ->Range(1 << 18, 1 << 22)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
