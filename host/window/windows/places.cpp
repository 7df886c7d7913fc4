// Where the window keeps its things on Windows: F12's screenshots in the user's Pictures folder
// as the system names it, in a Manafall folder of their own, and the window's state in this
// machine's settings (%LOCALAPPDATA%\Manafall), as it belongs to this desktop.
#include "files/files.h"
#include "host/window/window.h"

std::string screenshot_folder(const std::string& given, EnvLookup, std::vector<std::string>&) {
    if (!given.empty()) return given;
    const std::string pictures = known_folder(KnownFolder::pictures);
    if (pictures.empty()) return ".";  // no pictures folder to speak of: where the game runs
    return pictures + "\\Manafall";
}

std::string window_state_path(EnvLookup env) {
    const char* local = env("LOCALAPPDATA");
    const std::string folder = local && path_of(local).is_absolute()
                                   ? std::string(local)
                                   : known_folder(KnownFolder::local_settings);
    if (folder.empty()) return {};
    return folder + "\\Manafall\\window.state";
}
