// Where the settings and the game's data are on Linux: the config file in the XDG config
// folder, and the data where the game runs, beside the binary (a build folder), or where
// `make install` puts it.
#include <cstdlib>
#include <filesystem>

#include "files/files.h"
#include "host/config/config.h"
#include "host/config/system.h"

std::string default_config_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/manafall/manafall.conf";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/manafall/manafall.conf";
    return {};
}

std::vector<std::string> data_folders() {
    std::vector<std::string> folders = {"."};
    if (const std::string bin = program_folder(); !bin.empty()) {
        folders.push_back(bin);
        folders.push_back(utf8_of((path_of(bin) / ".." / "share" / "manafall").lexically_normal()));
    }
    return folders;
}

const char* const outside_ending_statuses =
    "128+N ended by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP).\n";
