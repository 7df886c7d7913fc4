// The machine's data folder: the game opens its files by bare name, as it did from the DOS
// working directory; the host decides which folder that is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "display/display.h"

namespace {

std::string data_folder;  // empty: the current folder

}  // namespace

void set_data_folder(const char* folder) {
    data_folder = folder ? folder : "";
}

bool read_data_file(const char* name, uint64_t offset, uint8_t* destination, std::size_t size) {
    std::string path;
    if (data_folder.empty() || name[0] == '/') {
        path = name;
    } else {
        path = data_folder;
        if (path.back() != '/') path += '/';
        path += name;
    }
    // Only a regular file is a data file: a pipe would wait for a writer for ever, and a
    // device or a folder never ends. Opening without waiting keeps a pipe from holding up the
    // open itself; reads of a regular file are not affected by it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 offset <= static_cast<uint64_t>(INT64_MAX) - size;
    // Only the bytes asked for are read: a data file may be far longer than the game needs.
    for (std::size_t done = 0; whole && done < size;) {
        const ssize_t n =
            ::pread(fd, destination + done, size - done, static_cast<off_t>(offset + done));
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            whole = false;
    }
    ::close(fd);
    return whole;
}
