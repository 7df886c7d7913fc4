// Starting the game under the chosen host, with its data folder found and every output path
// checked before the first frame.
#include <ctime>
#include <string>
#include <vector>

#include "app/app.h"
#include "host/host.h"
#include "host/scripted/scripted.h"
#include "host/window/window.h"

namespace {

// The files the run writes, as the command line names them.
std::vector<RunFile> run_outputs(const HostOptions& options) {
    std::vector<RunFile> outputs;
    const auto add = [&](const std::string& path, std::string said, const char* what) {
        if (!path.empty()) outputs.push_back({path, std::move(said) + path, what});
    };
    add(options.trace_path, "--trace ", "trace");
    for (const SnapshotRequest& s : options.snapshots_at)
        add(s.path, "--snapshot-at " + std::to_string(s.at_us / 1000) + ":", "snapshot");
    add(options.end_snapshot, "--snapshot ", "snapshot");
    add(options.record_gif, "--record ", "recording");
    add(options.record_keys, "--record-keys ", "recorded keys");
    return outputs;
}

// The files it reads, which no output may replace.
std::vector<RunFile> run_inputs(const HostOptions& options, const std::string& data_dir) {
    std::vector<RunFile> inputs;
    if (!options.keys_file.empty())
        inputs.push_back({options.keys_file, "--keys-file " + options.keys_file});
    if (!options.config_file.empty())
        inputs.push_back({options.config_file, "the config file " + options.config_file});
    for (const DataFile& file : data_files) {
        const std::string path = data_dir == "." ? file.name : data_dir + "/" + file.name;
        inputs.push_back({path, "the data file " + path});
    }
    return inputs;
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
    // From here on a signal ends the run in order, and a pipe's open waits only until one.
    install_ending_signals();
    if (!chosen.data_dir.empty())
        if (std::string error = refuse_data_dir(chosen.data_dir); !error.empty()) {
            std::fprintf(stderr, "manafall: %s\n", error.c_str());
            return 2;
        }
    std::vector<std::string> notes;
    const std::string data_dir = find_data_dir(chosen.data_dir, notes);
    if (std::string error = check_outputs(run_outputs(chosen), run_inputs(chosen, data_dir));
        !error.empty()) {
        std::fprintf(stderr, "manafall: %s\n", error.c_str());
        return 2;
    }
    if (chosen.headless && !chosen.max_ms) chosen.max_ms = 600000;
    warn_late_snapshots(chosen);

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
    // Where the data is found is said only once the game can start.
    for (const std::string& note : notes)
        std::fprintf(stderr, "manafall: %s\n", note.c_str());
    // A pipe's open waits for its reader; a signal that ends the wait ends the run.
    const auto cannot_start = [&](const std::string& error) {
        delete host;
        if (ending_signal) return 128 + ending_signal;
        std::fprintf(stderr, "manafall: %s\n", error.c_str());
        return 2;
    };
    if (std::string error = host->open_outputs(chosen, clock_seconds); !error.empty())
        return cannot_start(error);
    pc_reset(host, clock_seconds);
    set_data_folder(data_dir.c_str());
    if (std::string error = open_trace(chosen.trace_path, chosen.vanilla); !error.empty())
        return cannot_start(error);
    vanilla = chosen.vanilla;
    game_main();
}
