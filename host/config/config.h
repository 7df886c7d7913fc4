// The hosts' settings: the command line, the config file it names (or the default one), and
// the folder the game's data files are found in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/keys/keys.h"

struct SnapshotRequest {
    uint64_t at_us;
    std::string path;
};

// How the 320x200 page is shaped on a screen: as the 4:3 monitors of the time showed it, or
// with square pixels.
enum class Aspect { four_by_three, square };

struct HostOptions {
    bool headless = false;
    std::vector<TimedKey> keys;  // in order of arrival (--keys and --keys-file together)
    std::string keys_file;       // --keys-file, read: no output may replace it
    std::string config_file;     // the config file in effect, given or the default
    std::optional<uint64_t> max_ms;
    std::string trace_path;
    std::vector<SnapshotRequest> snapshots_at;
    std::string end_snapshot;
    std::optional<uint32_t> clock_seconds;
    std::optional<int> scale;  // window: whole factor; none = the largest that fits the desktop
    Aspect aspect = Aspect::four_by_three;
    bool fullscreen = false;
    std::string screenshot_dir;  // F12's folder; empty: Manafall/ in the pictures folder
    std::string data_dir;        // empty: found as find_data_dir says
    std::string record_gif;      // --record
    std::string record_keys;     // --record-keys
    // --vanilla, or a --keys-file that says "# vanilla": the game as its files describe it.
    bool vanilla = false;
};

// The options, each once (option_table.cpp): from these rows come the command line and
// --help, the config file's keys and --print-config, and the sample config the build writes;
// tests/options_test.cpp holds README.md's option table and manafall(6) to them.
enum class Takes {
    flag,  // true or false; alone on the command line it is true
    one,   // one value
    many,  // values that add up, on the command line and in the config file
    help,  // --help and --version, the command line's own
    version,
};
// The hosts that heed an option.
enum : unsigned { for_headless = 1, for_window = 2, for_page = 4 };
inline constexpr unsigned for_desktop = for_headless | for_window;
struct NumberRange {
    uint64_t min, max;
    const char* unit;  // what a value counts, for the refusal: "whole seconds"
};
struct OptionRow {
    const char* name;   // --name on the command line, name in the config file
    const char* value;  // what it takes, as --help names it; a|b lists its choices; "" for a flag
    Takes takes;
    unsigned hosts;
    const char* help;  // --help's words; "window: " and the default are added to them
    // Its default, as a config line would give it and as words: --print-config writes
    // "# name = value  (note)"; both empty for none. A flag's default is false.
    const char* default_value = "";
    const char* default_note = "";
    const char* example = "";  // the sample config's value, where default_value is empty
    bool config = true;        // may be a line of the config file
    // Where a value lands: one of these.
    bool HostOptions::*flag = nullptr;
    std::string HostOptions::*path = nullptr;  // a path, never empty
    NumberRange number{};
    void (*set_number)(HostOptions&, uint64_t) = nullptr;
    void (*set_choice)(HostOptions&, std::size_t) = nullptr;  // which of value's choices
    // Every value given, in order; returns a refusal, or empty.
    std::string (*set_values)(const std::vector<std::string>& values, HostOptions&) = nullptr;
};
std::span<const OptionRow> option_table();
// The option's line of --help, after its name: "window: " for the window's alone, and its
// default.
std::string option_help(const OptionRow& row);
// The sample config file the build writes and installs: every option of the config file
// commented out, with its help, its default and a value.
std::string sample_config();

enum class ParseOutcome { run, done, error };

// Reads the command line (and the config file it names, or the default one). On `done` (help,
// version) or `error`, message holds what to print; on `run`, a note for standard error or
// nothing (a default config file that is there but cannot be read, and is left out).
ParseOutcome parse_host_options(int argc, char** argv, HostOptions& options, std::string& message);
// The config file read when --config is not given: $XDG_CONFIG_HOME/manafall/manafall.conf,
// or ~/.config/manafall/manafall.conf; empty when neither variable is set.
std::string default_config_path();

// One `name = value` line of a config file (config_file.cpp): the option --name given value.
struct ConfigSetting {
    std::size_t line;
    std::string name;
    std::string value;  // without the quotes around it, if it had them
};
enum class ConfigRead {
    read,        // settings holds its lines
    missing,     // there is nothing at the path
    unreadable,  // there is something, but not a regular file that may be read, or too big
    faulty,      // a line is not `name = value`
};
// Reads a config file: a regular file of at most 1 MiB, in `name = value` lines; blank lines,
// lines that start with # or ;, and a UTF-8 byte order mark are skipped. Other than `read`,
// message says what is wrong, with the file, and the line when it is a line.
ConfigRead read_config_file(const std::string& path, std::vector<ConfigSetting>& settings,
                            std::string& message);

// The game's data files, by the names it opens them with, the records of them it reads (0 to
// records - 1, each loaded whole or not at all), and what the player goes without when one is
// missing.
struct DataFile {
    const char* name;
    std::size_t record_bytes;
    std::size_t records;
    const char* missing;
};
inline constexpr DataFile data_files[] = {
    {"menu.dat", 400, 100, "the title shows no logo and no menu, and the map explorer no player"},
    {"tile.dat", 400, 100, "the map explorer shows no tiles"},
    {"maps.dat", 4096, 1, "the map explorer shows an open field of tile 2 instead of the map"},
};

// Where the game's data files are (data_dir.cpp): --data DIR; else the current folder if it
// holds menu.dat; else the folder of the binary if it does; else (on Linux, where `make install`
// puts them) ../share/manafall beside the binary's folder; else the current folder. notes gets one
// line (without newline) naming the folder when it is not the current one, and one line for each
// data file there that is missing or damaged (not a regular file, unreadable, empty, or shorter
// than the records the game reads), saying what is wrong and what the player goes without.
std::string find_data_dir(const std::string& given, std::vector<std::string>& notes);
// Why a folder given with --data cannot be the data folder (it is not there, is no folder,
// or holds none of the three files), in one line naming it; empty when it can.
std::string refuse_data_dir(const std::string& given);
