// What the largest key file costs: reading 64 MiB of "k,k,k,..." (the most keys a file can
// give, 16 bytes each in memory), and a long script of keys delivered as the run goes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "display/display.h"
#include "host/keys/keys.h"

namespace {

// The process's peak resident memory so far, in MiB: the reading's own when run alone
// (--benchmark_filter=Largest).
double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_ReadTheLargestKeyFile(benchmark::State& state) {
    std::string path =
        (std::filesystem::temp_directory_path() / "manafall_bench_keys_XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        state.SkipWithError("cannot make a temporary file");
        return;
    }
    std::string text(64 << 20, ',');
    for (std::size_t i = 0; i < text.size(); i += 2)
        text[i] = 'k';
    text.pop_back();  // "k,k,...,k": one byte under the limit
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    text = {};
    std::size_t keys = 0, capacity = 0;
    for (auto _ : state) {
        KeyFile file;
        if (!written) {
            state.SkipWithError("cannot write the key file");
        } else if (std::string error = read_key_file(path, file); !error.empty()) {
            state.SkipWithError(error.c_str());
        }
        keys = file.keys.size();
        capacity = file.keys.capacity();
        benchmark::DoNotOptimize(file.keys.data());
    }
    std::filesystem::remove(path);
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["key_mib"] = static_cast<double>(capacity * sizeof(TimedKey)) / (1 << 20);
    state.counters["peak_rss_mib"] = peak_rss_mib();
}

void BM_DeliverAMillionScriptedKeys(benchmark::State& state) {
    pc_reset(nullptr, 0);
    std::vector<TimedKey> script;
    for (uint64_t i = 0; i < 1000000; ++i)
        script.push_back({i * 1000, {'k', 37}});
    for (auto _ : state) {
        state.PauseTiming();
        KeyQueue queue(script);
        state.ResumeTiming();
        std::size_t delivered = 0;
        // A wait at each retrace, as the game's loops make them.
        for (uint64_t t = 0; delivered < script.size(); t = next_retrace_after(t)) {
            queue.deliver_until(t, [&delivered](const TimedKey&) { ++delivered; });
            pc.key_count = 0;  // the game reads them
        }
        benchmark::DoNotOptimize(delivered);
    }
}

}  // namespace

BENCHMARK(BM_ReadTheLargestKeyFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeliverAMillionScriptedKeys)->Unit(benchmark::kMillisecond);
