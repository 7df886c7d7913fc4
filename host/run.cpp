// Starting the game under the chosen host, with its data folder found and every output path
// checked before the first frame.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/app.h"
#include "host/headless/headless.h"
#include "host/host.h"
#include "host/window/window.h"

namespace {

// A file can be made at path: its folder exists and may be written. Returns an error, or empty.
std::string check_output_path(const char* what, const std::string& path) {
    if (path.empty()) return {};
    std::error_code error;
    const std::filesystem::path p(path);
    if (std::filesystem::is_directory(p, error))
        return "cannot write " + std::string(what) + " " + path + ": it is a folder";
    const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, error))
        return "cannot write " + std::string(what) + " " + path + ": no folder " + folder.string();
    if (::access(folder.c_str(), W_OK) != 0)
        return "cannot write " + std::string(what) + " " + path + ": " + std::strerror(errno);
    return {};
}

std::string check_outputs(const HostOptions& options) {
    for (const SnapshotRequest& s : options.snapshots_at)
        if (auto e = check_output_path("snapshot", s.path); !e.empty()) return e;
    if (auto e = check_output_path("snapshot", options.end_snapshot); !e.empty()) return e;
    if (options.trace_path != "-")
        if (auto e = check_output_path("trace", options.trace_path); !e.empty()) return e;
    return {};
}

void warn_late_snapshots(const HostOptions& options) {
    if (!options.max_ms) return;
    for (const SnapshotRequest& s : options.snapshots_at)
        if (s.at_us > *options.max_ms * 1000)
            std::fprintf(stderr,
                         "manafall: --snapshot-at %llu:%s is after the run stops at %llu ms; it "
                         "shows the state at the end\n",
                         static_cast<unsigned long long>(s.at_us / 1000), s.path.c_str(),
                         static_cast<unsigned long long>(*options.max_ms));
}

}  // namespace

int run_host(HostOptions chosen) {
    if (std::string error = check_outputs(chosen); !error.empty()) {
        std::fprintf(stderr, "manafall: %s\n", error.c_str());
        return 2;
    }
    if (chosen.headless && !chosen.max_ms) chosen.max_ms = 600000;
    warn_late_snapshots(chosen);

    install_ending_signals();
    ScriptedHost* host = nullptr;  // lives until the process ends
    uint32_t clock_seconds = chosen.clock_seconds.value_or(0);
    if (chosen.headless) {
        host = new ScriptedHost(chosen);
    } else {
        std::string error;
        host = create_window_host(chosen, error);
        if (!host) {
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
            return 3;
        }
        if (!chosen.clock_seconds) clock_seconds = static_cast<uint32_t>(std::time(nullptr));
    }
    // Where the data is matters only once the game can start.
    std::vector<std::string> notes;
    const std::string data_dir = find_data_dir(chosen.data_dir, notes);
    for (const std::string& note : notes)
        std::fprintf(stderr, "manafall: %s\n", note.c_str());
    if (std::string error = host->open_outputs(chosen, clock_seconds); !error.empty()) {
        std::fprintf(stderr, "manafall: %s\n", error.c_str());
        delete host;
        return 2;
    }
    pc_reset(host, clock_seconds);
    set_data_folder(data_dir.c_str());
    if (std::string error = open_trace(chosen.trace_path); !error.empty()) {
        std::fprintf(stderr, "manafall: %s\n", error.c_str());
        delete host;
        return 2;
    }
    game_main();
}
