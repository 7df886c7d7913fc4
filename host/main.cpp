// manafall: the game on a virtual VGA PC, in a window or headless.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/host.h"
#include "host/scripted/scripted.h"

namespace {

// A standard stream closed at start leaves its descriptor free for the next file opened (the X
// server's connection, an output), and the game's notes would be written into that file. Each
// closed one is held on /dev/null; where there is none, on the root folder, which only refuses
// the writes.
void hold_closed_standard_streams() {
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

}  // namespace

int main(int argc, char** argv) {
    hold_closed_standard_streams();
    HostOptions options;
    std::string message;
    switch (parse_host_options(argc, argv, options, message)) {
        case ParseOutcome::done:
            // Help that never reached its reader (a full disk) is no success.
            if (std::fputs(message.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
                std::fprintf(stderr, "manafall: cannot write to standard output: %s\n",
                             std::strerror(errno));
                return status_output_failed;
            }
            return 0;
        case ParseOutcome::error:
            std::fprintf(stderr, "manafall: %s\n", message.c_str());
            return 2;
        case ParseOutcome::run:
            if (!message.empty()) std::fprintf(stderr, "manafall: %s\n", message.c_str());
            break;
    }
    return run_host(std::move(options));
}
