// Files and commands for the tests: a fresh folder per test, whole files as bytes, text or
// lines, the names in a folder, running a shell command or the manafall binary, and recorded
// keystrokes compared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/keys/keys.h"

// A fresh folder for this test's files (removed and made again).
std::string test_dir(const std::string& name);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
void write_text(const std::string& path, const std::string& text);
// The whole file as it is, line breaks and all; empty when it cannot be read.
std::string read_text(const std::string& path);
// The lines of a text file, without their line breaks.
std::vector<std::string> read_lines(const std::string& path);
// The names of the entries directly in a folder, sorted.
std::vector<std::string> files_in(const std::string& dir);
// name in the folder dir, as the system joins them (dir/name; on Windows dir\name).
std::string in_dir(const std::string& dir, const std::string& name);
// Writes the gzip file from's contents, unpacked, to the file to; false when it cannot.
bool gunzip(const std::string& from, const std::string& to);

struct RunResult {
    int status;
    std::string output;  // standard output and standard error
};
// The system's part (posix/run.cpp, windows/run.cpp) from here on.
// Runs a shell command; output holds its standard output and standard error. (Linux: through
// sh; Windows: through cmd.)
RunResult run_command(const std::string& command);
// Runs the manafall binary with these arguments (words as the shell splits them: quotes and
// backslashes) in the folder dir, with no user's config file; environment is a prefix of
// VARIABLE=value assignments (on Linux also `env -u VARIABLE` or any command that runs the
// rest).
RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment = "");
// Runs the data tool with these arguments (words as the shell splits them), stopped if it
// waits for ever (on a pipe, say).
RunResult run_data_tool(const std::string& arguments, const std::string& dir = ".");
// Sets an environment variable of the tests' own process, or unsets it (value null).
void set_environment(const char* name, const char* value);
// A stream whose text a test reads back.
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::FILE* file() const { return file_; }
    std::string text();  // closes the stream

  private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::FILE* file_ = nullptr;
};
// A named pipe (FIFO) at path; false where the system has none among a folder's files (Windows).
bool make_fifo(const std::string& path, unsigned mode = 0600);
// The path of a pipe with no writer, made for the test: dir/pipe on Linux, \\.\pipe\... on
// Windows (where it lives as long as the tests run). Empty when none can be made.
std::string make_pipe(const std::string& dir);
// Where the window's state is kept under the folder that the variable names (Linux:
// XDG_STATE_HOME, manafall/window.state in it; Windows: LOCALAPPDATA, Manafall\window.state).
extern const char* const state_home_variable;
std::string window_state_in(const std::string& state_home);
// Whether the tests run as root, who may read and write any file whatever its mode.
bool running_as_root();
// The system's null device: /dev/null, or NUL.
extern const char* const null_device;
// The path whole, as the system's calls take it (on Windows with its drive: Z:\work\...).
std::string native_path(const std::string& path);
// The variable that names the folder of the user's config, where the default config file is
// in manafall/ (Linux: XDG_CONFIG_HOME) or in Manafall\ (Windows: APPDATA).
extern const char* const config_home_variable;
std::string default_config_in(const std::string& config_home);

// A test of what only Linux does, or that drives the game through Linux's own tools (the
// shell, Xvfb, xdotool, /proc, /dev/full, signals): on Windows it is skipped, saying why.
#ifdef _WIN32
#define LINUX_ONLY(why) GTEST_SKIP() << "Linux only: " << (why)
#else
#define LINUX_ONLY(why) static_cast<void>(0)
#endif

// The same keystrokes at the same times, in the same order.
bool same_keys(const std::vector<TimedKey>& a, const std::vector<TimedKey>& b);
