// manafall: the game on a virtual VGA PC, in a window or headless.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "files/files.h"
#include "host/host.h"
#include "host/scripted/scripted.h"
#include "host/window/window.h"

namespace {

// A run that cannot start says why on standard error; where nobody would see that (a double
// click on Windows), a message box says it.
int cannot_start(int status) {
    if (const std::string text = unseen_messages(); !text.empty()) show_message_box(text);
    return status;
}

}  // namespace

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
            return cannot_start(2);
        case ParseOutcome::run:
            if (!message.empty()) std::fprintf(stderr, "manafall: %s\n", message.c_str());
            break;
    }
    return cannot_start(run_host(std::move(options)));
}
