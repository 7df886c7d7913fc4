// What the recordings cost: a GIF of the first virtual minute of the game (the intro with its
// palette effects, then the title's idle animation), taken at every retrace as the hosts do;
// and reading a key file of one virtual hour of walking.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "app/app.h"
#include "display/display.h"
#include "host/outputs/outputs.h"

namespace {

constexpr uint64_t minute_us = 60ull * 1000000;

struct RunOver {};

class RecordingHost : public PcHost {
  public:
    explicit RecordingHost(GifRecorder& gif) : gif_(gif) {}
    void on_wait(uint64_t until_us) override {
        for (; next_ <= until_us && next_ <= minute_us; next_ = next_retrace_after(next_))
            gif_.frame(next_);
        if (until_us >= minute_us) throw RunOver{};
    }
    void on_poll() override {}
    [[noreturn]] void on_end(int) override { throw RunOver{}; }

  private:
    GifRecorder& gif_;
    uint64_t next_ = 0;
};

void BM_RecordAVirtualMinute(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "manafall_bench_recording.gif").string();
    double seconds = 0;
    for (auto _ : state) {
        GifRecorder gif;
        if (std::string error = gif.open(path); !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        RecordingHost host(gif);
        pc_reset(&host, 0);
        const auto start = std::chrono::steady_clock::now();
        try {
            game_main();
        } catch (const RunOver&) {
        }
        if (std::string error = gif.finish(minute_us); !error.empty())
            state.SkipWithError(error.c_str());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        release_block(back_buffer);
        back_buffer = nullptr;
    }
    state.counters["gif_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["times_real_time"] =
        static_cast<double>(minute_us) / 1e6 * static_cast<double>(state.iterations()) / seconds;
    std::filesystem::remove(path);
}

void BM_ReadAnHourOfWalking(benchmark::State& state) {
    // An arrow about every quarter of a second, as a recording writes them.
    KeyRecorder recorder;
    const std::string path =
        (std::filesystem::temp_directory_path() / "manafall_bench_walk.keys").string();
    if (std::string error = recorder.open(path, 0, false); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Keystroke arrows[] = {{0, 72}, {0, 77}, {0, 80}, {0, 75}};
    for (uint64_t i = 0; i < 15000; ++i)
        recorder.add({i * 240000, arrows[i / 7 % 4]});
    recorder.finish(3600000000, true);
    for (auto _ : state) {
        KeyFile file;
        if (std::string error = read_key_file(path, file); !error.empty())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(file.keys.data());
    }
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_RecordAVirtualMinute)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadAnHourOfWalking)->Unit(benchmark::kMicrosecond);
