// Traces for the tests: a run's trace caught as lines, its events with and without their
// times, and the DAC as the trace tells it (entries read back, writes parsed and replayed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs fn with the trace going to a string, and returns the trace's lines.
std::vector<std::string> traced(const std::function<void()>& fn);

// The events of trace lines without their times ("dac 16 0 0 0", "delay 1").
std::vector<std::string> events(const std::vector<std::string>& lines);
// The events of fn's trace without their times.
std::vector<std::string> traced_events(const std::function<void()>& fn);
struct TraceEvent {
    uint64_t at_us;
    std::string what;  // the event without its time
};
std::vector<TraceEvent> timed_events(const std::vector<std::string>& lines);

// One DAC entry's levels.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb dac_of(int index);
// The event that set_dac_entry traces for these arguments: each in its low 8 bits.
std::string dac_event(int entry, int red, int green, int blue);
std::string dac_event(int entry, Rgb levels);
// A DAC write read back from its event, as traced (8-bit levels); entry -1 for another event.
struct DacWrite {
    int entry;
    Rgb levels;
};
DacWrite dac_write(const std::string& event);
// The DAC as the first n events of a run's trace leave it: the default palette that mode 13h
// loads (the run's first mode event), then every write in turn, each level in its low 6 bits.
std::vector<Rgb> dac_replayed(const std::vector<std::string>& events, std::size_t n);
