// The machine for the tests: hosts that deliver scripted keys and turn the end of the process
// into an exception (one also notes the title's ticks, one copies what the display shows at
// given times), the machine switched on with every game variable at its start value, its
// window read out, and whole runs of the game from its entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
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

    std::vector<Key> keys;  // in order of arrival
    uint64_t limit_us = UINT64_MAX;

    void on_wait(uint64_t until_us) override;
    void on_poll() override;
    [[noreturn]] void on_end(int status) override;

  private:
    void deliver(uint64_t t);
    std::size_t next_ = 0;
};

// A TestHost that records, for every wait, the tick count of the title's idle animation when
// the wait began.
struct TickHost : TestHost {
    std::map<uint64_t, int32_t> ticks_at_wait;
    void on_wait(uint64_t until_us) override;
};

// Copies the window and the DAC as they stand at each requested virtual time: at the start of
// the wait during which the clock reaches it, as a snapshot does.
class WatchingHost : public TestHost {
  public:
    struct Sight {
        std::vector<uint8_t> window;  // all 65536 bytes
        std::array<uint8_t, 768> dac;
    };
    std::vector<uint64_t> at_us;  // in order
    std::vector<Sight> seen;      // one for each time reached so far

    void on_wait(uint64_t until_us) override;
};

// Switches the machine on with this host (nothing in the keyboard buffer, the clock at 0, no
// trace, clock_seconds for the random seed) and puts every variable of the game back to its
// value at program start: the pictures, the map and both palette snapshots all zero, every
// counter and flag 0, no back buffer. With mode_graphics (the default) the machine then enters
// mode 13h as the game does first, for tests of single parts; whole runs start in text mode.
// A back buffer is only forgotten here: a test that allocated one releases it.
void power_on(PcHost* host, int16_t mode = mode_graphics, uint32_t clock_seconds = 0);

std::vector<uint8_t> window_now();  // the machine's window, all 65536 bytes

// Runs fn until the process would end; returns the status, or -1 if fn returned.
int run_until_end(const std::function<void()>& fn);

// Trace lines of a whole program run and how it ended.
struct GameRun {
    std::vector<std::string> lines;
    int status;  // the game's exit status, or 0 when the host's limit stopped the run
};
// Runs the game from its entry on the machine as power_on left it (in text mode), until it
// ends. It finds no data files, so the tile bank keeps what the test put in it; its back
// buffer is released afterwards.
GameRun run_game();
