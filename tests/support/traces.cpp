/*
 * Catches what the machine traces while a function runs, by pointing the global pc.trace at a
 * Capture, and takes the lines apart as text. A line is a time, a space and an event. traced
 * returns whole lines, which events and timed_events cut at the first space; dac_write and
 * dac_replayed expect events already cut. dac_of reads the machine's present DAC instead of a
 * trace.
 */
#include "tests/support/traces.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "display/display.h"
#include "tests/support/files.h"

// pc.trace ends as null whatever it held before, so a call inside fn would switch off the outer
// trace.
std::vector<std::string> traced(const std::function<void()>& fn) {
    Capture capture;
    pc.trace = capture.file();
    try {
        fn();
    } catch (...) {
        // capture closes its file as the exception leaves, so pc.trace must let go of it first.
        pc.trace = nullptr;
        throw;
    }
    pc.trace = nullptr;
    std::vector<std::string> lines;
    std::istringstream in(capture.text());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> events(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines)
        out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

std::vector<std::string> traced_events(const std::function<void()>& fn) {
    return events(traced(fn));
}

std::vector<TraceEvent> timed_events(const std::vector<std::string>& lines) {
    std::vector<TraceEvent> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        const std::size_t space = line.find(' ');
        out.push_back({std::stoull(line.substr(0, space)), line.substr(space + 1)});
    }
    return out;
}

Rgb dac_of(int index) {
    int16_t r, g, b;
    get_dac_entry(static_cast<int16_t>(index), r, g, b);
    return {r, g, b};
}

std::string dac_event(int entry, int red, int green, int blue) {
    return "dac " + std::to_string(entry & 255) + " " + std::to_string(red & 255) + " " +
           std::to_string(green & 255) + " " + std::to_string(blue & 255);
}

std::string dac_event(int entry, Rgb levels) {
    return dac_event(entry, levels.r, levels.g, levels.b);
}

// A partial match such as "dac 16 0" has already stored 16 in entry, hence the reset to -1.
DacWrite dac_write(const std::string& event) {
    DacWrite w{-1, {}};
    if (std::sscanf(event.c_str(), "dac %d %d %d %d", &w.entry, &w.levels.r, &w.levels.g,
                    &w.levels.b) != 4)
        w.entry = -1;
    return w;
}

std::vector<Rgb> dac_replayed(const std::vector<std::string>& events, std::size_t n) {
    uint8_t levels[256][3];
    vga_default_palette(levels);
    std::vector<Rgb> dac(256);
    for (int i = 0; i < 256; ++i)
        dac[i] = {levels[i][0], levels[i][1], levels[i][2]};
    for (std::size_t k = 0; k < n && k < events.size(); ++k) {
        const DacWrite w = dac_write(events[k]);
        // The mask keeps six bits, so a traced level of 71 is replayed as 7.
        if (w.entry >= 0) dac[w.entry] = {w.levels.r & 63, w.levels.g & 63, w.levels.b & 63};
    }
    return dac;
}
