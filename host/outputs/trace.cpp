// The trace: one line per platform event, written by the virtual PC to pc.trace.
#include <cerrno>
#include <cstdio>

#include "files/files.h"
#include "host/outputs/outputs.h"

namespace {

OutputFile trace_file;

}  // namespace

std::string open_trace(const std::string& path, bool vanilla) {
    if (path.empty()) return {};
    if (!trace_file.open(path)) return cannot_write("trace", path, errno);
    pc.trace = trace_file.file();
    // A run writes millions of short lines.
    static char buffer[1 << 16];
    std::setvbuf(pc.trace, buffer, _IOFBF, sizeof buffer);
    // Before every event, so a reader knows at once which game the trace is of.
    if (vanilla) std::fputs("0 vanilla\n", pc.trace);
    return {};
}

std::string close_trace(const std::string& path) {
    if (!pc.trace) return {};
    pc.trace = nullptr;
    if (!trace_file.finish()) return cannot_write("trace", path, errno);
    return {};
}
