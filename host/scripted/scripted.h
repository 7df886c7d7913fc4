// The scripted host that every desktop run stands on: scripted keys, snapshots, recordings,
// the run limit and the trace, the signals that end a run, and the exit statuses of the hosts.
// Headless, it is the whole host: no window and no real time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/config/config.h"
#include "host/frames/frames.h"
#include "host/keys/keys.h"
#include "host/outputs/outputs.h"
#include "pc/pc.h"

// Exit status of a run whose outputs (trace, snapshot, recording) could not all be written.
constexpr int status_output_failed = 4;
// Exit status of a window run whose display went away (the X server ended, or the window was
// destroyed by another program).
constexpr int status_display_lost = 5;

// The signal that asked the run to end, or 0. install_ending_signals (signals.cpp of posix/ or
// windows/) makes what would end the program from outside set it instead, and every host ends
// the run at the next wait with status 128 + signal, every output complete.
// - Linux: every signal that would end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
//   SIGALRM ...). SIGPIPE is ignored: the write fails and says so. A fault of the program
//   (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) ends it at once as before, with
//   its temporary files removed.
// - Windows: the console's events: Ctrl+C (SIGINT, 130), Ctrl+Break (SIGBREAK, 149), the
//   console closed (as SIGHUP, 129), the user logging off or the machine shutting down (as
//   SIGTERM, 143). A fault ends it at once, its temporary files removed by the system.
// Set by a signal handler, or on Windows by the console's own thread: lock-free either way.
extern std::atomic<int> ending_signal;
static_assert(std::atomic<int>::is_always_lock_free);
void install_ending_signals();

// What every host does for a script: scripted keys, snapshots, recordings, the run limit and
// the trace; and what a host's person does to the run (keys typed, a stop).
class ScriptedHost : public PcHost {
  public:
    // The scripted keys move from options.keys into the host's queue (a key file may hold
    // millions, and they are kept once); the rest of options is copied.
    explicit ScriptedHost(HostOptions& options);
    ~ScriptedHost() override;
    // Opens the recordings; returns an error message, or empty.
    std::string open_outputs(const HostOptions& options, uint32_t clock_seconds);
    void on_wait(uint64_t until_us) override;
    void on_poll() override;
    [[noreturn]] void on_end(int status) override;

  protected:
    // Spend the wait in real time, if the host has one. It may return up to one display
    // frame before the real moment of until_us; the clock is then ahead of real time.
    virtual void pace(uint64_t until_us) { (void)until_us; }
    // Spend real time until the moment of t exactly (the end of a run limit).
    virtual void wait_out(uint64_t t) { (void)t; }
    // Called once as the process ends, before the files are written.
    virtual void close() {}

    // The keys waiting for the machine: the scripted ones, and those the person types (a whole
    // millisecond after the present time, see stamp_after).
    KeyQueue& key_queue() { return keys_; }
    // The run stops with status 0 when virtual time reaches at_us (the close button).
    void stop_at(uint64_t at_us);

  private:
    void deliver_keys_until(uint64_t t);
    void take_snapshots_until(uint64_t t);
    void record_frames_until(uint64_t t);
    void check_signals();

    KeyQueue keys_;
    std::vector<SnapshotRequest> snapshots_;
    std::size_t next_snapshot_ = 0;
    RunLimit limit_;  // --max-ms, or the close button's moment; a whole millisecond
    std::string end_snapshot_;
    std::string trace_path_;
    bool vanilla_;
    GifRecorder gif_;
    uint64_t recorded_until_us_ = 0;
    bool recorded_start_ = false;
    KeyRecorder key_recorder_;
    int failed_outputs_ = 0;
};
