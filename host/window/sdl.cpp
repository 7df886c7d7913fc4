// Freeing what SDL made.
#include <SDL.h>

#include "host/window/window.h"

// Also frees the window's own surface, so nothing else may.
void SdlFree::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

// Leaves set_icon's pixels to their vector.
void SdlFree::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}

// Must run before SDL_Quit.
void SdlFree::operator()(_SDL_GameController* controller) const {
    SDL_GameControllerClose(controller);
}
