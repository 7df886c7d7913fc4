// The host's command line and config file. The game itself takes no arguments; these are the
// machine's settings, the way a DOS emulator has them. Every number is plain decimal.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "host/config/config.h"
#include "host/text/text.h"

namespace {

constexpr uint64_t max_run_ms = 1000000000;

const char* const keys_help =
    "Keys in the game:\n"
    "  Left, Right        choose a menu entry (the middle one does nothing)\n"
    "  Enter, Space       confirm it: the first opens the map explorer, the third quits\n"
    "  Esc                does nothing (as in the original)\n"
    "  arrow keys         walk the map; Enter there ends the game\n"
    "  H K M P            act as the arrow keys, as on the original\n"
    "Keys of the window:\n"
    "  Alt+Enter, F11     fullscreen on and off\n"
    "  F12                screenshot, 1600x1200: manafall-0001.png ... in Manafall/ in the\n"
    "                     pictures folder, or in --screenshot-dir\n"
    "  (keys held with Alt, Ctrl or Super never reach the game; held keys repeat as on a PC;\n"
    "  keypad arrows work with NumLock on or off; a game controller's d-pad walks, A or\n"
    "  Start is Enter, B is Esc)\n"
    "Exit status: 1 the game ended; 0 --max-ms or the close button stopped the run; 2 an\n"
    "unusable command line, config file, --data folder or output path; 3 no window; 4 an\n"
    "output failed while written; 5 the display went away;\n"
    "128+N ended by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP).\n";

std::string parse_snapshot_at(const std::string& text, SnapshotRequest& request) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return "--snapshot-at needs MS:PATH (a virtual millisecond, a colon, a file), not '" +
               text + "'";
    uint64_t ms = 0;
    if (!parse_decimal(std::string_view(text).substr(0, colon), max_run_ms, ms))
        return "--snapshot-at: the time '" + text.substr(0, colon) +
               "' must be whole milliseconds from 0 to 1000000000";
    if (colon + 1 == text.size()) return "--snapshot-at: missing PATH after '" + text + "'";
    request = {ms * 1000, text.substr(colon + 1)};
    return {};
}

// A number option's text; returns an error message, or empty.
std::string number_option(const std::string& name, const std::string& text, uint64_t min,
                          uint64_t max, const char* unit, uint64_t& value) {
    if (parse_decimal(text, max, value) && value >= min) return {};
    return name + " needs " + unit + " from " + std::to_string(min) + " to " + std::to_string(max) +
           " in plain decimal digits, not " + in_quotes(text);
}

// What CLI11 says, in the words of this program.
std::string plain_message(const CLI::ParseError& e) {
    std::string text = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        std::string rest = text.substr(text.find(':') + 1);
        rest.erase(0, rest.find_first_not_of(' '));
        return "unknown option or argument: " + rest + " (see --help)";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) ||
        dynamic_cast<const CLI::RequiredError*>(&e))
        return text + " (see --help)";
    return text;
}

// A path given as "" names nothing; taken as "not given", it would quietly drop an output.
const CLI::Validator not_empty(
    [](std::string& text) {
        return text.empty() ? std::string("the path is empty") : std::string();
    },
    "");

// The lines of the config file that gave each option, by its name (--max-ms).
using ConfigLines = std::map<std::string, std::vector<std::size_t>>;

// Each setting of the config file as its option given that value, as on the command line;
// an option the command line gives keeps its value from there. Returns an error message
// (naming the file and line), or empty.
std::string apply_config(CLI::App& app, const std::string& path,
                         const std::vector<ConfigSetting>& settings, ConfigLines& lines) {
    std::vector<const CLI::Option*> given;
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0) given.push_back(option);
    std::map<const CLI::Option*, std::size_t> first_line;
    for (const ConfigSetting& setting : settings) {
        const std::string at = path + " line " + std::to_string(setting.line) + ": ";
        CLI::Option* option = app.get_option_no_throw("--" + setting.name);
        if (!option) return at + "unknown option " + in_quotes(setting.name) + " (see --help)";
        if (!option->get_configurable())
            return at + in_quotes(setting.name) + " is for the command line only";
        // A second value of an option that is not repeatable would be dropped unseen.
        if (const auto first = first_line.find(option);
            first != first_line.end() &&
            option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll)
            return at + "a second " + in_quotes(setting.name) + " line (the first is line " +
                   std::to_string(first->second) + ")";
        first_line.emplace(option, setting.line);
        if (std::find(given.begin(), given.end(), option) != given.end()) continue;
        try {
            option->add_result(setting.value);
            option->run_callback();
        } catch (const CLI::ParseError& e) {
            return at + plain_message(e);
        }
        lines[option->get_name()].push_back(setting.line);
    }
    return {};
}

// The config file at path applied: the one --config gives, or the default one, for which
// nothing there is no error, and a file that cannot be read is left out, with a note.
std::string read_config(CLI::App& app, const std::string& path, bool given, ConfigLines& lines,
                        std::string& note) {
    if (path.empty()) return {};
    std::vector<ConfigSetting> settings;
    std::string message;
    const ConfigRead read = read_config_file(path, settings, message);
    if (read == ConfigRead::read) return apply_config(app, path, settings, lines);
    if (read == ConfigRead::faulty || given) return message;
    if (read == ConfigRead::unreadable) note = message + "; going on without it";
    return {};
}

// A value as the config file reader takes it back: quoted when trimming or unquoting would
// change it. Returns false for a control character, which no config line can hold.
bool config_value(const std::string& value, std::string& line) {
    if (std::any_of(value.begin(), value.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u < 32 && c != '\t') || u == 127;
        }))
        return false;
    const bool quote = value.empty() || value.front() == ' ' || value.front() == '\t' ||
                       value.back() == ' ' || value.back() == '\t' || value.front() == '"' ||
                       value.front() == '\'';
    line += quote ? '"' + value + '"' : value;
    return true;
}

// The settings as a config file: each option given (on the command line or in the config
// file) as its lines, each other one commented out with its default. Returns an error
// message, or empty.
std::string config_text(const CLI::App& app, const std::map<std::string, const char*>& defaults,
                        std::string& text) {
    for (const CLI::Option* option : app.get_options()) {
        if (!option->get_configurable() || option->get_lnames().empty()) continue;
        const std::string name = option->get_lnames().front();
        if (option->count() == 0) {
            const auto found = defaults.find(name);
            text += "# " + name + " =";
            if (found != defaults.end()) text += std::string(" ") + found->second;
            text += '\n';
            continue;
        }
        std::vector<std::string> values = option->results();
        // Only the last of a flag given twice counts.
        if (option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll)
            values.erase(values.begin(), values.end() - 1);
        for (const std::string& value : values) {
            std::string line = name + " = ";
            if (!config_value(value, line))
                return "--print-config: the value " + in_quotes(value) + " of --" + name +
                       " holds a control character, which a config file cannot";
            text += line + '\n';
        }
    }
    return {};
}

}  // namespace

std::string default_config_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/manafall/manafall.conf";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/manafall/manafall.conf";
    return {};
}

ParseOutcome parse_host_options(int argc, char** argv, HostOptions& options, std::string& message) {
    CLI::App app{
        "Manafall, Version 0.5 (1997 Vivazez): the title, the menu, the story and the "
        "map explorer, on a virtual VGA PC. With no options the game runs in a window exactly "
        "as it did on the PC."};
    app.set_version_flag("--version", "manafall " MANAFALL_VERSION, "print the version")
        ->configurable(false);
    app.get_help_ptr()->configurable(false);
    app.footer(keys_help);
    app.get_formatter()->column_width(26);
    std::vector<std::string> keys, snapshots_at;
    std::string keys_file, max_ms, clock, scale, aspect = "4:3";
    app.add_flag("--headless", options.headless,
                 "run without a window and without real time, as fast as possible");
    app.add_option("--keys", keys,
                   "keystrokes [@MS:]KEY,... arriving at virtual millisecond MS (enter space "
                   "esc up down left right, one character, or #N); repeatable")
        ->type_name("LIST")
        ->take_all();
    app.add_option("--keys-file", keys_file,
                   "a key list read from FILE (line breaks separate items too)")
        ->type_name("FILE")
        ->check(not_empty);
    app.add_option("--max-ms", max_ms,
                   "stop when virtual time reaches N ms (headless default 600000; the window "
                   "has none)")
        ->type_name("N");
    app.add_option("--trace", options.trace_path,
                   "write one line per platform event to PATH (- for standard output)")
        ->type_name("PATH")
        ->check(not_empty);
    app.add_option("--snapshot-at", snapshots_at,
                   "write the machine state at virtual millisecond MS to PATH (.png: the page; "
                   "otherwise raw); repeatable")
        ->type_name("MS:PATH")
        ->take_all();
    app.add_option("--snapshot", options.end_snapshot, "write the machine state when the run ends")
        ->type_name("PATH")
        ->check(not_empty);
    app.add_option("--record", options.record_gif, "record the whole run as an animated GIF")
        ->type_name("FILE.gif")
        ->check(not_empty);
    app.add_option("--record-keys", options.record_keys,
                   "write every keystroke the game was given, for --keys-file")
        ->type_name("FILE")
        ->check(not_empty);
    app.add_option("--clock", clock,
                   "the wall-clock seconds at start that the random seed sees (headless "
                   "default 0; the window: the real clock)")
        ->type_name("SECONDS");
    app.add_option("--data", options.data_dir,
                   "the folder of menu.dat, tile.dat and maps.dat (default: the current folder "
                   "if it holds menu.dat, else beside the program, else ../share/manafall)")
        ->type_name("DIR")
        ->check(not_empty);
    app.add_option("--scale", scale,
                   "window: page pixels shown N screen pixels wide (default: the largest that "
                   "fits the desktop)")
        ->type_name("N");
    app.add_option("--aspect", aspect,
                   "window: 4:3 as the monitors of the time showed it, or square pixels "
                   "(default 4:3)")
        ->type_name("4:3|square");
    app.add_flag("--fullscreen", options.fullscreen, "window: start in fullscreen");
    app.add_flag("--vanilla", options.vanilla,
                 "the game exactly as its files describe it: the title's yellow ramp with its red "
                 "past the DAC's top (a dark band), and the map explorer refusing an arrow at "
                 "four fixed places; a --keys-file that says '# vanilla' asks for it too");
    app.add_option("--screenshot-dir", options.screenshot_dir,
                   "window: F12's folder (default: Manafall in the desktop's pictures folder)")
        ->type_name("DIR")
        ->check(not_empty);
    // What --print-config shows for an option left at its default.
    const std::map<std::string, const char*> defaults = {
        {"headless", "false"},
        {"keys", "  (none)"},
        {"keys-file", "  (none)"},
        {"max-ms", "600000  (headless; the window has none)"},
        {"trace", "  (none)"},
        {"snapshot-at", "  (none)"},
        {"snapshot", "  (none)"},
        {"record", "  (none)"},
        {"record-keys", "  (none)"},
        {"clock", "0  (headless; the window: the real clock)"},
        {"data",
         "  (the current folder if it holds menu.dat, else beside the program, else "
         "../share/manafall)"},
        {"scale", "  (the largest that fits the desktop)"},
        {"aspect", "4:3"},
        {"fullscreen", "false"},
        {"vanilla", "false"},
        {"screenshot-dir", "  (Manafall in the desktop's pictures folder)"},
    };
    bool print_config = false;
    app.add_flag("--print-config", print_config,
                 "print the settings (command line and config file) as a config file, every "
                 "option left at its default commented out, and exit")
        ->configurable(false);
    std::string config;
    app.add_option("--config", config,
                   "read options from FILE, one `name = value` a line (a missing default file "
                   "is no error); the command line wins")
        ->type_name("FILE")
        ->check(not_empty)
        ->configurable(false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        message = app.help();
        return ParseOutcome::done;
    } catch (const CLI::CallForVersion&) {
        message = "manafall " MANAFALL_VERSION "\n";
        return ParseOutcome::done;
    } catch (const CLI::ParseError& e) {
        message = plain_message(e);
        return ParseOutcome::error;
    }
    options.config_file =
        app.count("--config") ? app["--config"]->as<std::string>() : default_config_path();
    auto fail = [&](std::string text) {
        message = std::move(text);
        return ParseOutcome::error;
    };
    const bool config_given = app.count("--config") > 0;
    const std::string config_path = config_given ? config : default_config_path();
    ConfigLines config_lines;
    std::string note;
    if (std::string error = read_config(app, config_path, config_given, config_lines, note);
        !error.empty())
        return fail(error);
    // Set after the config file, which may name it: no output may replace it either way.
    options.keys_file = keys_file;
    // A value that came from the config file is refused with the lines it came from.
    const auto at = [&](const std::string& option) {
        const auto found = config_lines.find(option);
        if (found == config_lines.end()) return std::string();
        const std::vector<std::size_t>& lines = found->second;
        std::string where = config_path + (lines.size() > 1 ? " lines " : " line ");
        for (std::size_t i = 0; i < lines.size(); ++i)
            where += (i ? ", " : "") + std::to_string(lines[i]);
        return where + ": ";
    };
    uint64_t value = 0;
    bool max_given = false, clock_given = false;
    if (!max_ms.empty() || app.count("--max-ms")) {
        if (auto e = number_option("--max-ms", max_ms, 0, max_run_ms, "whole milliseconds", value);
            !e.empty())
            return fail(at("--max-ms") + e);
        options.max_ms = value;
        max_given = true;
    }
    if (!clock.empty() || app.count("--clock")) {
        if (auto e = number_option("--clock", clock, 0, 4294967295u, "whole seconds", value);
            !e.empty())
            return fail(at("--clock") + e);
        options.clock_seconds = static_cast<uint32_t>(value);
        clock_given = true;
    }
    if (!scale.empty() || app.count("--scale")) {
        if (auto e = number_option("--scale", scale, 1, 16, "a whole factor", value); !e.empty())
            return fail(at("--scale") + e);
        options.scale = static_cast<int>(value);
    }
    if (aspect == "4:3")
        options.aspect = Aspect::four_by_three;
    else if (aspect == "square")
        options.aspect = Aspect::square;
    else
        return fail(at("--aspect") + "--aspect is 4:3 or square, not " + in_quotes(aspect));

    std::string joined;
    for (const std::string& list : keys)
        joined += (joined.empty() ? "" : ",") + list;
    if (!keys.empty())
        if (std::string error = parse_key_list(joined, options.keys); !error.empty())
            return fail(at("--keys") + error);
    if (!keys_file.empty()) {
        // The file's keys join those of --keys in place: a key file may hold millions.
        KeyFile file{std::move(options.keys), {}, {}, false};
        if (std::string error = read_key_file(keys_file, file); !error.empty())
            return fail(at("--keys-file") + error);
        options.keys = std::move(file.keys);
        if (file.max_ms && !max_given) options.max_ms = file.max_ms;
        if (file.clock_seconds && !clock_given) options.clock_seconds = file.clock_seconds;
        // A replay of a vanilla run is vanilla; without the line, --vanilla still asks for it.
        if (file.vanilla) options.vanilla = true;
    }
    for (const std::string& text : snapshots_at) {
        SnapshotRequest request;
        if (std::string error = parse_snapshot_at(text, request); !error.empty())
            return fail(at("--snapshot-at") + error);
        options.snapshots_at.push_back(request);
    }
    std::stable_sort(options.snapshots_at.begin(), options.snapshots_at.end(),
                     [](const auto& a, const auto& b) { return a.at_us < b.at_us; });
    if (print_config) {
        std::string text;
        if (std::string error = config_text(app, defaults, text); !error.empty())
            return fail(error);
        message = text;
        return ParseOutcome::done;
    }
    message = note;
    return ParseOutcome::run;
}
