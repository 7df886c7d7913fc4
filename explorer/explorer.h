// The map explorer: the scrolling view of the map under the player.
#pragma once

// Opens the explorer for good; it leaves the program only through shutdown.
[[noreturn]] void run_map_explorer();
