// How many times faster than real time the headless machine runs the title menu, with no
// trace: ten virtual minutes of the menu loop (intro skipped by a key, idle animation and
// stories included), the first attract cycle from power-on, and a virtual hour from power-on.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/app.h"
#include "display/display.h"

namespace {

constexpr uint64_t ten_minutes_us = 10ull * 60 * 1000000;
// The whole attract cycle from power-on with no key: the full intro (7.4 s), 20001 idle passes
// of the title (about 40 s) and the story (about 50 s), with room to spare.
constexpr uint64_t attract_cycle_us = 100ull * 1000000;
// One intro, then idle spells and stories for the rest of the hour.
constexpr uint64_t hour_us = 3600ull * 1000000;

struct RunOver {};

class BenchHost : public PcHost {
  public:
    BenchHost(uint64_t run_us, bool skip_intro) : run_us(run_us), typed_(!skip_intro) {}
    void on_wait(uint64_t until_us) override {
        if (until_us >= run_us) {
            reached_end = true;
            throw RunOver{};
        }
    }
    void on_poll() override {
        // One key that the menu ignores, waiting from the start, skips the intro.
        if (!typed_) typed_ = pc_deliver_key({'x', 45});
    }
    [[noreturn]] void on_end(int) override { throw RunOver{}; }
    const uint64_t run_us;
    bool reached_end = false;

  private:
    bool typed_;
};

// Runs the program for run_us of virtual time and reports how many times real time that was.
void run_program(benchmark::State& state, uint64_t run_us, bool skip_intro) {
    double seconds = 0;
    for (auto _ : state) {
        BenchHost host(run_us, skip_intro);
        pc_reset(&host, 0);
        const auto start = std::chrono::steady_clock::now();
        try {
            game_main();
        } catch (const RunOver&) {
        }
        benchmark::DoNotOptimize(pc.video);
        if (!host.reached_end) state.SkipWithError("the run ended early");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        release_block(back_buffer);
        back_buffer = nullptr;
    }
    state.counters["times_real_time"] =
        static_cast<double>(run_us) / 1e6 * static_cast<double>(state.iterations()) / seconds;
}

}  // namespace

void BM_TenVirtualMinutesOfMenu(benchmark::State& state) {
    run_program(state, ten_minutes_us, true);
}

void BM_AttractCycle(benchmark::State& state) {
    run_program(state, attract_cycle_us, false);
}

void BM_HourFromPowerOn(benchmark::State& state) {
    run_program(state, hour_us, false);
}

BENCHMARK(BM_TenVirtualMinutesOfMenu)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AttractCycle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HourFromPowerOn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
