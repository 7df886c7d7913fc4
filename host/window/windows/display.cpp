// The window's display on Windows: the desktop is always there, and a window that goes away is
// a close, which SDL says as one.
#include "host/window/window.h"

void watch_for_lost_display(const std::string&) {}

bool display_expected() {
    return true;
}
