// Where the window keeps its things on Linux: F12's screenshots in the desktop's pictures folder
// as the XDG user dirs name it, in a Manafall folder of their own, and the window's state in the
// XDG state folder.
#include <string_view>
#include <vector>

#include "files/files.h"
#include "host/text/text.h"
#include "host/window/window.h"

namespace {

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t'))
        text.remove_prefix(1);
    return text;
}

// The folder a user-dirs.dirs value stands for, read as xdg-user-dirs reads it: in double
// quotes, "$HOME/..." or "/...", a backslash taking the character after it as it is. Empty with
// fault set when the value is not one of those.
std::string user_dir_of(std::string_view value, const std::string& home, std::string& fault) {
    const auto bad = [&](const char* why) {
        fault = why;
        return std::string();
    };
    if (!value.starts_with('"')) return bad("is not in double quotes");
    value.remove_prefix(1);
    std::string folder;
    // Told before the escapes are undone, as xdg-user-dirs does: "\$HOME/..." is relative.
    if (value.starts_with("$HOME/")) {
        if (home.empty()) return bad("is under $HOME, and HOME is not set");
        folder = home + "/";
        value.remove_prefix(6);
    } else if (!value.starts_with('/')) {
        return bad("is neither under $HOME/ nor an absolute path");
    }
    std::size_t i = 0;
    for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        // A NUL would cut the path short where the system reads it.
        if (value[i] == '\0') return bad("holds a NUL byte");
        folder += value[i];
    }
    if (i == value.size()) return bad("has no closing quote");
    // Nothing may follow but a comment, as in the shell that sources the file.
    if (const std::string_view after = skip_blanks(value.substr(i + 1));
        !after.empty() && after[0] != '#')
        return bad("goes on after its quotes");
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The pictures folder that a user-dirs.dirs file names: its last good XDG_PICTURES_DIR line;
// empty when there is none. A line that sets it and is not good is left out with a note.
std::string pictures_line(const std::string& file, const std::string& home,
                          std::vector<std::string>& notes) {
    // Read as every file of the game is read: a pipe in its place cannot hold up F12.
    const FileRead read = read_regular_file(file, 0, 64 << 10, Longer::read_the_start);
    const std::string text(read.bytes.begin(), read.bytes.end());
    std::string found;
    check_lines(text, file, [&](std::string_view line, std::size_t number) -> std::string {
        std::string_view rest = skip_blanks(line);
        const std::string_view key = "XDG_PICTURES_DIR";
        if (!rest.starts_with(key)) return {};
        rest = skip_blanks(rest.substr(key.size()));
        if (!rest.starts_with('=')) return {};  // another name, or no setting
        rest = skip_blanks(rest.substr(1));
        std::string fault;
        if (std::string folder = user_dir_of(rest, home, fault); fault.empty())
            found = std::move(folder);
        else
            notes.push_back(file + " line " + std::to_string(number) + ": XDG_PICTURES_DIR " +
                            in_quotes(rest) + " " + fault + "; left out");
        return {};
    });
    return found;
}

std::string value_of(EnvLookup env, const char* name) {
    const char* v = env(name);
    return v ? v : "";
}

}  // namespace

std::string screenshot_folder(const std::string& given, EnvLookup env,
                              std::vector<std::string>& notes) {
    if (!given.empty()) return given;
    const std::string home = value_of(env, "HOME");
    std::string pictures = value_of(env, "XDG_PICTURES_DIR");
    // As for every XDG variable, a relative path is no path.
    if (!pictures.empty() && !pictures.starts_with("/")) {
        notes.push_back("XDG_PICTURES_DIR " + in_quotes(pictures) +
                        " is not an absolute path; left out");
        pictures.clear();
    }
    if (pictures.empty()) {
        std::string config = value_of(env, "XDG_CONFIG_HOME");
        if (!config.starts_with("/")) config = home.empty() ? "" : home + "/.config";
        if (!config.empty()) pictures = pictures_line(config + "/user-dirs.dirs", home, notes);
    }
    if (pictures.empty() && !home.empty()) pictures = home + "/Pictures";
    if (pictures.empty()) return ".";  // no home to speak of: where the game runs
    return pictures + "/Manafall";
}

std::string window_state_path(EnvLookup env) {
    const char* state = env("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/manafall/window.state";
    const char* home = env("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/manafall/window.state";
    return {};
}
