// The system's names on Linux (and the page): paths and the environment are already the bytes
// the program uses, the running program is /proc/self/exe, and standard streams are descriptors
// 0 to 2.
#include "files/posix/system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

std::filesystem::path path_of(const std::string& path) {
    return path;
}

std::string utf8_of(const std::filesystem::path& path) {
    return path.string();
}

const char* environment(const char* name) {
    return std::getenv(name);
}

std::string program_folder() {
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !binary.is_absolute()) return {};
    return binary.parent_path().string();
}

void utf8_command_line(int&, char**&) {}

void binary_standard_streams() {}

// A standard stream closed at start leaves its descriptor free for the next file opened (the X
// server's connection, an output), and the game's notes would be written into that file. Each
// closed one is held on /dev/null; where there is none, on the root folder, which only refuses
// the writes.
void prepare_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is fd, as those below it are open by now.
        int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held < 0) held = ::open("/", O_RDONLY | O_DIRECTORY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

std::string unseen_messages() {
    return {};
}

std::string make_folders(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? error.message() : std::string();
}

bool make_new_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}
