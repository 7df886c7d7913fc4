// manafall: the game on a virtual VGA PC, in a window or headless.
#include <cstdio>
#include <utility>

#include "host/host.h"

int main(int argc, char** argv) {
    HostOptions options;
    std::string message;
    switch (parse_host_options(argc, argv, options, message)) {
        case ParseOutcome::done:
            std::fputs(message.c_str(), stdout);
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
