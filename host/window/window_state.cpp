// The window as the player left it (fullscreen or not, and its size), kept between runs in the
// XDG state folder: it is the desktop's business, not a setting, so it stays out of the config.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "files/files.h"
#include "host/window/window.h"

namespace {

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// A whole number of 1 to 5 digits in [low, high], or -1.
int number_in(const std::string& s, int low, int high) {
    if (s.empty() || s.size() > 5) return -1;
    int n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n >= low && n <= high ? n : -1;
}

}  // namespace

std::string window_state_path(EnvLookup env) {
    const char* state = env("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/manafall/window.state";
    const char* home = env("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/manafall/window.state";
    return {};
}

WindowState parse_window_state(const std::string& text) {
    WindowState state;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        if (name == "fullscreen" && (value == "0" || value == "1")) {
            state.fullscreen = value == "1";
        } else if (name == "size") {
            const std::size_t x = value.find('x');
            if (x == std::string::npos) continue;
            const int w = number_in(value.substr(0, x), 320, 16384);
            const int h = number_in(value.substr(x + 1), 200, 16384);
            if (w > 0 && h > 0) state.size = {w, h};
        }
    }
    return state;
}

WindowState read_window_state(const std::string& path) {
    std::ifstream in(path);
    char text[4096];
    in.read(text, sizeof text);  // a state file is a few lines; more is not one
    return parse_window_state(std::string(text, static_cast<std::size_t>(in.gcount())));
}

std::string write_window_state(const std::string& path, bool fullscreen, int w, int h) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        if (std::string error = make_folder(path.substr(0, slash)); !error.empty()) return error;
    OutputFile out;
    if (!out.open(path)) return "cannot write " + path + ": " + std::strerror(errno);
    std::fprintf(out.file(), "fullscreen = %d\nsize = %dx%d\n", fullscreen ? 1 : 0, w, h);
    if (!out.finish()) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}
