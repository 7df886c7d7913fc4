// Starting the game under the chosen host.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/app.h"
#include "host/host.h"

namespace {

class HeadlessHost : public ScriptedHost {
  public:
    using ScriptedHost::ScriptedHost;
};

// Opens the trace; returns an error message, or empty.
std::string open_trace(const std::string& path) {
    if (path.empty()) return {};
    if (path == "-") {
        pc.trace = stdout;
    } else {
        pc.trace = std::fopen(path.c_str(), "w");
        if (!pc.trace) return "cannot write trace " + path + ": " + std::strerror(errno);
    }
    static char buffer[1 << 16];
    std::setvbuf(pc.trace, buffer, _IOFBF, sizeof buffer);
    return {};
}

}  // namespace

int run_host(const HostOptions& options) {
    ScriptedHost* host = nullptr;  // lives until the process ends
    uint32_t clock_seconds = options.clock_seconds.value_or(0);
    if (options.headless) {
        HostOptions headless = options;
        if (!headless.max_ms) headless.max_ms = 600000;
        host = new HeadlessHost(headless);
    } else {
        std::string error;
        host = create_window_host(options, error);
        if (!host) {
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
            return 3;
        }
        if (!options.clock_seconds) clock_seconds = static_cast<uint32_t>(std::time(nullptr));
    }
    pc_reset(host, clock_seconds);
    if (std::string error = open_trace(options.trace_path); !error.empty()) {
        std::fprintf(stderr, "manafall: %s\n", error.c_str());
        return 2;
    }
    game_main();
}
