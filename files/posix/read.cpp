// Reading a regular file without waiting: the open itself never waits on a pipe, and only a
// regular file is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/files.h"

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

// Fills got.bytes from offset on, and keeps as many as the file held.
void read_at(int fd, uint64_t offset, FileRead& got) {
    std::size_t done = 0;
    while (done < got.bytes.size()) {
        // offset + done stays within the file's size, which off_t holds.
        const ssize_t n = ::pread(fd, got.bytes.data() + done, got.bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;  // it shrank while it was read: what is there is what it holds
        } else if (errno != EINTR) {
            got.failure = FileRead::Failure::read;
            got.error = errno;
            break;
        }
    }
    got.bytes.resize(done);
}

}  // namespace

FileRead read_regular_file(const std::string& path, uint64_t offset, std::size_t limit,
                           Longer longer) {
    FileRead got;
    // Without O_NONBLOCK the open of a pipe itself waits for a writer; reads of a regular file
    // are not affected by it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        got.failure = FileRead::Failure::open;
        got.error = errno;
        return got;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        got.failure = FileRead::Failure::read;
        got.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        got.failure = FileRead::Failure::not_regular;
        got.kind = kind_of(st.st_mode);
    } else {
        got.size = static_cast<uint64_t>(st.st_size);
        const uint64_t after = offset < got.size ? got.size - offset : 0;
        if (after > limit && longer == Longer::refuse) {
            got.failure = FileRead::Failure::too_long;
        } else {
            got.bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(after, limit)));
            read_at(fd, offset, got);
        }
    }
    ::close(fd);
    return got;
}

const char* not_a_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    return kind_of(st.st_mode);
}
