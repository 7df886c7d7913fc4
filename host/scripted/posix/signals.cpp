// The signals that end a run. Any that would end the program ends the run instead, at its next
// wait, with every output complete; a write to a closed pipe is a write that failed, not the
// end; a fault of the program itself ends it at once as before, with no temporary file left.
#include <signal.h>

#include <csignal>

#include "files/files.h"
#include "host/scripted/scripted.h"

std::atomic<int> ending_signal{0};

namespace {

// Faults of the program (and abort): it cannot go on to its end.
bool is_fault(int s) {
    return s == SIGSEGV || s == SIGBUS || s == SIGFPE || s == SIGILL || s == SIGABRT ||
           s == SIGTRAP || s == SIGSYS;
}

// Signals that do not end a program, or that none can catch.
bool leaves_the_program_running(int s) {
    return s == SIGCHLD || s == SIGCONT || s == SIGURG || s == SIGWINCH || s == SIGTSTP ||
           s == SIGTTIN || s == SIGTTOU || s == SIGKILL || s == SIGSTOP;
}

struct sigaction before_fault[NSIG];

extern "C" void on_ending_signal(int signal_number) {
    ending_signal = signal_number;
}

extern "C" void on_fault(int signal_number, siginfo_t* info, void*) {
    remove_temporary_files();
    // Then the fault goes on to what handled it before (the default, or a sanitizer). One the
    // processor raised comes again as this returns, with its cause; any other is sent again.
    sigaction(signal_number, &before_fault[signal_number], nullptr);
    if (info->si_code <= 0 || signal_number == SIGTRAP || signal_number == SIGSYS)
        raise(signal_number);
}

}  // namespace

void install_ending_signals() {
    struct sigaction ending = {};
    ending.sa_handler = on_ending_signal;
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = 0;  // interrupt sleeps and opens, so the run ends without waiting on them
    struct sigaction fault = {};
    fault.sa_sigaction = on_fault;
    sigfillset(&fault.sa_mask);
    fault.sa_flags = SA_SIGINFO;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Those the C library keeps for itself (below SIGRTMIN) refuse a handler.
    for (int s = 1; s <= SIGRTMAX; ++s) {
        if (leaves_the_program_running(s)) continue;
        if (s == SIGPIPE)
            sigaction(s, &ignore, nullptr);
        else if (is_fault(s))
            sigaction(s, &fault, &before_fault[s]);
        else
            sigaction(s, &ending, nullptr);
    }
}
