// The host's command line. The game itself takes no arguments; these are the machine's
// settings, the way a DOS emulator has them.
#include <CLI/CLI.hpp>
#include <charconv>

#include "host/host.h"

namespace {

// Turns the command line into HostOptions and tells the caller whether to run, print a text or
// report an error. CLI11 splits the arguments and checks ranges, writing simple settings straight
// into options, while keys and snapshots are collected as text and parsed afterwards. A snapshot
// is split at its first colon, so "500:a:b" means 500000 us and the path "a:b".
std::string parse_snapshot_at(const std::string& text, SnapshotRequest& request) {
    const std::size_t colon = text.find(':');
    uint64_t ms = 0;
    if (colon == std::string::npos || colon == 0) return "--snapshot-at needs MS:PATH";
    // The digits must reach right up to the colon, so "12x:p" is refused. The limit of 1000000000
    // keeps the later ms * 1000 well inside 64 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + colon, ms);
    if (error != std::errc() || end != text.data() + colon || ms > 1000000000)
        return "--snapshot-at: bad time '" + text.substr(0, colon) + "'";
    if (colon + 1 == text.size()) return "--snapshot-at: missing PATH after '" + text + "'";
    request = {ms * 1000, text.substr(colon + 1)};
    return {};
}

}  // namespace

// On done and error, message holds the text to show, and options may be partly filled; it is
// complete only on run.
ParseOutcome parse_host_options(int argc, char** argv, HostOptions& options, std::string& message) {
    CLI::App app{
        "Manafall, Version 0.5 (1997 Vivazez): the title, the menu, the story and the "
        "map explorer, on a virtual VGA PC."};
    app.set_version_flag("--version", "manafall " MANAFALL_VERSION);
    // The app holds references to the locals bound below, so they must outlive the call to parse.
    std::string keys, clock;
    std::vector<std::string> snapshots_at;
    uint64_t max_ms = 0;
    uint32_t clock_seconds = 0;
    app.add_flag("--headless", options.headless, "run without a window, as fast as possible");
    app.add_option("--keys", keys,
                   "keystrokes [@MS:]KEY,... (enter space esc up down left right, a character, "
                   "or #N)");
    auto* max = app.add_option("--max-ms", max_ms,
                               "stop when virtual time reaches N ms (headless default 600000)")
                    ->check(CLI::Range(uint64_t{0}, uint64_t{1000000000}));
    app.add_option("--trace", options.trace_path, "write the event trace to PATH (- for stdout)");
    app.add_option("--snapshot-at", snapshots_at, "write the machine state at MS to PATH")
        ->type_name("MS:PATH");
    app.add_option("--snapshot", options.end_snapshot, "write the machine state at the end");
    auto* clock_option =
        app.add_option("--clock", clock_seconds, "wall-clock seconds at start (headless: 0)")
            ->check(CLI::Range(uint32_t{0}, uint32_t{4294967295u}));
    app.add_option("--scale", options.scale, "window: screen pixels per page pixel (default 3)")
        ->check(CLI::Range(1, 16));
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must stand before it. A value outside a CLI::Range throws too, and ends in the last handler.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        message = app.help();
        return ParseOutcome::done;
    } catch (const CLI::CallForVersion&) {
        message = "manafall " MANAFALL_VERSION "\n";
        return ParseOutcome::done;
    } catch (const CLI::ParseError& e) {
        message = e.what();
        return ParseOutcome::error;
    }
    // The count lets a --keys given with an empty value through to parse_key_list, which reports
    // an empty key, instead of passing it over as if no keys were asked for.
    if (!keys.empty() || app.count("--keys")) {
        if (std::string error = parse_key_list(keys, options.keys); !error.empty()) {
            message = error;
            return ParseOutcome::error;
        }
    }
    for (const std::string& text : snapshots_at) {
        SnapshotRequest request;
        if (std::string error = parse_snapshot_at(text, request); !error.empty()) {
            message = error;
            return ParseOutcome::error;
        }
        options.snapshots_at.push_back(request);
    }
    // Requests may be given in any order of time; those for the same moment keep their
    // command-line order.
    std::stable_sort(options.snapshots_at.begin(), options.snapshots_at.end(),
                     [](const auto& a, const auto& b) { return a.at_us < b.at_us; });
    // Zero is a valid value for both, so the count decides, not the value: --max-ms 0 sets a limit
    // of 0, while leaving it out keeps what options held before.
    if (max->count()) options.max_ms = max_ms;
    if (clock_option->count()) options.clock_seconds = clock_seconds;
    return ParseOutcome::run;
}
