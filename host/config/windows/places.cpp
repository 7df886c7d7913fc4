// Where the settings and the game's data are on Windows: the config file in the settings that
// go with the user (%APPDATA%\Manafall), and the data where the game runs, as the DOS game
// opened it, or else beside the program, where it is installed.
#include "files/files.h"
#include "host/config/config.h"
#include "host/config/system.h"

std::string default_config_path() {
    const char* roaming = environment("APPDATA");
    std::string folder = roaming && path_of(roaming).is_absolute()
                             ? std::string(roaming)
                             : known_folder(KnownFolder::roaming_settings);
    if (folder.empty()) return {};
    return folder + "\\Manafall\\manafall.conf";
}

std::vector<std::string> data_folders() {
    std::vector<std::string> folders = {"."};
    if (const std::string bin = program_folder(); !bin.empty()) folders.push_back(bin);
    return folders;
}

const char* const outside_ending_statuses =
    "130 ended by Ctrl+C, 149 by Ctrl+Break, 129 by closing the console, 143 by logging\n"
    "off or shutting down.\n";
