// What every host does for a script: keys typed at given moments, snapshots, the run limit.
#include <cstdlib>

#include "host/host.h"

ScriptedHost::ScriptedHost(const HostOptions& options)
    : keys_(options.keys), snapshots_(options.snapshots_at), end_snapshot_(options.end_snapshot) {
    if (options.max_ms) max_us_ = *options.max_ms * 1000;
}

void ScriptedHost::deliver_keys_until(uint64_t t) {
    // A key that arrives while the buffer is full is lost, as on the real machine.
    for (; next_key_ < keys_.size() && keys_[next_key_].at_us <= t; ++next_key_)
        pc_deliver_key(keys_[next_key_].key);
}

void ScriptedHost::take_snapshots_until(uint64_t t) {
    for (; next_snapshot_ < snapshots_.size() && snapshots_[next_snapshot_].at_us <= t;
         ++next_snapshot_)
        if (std::string error = write_snapshot(snapshots_[next_snapshot_].path); !error.empty())
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
}

void ScriptedHost::on_wait(uint64_t until_us) {
    // Nothing changes during a wait: a snapshot due in it shows the state at its start.
    take_snapshots_until(until_us);
    if (max_us_ && until_us >= *max_us_) {
        pace(*max_us_);
        pc.now_us = *max_us_;
        end_process(0);
    }
    pace(until_us);
    deliver_keys_until(until_us);
}

void ScriptedHost::on_poll() {
    poll_person();
    deliver_keys_until(pc.now_us);
}

void ScriptedHost::on_end(int status) {
    close();
    take_snapshots_until(UINT64_MAX);  // those the run ended before show its last state
    if (!end_snapshot_.empty())
        if (std::string error = write_snapshot(end_snapshot_); !error.empty())
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
    if (pc.trace) {
        if (pc.trace == stdout)
            std::fflush(pc.trace);
        else
            std::fclose(pc.trace);
        pc.trace = nullptr;
    }
    std::fflush(stdout);
    std::exit(status);
}
