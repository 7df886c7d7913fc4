// The web host: the game's own code in a browser page. The visible page goes through the DAC
// onto a canvas, keys from the page become BIOS keystrokes with the PC's key repeat, and
// virtual time is paced by the browser's clock: the machine runs ahead to the next display
// frame, then yields to the browser until that frame's moment, so the tab never spins.
#include <emscripten.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "host/frames/frames.h"
#include "host/keys/keys.h"

namespace {

// The browser's clock in microseconds.
int64_t real_us() {
    return static_cast<int64_t>(emscripten_get_now() * 1000);
}

EM_JS(void, page_draw, (const uint8_t* rgba, double virtual_ms),
      { Module.manafallDraw(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4), virtual_ms); });
EM_JS(void, page_ended, (int status, double virtual_ms),
      { Module.manafallEnded(status, virtual_ms); });
EM_JS(void, page_started, (), { Module.manafallStarted(); });
// Whether the page asks for the game exactly as its files describe it (?vanilla).
EM_JS(int, page_vanilla, (), { return Module.manafallVanilla ? 1 : 0; });

struct KeyEvent {
    bool down;
    int id;
    Keystroke key;
};

class WebHost final : public PcHost {
  public:
    void on_wait(uint64_t until_us) override {
        while (const std::optional<uint64_t> frame_us = pacer_.next_frame(until_us)) {
            // Even a frame that is due lets the page breathe.
            emscripten_sleep(
                static_cast<unsigned>(pacer_.sleep_until(*frame_us, real_us()) / 1000));
            pacer_.reached(*frame_us);
            take_input(*frame_us);
            show();
        }
        deliver(until_us);
    }

    void on_poll() override { deliver(pc.now_us); }

    [[noreturn]] void on_end(int status) override {
        show();
        page_ended(status, static_cast<double>(pc.now_us) / 1000);
        // The page offers to start again; until then the program only sleeps.
        for (;;)
            emscripten_sleep(1000000);
    }

    void key_event(const KeyEvent& event) { events_.push_back(event); }

  private:
    void take_input(uint64_t frame_us) {
        for (const KeyEvent& event : events_)
            if (event.down)
                held_.press(event.id, event.key, frame_us);
            else
                held_.release(event.id);
        events_.clear();
        held_.queue_repeats(frame_us);
    }

    void deliver(uint64_t t) {
        queue_.deliver_until(t, [](const TimedKey&) {});
    }

    // Draws the picture when the display shows another one than last drawn.
    void show() {
        if (!shown_.take() && drawn_) return;
        drawn_ = true;
        uint8_t colours[256][4];
        for (int i = 0; i < 256; ++i) {
            std::memcpy(colours[i], shown_.colours[i], 3);
            colours[i][3] = 255;
        }
        for (int i = 0; i < page_bytes; ++i)
            std::memcpy(rgba_ + 4 * i, colours[shown_.page[i]], 4);
        page_draw(rgba_, static_cast<double>(pc.now_us) / 1000);
    }

    std::vector<KeyEvent> events_;  // from the page, taken at the next frame
    KeyQueue queue_;
    HeldKeys held_{queue_};
    FramePacer pacer_{real_us()};  // the browser's moment of virtual time 0
    bool drawn_ = false;
    DisplayPicture shown_{};
    uint8_t rgba_[page_bytes * 4] = {};
};

WebHost* host = nullptr;

}  // namespace

// A key of the page went down or up. id names the physical key; for a character key scan is
// 255 and the PC's scan code is looked up here.
extern "C" EMSCRIPTEN_KEEPALIVE void manafall_key(int down, int id, int character, int scan) {
    if (!host) return;
    const uint8_t c = static_cast<uint8_t>(character);
    const uint8_t s = scan == 255 ? scan_code_of(static_cast<char>(c)) : static_cast<uint8_t>(scan);
    host->key_event({down != 0, id, {c, s}});
}

int main() {
    host = new WebHost;  // lives as long as the page
    pc_reset(host, static_cast<uint32_t>(std::time(nullptr)));
    page_started();
    vanilla = page_vanilla() != 0;
    game_main();
}
