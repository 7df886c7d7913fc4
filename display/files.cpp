// The machine's data folder: the game opens its files by bare name, as it did from the DOS
// working directory; the host decides which folder that is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "display/display.h"

namespace {

std::string data_folder;  // empty: the current folder

}  // namespace

void set_data_folder(const char* folder) {
    data_folder = folder ? folder : "";
}

std::FILE* open_data_file(const char* name) {
    std::string path;
    if (data_folder.empty() || name[0] == '/') {
        path = name;
    } else {
        path = data_folder;
        if (path.back() != '/') path += '/';
        path += name;
    }
    // Only a regular file is a data file: a pipe would wait for a writer for ever, and a
    // device or a folder never ends. Opened without waiting, then read normally.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}
