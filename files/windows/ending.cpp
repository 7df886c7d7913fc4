// Work that must be done whole, on Windows: the console's Ctrl+C and Ctrl+Break wait while it is
// done and then end the program as they would have; the console closed, the user logging off
// or the machine shutting down wait for it too, for as long as the system gives (a few
// seconds), and then the program ends.
#include <mutex>

#include "files/windows/system.h"

struct EndingHeld::State {};

namespace {

std::mutex lock;
int holders = 0;
bool interrupted = false;                                            // Ctrl+C or Ctrl+Break came
const HANDLE released = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // no work is held

BOOL WINAPI hold(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        const std::lock_guard<std::mutex> held(lock);
        interrupted = true;
        return TRUE;  // taken: it ends the program once the work is done
    }
    // The program ends when this returns: the next handler is the system's.
    WaitForSingleObject(released, INFINITE);
    return FALSE;
}

}  // namespace

EndingHeld::EndingHeld() : state_(std::make_unique<State>()) {
    const std::lock_guard<std::mutex> held(lock);
    if (holders++ == 0) {
        ResetEvent(released);
        SetConsoleCtrlHandler(hold, TRUE);
    }
}

EndingHeld::~EndingHeld() {
    const std::lock_guard<std::mutex> held(lock);
    if (--holders != 0) return;
    SetConsoleCtrlHandler(hold, FALSE);
    SetEvent(released);
    // As the system's own handler ends a program on Ctrl+C.
    if (interrupted) ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}
