// Where F12's screenshots go: the desktop's pictures folder as the XDG user dirs name it, in a
// Manafall folder of their own.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "files/files.h"
#include "host/window/window.h"

namespace {

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: "$HOME/..." or "/...", quoted, as
// xdg-user-dirs writes it; empty when the line is missing or odd.
std::string pictures_line(const std::string& file, const std::string& home) {
    // Read as every file of the game is read: a pipe in its place cannot hold up F12.
    const FileRead read = read_regular_file(file, 0, 64 << 10, Longer::read_the_start);
    const std::string text(read.bytes.begin(), read.bytes.end());
    std::string found;
    check_lines(text, file, [&](std::string_view line, std::size_t) -> std::string {
        const std::string_view key = "XDG_PICTURES_DIR=\"";
        if (!line.starts_with(key) || !line.ends_with("\"")) return {};
        const std::string value(line.substr(key.size(), line.size() - key.size() - 1));
        if (value.starts_with("$HOME/") && !home.empty())
            found = home + value.substr(5);
        else if (value.starts_with("/"))
            found = value;
        return {};
    });
    return found;
}

std::string value_of(EnvLookup env, const char* name) {
    const char* v = env(name);
    return v ? v : "";
}

}  // namespace

std::string screenshot_folder(const std::string& given, EnvLookup env) {
    if (!given.empty()) return given;
    const std::string home = value_of(env, "HOME");
    std::string pictures = value_of(env, "XDG_PICTURES_DIR");
    if (pictures.empty()) {
        std::string config = value_of(env, "XDG_CONFIG_HOME");
        if (!config.starts_with("/")) config = home.empty() ? "" : home + "/.config";
        if (!config.empty()) pictures = pictures_line(config + "/user-dirs.dirs", home);
    }
    if (pictures.empty() && !home.empty()) pictures = home + "/Pictures";
    if (pictures.empty()) return ".";  // no home to speak of: where the game runs
    return pictures + "/Manafall";
}

std::string make_folder(const std::string& folder, std::string* reason) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) return {};
    if (reason) *reason = error.message();
    return "cannot make " + folder + ": " + error.message();
}
