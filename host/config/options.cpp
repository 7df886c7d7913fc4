// The host's command line and config file. The game itself takes no arguments; these are the
// machine's settings, the way a DOS emulator has them. Every number is plain decimal. The
// options are option_table.cpp's rows; this file reads them in four steps: the command line,
// the config file, each option's values applied, and what the options need of each other.
#include <algorithm>
#include <cstdlib>

#include "host/config/command_line.h"
#include "host/config/config.h"
#include "host/config/system.h"
#include "host/text/text.h"

namespace {

const char* const about =
    "Manafall, Version 0.5 (1997 Vivazez): the title, the menu, the story and the map explorer, "
    "on a virtual VGA PC. With no options the game runs in a window exactly as it did on the PC.";

// The last line, the statuses of a run ended from outside, is the system's.
const std::string keys_help =
    std::string(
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
        "output failed while written; 5 the display went away;\n") +
    outside_ending_statuses;

// What the command line and the config file gave one option.
struct Given {
    std::vector<std::string> values;
    bool on_command_line = false;
    std::vector<std::size_t> lines;  // of the config file, for its refusals
};

// The options' values by row of the table, and the config file they may have come from.
struct Settings {
    std::vector<Given> given;
    std::string config_path;
    bool config_given = false;

    const Given& of(std::string_view name) const {
        const auto table = option_table();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].name == name) return given[i];
        std::abort();  // a name of this file's own that the table lacks
    }
    // Where a refused value came from: the config file's lines that gave it, or nothing for
    // the command line.
    std::string at(const Given& option) const {
        if (option.lines.empty()) return {};
        std::string where = config_path + (option.lines.size() > 1 ? " lines " : " line ");
        for (std::size_t i = 0; i < option.lines.size(); ++i)
            where += (i ? ", " : "") + std::to_string(option.lines[i]);
        return where + ": ";
    }
};

const OptionRow* row_named(std::string_view name) {
    for (const OptionRow& row : option_table())
        if (row.name == name) return &row;
    return nullptr;
}

// Edits (a letter added, dropped, changed, or two swapped) that turn a into b.
std::size_t edits(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = a[i - 1] == b[j - 1];
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The option a misspelt name most likely meant (dashes before it aside, case ignored), or
// none when no option is near: one edit for a short name, two for a longer one.
const OptionRow* nearest_option(std::string_view name, bool in_config_file) {
    name.remove_prefix(std::min(name.find_first_not_of('-'), name.size()));
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const OptionRow* nearest = nullptr;
    std::size_t best = lower.size() <= 4 ? 1 : 2;
    for (const OptionRow& row : option_table()) {
        if (in_config_file && !row.config) continue;
        if (const std::size_t e = edits(lower, row.name); e <= best && (!nearest || e < best)) {
            nearest = &row;
            best = e;
        }
    }
    return nearest;
}

// A word as a message shows it: in quotes, escaped, when it holds what a line cannot show.
std::string shown(const std::string& word) {
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return static_cast<unsigned char>(c) > 32 && static_cast<unsigned char>(c) < 127;
    });
    return plain && !word.empty() ? word : in_quotes(word);
}

// The first word of the command line that no option took: an unknown option, named with the
// option it most likely meant, before any other.
std::string refuse_left_over(const std::vector<std::string>& words, int argc, char** argv) {
    // "--" ends the options; the game takes no arguments after it either.
    const auto end_of_options = std::find(words.begin(), words.end(), "--");
    const auto unknown = std::find_if(words.begin(), end_of_options, [](const std::string& word) {
        return word.size() > 1 && word[0] == '-';
    });
    if (unknown != end_of_options) {
        const std::string name = unknown->substr(0, unknown->find('='));
        if (const OptionRow* near = nearest_option(name, false))
            return "unknown option " + shown(name) + "; did you mean --" + near->name + "?";
        return "unknown option " + shown(name) + " (see --help)";
    }
    const std::string& word = words.size() > 1 && words.front() == "--" ? words[1] : words.front();
    // A flag takes no value: the word after it is left over.
    for (int i = 2; i < argc; ++i) {
        const std::string_view before = argv[i - 1];
        if (argv[i] != word || !before.starts_with("--")) continue;
        if (const OptionRow* row = row_named(before.substr(2)); row && row->takes == Takes::flag)
            return "--" + std::string(row->name) + " takes no value, not " + in_quotes(word) +
                   " (see --help)";
    }
    return "unexpected argument " + in_quotes(word) +
           ": the game takes none, only options (see --help)";
}

// The command line's own faults: words no option took, a value missing at its end, an option
// of one value given twice.
std::string refuse_command_line(const CommandLine& line, int argc, char** argv) {
    if (!line.left_over.empty()) return refuse_left_over(line.left_over, argc, argv);
    if (!line.value_missing.empty())
        return "--" + line.value_missing + " needs " + row_named(line.value_missing)->value +
               " after it (see --help)";
    const auto table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].takes == Takes::one && line.values[i].size() > 1)
            return std::string("--") + table[i].name +
                   " is given more than once; it takes one value";
    return {};
}

std::string refuse_empty_path(const OptionRow& row, const std::string& value) {
    return value.empty() ? std::string("--") + row.name + ": the path is empty" : std::string();
}

// The settings of the config file at path, each as its option given that value on the command
// line; an option the command line gives keeps its value from there. Returns an error message
// (naming the file and line), or empty.
std::string apply_config(const std::vector<ConfigSetting>& lines, Settings& settings) {
    const auto table = option_table();
    std::vector<std::size_t> first_line(table.size(), 0);
    for (const ConfigSetting& setting : lines) {
        const std::string at =
            settings.config_path + " line " + std::to_string(setting.line) + ": ";
        const OptionRow* row = row_named(setting.name);
        if (!row) {
            const OptionRow* near = nearest_option(setting.name, true);
            return at + "unknown option " + in_quotes(setting.name) +
                   (near ? "; did you mean " + in_quotes(near->name) + "?" : " (see --help)");
        }
        if (!row->config) return at + in_quotes(setting.name) + " is for the command line only";
        const std::size_t i = static_cast<std::size_t>(row - table.data());
        // A second value of an option that is not repeatable would be dropped unseen.
        if (first_line[i] != 0 && row->takes != Takes::many)
            return at + "a second " + in_quotes(setting.name) + " line (the first is line " +
                   std::to_string(first_line[i]) + ")";
        if (first_line[i] == 0) first_line[i] = setting.line;
        Given& given = settings.given[i];
        if (given.on_command_line) continue;
        given.values.push_back(setting.value);
        given.lines.push_back(setting.line);
    }
    return {};
}

// The config file --config names, or the default one, for which nothing there is no error,
// and a file that cannot be read is left out, with a note.
std::string read_config(Settings& settings, std::string& note) {
    const Given& config = settings.of("config");
    settings.config_given = !config.values.empty();
    if (settings.config_given) {
        if (std::string error = refuse_empty_path(*row_named("config"), config.values.back());
            !error.empty())
            return error;
        settings.config_path = config.values.back();
    } else {
        settings.config_path = default_config_path();
    }
    if (settings.config_path.empty()) return {};
    std::vector<ConfigSetting> lines;
    std::string message;
    const ConfigRead read = read_config_file(settings.config_path, lines, message);
    if (read == ConfigRead::read) return apply_config(lines, settings);
    if (read == ConfigRead::faulty || settings.config_given) return message;
    if (read == ConfigRead::unreadable) note = message + "; going on without it";
    return {};
}

// A flag's value, as the command line (--headless=no) or a config line gives it.
bool flag_value(std::string text, bool& on) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* yes : {"true", "yes", "on", "1"})
        if (text == yes) return on = true;
    for (const char* no : {"false", "no", "off", "0"})
        if (text == no) return !(on = false);
    return false;
}

// A number option's text; returns an error message, or empty.
std::string number_option(const OptionRow& row, const std::string& text, uint64_t& value) {
    const NumberRange& range = row.number;
    if (parse_decimal(text, range.max, value) && value >= range.min) return {};
    return std::string("--") + row.name + " needs " + range.unit + " from " +
           std::to_string(range.min) + " to " + std::to_string(range.max) +
           " in plain decimal digits, not " + in_quotes(text);
}

// One of the choices a|b|c; returns an error message naming them, or empty.
std::string choice_option(const OptionRow& row, const std::string& text, std::size_t& which) {
    std::vector<std::string_view> choices;
    for (std::string_view rest = row.value;;) {
        const std::size_t bar = rest.find('|');
        choices.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    for (which = 0; which < choices.size(); ++which)
        if (choices[which] == text) return {};
    std::string named;
    for (std::size_t i = 0; i < choices.size(); ++i)
        named += std::string(i == 0                    ? ""
                             : i + 1 == choices.size() ? " or "
                                                       : ", ") +
                 std::string(choices[i]);
    return std::string("--") + row.name + " is " + named + ", not " + in_quotes(text);
}

// The values given to one option, into options; returns an error message, or empty.
std::string apply_option(const OptionRow& row, const std::vector<std::string>& values,
                         HostOptions& options) {
    if (row.set_values) return row.set_values(values, options);
    // Only the last of a flag given twice counts.
    const std::string& value = values.back();
    if (row.flag) {
        if (!flag_value(value, options.*row.flag))
            return std::string("--") + row.name + " is true or false, not " + in_quotes(value);
    } else if (row.path) {
        if (std::string error = refuse_empty_path(row, value); !error.empty()) return error;
        options.*row.path = value;
    } else if (row.set_number) {
        uint64_t number = 0;
        if (std::string error = number_option(row, value, number); !error.empty()) return error;
        row.set_number(options, number);
    } else if (row.set_choice) {
        std::size_t which = 0;
        if (std::string error = choice_option(row, value, which); !error.empty()) return error;
        row.set_choice(options, which);
    }
    return {};
}

std::string apply_options(const Settings& settings, HostOptions& options) {
    const auto table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!settings.given[i].values.empty())
            if (std::string error = apply_option(table[i], settings.given[i].values, options);
                !error.empty())
                return settings.at(settings.given[i]) + error;
    return {};
}

// What the options need of each other. The keys of --keys-file join those of --keys in place
// (a key file may hold millions), and its clock, end and vanilla line count where the command
// line and config file are silent.
std::string check_options(const Settings& settings, HostOptions& options) {
    if (options.keys_file.empty()) return {};
    KeyFile file{std::move(options.keys), {}, {}, false};
    if (std::string error = read_key_file(options.keys_file, file); !error.empty())
        return settings.at(settings.of("keys-file")) + error;
    options.keys = std::move(file.keys);
    if (file.max_ms && !options.max_ms) options.max_ms = file.max_ms;
    if (file.clock_seconds && !options.clock_seconds) options.clock_seconds = file.clock_seconds;
    // A replay of a vanilla run is vanilla; without the line, --vanilla still asks for it.
    if (file.vanilla) options.vanilla = true;
    return {};
}

// A value as the config file reader takes it back: quoted when trimming or unquoting would
// change it. Returns false for a control character, which no config line can hold.
bool config_value(const std::string& value, std::string& line) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative, count
    // as below 32 and be refused. A tab is allowed, since a config line can hold it.
    if (std::any_of(value.begin(), value.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u < 32 && c != '\t') || u == 127;
        }))
        return false;
    // The test for empty comes first because front() and back() need at least one character. Only
    // the ends decide: a b goes out bare, while a value with a leading space is put in quotes.
    const bool quote = value.empty() || value.front() == ' ' || value.front() == '\t' ||
                       value.back() == ' ' || value.back() == '\t' || value.front() == '"' ||
                       value.front() == '\'';
    line += quote ? '"' + value + '"' : value;
    return true;
}

// The settings as a config file: each option given (on the command line or in the config
// file) as its lines, each other one commented out with its default. Returns an error
// message, or empty.
std::string config_text(const Settings& settings, std::string& text) {
    const auto table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionRow& row = table[i];
        if (!row.config) continue;
        std::vector<std::string> values = settings.given[i].values;
        if (values.empty()) {
            const std::string note = row.default_note;
            text += std::string("# ") + row.name + " = " + row.default_value +
                    (!note.empty()             ? "  (" + note + ")"
                     : *row.default_value == 0 ? "  (none)"
                                               : "") +
                    '\n';
            continue;
        }
        if (row.takes != Takes::many) values.erase(values.begin(), values.end() - 1);
        for (const std::string& value : values) {
            std::string line = std::string(row.name) + " = ";
            if (!config_value(value, line))
                return "--print-config: the value " + in_quotes(value) + " of --" + row.name +
                       " holds a control character, which a config file cannot";
            text += line + '\n';
        }
    }
    return {};
}

// What the command line reader declares: every row of the table, with its help.
std::vector<Declaration> declarations() {
    std::vector<Declaration> declared;
    for (const OptionRow& row : option_table())
        declared.push_back(
            {row.name, row.value, static_cast<Declared>(row.takes), option_help(row)});
    return declared;
}

// The command line, as the table declares it, into settings; on help or version (done) or a
// fault (error), message says what to print.
ParseOutcome take_command_line(int argc, char** argv, Settings& settings, std::string& message) {
    CommandLine line;
    switch (
        read_command_line(argc, argv, declarations(), {about, keys_help.c_str()}, line, message)) {
        case CommandLineRead::help:
            return ParseOutcome::done;
        case CommandLineRead::version:
            message = "manafall " MANAFALL_VERSION "\n";
            return ParseOutcome::done;
        case CommandLineRead::error:
            message = "cannot read the command line: " + message;
            return ParseOutcome::error;
        case CommandLineRead::options:
            break;
    }
    message = refuse_command_line(line, argc, argv);
    if (!message.empty()) return ParseOutcome::error;
    for (std::vector<std::string>& values : line.values) {
        const bool given = !values.empty();
        settings.given.push_back({std::move(values), given, {}});
    }
    return ParseOutcome::run;
}

// --print-config, when it is given: the settings as a config file, into text.
std::string print_config(const Settings& settings, bool& print, std::string& text) {
    const Given& given = settings.of("print-config");
    if (!given.values.empty() && !flag_value(given.values.back(), print))
        return "--print-config is true or false, not " + in_quotes(given.values.back());
    return print ? config_text(settings, text) : std::string();
}

}  // namespace

std::string option_help(const OptionRow& row) {
    std::string help = row.hosts == for_window ? std::string("window: ") + row.help : row.help;
    const std::string value = row.default_value, note = row.default_note;
    // A flag is false unless given, and "none" goes without saying.
    if (row.takes != Takes::flag && !(value + note).empty())
        help += " (default: " + value + (value.empty() || note.empty() ? "" : " ") + note + ")";
    return help;
}

ParseOutcome parse_host_options(int argc, char** argv, HostOptions& options, std::string& message) {
    Settings settings;
    if (const ParseOutcome read = take_command_line(argc, argv, settings, message);
        read != ParseOutcome::run)
        return read;
    std::string note, error = read_config(settings, note);
    options.config_file = settings.config_path;
    if (error.empty()) error = apply_options(settings, options);
    if (error.empty()) error = check_options(settings, options);
    bool print = false;
    if (error.empty()) error = print_config(settings, print, message);
    if (!error.empty()) {
        message = error;
        return ParseOutcome::error;
    }
    if (print) return ParseOutcome::done;
    message = note;
    return ParseOutcome::run;
}
