// Reading a key file for --keys-file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/keys/keys.h"

namespace {

// Far more than any run types; a bigger file is not a key file.
constexpr off_t max_key_file_bytes = 64 << 20;

}  // namespace

std::string read_key_file(const std::string& path, KeyFile& out) {
    const std::string cannot = "cannot read key file " + path + ": ";
    // Not blocking, so that a pipe or a device is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return cannot + std::strerror(errno);
    struct stat st {};
    std::string text;
    std::string error;
    if (::fstat(fd, &st) != 0) {
        error = cannot + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = cannot + "not a regular file";
    } else if (st.st_size > max_key_file_bytes) {
        error = cannot + "larger than 64 MiB, so not a key file";
    } else {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = cannot + std::strerror(errno);
                break;
            }
            if (n == 0) break;  // it shrank while read: take what is there
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    if (!error.empty()) return error;
    return parse_key_file(text, path, out);
}
