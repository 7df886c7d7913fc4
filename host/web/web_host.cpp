// The web host: the game's own code in a browser page. The visible page goes through the DAC
// onto a canvas, keys from the page become BIOS keystrokes with the PC's key repeat, and
// virtual time is paced by the browser's clock: the machine runs ahead to the next display
// frame, then yields to the browser until that frame's moment, so the tab never spins.
// Like the window, it keeps the keys it gave the game as a key file, and it plays key files:
// keys at the same virtual milliseconds make the same run on every host.
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "host/frames/frames.h"
#include "host/keys/keys.h"
#include "host/web/browser.h"
#include "pc/pc.h"

namespace {

// The browser's clock in microseconds.
int64_t real_us() {
    return static_cast<int64_t>(emscripten_get_now() * 1000);
}

// The page's palette indices (pageBytes of them: the page's pc.js) and the DAC's colours (8 bits
// a component), each null when it is the same as at the last draw.
EM_JS(void, page_draw, (const uint8_t* page, const uint8_t* colours, double virtual_ms), {
    Module.manafallDraw(page ? HEAPU8.subarray(page, page + pageBytes) : null,
                        colours ? HEAPU8.subarray(colours, colours + 256 * 3) : null, virtual_ms);
});
EM_JS(void, page_ended, (int status, double virtual_ms),
      { Module.manafallEnded(status, virtual_ms); });
EM_JS(void, page_started, (int replaying), { Module.manafallStarted(replaying); });
// Whether the page asks for the game exactly as its files describe it (?vanilla).
EM_JS(int, page_vanilla, (), { return Module.manafallVanilla ? 1 : 0; });
// Whether the page has a key file to replay (1), none (0), or could not get the one it was
// asked for and has said why (-1); the file is then the page's input.
EM_ASYNC_JS(int, page_replay_wanted, (), { return await Module.manafallReplayWanted(); });
// The size of the page's input, part 0 its name, part 1 its bytes (0 without one); then the
// bytes themselves.
EM_JS(int, page_input_size, (int part), {
    const input = Module.manafallInput;
    if (!input) return 0;
    return (part ? input.bytes : new TextEncoder().encode(input.name)).length;
});
EM_JS(void, page_input_copy, (int part, char* to), {
    const input = Module.manafallInput;
    if (input) HEAPU8.set(part ? input.bytes : new TextEncoder().encode(input.name), to);
});
// Text for the page, what it is for numbered in the page's order.
enum class PageText { keys, checked, refused };
EM_JS(void, page_text, (int what, const char* text, int length), {
    Module.manafallText(what, new TextDecoder().decode(HEAPU8.subarray(text, text + length)));
});
EM_JS(void, page_replay_over, (), { Module.manafallReplayOver(); });
EM_JS(void, page_state, (const uint8_t* video, const uint8_t* dac, double virtual_us), {
    Module.manafallState(HEAPU8.slice(video, video + 65536), HEAPU8.slice(dac, dac + 768),
                         virtual_us);
});

std::string page_input(int part) {
    std::string bytes(static_cast<std::size_t>(page_input_size(part)), '\0');
    page_input_copy(part, bytes.data());
    return bytes;
}

// keys: a key file to save; checked: what is wrong with a key file, or empty; refused: why a
// replay cannot start.
void give_page(PageText what, const std::string& text) {
    page_text(static_cast<int>(what), text.data(), static_cast<int>(text.size()));
}

struct KeyEvent {
    bool down;
    int id;
    Keystroke key;
};

class WebHost final : public PcHost {
  public:
    void on_wait(uint64_t until_us) override {
        in_wait_until_ = until_us;
        if (save_wanted_) save_keys();
        // A replay stops where its file says, as a desktop run stops at --max-ms.
        stop_.wait(
            until_us,
            [this](uint64_t stop_us) {
                pacer_.frames_until(stop_us, BrowserClock{}, [this](uint64_t frame_us) {
                    take_input(frame_us);
                    show();
                    return true;
                });
            },
            [this](uint64_t) { in_wait_until_.reset(); });
        in_wait_until_.reset();
        deliver(until_us);
    }

    void on_poll() override { deliver(pc.now_us); }

    [[noreturn]] void on_end(int status) override {
        ended_ = true;
        show();
        if (save_wanted_) save_keys();
        page_ended(status, static_cast<double>(pc.now_us) / 1000);
        // The page offers to start again; until then the program only sleeps.
        for (;;)
            emscripten_sleep(1000000);
    }

    void key_event(const KeyEvent& event) { events_.push_back(event); }

    // The run replays file: its keys, and its end if it has one; the person's keys wait until
    // its keys are over, and go nowhere in a replay that stops. Until then the queue holds the
    // file's keys alone.
    void replay(KeyFile file) {
        if (file.max_ms) stop_ = RunLimit(*file.max_ms * 1000);
        queue_ = KeyQueue(std::move(file.keys));
        replaying_ = true;
    }

    void start_recording(uint32_t clock_seconds, bool vanilla_run) {
        recording_ = writer_.header(clock_seconds, vanilla_run);
    }

    // The keys given so far as a key file, for the page to save; ended so that a replay ends
    // where the page is now. The machine's state is the one it had when the wait now under way
    // began, which a replay reaches only by stopping at a whole millisecond within that wait:
    // a short wait without one leaves the save to the next.
    void save_keys() {
        if (recording_.empty()) return;  // the game has not started
        const uint64_t end_us = stamp_after(pc.now_us);
        if (!ended_ && (!in_wait_until_ || *in_wait_until_ < end_us)) {
            save_wanted_ = true;
            return;
        }
        save_wanted_ = false;
        const std::string text = recording_ + (ended_ ? writer_.end(pc.now_us, stop_.stopped())
                                                      : writer_.end(end_us, true));
        give_page(PageText::keys, text);
    }

  private:
    // The browser's clock; even a frame that is due lets the page breathe.
    struct BrowserClock {
        int64_t now() const { return real_us(); }
        void sleep(int64_t us) const { emscripten_sleep(static_cast<unsigned>(us / 1000)); }
    };

    void take_input(uint64_t frame_us) {
        // A replay's keys are the only ones.
        if (!replaying_) {
            for (const KeyEvent& event : events_)
                if (event.down)
                    held_.press(event.id, event.key, frame_us);
                else
                    held_.release(event.id);
        }
        events_.clear();
        held_.queue_repeats(frame_us);
    }

    void deliver(uint64_t t) {
        queue_.deliver_until(t, [this](const TimedKey& key) { recording_ += writer_.add(key); });
        if (replaying_ && !stop_.at_us() && queue_.empty()) {
            replaying_ = false;
            page_replay_over();
        }
    }

    // Draws the picture when the display shows another one than last drawn, handing the page
    // only the part that changed: a palette step is 768 bytes, not the whole picture.
    void show() {
        const DisplayPicture::Changes changes = shown_.take();
        if (!changes && drawn_) return;
        page_draw(changes.page || !drawn_ ? shown_.page : nullptr,
                  changes.colours || !drawn_ ? &shown_.colours[0][0] : nullptr,
                  static_cast<double>(pc.now_us) / 1000);
        drawn_ = true;
    }

    std::vector<KeyEvent> events_;  // from the page, taken at the next frame
    KeyQueue queue_;
    HeldKeys held_{queue_};
    FramePacer pacer_{real_us()};  // the browser's moment of virtual time 0
    DisplayPicture shown_{};       // what the page was given last
    bool drawn_ = false;
    bool replaying_ = false;
    RunLimit stop_;                                  // where the replay stops
    std::string recording_;                          // the key file of the keys given so far
    KeyFileWriter writer_{max_page_key_file_bytes};  // the page plays back what it saves
    std::optional<uint64_t> in_wait_until_;          // the end of the wait the page is pacing
    bool save_wanted_ = false;
    bool ended_ = false;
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

// The person asked to save the keys given so far.
extern "C" EMSCRIPTEN_KEEPALIVE void manafall_save_keys() {
    if (host) host->save_keys();
}

// Whether the page's input is a key file this host can replay: the fault as the desktop says
// it, or empty.
extern "C" EMSCRIPTEN_KEEPALIVE void manafall_check_keys() {
    KeyFile file;
    give_page(PageText::checked, parse_key_file(page_input(1), page_input(0), file));
}

// The machine's state as a raw snapshot holds it, and the virtual time.
extern "C" EMSCRIPTEN_KEEPALIVE void manafall_state() {
    page_state(pc.video, &pc.dac[0][0], static_cast<double>(pc.now_us));
}

int main() {
    host = new WebHost;  // lives as long as the page
    vanilla = page_vanilla() != 0;
    const int wanted = page_replay_wanted();
    if (wanted < 0) return 0;
    uint32_t clock_seconds = static_cast<uint32_t>(std::time(nullptr));
    if (wanted > 0) {
        KeyFile file;
        if (std::string error = parse_key_file(page_input(1), page_input(0), file);
            !error.empty()) {
            give_page(PageText::refused, error);
            return 0;
        }
        // A file without a clock line replays as a headless run of it does.
        clock_seconds = file.clock_seconds.value_or(0);
        if (file.vanilla) vanilla = true;  // a replay of a vanilla run is vanilla too
        host->replay(std::move(file));
    }
    host->start_recording(clock_seconds, vanilla);
    pc_reset(host, clock_seconds);
    page_started(wanted);
    game_main();
}
