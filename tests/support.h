// Shared by the tests: a host that turns the end of the process into an exception, trace
// capture, small fixture files, and running the real binary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"

// Thrown where the process would end.
struct GameEnded {
    int status;
};

// Delivers scripted keys and throws GameEnded instead of ending the process; a wait that
// reaches limit_us ends the run with status 0, like --max-ms.
class TestHost : public PcHost {
  public:
    struct Key {
        uint64_t at_us;
        Keystroke key;
    };
    std::vector<Key> keys;
    uint64_t limit_us = UINT64_MAX;

    void on_wait(uint64_t until_us) override;
    void on_poll() override;
    [[noreturn]] void on_end(int status) override;

  private:
    void deliver(uint64_t t);
    std::size_t next_ = 0;
};

// One DAC entry's levels.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb dac_of(int index);

// The machine just switched on with this host, in mode 13h, no trace.
void power_on(TestHost& host);

// Runs fn with the trace going to a string, and returns the trace's lines.
std::vector<std::string> traced(const std::function<void()>& fn);
// Runs fn until the process would end; returns the status, or -1 if fn returned.
int run_until_end(const std::function<void()>& fn);

// A fresh folder for this test's files (removed and made again).
std::string test_dir(const std::string& name);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

struct RunResult {
    int status;
    std::string output;  // standard output and standard error
};
// Runs a shell command; output holds its standard output and standard error.
RunResult run_command(const std::string& command);
// Runs the manafall binary with these arguments in the folder dir; environment is a prefix
// of VARIABLE=value assignments (or `env -u VARIABLE`) for the command.
RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment = "");
