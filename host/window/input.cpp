// The keys and controller buttons that are not characters, as the BIOS keystrokes the game
// reads; a character key's keystroke comes from its text, with shift applied, in the host.
#include <SDL.h>

#include "host/window/window.h"

namespace {

// The keypad's arrows and Enter are taken by position, so they work with NumLock on or off.
bool keystroke_for(SDL_Scancode code, Keystroke& out) {
    static const struct {
        SDL_Scancode code;
        Keystroke key;
    } keys[] = {{SDL_SCANCODE_RETURN, keystroke_enter}, {SDL_SCANCODE_KP_ENTER, keystroke_enter},
                {SDL_SCANCODE_ESCAPE, keystroke_esc},   {SDL_SCANCODE_UP, keystroke_up},
                {SDL_SCANCODE_DOWN, keystroke_down},    {SDL_SCANCODE_LEFT, keystroke_left},
                {SDL_SCANCODE_RIGHT, keystroke_right},  {SDL_SCANCODE_KP_8, keystroke_up},
                {SDL_SCANCODE_KP_2, keystroke_down},    {SDL_SCANCODE_KP_4, keystroke_left},
                {SDL_SCANCODE_KP_6, keystroke_right}};
    for (const auto& k : keys)
        if (k.code == code) {
            out = k.key;
            return true;
        }
    return false;
}

bool keystroke_for(SDL_GameControllerButton button, Keystroke& out) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            out = keystroke_up;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            out = keystroke_down;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            out = keystroke_left;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            out = keystroke_right;
            return true;
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START:
            out = keystroke_enter;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            out = keystroke_esc;
            return true;
        default:
            return false;
    }
}

// Controller buttons are told apart from keyboard scancodes by this offset.
constexpr int controller_key_id = 100000;

}  // namespace

std::optional<GameKey> game_key_for(const SDL_Event& event) {
    Keystroke key{};
    switch (event.type) {
        case SDL_KEYDOWN:
            if (!keystroke_for(event.key.keysym.scancode, key)) return std::nullopt;
            return GameKey{event.key.keysym.scancode, true, key};
        case SDL_KEYUP:  // character keys too: they were held under their scancode
            return GameKey{event.key.keysym.scancode, false, key};
        case SDL_CONTROLLERBUTTONDOWN: {
            const auto button = static_cast<SDL_GameControllerButton>(event.cbutton.button);
            if (!keystroke_for(button, key)) return std::nullopt;
            return GameKey{controller_key_id + event.cbutton.button, true, key};
        }
        case SDL_CONTROLLERBUTTONUP:
            return GameKey{controller_key_id + event.cbutton.button, false, key};
        default:
            return std::nullopt;
    }
}
