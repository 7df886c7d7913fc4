// The desktop program: the game under the host its options choose.
#pragma once

#include "host/config/config.h"

// Runs the game under the headless host or the window. Returns only when it cannot start: 2
// for an output that cannot be created, 3 when no window can be opened (the game itself ends
// the process otherwise).
int run_host(HostOptions options);
