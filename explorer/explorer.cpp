// The map explorer. Until the map can be walked, choosing it ends the game.
#include "explorer/explorer.h"

#include "app/app.h"

void run_map_explorer() {
    shutdown();
}
