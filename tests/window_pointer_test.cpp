// The game takes no mouse, so its pointer is hidden over the window, in fullscreen too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "host/window/window.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

TEST(Window, ThePointerIsHiddenInAWindowAndInFullscreen) {
    // The offscreen driver for this process only; processes later tests start see the
    // environment as it was.
    struct Offscreen {
        std::optional<std::string> saved;
        Offscreen() {
            if (const char* driver = std::getenv("SDL_VIDEODRIVER")) saved = driver;
            set_environment("SDL_VIDEODRIVER", "offscreen");
        }
        ~Offscreen() { set_environment("SDL_VIDEODRIVER", saved ? saved->c_str() : nullptr); }
    } offscreen;
    for (const bool fullscreen : {false, true}) {
        power_on(nullptr);
        HostOptions options;
        options.fullscreen = fullscreen;
        options.keys = {{0, keystroke_esc}};  // scripted: the window is not remembered
        std::string error;
        const std::unique_ptr<ScriptedHost> host(create_window_host(options, error));
        ASSERT_TRUE(host) << error;
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "fullscreen " << fullscreen;
    }
}
