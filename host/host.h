// The hosts that show the virtual PC to a person or a script: the command line they share,
// the scripted keys, trace, snapshots and run limit, the headless host and the SDL2 window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"

struct TimedKey {
    uint64_t at_us;
    Keystroke key;
};

struct SnapshotRequest {
    uint64_t at_us;
    std::string path;
};

struct HostOptions {
    bool headless = false;
    std::vector<TimedKey> keys;  // in order of arrival
    std::optional<uint64_t> max_ms;
    std::string trace_path;
    std::vector<SnapshotRequest> snapshots_at;
    std::string end_snapshot;
    std::optional<uint32_t> clock_seconds;
    int scale = 3;
};

enum class ParseOutcome { run, done, error };

// Reads the command line. On `done` (help, version) or `error`, message holds what to print.
ParseOutcome parse_host_options(int argc, char** argv, HostOptions& options, std::string& message);
// The PC keyboard's scan code of a letter, digit or space key; 0 for other characters.
uint8_t scan_code_of(char c);
// A --keys list: comma-separated [@MS:]KEY items. Returns an error message, or empty.
std::string parse_key_list(std::string_view list, std::vector<TimedKey>& keys);

// The machine state as it stands: an indexed PNG of the visible page for a path ending in
// .png, otherwise the raw video window and DAC levels. Returns an error message, or empty.
std::string write_snapshot(const std::string& path);

// What every host does for a script: scripted keys, snapshots, the run limit and the trace.
class ScriptedHost : public PcHost {
  public:
    explicit ScriptedHost(const HostOptions& options);
    void on_wait(uint64_t until_us) override;
    void on_poll() override;
    [[noreturn]] void on_end(int status) override;

  protected:
    // Spend the wait in real time, if the host has one.
    virtual void pace(uint64_t until_us) { (void)until_us; }
    // Take in what the person at the machine did.
    virtual void poll_person() {}
    // Called once as the process ends, before the files are written.
    virtual void close() {}

  private:
    void deliver_keys_until(uint64_t t);
    void take_snapshots_until(uint64_t t);
    void finish(int status);

    std::vector<TimedKey> keys_;
    std::size_t next_key_ = 0;
    std::vector<SnapshotRequest> snapshots_;
    std::size_t next_snapshot_ = 0;
    std::optional<uint64_t> max_us_;
    std::string end_snapshot_;
};

// The SDL2 window host, or null with a one-line message when no window can be opened.
ScriptedHost* create_window_host(const HostOptions& options, std::string& error);

// Runs the game under the host the options choose. Returns only when it cannot start: 2 for
// a trace that cannot be written, 3 when no window can be opened (the game itself ends the
// process otherwise).
int run_host(const HostOptions& options);
