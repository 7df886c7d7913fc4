// The host's options, each once. A new option is a row here and its field in HostOptions; the
// command line, --help, the config file, --print-config and the sample config follow from it.
#include <algorithm>

#include "host/config/config.h"
#include "host/text/text.h"

namespace {

// The upper bound for both --max-ms and the time in --snapshot-at. The refusal in
// parse_snapshot_at spells the number out, so the two must change together.
constexpr uint64_t max_run_ms = 1000000000;

// Returns a refusal, or an empty string once request is filled in; request is left untouched on
// every refusal. "9500:title.png" becomes at_us 9500000 and path "title.png".
std::string parse_snapshot_at(const std::string& text, SnapshotRequest& request) {
    // The first colon ends the time, so the path may hold colons of its own: "5:a:b.png" gives
    // time 5 and path "a:b.png".
    const std::size_t colon = text.find(':');
    // A colon at position 0 means the time is empty, as in ":a.png"; it gets the same refusal as a
    // word with no colon at all. Past this test colon is a valid position, which the substr calls
    // below rely on.
    if (colon == std::string::npos || colon == 0)
        return "--snapshot-at needs MS:PATH (a virtual millisecond, a colon, a file), not '" +
               text + "'";
    uint64_t ms = 0;
    if (!parse_decimal(std::string_view(text).substr(0, colon), max_run_ms, ms))
        return "--snapshot-at: the time '" + text.substr(0, colon) +
               "' must be whole milliseconds from 0 to 1000000000";
    // A colon that ends the word, as in "9500:", would otherwise give an empty path, since substr
    // at the very end of a string is valid and yields nothing.
    if (colon + 1 == text.size()) return "--snapshot-at: missing PATH after '" + text + "'";
    // Milliseconds become the microseconds SnapshotRequest holds. The largest time gives
    // 1000000000 * 1000 = 10^12, which needs more than 32 bits but fits uint64_t easily.
    request = {ms * 1000, text.substr(colon + 1)};
    return {};
}

// Every --keys list is one list: the keys arrive in the order given.
std::string set_keys(const std::vector<std::string>& lists, HostOptions& options) {
    std::string joined;
    // The comma depends on what has been joined so far: "a,b" and "c" become "a,b,c", with no
    // comma in front of the first list.
    for (const std::string& list : lists)
        joined += (joined.empty() ? "" : ",") + list;
    // The joined text is parsed in one call, and whatever that call returns is passed on as this
    // option's refusal.
    return parse_key_list(joined, options.keys);
}

// Stops at the first value that is refused. The requests before it are by then already in options,
// and not yet sorted, so options are only fit for use after an empty return.
std::string set_snapshots(const std::vector<std::string>& values, HostOptions& options) {
    for (const std::string& text : values) {
        SnapshotRequest request;
        if (std::string error = parse_snapshot_at(text, request); !error.empty()) return error;
        options.snapshots_at.push_back(request);
    }
    // Puts the requests in order of time, whatever order they were given in. The sort is stable,
    // so requests for the same moment keep the order given: 5:a.png, 2:b.png, 5:c.png become b, a,
    // c.
    std::stable_sort(options.snapshots_at.begin(), options.snapshots_at.end(),
                     [](const auto& a, const auto& b) { return a.at_us < b.at_us; });
    return {};
}

// Designated initialisers must follow the order of OptionRow's members, and a member left out
// keeps its default there, so a row may be a config line unless it says otherwise. A row whose
// value lands in HostOptions fills exactly one of flag, path, set_number, set_choice and
// set_values. The help, version, print-config and config rows fill none, and they are also the
// ones kept out of the config file. The lambdas capture nothing, which is what lets them convert
// to plain function pointers.
const OptionRow rows[] = {
    {.name = "help",
     .value = "",
     .takes = Takes::help,
     .hosts = for_desktop,
     .help = "Print this help message and exit",
     .config = false},
    {.name = "version",
     .value = "",
     .takes = Takes::version,
     .hosts = for_desktop,
     .help = "print the version",
     .config = false},
    {.name = "headless",
     .value = "",
     .takes = Takes::flag,
     .hosts = for_headless,
     .help = "run without a window and without real time, as fast as possible",
     .default_value = "false",
     .flag = &HostOptions::headless},
    {.name = "keys",
     .value = "LIST",
     .takes = Takes::many,
     .hosts = for_desktop,
     .help = "keystrokes [@MS:]KEY,... arriving at virtual millisecond MS (enter space esc up "
             "down left right, one character, or #N); repeatable",
     .example = "\"@100:right,right,enter\"",
     .set_values = set_keys},
    {.name = "keys-file",
     .value = "FILE",
     .takes = Takes::one,
     .hosts = for_desktop | for_page,
     .help = "a key list read from FILE (line breaks separate items too)",
     .example = "keys.txt",
     .path = &HostOptions::keys_file},
    {.name = "max-ms",
     .value = "N",
     .takes = Takes::one,
     .hosts = for_desktop,
     .help = "stop when virtual time reaches N ms",
     .default_value = "600000",
     .default_note = "headless; the window has none",
     .number = {0, max_run_ms, "whole milliseconds"},
     .set_number = [](HostOptions& o, uint64_t ms) { o.max_ms = ms; }},
    {.name = "trace",
     .value = "PATH",
     .takes = Takes::one,
     .hosts = for_desktop,
     .help = "write one line per platform event to PATH (- for standard output)",
     .example = "manafall-trace.txt",
     .path = &HostOptions::trace_path},
    {.name = "snapshot-at",
     .value = "MS:PATH",
     .takes = Takes::many,
     .hosts = for_desktop,
     .help = "write the machine state at virtual millisecond MS to PATH (.png: the page; "
             "otherwise raw); repeatable",
     .example = "9500:title.png",
     .set_values = set_snapshots},
    {.name = "snapshot",
     .value = "PATH",
     .takes = Takes::one,
     .hosts = for_desktop,
     .help = "write the machine state when the run ends",
     .example = "end.png",
     .path = &HostOptions::end_snapshot},
    {.name = "record",
     .value = "FILE.gif",
     .takes = Takes::one,
     .hosts = for_desktop,
     .help = "record the whole run as an animated GIF",
     .example = "manafall.gif",
     .path = &HostOptions::record_gif},
    {.name = "record-keys",
     .value = "FILE",
     .takes = Takes::one,
     .hosts = for_desktop | for_page,
     .help = "write every keystroke the game was given, for --keys-file",
     .example = "manafall-keys.txt",
     .path = &HostOptions::record_keys},
    {.name = "clock",
     .value = "SECONDS",
     .takes = Takes::one,
     .hosts = for_desktop,
     .help = "the wall-clock seconds at start that the random seed sees",
     .default_value = "0",
     .default_note = "headless; the window: the real clock",
     .number = {0, 4294967295u, "whole seconds"},
     .set_number = [](HostOptions& o, uint64_t s) { o.clock_seconds = static_cast<uint32_t>(s); }},
    {.name = "data",
     .value = "DIR",
     .takes = Takes::one,
     .hosts = for_desktop,
     .help = "the folder of menu.dat, tile.dat and maps.dat",
     .default_note = "the current folder if it holds menu.dat, else beside the program, else "
                     "../share/manafall",
     .example = "/usr/local/share/manafall",
     .path = &HostOptions::data_dir},
    {.name = "scale",
     .value = "N",
     .takes = Takes::one,
     .hosts = for_window,
     .help = "page pixels shown N screen pixels wide",
     .default_note = "the largest that fits the desktop",
     .example = "3",
     .number = {1, 16, "a whole factor"},
     .set_number = [](HostOptions& o, uint64_t n) { o.scale = static_cast<int>(n); }},
    {.name = "aspect",
     .value = "4:3|square",
     .takes = Takes::one,
     .hosts = for_window,
     .help = "4:3 as the monitors of the time showed it, or square pixels",
     .default_value = "4:3",
     .set_choice =
         [](HostOptions& o, std::size_t which) {
             // The index counts the choices in this row's value, "4:3|square", from 0, so 0 is 4:3
             // and 1 is square. Reordering that text without changing this test would swap the two
             // shapes, and a third choice would land on square.
             o.aspect = which == 0 ? Aspect::four_by_three : Aspect::square;
         }},
    {.name = "fullscreen",
     .value = "",
     .takes = Takes::flag,
     .hosts = for_window,
     .help = "start in fullscreen",
     .default_value = "false",
     .flag = &HostOptions::fullscreen},
    {.name = "vanilla",
     .value = "",
     .takes = Takes::flag,
     .hosts = for_desktop | for_page,
     .help = "the game exactly as its files describe it: the title's yellow ramp with its red "
             "past the DAC's top (a dark band), and the map explorer refusing an arrow at "
             "four fixed places; a --keys-file that says '# vanilla' asks for it too",
     .default_value = "false",
     .flag = &HostOptions::vanilla},
    {.name = "screenshot-dir",
     .value = "DIR",
     .takes = Takes::one,
     .hosts = for_window,
     .help = "F12's folder",
     .default_note = "Manafall in the desktop's pictures folder",
     .example = "/home/me/Pictures/Manafall",
     .path = &HostOptions::screenshot_dir},
    {.name = "print-config",
     .value = "",
     .takes = Takes::flag,
     .hosts = for_desktop,
     .help = "print the settings (command line and config file) as a config file, every "
             "option left at its default commented out, and exit",
     .config = false},
    {.name = "config",
     .value = "FILE",
     .takes = Takes::one,
     .hosts = for_desktop,
     .help = "read options from FILE, one `name = value` a line (a missing default file is no "
             "error); the command line wins",
     .config = false},
};

}  // namespace

// The span views the static array itself, so it stays valid for the whole run and callers copy
// nothing. Its length comes from the array's type, so a new row needs no count updated, and the
// rows come out in the order written above.
std::span<const OptionRow> option_table() {
    return rows;
}
