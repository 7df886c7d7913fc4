// manafall: the game on a virtual VGA PC, in a window or headless.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "files/files.h"
#include "host/host.h"
#include "host/scripted/scripted.h"

int main(int argc, char** argv) {
    prepare_standard_streams();
    utf8_command_line(argc, argv);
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
