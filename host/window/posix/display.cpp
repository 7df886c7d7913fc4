// How the window learns on Linux that its display went away: the X server ended (killed), or
// our window was destroyed by another client, where Xlib would end the process on the spot with
// status 1, the game's own, and no outputs; and whether there is a display to open one on.
#include <X11/Xlib.h>

#include <cstdlib>

#include "host/window/window.h"

namespace {

int on_x_error(Display*, XErrorEvent* error) {
    // Requests on a window someone else destroyed; anything else is not worth ending for.
    if (error->error_code == BadWindow || error->error_code == BadDrawable) end_for_lost_display();
    return 0;
}

int on_x_io_error(Display*) {
    end_for_lost_display();
    return 0;  // not reached: Xlib would exit when it returns
}

}  // namespace

void watch_for_lost_display(const std::string& driver) {
    if (driver != "x11") return;
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
}

bool display_expected() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return true;
    return false;
}
