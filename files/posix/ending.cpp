// Work that must be done whole: the signals that end a program wait while it is done, and a
// file larger than the system's limit is a write that fails, said as such.
#include <pthread.h>
#include <signal.h>

#include "files/files.h"

struct EndingHeld::State {
    sigset_t was;
    struct sigaction size_limit {};
};

EndingHeld::EndingHeld() : state_(std::make_unique<State>()) {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, &state_->was);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &state_->size_limit);
}

EndingHeld::~EndingHeld() {
    sigaction(SIGXFSZ, &state_->size_limit, nullptr);
    pthread_sigmask(SIG_SETMASK, &state_->was, nullptr);
}
