// The trace: one line per platform event, written by the virtual PC to pc.trace.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/outputs/outputs.h"

std::string open_trace(const std::string& path) {
    if (path.empty()) return {};
    if (path == "-") {
        pc.trace = stdout;
    } else {
        pc.trace = std::fopen(path.c_str(), "w");
        if (!pc.trace) return "cannot write trace " + path + ": " + std::strerror(errno);
    }
    // A run writes millions of short lines.
    static char buffer[1 << 16];
    std::setvbuf(pc.trace, buffer, _IOFBF, sizeof buffer);
    return {};
}

std::string close_trace(const std::string& path) {
    if (!pc.trace) return {};
    const bool failed = std::ferror(pc.trace) != 0;
    const bool closed = (pc.trace == stdout ? std::fflush(pc.trace) : std::fclose(pc.trace)) == 0;
    pc.trace = nullptr;
    if (!failed && closed) return {};
    return "cannot write trace " + (path == "-" ? std::string("to standard output") : path) +
           " in full";
}
