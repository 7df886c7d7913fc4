// What every host does for a script: keys typed at given moments, snapshots, recordings, the
// run limit, and the end of the run with every output complete.
#include "host/scripted/scripted.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

ScriptedHost::ScriptedHost(HostOptions& options)
    : keys_(std::move(options.keys)),
      snapshots_(options.snapshots_at),
      end_snapshot_(options.end_snapshot),
      trace_path_(options.trace_path),
      vanilla_(options.vanilla) {
    if (options.max_ms) limit_ = RunLimit(*options.max_ms * 1000);
}

ScriptedHost::~ScriptedHost() = default;

std::string ScriptedHost::open_outputs(const HostOptions& options, uint32_t clock_seconds) {
    if (!options.record_gif.empty())
        if (std::string error = gif_.open(options.record_gif); !error.empty()) return error;
    if (!options.record_keys.empty())
        if (std::string error =
                key_recorder_.open(options.record_keys, clock_seconds, options.vanilla);
            !error.empty())
            return error;
    return {};
}

void ScriptedHost::stop_at(uint64_t at_us) {
    limit_.lower_to(at_us);
}

void ScriptedHost::deliver_keys_until(uint64_t t) {
    keys_.deliver_until(t, [this](const TimedKey& key) {
        if (key_recorder_.is_open()) key_recorder_.add(key);
    });
}

void ScriptedHost::take_snapshots_until(uint64_t t) {
    for (; next_snapshot_ < snapshots_.size() && snapshots_[next_snapshot_].at_us <= t;
         ++next_snapshot_)
        if (std::string error = write_snapshot(snapshots_[next_snapshot_].path, vanilla_);
            !error.empty()) {
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
            ++failed_outputs_;
        }
}

void ScriptedHost::record_frames_until(uint64_t t) {
    if (!gif_.is_open()) return;
    if (!recorded_start_) {
        gif_.frame(0);  // nothing was shown before the first wait but this state
        recorded_start_ = true;
    }
    // The display starts a frame at every retrace; the picture during a wait is its start's.
    for (uint64_t frame = next_retrace_after(recorded_until_us_); frame <= t;
         frame = next_retrace_after(frame)) {
        gif_.frame(frame);
        recorded_until_us_ = frame;
    }
}

void ScriptedHost::check_signals() {
    if (ending_signal) end_process(static_cast<int16_t>(128 + ending_signal));
}

void ScriptedHost::on_wait(uint64_t until_us) {
    check_signals();
    limit_.wait(
        until_us,
        [this](uint64_t stop_us) {
            // Nothing changes during a wait: a snapshot due in it shows the state at its start.
            take_snapshots_until(stop_us);
            record_frames_until(stop_us);
            pace(stop_us);
            check_signals();
        },
        [this](uint64_t limit_us) {
            // The person may have asked for the stop while the wait was paced.
            take_snapshots_until(limit_us);
            record_frames_until(limit_us);
            wait_out(limit_us);
        });
    deliver_keys_until(until_us);
}

void ScriptedHost::on_poll() {
    check_signals();
    deliver_keys_until(pc.now_us);
}

void ScriptedHost::on_end(int status) {
    close();
    take_snapshots_until(UINT64_MAX);  // those the run ended before show its last state
    if (!end_snapshot_.empty())
        if (std::string error = write_snapshot(end_snapshot_, vanilla_); !error.empty()) {
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
            ++failed_outputs_;
        }
    if (gif_.is_open())
        if (std::string error = gif_.finish(pc.now_us); !error.empty()) {
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
            ++failed_outputs_;
        }
    // Ended elsewhere (a signal, a lost display), the run shows the state at the start of the
    // wait it was in; a replay shows that state when it stops at the first whole millisecond
    // after it, which the wait reaches unless it is a short one.
    const uint64_t end_us = limit_.stopped() ? pc.now_us : stamp_after(pc.now_us);
    if (key_recorder_.is_open())
        if (std::string error = key_recorder_.finish(end_us, status != 1); !error.empty()) {
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
            ++failed_outputs_;
        }
    // A run that ends well but lost an output must not look like one that did not; one lost
    // to a signal (it ended a pipe's open) is the signal's. The trace ends with the status the
    // process ends with.
    const auto with_outputs = [&](int ended) {
        if (!failed_outputs_ || (ended != 0 && ended != 1)) return ended;
        return ending_signal ? 128 + ending_signal : status_output_failed;
    };
    status = with_outputs(status);
    trace_exit(status);
    if (std::string error = close_trace(trace_path_); !error.empty()) {
        std::fprintf(stderr, "manafall: %s\n", error.c_str());
        ++failed_outputs_;
        status = with_outputs(status);
    }
    std::fflush(stdout);
    std::exit(status);
}
