// A game controller plays the game: the d-pad is the arrows, A and Start are Enter, B is Esc;
// its buttons come from SDL as controller button events (a virtual controller here), which
// become the game's keystrokes as the window host takes them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/window/window.h"
#include "tests/support/files.h"

namespace {

SDL_Event button_event(Uint32 type, SDL_GameControllerButton button) {
    SDL_Event event{};
    event.type = type;
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event key_event(Uint32 type, SDL_Scancode code) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = code;
    return event;
}

// The game's key code of what an event presses (0: nothing).
int16_t pressed(const SDL_Event& event) {
    const std::optional<GameKey> key = game_key_for(event);
    return key && key->down ? key_code(key->key) : 0;
}

const struct {
    SDL_GameControllerButton button;
    int16_t key;  // 0: none
} buttons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, key_up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, key_down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, key_left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, key_right},
    {SDL_CONTROLLER_BUTTON_A, key_enter},
    {SDL_CONTROLLER_BUTTON_START, key_enter},
    {SDL_CONTROLLER_BUTTON_B, key_code(keystroke_esc)},
    {SDL_CONTROLLER_BUTTON_X, 0},
    {SDL_CONTROLLER_BUTTON_Y, 0},
    {SDL_CONTROLLER_BUTTON_BACK, 0},
};

}  // namespace

TEST(Controller, ButtonsAreTheGamesKeysAndLettingGoReleasesThem) {
    for (const auto& b : buttons) {
        EXPECT_EQ(pressed(button_event(SDL_CONTROLLERBUTTONDOWN, b.button)), b.key) << b.button;
        const auto down = game_key_for(button_event(SDL_CONTROLLERBUTTONDOWN, b.button));
        const auto up = game_key_for(button_event(SDL_CONTROLLERBUTTONUP, b.button));
        ASSERT_TRUE(up) << b.button;
        EXPECT_FALSE(up->down);
        if (down) {
            EXPECT_EQ(up->id, down->id) << b.button;  // the held key it lets go
        }
    }
    // A controller's button is never taken for the keyboard key of the same number.
    const auto a = game_key_for(button_event(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A));
    const auto enter = game_key_for(key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    ASSERT_TRUE(a && enter);
    EXPECT_NE(a->id, enter->id);
}

TEST(Controller, KeysThatAreNotCharactersAreTheGamesKeys) {
    const struct {
        SDL_Scancode code;
        int16_t key;  // 0: none (a character comes as text)
    } keys[] = {{SDL_SCANCODE_RETURN, key_enter},
                {SDL_SCANCODE_KP_ENTER, key_enter},
                {SDL_SCANCODE_ESCAPE, key_code(keystroke_esc)},
                {SDL_SCANCODE_LEFT, key_left},
                {SDL_SCANCODE_KP_8, key_up},
                {SDL_SCANCODE_KP_2, key_down},
                {SDL_SCANCODE_A, 0},
                {SDL_SCANCODE_SPACE, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(pressed(key_event(SDL_KEYDOWN, k.code)), k.key) << k.code;
}

TEST(Controller, AVirtualControllersButtonsArriveAsControllerButtons) {
    // As under the window host, without a display of the test's own; the processes later tests
    // start see the environment as it was.
    const char* const driver = std::getenv("SDL_VIDEODRIVER");
    const std::optional<std::string> saved =
        driver ? std::optional<std::string>(driver) : std::nullopt;
    set_environment("SDL_VIDEODRIVER", "offscreen");
    struct Restore {
        const std::optional<std::string>& saved;
        ~Restore() { set_environment("SDL_VIDEODRIVER", saved ? saved->c_str() : nullptr); }
    } restore{saved};
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index)) << "no mapping for the virtual controller";
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    ASSERT_NE(controller, nullptr) << SDL_GetError();
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    for (const auto& b : buttons) {
        SDL_JoystickSetVirtualButton(joystick, b.button, SDL_PRESSED);
        // The button reaches the event queue at SDL's next look at its joysticks.
        std::optional<SDL_Event> down;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!down && std::chrono::steady_clock::now() < give_up) {
            SDL_JoystickUpdate();
            SDL_PumpEvents();
            SDL_Event event;
            while (SDL_PollEvent(&event))
                if (event.type == SDL_CONTROLLERBUTTONDOWN) down = event;
            if (!down) SDL_Delay(1);
        }
        ASSERT_TRUE(down) << "no button event for " << b.button;
        EXPECT_EQ(down->cbutton.button, b.button);
        EXPECT_EQ(pressed(*down), b.key) << b.button;
        SDL_JoystickSetVirtualButton(joystick, b.button, SDL_RELEASED);
        SDL_JoystickUpdate();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    SDL_GameControllerClose(controller);
    SDL_JoystickDetachVirtual(index);
    SDL_Quit();
}
