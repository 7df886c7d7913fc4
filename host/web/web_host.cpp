// The web host: the game's own code in a browser page. The visible page goes through the DAC
// onto a canvas, keys from the page become BIOS keystrokes with the PC's key repeat, and
// virtual time is paced by the browser's clock: the machine runs ahead to the next display
// frame, then yields to the browser until that frame's moment, so the tab never spins.
#include <emscripten.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "host/host.h"

namespace {

// A wait that ends this far behind the browser's clock has lagged (a background tab, a slow
// machine): the lag is dropped rather than caught up.
constexpr double max_lag_ms = 20;

EM_JS(void, page_draw, (const uint8_t* rgba, double virtual_ms),
      { Module.manafallDraw(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4), virtual_ms); });
EM_JS(void, page_ended, (int status, double virtual_ms),
      { Module.manafallEnded(status, virtual_ms); });
EM_JS(void, page_started, (), { Module.manafallStarted(); });

struct KeyEvent {
    bool down;
    int id;
    Keystroke key;
};

class WebHost : public PcHost {
  public:
    void on_wait(uint64_t until_us) override {
        for (;;) {
            const uint64_t frame_us = next_retrace_after(frame_us_);
            if (frame_us > until_us) break;
            sleep_until(frame_us);
            frame_us_ = frame_us;
            take_input(frame_us);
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
    void sleep_until(uint64_t t) {
        const double deadline = origin_ms_ + static_cast<double>(t) / 1000;
        const double now = emscripten_get_now();
        if (now > deadline + max_lag_ms) {
            origin_ms_ += now - deadline;
            emscripten_sleep(0);  // still let the page breathe
            return;
        }
        emscripten_sleep(now < deadline ? static_cast<unsigned>(deadline - now) : 0);
    }

    void take_input(uint64_t frame_us) {
        for (const KeyEvent& event : events_) {
            if (!event.down) {
                typematic_.release(event.id);
                continue;
            }
            const uint64_t at = stamp_after(frame_us);
            queue_.add(event.key, at);
            typematic_.press(event.id, event.key, at);
        }
        events_.clear();
        // Repeats due before the next frame go in at their own moments.
        repeats_.clear();
        typematic_.repeats_until(next_retrace_after(frame_us), repeats_);
        for (const TimedKey& repeat : repeats_)
            queue_.add(repeat.key, stamp_after(repeat.at_us));
    }

    void deliver(uint64_t t) {
        queue_.deliver_until(t, [](const TimedKey&) {});
    }

    // Draws the picture when the page, the DAC or the mode changed since the last one drawn.
    void show() {
        const bool graphics = pc.mode == mode_graphics;
        const uint8_t* const page = pc.video;
        if (drawn_ && graphics == last_graphics_ &&
            (!graphics || (std::memcmp(last_page_, page, page_bytes) == 0 &&
                           std::memcmp(last_dac_, pc.dac, sizeof pc.dac) == 0)))
            return;
        drawn_ = true;
        last_graphics_ = graphics;
        std::memcpy(last_page_, page, page_bytes);
        std::memcpy(last_dac_, pc.dac, sizeof pc.dac);
        uint8_t colours[256][4];
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c)
                colours[i][c] = graphics ? shown_level(pc.dac[i][c]) : 0;
            colours[i][3] = 255;
        }
        for (int i = 0; i < page_bytes; ++i)
            std::memcpy(rgba_ + 4 * i, colours[page[i]], 4);
        page_draw(rgba_, static_cast<double>(pc.now_us) / 1000);
    }

    std::vector<KeyEvent> events_;  // from the page, taken at the next frame
    KeyQueue queue_;
    std::vector<TimedKey> repeats_;
    Typematic typematic_;
    double origin_ms_ = emscripten_get_now();  // the browser's moment of virtual time 0
    uint64_t frame_us_ = 0;
    bool drawn_ = false, last_graphics_ = false;
    uint8_t last_page_[page_bytes] = {};
    uint8_t last_dac_[256][3] = {};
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
    game_main();
}
