// What ends a run from outside on Windows: the console's events. Ctrl+C, Ctrl+Break, the
// console closed and the user logging off or the machine shutting down end the run at its next
// wait, with every output complete, each with the status a shell gives the signal that stands
// for it elsewhere (128 + its number). A fault of the program ends it at once as before; its
// temporary files are removed by the system as it goes.
#include <windows.h>

#include <csignal>

#include "files/files.h"
#include "host/scripted/scripted.h"

std::atomic<int> ending_signal{0};

namespace {

// What the events stand for: SIGINT for Ctrl+C; SIGBREAK, the C library's own for Ctrl+Break;
// SIGHUP (1, which Windows' C library has no name for) for a console that goes away, as a
// terminal hung up; SIGTERM for the end of the session.
constexpr int hang_up = 1;

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            ending_signal = SIGINT;
            return TRUE;
        case CTRL_BREAK_EVENT:
            ending_signal = SIGBREAK;
            return TRUE;
        case CTRL_CLOSE_EVENT:
            ending_signal = hang_up;
            break;
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ending_signal = SIGTERM;
            break;
        default:
            return FALSE;
    }
    // The system ends the program as soon as this returns: the run ends meanwhile, and its
    // exit ends this thread too (or the system does, after the few seconds it gives).
    Sleep(INFINITE);
    return TRUE;
}

LONG WINAPI on_fault(EXCEPTION_POINTERS*) {
    remove_temporary_files();
    return EXCEPTION_CONTINUE_SEARCH;  // on to what handles it: the system's report
}

}  // namespace

void install_ending_signals() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
    SetUnhandledExceptionFilter(on_fault);
}
