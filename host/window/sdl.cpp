// Freeing what SDL made, and SDL's message box.
#include <SDL.h>

#include "host/window/window.h"

void show_message_box(const std::string& text) {
    // With no parent window this works even before SDL_Init, and it blocks until the box is
    // dismissed.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Manafall", text.c_str(), nullptr);
}

void SdlFree::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

void SdlFree::operator()(SDL_Surface* surface) const {
    // Pixels the surface only borrows, as set_icon's does, are left to their owner.
    SDL_FreeSurface(surface);
}

void SdlFree::operator()(_SDL_GameController* controller) const {
    SDL_GameControllerClose(controller);
}
