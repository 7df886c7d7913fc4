// The window as the player left it (fullscreen or not, and its size), kept between runs in the
// XDG state folder: it is the desktop's business, not a setting, so it stays out of the config.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "files/files.h"
#include "host/text/text.h"
#include "host/window/window.h"

namespace {

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// A whole number of 1 to 5 digits in [low, high], or -1.
int number_in(std::string_view s, int low, int high) {
    uint64_t n = 0;
    if (s.size() > 5 || !parse_decimal(s, static_cast<uint64_t>(high), n)) return -1;
    return n >= static_cast<uint64_t>(low) ? static_cast<int>(n) : -1;
}

}  // namespace

WindowState parse_window_state(const std::string& text) {
    WindowState state;
    check_lines(text, "", [&](std::string_view line, std::size_t) -> std::string {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return {};
        const std::string name = trimmed(std::string(line.substr(0, eq)));
        const std::string value = trimmed(std::string(line.substr(eq + 1)));
        if (name == "fullscreen" && (value == "0" || value == "1")) {
            state.fullscreen = value == "1";
        } else if (name == "size" || name == "square-size") {
            const std::size_t x = value.find('x');
            if (x == std::string::npos) return {};
            const int w = number_in(std::string_view(value).substr(0, x), 320, 16384);
            const int h = number_in(std::string_view(value).substr(x + 1), 200, 16384);
            if (w > 0 && h > 0) (name == "size" ? state.size : state.square_size) = {w, h};
        }
        return {};  // anything odd is passed over
    });
    return state;
}

WindowState read_window_state(const std::string& path) {
    // A state file is a few lines; more is not one. Read as every file of the game is read, so
    // a pipe put in its place cannot hold up the start.
    const FileRead file = read_regular_file(path, 0, 4096, Longer::read_the_start);
    return parse_window_state(std::string(file.bytes.begin(), file.bytes.end()));
}

std::string write_window_state(const std::string& path, const WindowState& state) {
    const std::string folder = utf8_of(path_of(path).parent_path());
    if (!folder.empty())
        if (std::string error = make_folder(folder); !error.empty()) return error;
    // Only ever a file: a pipe in its place would hold the window open until a reader came,
    // and a device or a folder is not the program's to write over.
    OutputFile out;
    if (!out.open(path, OutputFile::Takes::only_a_file)) {
        const int error = errno;
        if (const char* kind = not_a_file(path))
            return path + " is " + kind + ", not a plain file: left as it is";
        return "cannot write " + path + ": " + std::strerror(error);
    }
    if (state.fullscreen) std::fprintf(out.file(), "fullscreen = %d\n", *state.fullscreen ? 1 : 0);
    if (state.size)
        std::fprintf(out.file(), "size = %dx%d\n", state.size->first, state.size->second);
    if (state.square_size)
        std::fprintf(out.file(), "square-size = %dx%d\n", state.square_size->first,
                     state.square_size->second);
    if (!out.finish()) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}
