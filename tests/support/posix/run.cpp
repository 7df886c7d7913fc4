// Commands for the tests on Linux: through the shell, its output caught through a pipe.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/files.h"

// Gives the shell's exit code, or -1 if the pipe could not be opened or a signal ended the shell.
// The 2>&1 binds to the last command of a list only, so a caller that wants the errors of several
// steps groups them.
RunResult run_command(const std::string& command) {
    RunResult result{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    // Read to the end before pclose, which waits for the shell: a command still writing into a
    // full pipe would never finish.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// arguments and environment go in unquoted, so the shell splits and expands them. environment
// stands after XDG_CONFIG_HOME, so an assignment of that name in it wins.
RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment) {
    // The config file of whoever runs the tests takes no part (a folder that is never made).
    return run_command("cd '" + dir +
                       "' && XDG_CONFIG_HOME='" MANAFALL_TEST_TMP "/no-user-config-folder' " +
                       environment + " '" MANAFALL_BINARY "' " + arguments);
}

RunResult run_data_tool(const std::string& arguments, const std::string& dir) {
    return run_command((dir == "." ? "" : "cd '" + dir + "' && ") +
                       "timeout 20 '" MANAFALL_DATA_TOOL "' " + arguments);
}

void set_environment(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// open_memstream keeps the addresses of both fields and updates them later, so they live in a heap
// object that stays put.
struct Capture::Stream {
    char* buffer = nullptr;
    std::size_t size = 0;
};

Capture::Capture() : stream_(std::make_unique<Stream>()) {
    file_ = open_memstream(&stream_->buffer, &stream_->size);
}

Capture::~Capture() {
    if (file_) std::fclose(file_);
    std::free(stream_->buffer);
}

// Closing the stream first brings buffer and size up to date. The buffer itself stays until the
// destructor frees it, so a second call returns the same text, but nothing more can be written.
std::string Capture::text() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    return std::string(stream_->buffer, stream_->size);
}

const char* const config_home_variable = "XDG_CONFIG_HOME";

std::string default_config_in(const std::string& config_home) {
    return config_home + "/manafall/manafall.conf";
}

std::string native_path(const std::string& path) {
    return path;
}

bool make_fifo(const std::string& path, unsigned mode) {
    return ::mkfifo(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool running_as_root() {
    return ::geteuid() == 0;
}

std::string make_pipe(const std::string& dir) {
    return make_fifo(dir + "/pipe") ? dir + "/pipe" : std::string();
}

const char* const state_home_variable = "XDG_STATE_HOME";

std::string window_state_in(const std::string& state_home) {
    return state_home + "/manafall/window.state";
}

const char* const null_device = "/dev/null";
