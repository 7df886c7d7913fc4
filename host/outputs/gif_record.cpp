// The run as an animated GIF: each picture the display shows becomes one frame, held until
// the next different picture. Frame delays are whole centiseconds taken from the virtual
// clock (a frame shown from t0 to t1 gets cs(t1) - cs(t0)), so they add up to the run's
// length however the pictures fall between the ticks. Browsers play a frame under 2 cs at
// 10 cs, so no frame is shorter: pictures that would be are merged with the ones after them,
// the frame starting with the first and showing the last.
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "host/frames/frames.h"
#include "host/outputs/outputs.h"

namespace {

constexpr int width = 320, height = 200;
constexpr uint32_t longest_delay_cs = 65535;  // what a frame's delay field holds
constexpr uint64_t shortest_delay_cs = 2;     // browsers slow anything shorter to 10 cs

uint64_t centiseconds(uint64_t t_us) {
    return t_us / 10000;
}

}  // namespace

struct GifRecorder::State {
    std::string path;
    OutputFile out;  // a write that fails is said by its finish
    GifFileType* gif = nullptr;
    ColorMapObject* map = nullptr;  // filled for each frame; giflib copies it
    bool failed = false;
    int gif_error = 0;     // giflib's code for what failed
    bool started = false;  // the screen descriptor and the loop are written

    // What the display showed at the last frame; the picture waiting for its end (its frame
    // began at pending_us); the frame before it, complete but held back so that a short last
    // picture can add its time to it (ready_cs long); and the last frame written.
    std::unique_ptr<DisplayPicture> seen = std::make_unique<DisplayPicture>();
    std::unique_ptr<DisplayPicture> pending = std::make_unique<DisplayPicture>();
    std::unique_ptr<DisplayPicture> ready = std::make_unique<DisplayPicture>();
    std::unique_ptr<DisplayPicture> written = std::make_unique<DisplayPicture>();
    bool has_pending = false, has_ready = false, has_written = false;
    uint64_t pending_us = 0, ready_cs = 0;

    ~State() {
        if (gif) EGifCloseFile(gif, nullptr);
        if (map) GifFreeMapObject(map);
    }

    static int write_out(GifFileType* gif, const GifByteType* bytes, int n) {
        State& s = *static_cast<State*>(gif->UserData);
        std::fwrite(bytes, 1, static_cast<std::size_t>(n), s.out.file());
        return n;
    }

    bool check(int result) {
        if (result == GIF_ERROR && !failed) {
            failed = true;
            gif_error = gif->Error;
        }
        return !failed;
    }

    std::string reason() const {
        const char* text = GifErrorString(gif_error);
        return text ? text : "the GIF encoder failed";
    }

    // The screen with the first frame's colours as its own, and the extension that makes
    // viewers loop the animation.
    bool start() {
        EGifSetGifVersion(gif, true);
        if (!check(EGifPutScreenDesc(gif, width, height, 8, 0, map))) return false;
        static const GifByteType netscape[] = "NETSCAPE2.0";
        static const GifByteType loop_forever[] = {1, 0, 0};
        return check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE)) &&
               check(EGifPutExtensionBlock(gif, 11, netscape)) &&
               check(EGifPutExtensionBlock(gif, 3, loop_forever)) &&
               check(EGifPutExtensionTrailer(gif));
    }

    struct Rect {
        int x, y, w, h;
    };
    // The part of the ready picture to write. Frames are not disposed, so only the pixels
    // that show another colour than in the frame before need drawing: a new index, or a new
    // level for the index they have (a palette effect that leaves most colours alone).
    Rect changed_part() const {
        if (!has_written) return {0, 0, width, height};
        uint32_t was[256], now[256];
        for (int i = 0; i < 256; ++i) {
            const uint8_t* w = written->colours[i];
            const uint8_t* n = ready->colours[i];
            was[i] = uint32_t{w[0]} << 16 | uint32_t{w[1]} << 8 | w[2];
            now[i] = uint32_t{n[0]} << 16 | uint32_t{n[1]} << 8 | n[2];
        }
        const bool same_colours = std::memcmp(was, now, sizeof was) == 0;
        const uint8_t* a = ready->page;
        const uint8_t* b = written->page;
        const auto differs = [&](int p) { return now[a[p]] != was[b[p]]; };
        const auto row_differs = [&](int y) {
            if (same_colours && std::memcmp(a + y * width, b + y * width, width) == 0) return false;
            for (int p = y * width; p < (y + 1) * width; ++p)
                if (differs(p)) return true;
            return false;
        };
        int top = 0, bottom = height - 1;
        while (top < height && !row_differs(top))
            ++top;
        if (top == height) return {0, 0, 1, 1};  // the same picture held on
        while (!row_differs(bottom))
            --bottom;
        int left = width - 1, right = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = 0; x < left; ++x)
                if (differs(y * width + x)) {
                    left = x;
                    break;
                }
            for (int x = width - 1; x > right; --x)
                if (differs(y * width + x)) {
                    right = x;
                    break;
                }
        }
        right = std::max(right, left);
        return {left, top, right - left + 1, bottom - top + 1};
    }

    bool put_frame(uint32_t delay_cs, Rect r) {
        for (int i = 0; i < 256; ++i)
            map->Colors[i] = {ready->colours[i][0], ready->colours[i][1], ready->colours[i][2]};
        if (!started) {
            if (!start()) return false;
            started = true;
        }
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(delay_cs);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (!check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                                    extension)) ||
            !check(EGifPutImageDesc(gif, r.x, r.y, r.w, r.h, false, map)))
            return false;
        for (int y = r.y; y < r.y + r.h; ++y)
            if (!check(EGifPutLine(gif, ready->page + y * width + r.x, r.w))) return false;
        return true;
    }

    // Writes the ready picture, shown for delay_cs; a delay longer than one frame can hold
    // goes on in repeats of it, none too short.
    void write_ready(uint64_t delay_cs) {
        Rect part = changed_part();
        do {
            uint64_t now = std::min<uint64_t>(delay_cs, longest_delay_cs);
            if (delay_cs > now && delay_cs - now < shortest_delay_cs)
                now = delay_cs - shortest_delay_cs;
            if (!put_frame(static_cast<uint32_t>(now), part)) return;
            delay_cs -= now;
            part = {0, 0, 1, 1};
        } while (delay_cs > 0);
        std::swap(ready, written);
        has_ready = false;
        has_written = true;
    }

    // The pending picture's frame is complete, delay_cs long: the one held back before it is
    // written and this one is held back in its place.
    void hold_pending(uint64_t delay_cs) {
        if (has_ready) write_ready(ready_cs);
        std::swap(pending, ready);
        ready_cs = delay_cs;
        has_ready = true;
        has_pending = false;
    }
};

GifRecorder::GifRecorder() = default;
GifRecorder::~GifRecorder() = default;

std::string GifRecorder::open(const std::string& path) {
    state_.reset();
    auto state = std::make_unique<State>();
    state->path = path;
    if (!state->out.open(path)) return cannot_write("recording", path, errno);
    int error = 0;
    state->gif = EGifOpen(state.get(), &State::write_out, &error);
    state->map = GifMakeMapObject(256, nullptr);
    if (!state->gif || !state->map) {
        const char* text = GifErrorString(error);
        return "cannot write recording " + path + ": " +
               (text && state->map ? text : "out of memory");
    }
    state_ = std::move(state);
    return {};
}

void GifRecorder::frame(uint64_t t_us) {
    if (!state_ || state_->failed) return;
    State& s = *state_;
    // The pending picture is always the one seen last.
    if (!s.seen->take() && s.has_pending) return;
    t_us = std::max(t_us, s.pending_us);
    if (!s.has_pending) {
        s.pending_us = t_us;
    } else if (const uint64_t delay = centiseconds(t_us) - centiseconds(s.pending_us);
               delay >= shortest_delay_cs) {
        s.hold_pending(delay);
        s.pending_us = t_us;
    }
    // Else the pending picture's frame would be too short: this one takes its place, and the
    // frame keeps its start.
    *s.pending = *s.seen;
    s.has_pending = true;
}

std::string GifRecorder::finish(uint64_t end_us) {
    if (!state_) return {};
    if (!state_->has_pending) frame(end_us);
    std::unique_ptr<State> state = std::move(state_);
    State& s = *state;
    if (!s.failed) {
        const uint64_t delay =
            centiseconds(std::max(end_us, s.pending_us)) - centiseconds(s.pending_us);
        if (delay >= shortest_delay_cs || !s.has_ready) {
            // A last frame too short is kept only when it is the only one.
            s.hold_pending(delay);
        } else {
            // A last picture too short for a frame of its own is left out, and its time goes
            // to the frame before it, so that the delays still add up to the run.
            s.ready_cs += delay;
        }
        if (!s.failed) s.write_ready(s.ready_cs);
    }
    int error = 0;
    const int closed_gif = EGifCloseFile(s.gif, &error);  // writes the trailer
    s.gif = nullptr;
    if (!s.failed && closed_gif == GIF_ERROR) {
        s.failed = true;
        s.gif_error = error;
    }
    if (s.failed) return "cannot write recording " + s.path + ": " + s.reason();
    if (!s.out.finish()) return cannot_write("recording", s.path, errno);
    return {};
}

bool GifRecorder::is_open() const {
    return state_ != nullptr;
}
