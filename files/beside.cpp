// Outputs appear complete or not at all: each is written to a temporary file beside its path
// and renamed onto it when done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"

namespace {

int create_beside(const std::string& path, std::string& temp) {
    struct stat st {};
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A device or a pipe (/dev/stdout, a FIFO) is written as it is: renaming a file onto it
    // would replace the device itself. A folder is refused by that open (EISDIR).
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        temp.clear();
        return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    std::vector<char> name(path.begin(), path.end());
    for (const char c : std::string_view(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    temp = name.data();
    return fd;
}

}  // namespace

std::FILE* open_beside(const std::string& path, const char* mode, std::string& temp) {
    const int fd = create_beside(path, temp);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        if (!temp.empty()) ::unlink(temp.c_str());
        temp.clear();
        errno = error;
    }
    return file;
}

bool put_in_place(const std::string& temp, const std::string& path) {
    return temp.empty() || std::rename(temp.c_str(), path.c_str()) == 0;
}
